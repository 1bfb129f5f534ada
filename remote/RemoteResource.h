// Resource ids of TelvixRemote.
#pragma once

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

#define IDC_COUNTDOWN_PROGRESS 1000
#define IDC_COUNTDOWN_TEXT     1001
#define IDC_ABOUT_LINE         1002

#define ID_TRAY_ABOUT  32771
#define ID_TRAY_EXIT   32772
#define ID_TRAY_HID    32775
#define ID_TRAY_OPTION 32776

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
