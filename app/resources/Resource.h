// Resource ids of TelvixDTV.
#pragma once

#define IDI_TELVIXDTV 103
#define IDB_BANNER    158

// The shutdown countdown dialog.
#define IDD_SHUTDOWN_COUNTDOWN 139
#define IDC_SHUTDOWN_PROGRESS  1165
#define IDC_SHUTDOWN_TEXT      1231
