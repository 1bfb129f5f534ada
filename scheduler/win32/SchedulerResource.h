// Resource and command ids of TelvixScheduler.
#pragma once

#define IDI_SCHEDULER          106
#define IDM_TRAY               102 // the tray icon's id and its menu
#define IDD_SCHEDULER_ABOUT    103
#define IDD_SHUTDOWN_COUNTDOWN 104
#define IDC_COUNTDOWN_PROGRESS 1001
#define IDC_COUNTDOWN_TEXT     1002
#define IDC_ABOUT_ICON         1003

#define ID_TRAY_ABOUT         40001
#define ID_TRAY_START_TV      40002
#define ID_TRAY_SCHEDULE_LIST 40003
#define ID_TRAY_EXIT          40004
#define ID_TRAY_START_FM      40005

#define IDC_HIDE            100
#define IDC_NEW_SCHEDULE    110
#define IDC_EDIT_SCHEDULE   111
#define IDC_DELETE_SCHEDULE 112
#define IDC_CLEAR_FINISHED  113
#define IDC_SCHEDULE_LIST   200
#define IDC_DETAILS_LEFT    210
#define IDC_DETAILS_RIGHT   220
#define IDC_DETAILS_GROUP   230

#define IDD_NAME_FORMAT       107
#define IDC_NAME_EXAMPLE      1003
#define IDC_NAME_CHANNEL      1005
#define IDC_NAME_DATE         1006
#define IDC_NAME_TIME         1007
#define IDC_NAME_CHANNEL_NAME 1008

#define IDD_DELETE_SCHEDULE 111
#define IDC_DELETE_FILES    1085
#define IDC_DELETE_MESSAGE  1086
