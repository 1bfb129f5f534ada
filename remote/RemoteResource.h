// Resource ids of TelvixRemote.
#pragma once

// The countdown line is the first part, the seconds left and the second part, so it opens with 20
// in the middle. The ZH pair is loaded when the system's default language is Chinese, the other
// pair otherwise.
#define IDS_COUNTDOWN_FIRST_ZH  2
#define IDS_COUNTDOWN_SECOND_ZH 3
#define IDS_COUNTDOWN_FIRST     4
#define IDS_COUNTDOWN_SECOND    5

#define IDI_REMOTE             128
#define IDI_TRAY_NORMAL        130
#define IDI_TRAY_SIGNAL        132
#define IDR_TRAY_MENU          134
#define IDD_REMOTE_ABOUT       135
#define IDD_SHUTDOWN_COUNTDOWN 136
#define IDD_KEY_CONFIG         137
#define IDD_KEY_OPERATION      138
#define IDD_ADD_WINDOW         139

// Bar and text run opposite ways: after 5 ticks the bar stands at 5 of 20 and the text says 15.
#define IDC_COUNTDOWN_PROGRESS 1000
#define IDC_COUNTDOWN_TEXT     1001
#define IDC_ABOUT_LINE         1002

// Remote pictures of the key configuration dialog, by remote type.
#define IDB_REMOTE_37 1003
#define IDB_REMOTE_44 1004
#define IDB_REMOTE_32 1005

#define IDC_KEY_LIST       1006
#define IDC_KEY_LOAD       1007
#define IDC_KEY_DEFAULT    1008
#define IDC_OPERATION      1009
#define IDC_HID_KEY        1010
#define IDC_KEY_NAME       1011
#define IDC_PROGRAM        1012
#define IDC_WINDOW_NAME    1013
#define IDC_WINDOW_COMBO   1014
#define IDC_KEY_ADD        1015
#define IDC_BROWSE         1017
#define IDC_KEY_DELETE     1018
#define IDC_REMOTE_TYPE    1019
#define IDC_REMOTE_PICTURE 1020

#define ID_TRAY_ABOUT  32771
#define ID_TRAY_EXIT   32772
#define ID_TRAY_HID    32775
#define ID_TRAY_OPTION 32776

#ifndef IDC_STATIC
// Guarded because another header may have defined it already.
#define IDC_STATIC (-1)
#endif
