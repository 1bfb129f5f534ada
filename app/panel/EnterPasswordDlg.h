// CEnterPasswordDlg: asks for the channel-lock password before a locked
// channel is tuned or edited. It ends with IDOK only when the entry matches
// the context's password; a wrong entry is told and may be typed again.
#pragma once
#include "Framework.h"

class CAppContext;

class CEnterPasswordDlg : public CDialog {
public:
    CEnterPasswordDlg(CAppContext* context, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The entry is the password (case counts; no password: an empty entry).
    static bool Matches(const CAppContext& context, const char* entry);
    // How a wrong entry is told (tests count it instead).
    using MessageBoxFn = int(WINAPI*)(HWND, const char*, const char*, UINT);
    static MessageBoxFn s_pfnMessageBox;
    // The dialog's window once open (tests drive it).
    static HWND s_hOpenDialog;

private:
    CAppContext* m_pContext;
};
