// Resource ids of the snapshot filter library.
#pragma once
#define IDD_SNAPSHOT_PAGE  101
#define IDS_SNAPSHOT_TITLE 1
#define IDC_SNAPSHOT_MODE  1011
