// Resource ids of the feature dialogs (templates in Dialogs.rc, compiled into
// TelvixDTV's resource script).
#pragma once

// About box.
#define IDD_ABOUT           111
#define IDC_ABOUT_ICON      1493
#define IDC_ABOUT_NAME      1494
#define IDC_ABOUT_VERSION   1495
#define IDC_ABOUT_COPYRIGHT 1496

// Error dialog.
#define IDD_ERROR         150
#define IDI_ERROR_DIALOG  151
#define IDC_ERROR_MESSAGE 1315
#define IDC_ERROR_CODE    1316
#define IDC_ERROR_REPORT  1094
#define IDC_ERROR_FAQ     3
