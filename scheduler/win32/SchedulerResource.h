// Resource and command ids of TelvixScheduler.
#pragma once

#define IDI_SCHEDULER          106
// One number can serve both uses because icon ids and menu resources are looked up separately.
#define IDM_TRAY               102 // the tray icon's id and its menu
#define IDD_SCHEDULER_ABOUT    103
#define IDD_SHUTDOWN_COUNTDOWN 104
// Its range is set to 0 to 30 when the countdown opens, one step for each second.
#define IDC_COUNTDOWN_PROGRESS 1001
#define IDC_COUNTDOWN_TEXT     1002
#define IDC_ABOUT_ICON         1003

// A WM_COMMAND carries its id in 16 bits, so these numbers must stay below 65536 and differ from
// button ids handled by the same window.
#define ID_TRAY_ABOUT         40001
#define ID_TRAY_START_TV      40002
#define ID_TRAY_SCHEDULE_LIST 40003
#define ID_TRAY_EXIT          40004
#define ID_TRAY_START_FM      40005

#define IDC_HIDE            100
#define IDC_NEW_SCHEDULE    110
// Besides being a control id, this is the command a double click in the schedule list sends.
#define IDC_EDIT_SCHEDULE   111
#define IDC_DELETE_SCHEDULE 112
#define IDC_CLEAR_FINISHED  113
#define IDC_SCHEDULE_LIST   200
#define IDC_DETAILS_LEFT    210
#define IDC_DETAILS_RIGHT   220
#define IDC_DETAILS_GROUP   230

#define IDD_NAME_FORMAT       107
// Shares 1003 with IDC_ABOUT_ICON. Control ids need to be unique only within one dialog, so the
// two do not clash.
#define IDC_NAME_EXAMPLE      1003
#define IDC_NAME_CHANNEL      1005
#define IDC_NAME_DATE         1006
#define IDC_NAME_TIME         1007
#define IDC_NAME_CHANNEL_NAME 1008

// Equal to IDC_EDIT_SCHEDULE, which is harmless: one names a dialog template, the other a command.
#define IDD_DELETE_SCHEDULE 111
#define IDC_DELETE_FILES    1085
#define IDC_DELETE_MESSAGE  1086

// The control ids of this dialog run from 1026 to 1084 with gaps, such as 1033, so a loop over the
// whole range would meet ids that have no name here.
#define IDD_SCHEDULE_ITEM       110
#define IDC_ITEM_NAME           1026
#define IDC_ITEM_NAME_FORMAT    1027
#define IDC_ITEM_FOLDER         1028
#define IDC_ITEM_BROWSE         1029
#define IDC_ITEM_SHUTDOWN       1030
#define IDC_ITEM_STANDBY        1031
#define IDC_ITEM_KEEP_ON        1032
#define IDC_ITEM_RECORD         1034
#define IDC_ITEM_REMINDER       1035
#define IDC_ITEM_POWER_ONLY     1036
#define IDC_ITEM_SOURCE         1037
#define IDC_ITEM_CHANNEL        1038
#define IDC_ITEM_AUDIO          1039
#define IDC_ITEM_FORMAT         1040
#define IDC_ITEM_ONCE           1041
#define IDC_ITEM_REPEAT         1042
// The seven days must keep consecutive ids: counting Sunday as 0, Wednesday is 1043 + 3 = 1046.
// The next number, 1050, is already taken.
#define IDC_ITEM_SUNDAY         1043 // to 1049, Saturday
#define IDC_ITEM_WORKDAYS       1050
#define IDC_ITEM_EVERY_DAY      1051
#define IDC_ITEM_CLEAR_DAYS     1052
#define IDC_ITEM_DATE           1058
#define IDC_ITEM_START          1059
#define IDC_ITEM_24_HOUR        1060
#define IDC_ITEM_DURATION       1063
#define IDC_ITEM_NAME_LABEL     1064
#define IDC_ITEM_FOLDER_LABEL   1065
#define IDC_ITEM_QUALITY_GROUP  1067
#define IDC_ITEM_CUSTOM_CODEC   1068
#define IDC_ITEM_FREE_SPACE     1069
#define IDC_ITEM_POWER_UP       1070
#define IDC_ITEM_AFTER_GROUP    1071
#define IDC_ITEM_AUTO_LOGON     1072
#define IDC_ITEM_RECORD_GROUP   1073
#define IDC_ITEM_MODE_LABEL     1074
#define IDC_ITEM_SOURCE_LABEL   1075
#define IDC_ITEM_CHANNEL_LABEL  1076
#define IDC_ITEM_AUDIO_LABEL    1077
#define IDC_ITEM_MUTE           1078
#define IDC_ITEM_DATE_GROUP     1079
#define IDC_ITEM_DATE_LABEL     1080
#define IDC_ITEM_START_LABEL    1081
#define IDC_ITEM_DURATION_LABEL 1082
#define IDC_ITEM_END_LABEL      1083
#define IDC_ITEM_END            1084

#define IDD_LOGON            108
#define IDC_LOGON_USER       1011
#define IDC_LOGON_PASSWORD   1012
#define IDC_LOGON_DOMAIN     1013
// Not the standard IDCANCEL, which is what Esc sends, so the two arrive as different commands.
#define IDC_LOGON_CANCEL     1015
#define IDC_LOGON_USER_LABEL 1016
#define IDC_LOGON_PASS_LABEL 1017
#define IDC_LOGON_DOM_LABEL  1018
