// Resource ids of the decoder library: the "Settings" page.
#pragma once
#define IDD_TVIXDEC_SETTINGS        101
#define IDS_TVIXDEC_SETTINGS        102
// Control ids must be unique within the dialog. Each _TEXT id is its partner's plus 4: brightness
// is 1002 and its text 1006.
#define IDC_TVIXDEC_VIDEO_MODE      1001
#define IDC_TVIXDEC_BRIGHTNESS      1002
#define IDC_TVIXDEC_CONTRAST        1003
#define IDC_TVIXDEC_HUE             1004
#define IDC_TVIXDEC_SATURATION      1005
#define IDC_TVIXDEC_BRIGHTNESS_TEXT 1006
#define IDC_TVIXDEC_CONTRAST_TEXT   1007
#define IDC_TVIXDEC_HUE_TEXT        1008
#define IDC_TVIXDEC_SATURATION_TEXT 1009
#define IDC_TVIXDEC_RESET           1010
