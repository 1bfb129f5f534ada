// CRemoteAboutDlg: the key mapper's About box (template 135), shown modally
// from the tray menu; WM_TVX_SHOW_IR_CODE shows an IR code in its second line.
#pragma once
#include "Framework.h"

class CRemoteAboutDlg : public CDialog {
public:
    explicit CRemoteAboutDlg(CWnd* parent = nullptr);

protected:
    LRESULT OnShowIrCode(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
