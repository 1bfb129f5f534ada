// Resource ids of the test dialogs (TestDialogs.rc).
#pragma once

#define IDD_BASIC     100
#define IDD_PAGE_A    110
#define IDD_PAGE_B    111
#define IDD_PAGE_C    112
#define IDD_OWNERDRAW 120
#define IDR_TRAYMENU  130

#define IDC_NAME      1001
#define IDC_NUMBER    1002
#define IDC_CHECK     1003
// DDX_Radio is given only this first button of the group and exchanges an index counted from it,
// so the start value 1 of m_nRadio means IDC_RADIO2.
#define IDC_RADIO1    1004
#define IDC_RADIO2    1005
#define IDC_RADIO3    1006
#define IDC_COMBO     1007
#define IDC_SLIDER    1008
#define IDC_LIST      1009
#define IDC_RETRY     1010
#define IDC_PAGE_EDIT 1011
#define IDC_ODBUTTON  1020
#define ID_TRAY_ABOUT 40001
#define ID_TRAY_EXIT  40004
