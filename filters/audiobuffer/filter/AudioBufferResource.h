// Resource ids of the audio buffer filter library.
#pragma once
#define IDD_AUDIOBUFFER_PAGE  101
#define IDS_AUDIOBUFFER_TITLE 1
#define IDC_AB_SLIDER         1000
#define IDC_AB_ZERO           1003
#define IDC_AB_DELAY          1004
#define IDC_AB_SET            1006
#define IDC_AB_SYNCMODE       1008
#define IDC_AB_LIST           1012
#define IDC_AB_ADD            1013
#define IDC_AB_DELETE         1014
