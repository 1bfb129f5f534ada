/*
 * Checks a typed password against the one in the application context. IPanelDialogs::EnterPassword
 * runs the dialog modally and hands back its result; OnOK calls Matches and closes only on a
 * match, while a wrong entry brings a message from the language texts, or a built-in English one,
 * and leaves the dialog open.
 */
#include "EnterPasswordDlg.h"

#include "MainControlPanel.h"
#include "PanelDialogs.h"

#include <string>

#include "AppContext.h"
#include "Resource.h"

CEnterPasswordDlg::MessageBoxFn CEnterPasswordDlg::s_pfnMessageBox = &::MessageBoxA;
HWND CEnterPasswordDlg::s_hOpenDialog = nullptr;

CEnterPasswordDlg::CEnterPasswordDlg(CAppContext* context, CWnd* parent)
    : CDialog(IDD_ENTER_PASSWORD, parent), m_pContext(context)
{}

BOOL CEnterPasswordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_pContext) {
        const auto& text = m_pContext->m_language;
        // An empty text keeps the caption already in the dialog resource.
        if (!text.Text(56).empty())
            SetDlgItemText(IDC_PASSWORD_LABEL, text.Text(56).c_str());
        if (!text.Text(52).empty())
            SetDlgItemText(IDOK, text.Text(52).c_str());
        if (!text.Text(53).empty())
            SetDlgItemText(IDCANCEL, text.Text(53).c_str());
    }
    ::SendDlgItemMessageA(m_hWnd, IDC_PASSWORD_EDIT, EM_SETPASSWORDCHAR, '*', 0);
    // Above a full-screen video window too.
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    s_hOpenDialog = m_hWnd;
    return TRUE;
}

bool CEnterPasswordDlg::Matches(const CAppContext& context, const char* entry)
{
    const std::string& stored = context.Passwd;
    const std::string typed = entry ? entry : "";
    // Every character is compared, so the time taken does not tell how much matched.
    unsigned char differ = stored.size() != typed.size() ? 1 : 0;
    // The loop runs over the stored length and takes 0 for characters the entry lacks. A longer
    // entry is caught by the length flag: "abcd" typed for "abc" starts with differ at 1.
    for (size_t i = 0; i < stored.size(); ++i)
        differ |= static_cast<unsigned char>(stored[i] ^ (i < typed.size() ? typed[i] : 0));
    return differ == 0;
}

void CEnterPasswordDlg::OnOK()
{
    char entry[256] = {};
    ::GetDlgItemTextA(m_hWnd, IDC_PASSWORD_EDIT, entry, sizeof(entry));
    // Without a context no entry matches.
    const bool ok = m_pContext && Matches(*m_pContext, entry);
    // Wiped before the branch, so the typed characters do not stay in this buffer while the
    // message is shown.
    SecureZeroMemory(entry, sizeof(entry));
    if (!ok) {
        const std::string message = m_pContext ? m_pContext->m_language.Text(57) : std::string();
        const std::string caption = m_pContext ? m_pContext->m_language.Text(58) : std::string();
        s_pfnMessageBox(m_hWnd, message.empty() ? "Password incorrect!" : message.c_str(),
                        caption.empty() ? "Error" : caption.c_str(), MB_OK | MB_ICONERROR);
        return;
    }
    s_hOpenDialog = nullptr;
    EndDialog(IDOK);
}

INT_PTR IPanelDialogs::EnterPassword(CMainControlPanel& panel, HWND)
{
    CEnterPasswordDlg dialog(panel.m_pContext, &panel);
    return dialog.DoModal();
}
