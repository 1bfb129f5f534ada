// Resource ids of the test filter library (also read by windres).
#pragma once
#define IDD_TVX_TEST_PAGE  101
#define IDS_TVX_TEST_TITLE 1
#define IDC_TVX_TEST_EDIT  1001
