// Resource ids of TelvixDTV.
#pragma once

#define IDI_TELVIXDTV 103
#define IDB_BANNER    158

// The Enter Password dialog.
#define IDD_ENTER_PASSWORD 117
#define IDC_PASSWORD_EDIT  1142
#define IDC_PASSWORD_LABEL 1234

// The shutdown countdown dialog.
#define IDD_SHUTDOWN_COUNTDOWN 139
#define IDC_SHUTDOWN_PROGRESS  1165
#define IDC_SHUTDOWN_TEXT      1231
