/*
 * Runs three small modal dialogs over one shared store. Each fills its controls in OnInitDialog
 * and applies a font it owns. OK in the delete and name-format dialogs writes the choice back to
 * the store, while the logon dialog takes just its texts from there and hands what was typed to
 * CAutoLogon. OnOK and OnCancel both drop the font before EndDialog, and the destructor deletes it
 * if neither has done so.
 */
#include "CompanionDialogs.h"

#include "AutoLogon.h"
#include "DataProtection.h"
#include "ScheduleEditing.h"

using namespace tvx;

HFONT ApplyMessageFont(CWnd& dialog)
{
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = 340; // the layout without the padded border, known to every version
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 340, &metrics, 0))
        return nullptr;
    HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);
    if (font) {
        dialog.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        dialog.SendMessageToDescendants(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    return font;
}

namespace {
// The controls are sent a null font first, so that none is left drawing with a deleted handle.
// Nulling the caller's handle keeps the destructor from deleting it a second time.
void DeleteFont(CWnd& dialog, HFONT& font)
{
    if (!font)
        return;
    if (dialog.m_hWnd)
        dialog.SendMessageToDescendants(WM_SETFONT, 0, FALSE);
    DeleteObject(font);
    font = nullptr;
}
} // namespace

CDeleteScheduleDlg::~CDeleteScheduleDlg()
{
    if (m_hFont)
        DeleteObject(m_hFont);
}

BOOL CDeleteScheduleDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_hFont = ApplyMessageFont(*this);
    SetWindowText(m_store.Text(306).c_str());
    SetDlgItemText(IDC_DELETE_MESSAGE, m_store.Text(307).c_str());
    SetDlgItemText(IDC_DELETE_FILES, m_store.Text(308).c_str());
    CheckDlgButton(IDC_DELETE_FILES, m_store.m_bDeleteFiles ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CDeleteScheduleDlg::OnOK()
{
    m_store.m_bDeleteFiles = IsDlgButtonChecked(IDC_DELETE_FILES) == BST_CHECKED;
    DeleteFont(*this, m_hFont);
    EndDialog(IDOK);
}

void CDeleteScheduleDlg::OnCancel()
{
    DeleteFont(*this, m_hFont);
    EndDialog(IDCANCEL);
}

BEGIN_MESSAGE_MAP(CNameFormatDlg, CDialog)
ON_COMMAND_RANGE(IDC_NAME_CHANNEL, IDC_NAME_CHANNEL_NAME, OnToggle)
END_MESSAGE_MAP()

namespace {
// The check boxes 1005-1008 and their bits.
constexpr int kNameBits[4] = {1, 2, 4, 8};
} // namespace

CNameFormatDlg::~CNameFormatDlg()
{
    if (m_hFont)
        DeleteObject(m_hFont);
}

BOOL CNameFormatDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_hFont = ApplyMessageFont(*this);
    SetWindowText(m_store.Text(305).c_str());
    const int texts[4] = {30, 190, 191, 41};
    for (int i = 0; i < 4; ++i)
        SetDlgItemText(IDC_NAME_CHANNEL + i, m_store.Text(texts[i]).c_str());
    std::tm t{};
    LocalTimeOf(m_store.Now(), &t);
    m_nToday = DateOf(t);
    // Hours and minutes are packed into one decimal number: 21:05 gives 21 * 100 + 5 = 2105.
    m_nTime = t.tm_hour * 100 + t.tm_min;
    // The toggles work on this copy, so Cancel leaves the store's flags as they were.
    m_nFlags = m_store.m_nEventNameFlag;
    for (int i = 0; i < 4; ++i)
        CheckDlgButton(IDC_NAME_CHANNEL + i, (m_nFlags & kNameBits[i]) ? BST_CHECKED : BST_UNCHECKED);
    UpdateExample();
    return TRUE;
}

void CNameFormatDlg::OnToggle(UINT id)
{
    // Flipping the bit keeps it in step with the box, because OnInitDialog set both from the same
    // flags. With flags 3, a click on the second box gives 3 ^ 2 = 1. The index stays within
    // kNameBits because the message map passes just the ids of its range.
    m_nFlags ^= kNameBits[id - IDC_NAME_CHANNEL];
    UpdateExample();
}

void CNameFormatDlg::UpdateExample()
{
    SetDlgItemText(IDC_NAME_EXAMPLE, NameFormatExample(m_nFlags, m_nToday, m_nTime).c_str());
}

void CNameFormatDlg::OnOK()
{
    m_store.m_nEventNameFlag = m_nFlags;
    DeleteFont(*this, m_hFont);
    EndDialog(IDOK);
}

void CNameFormatDlg::OnCancel()
{
    DeleteFont(*this, m_hFont);
    EndDialog(IDCANCEL);
}

// The cancel button has its own id, so it is routed by hand to the handler that CDialog already
// calls for IDCANCEL.
BEGIN_MESSAGE_MAP(CLogonDlg, CDialog)
ON_BN_CLICKED(IDC_LOGON_CANCEL, OnCancel)
END_MESSAGE_MAP()

CLogonDlg::~CLogonDlg()
{
    if (m_hFont)
        DeleteObject(m_hFont);
}

BOOL CLogonDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_hFont = ApplyMessageFont(*this);
    SetWindowText(m_store.Text(309).c_str());
    SetDlgItemText(IDC_LOGON_USER_LABEL, m_store.Text(310).c_str());
    SetDlgItemText(IDC_LOGON_PASS_LABEL, m_store.Text(38).c_str());
    SetDlgItemText(IDC_LOGON_DOM_LABEL, m_store.Text(311).c_str());
    CAutoLogon logon;
    SetDlgItemText(IDC_LOGON_USER, logon.GetUserName().c_str());
    // Without a domain the field is disabled, and OnOK takes the disabled state as the sign to
    // pass an empty domain.
    if (logon.GetDomainName().empty())
        ::EnableWindow(GetDlgItem(IDC_LOGON_DOMAIN), FALSE);
    else
        SetDlgItemText(IDC_LOGON_DOMAIN, logon.GetDomainName().c_str());
    ::SetFocus(GetDlgItem(IDC_LOGON_PASSWORD));
    return FALSE; // the focus is set
}

void CLogonDlg::OnOK()
{
    char buf[32];
    ::GetDlgItemTextA(m_hWnd, IDC_LOGON_USER, buf, sizeof(buf));
    const std::string user = buf;
    ::GetDlgItemTextA(m_hWnd, IDC_LOGON_PASSWORD, buf, sizeof(buf));
    std::string password = buf;
    // The stack copy is wiped as soon as the string holds the password, before the buffer is used
    // again for the domain.
    SecureZeroMemory(buf, sizeof(buf));
    std::string domain;
    if (::IsWindowEnabled(GetDlgItem(IDC_LOGON_DOMAIN))) {
        ::GetDlgItemTextA(m_hWnd, IDC_LOGON_DOMAIN, buf, sizeof(buf));
        domain = buf;
    }
    CAutoLogon logon;
    const bool accepted = logon.Verify(user, password, domain);
    if (accepted)
        logon.Enable(user, password, domain, 100);
    // Comes after the last use of the password and before the early return, so the string is wiped
    // whether or not the logon was accepted.
    WipeSecret(password);
    // A refused logon leaves the dialog open for another try, so the font must still be alive
    // here.
    if (!accepted) {
        MessageBox("Invalid data.", "Error", MB_OK | MB_ICONERROR);
        return;
    }
    DeleteFont(*this, m_hFont);
    EndDialog(IDOK);
}

void CLogonDlg::OnCancel()
{
    DeleteFont(*this, m_hFont);
    EndDialog(IDCANCEL);
}
