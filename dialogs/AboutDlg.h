// CAboutDlg: the About box with the program's name, maker and build. Only one
// is open at a time; a second request ends at once. Shift+Ctrl and a click
// on the icon show the credits.
#pragma once
#include "Framework.h"
#include "PiPLayout.h"

class CAppContext;

class CAboutDlg : public CDialog {
public:
    CAboutDlg(CAppContext* context, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnLButtonDown(UINT flags, POINT point);

    // How the credits are shown (tests record them instead).
    using MessageBoxFn = int(WINAPI*)(HWND, const char*, const char*, UINT);
    static MessageBoxFn s_pfnMessageBox;

protected:
    DECLARE_MESSAGE_MAP()

private:
    CAppContext* m_pContext;
    CDialogGuard m_guard;
    CStatic m_icon;
};
