#include "ShutdownCountdownDlg.h"

#include "PowerControl.h"
#include "RemoteResource.h"

LANGID(WINAPI* CShutdownCountdownDlg::s_pfnLanguage)() = ::GetSystemDefaultLangID;

BEGIN_MESSAGE_MAP(CShutdownCountdownDlg, CDialog)
ON_WM_TIMER()
ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {
// The texts are wide: the Chinese pair then shows whatever the system's
// narrow code page is.
std::wstring ResourceText(UINT id)
{
    wchar_t text[256] = {};
    const int n = LoadStringW(AfxGetInstanceHandle(), id, text, 256);
    return std::wstring(text, n > 0 ? static_cast<size_t>(n) : 0);
}
} // namespace

CShutdownCountdownDlg::CShutdownCountdownDlg(HWND* tracker)
    : CDialog(IDD_SHUTDOWN_COUNTDOWN, nullptr), m_pTracker(tracker)
{}

CShutdownCountdownDlg::~CShutdownCountdownDlg() = default;

void CShutdownCountdownDlg::ShowText()
{
    const std::wstring text =
        m_strFirstPart + L" " + std::to_wstring(kSeconds - m_nSecondsCounted) + L" " + m_strSecondPart;
    SetDlgItemTextW(m_hWnd, IDC_COUNTDOWN_TEXT, text.c_str());
}

BOOL CShutdownCountdownDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const bool chinese = PRIMARYLANGID(s_pfnLanguage()) == LANG_CHINESE;
    m_strFirstPart = ResourceText(chinese ? IDS_COUNTDOWN_FIRST_ZH : IDS_COUNTDOWN_FIRST);
    m_strSecondPart = ResourceText(chinese ? IDS_COUNTDOWN_SECOND_ZH : IDS_COUNTDOWN_SECOND);
    m_nSecondsCounted = 0;
    ShowText();
    SendDlgItemMessageA(m_hWnd, IDC_COUNTDOWN_PROGRESS, PBM_SETRANGE32, 0, kSeconds);
    SetTimer(kTimerId, 1000);
    RECT work = {}, rc = GetWindowRect();
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(nullptr, work.right - (rc.right - rc.left), work.bottom - (rc.bottom - rc.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void CShutdownCountdownDlg::OnTimer(UINT_PTR)
{
    if (m_nSecondsCounted >= kSeconds)
        return; // a late tick after the end
    ++m_nSecondsCounted;
    SendDlgItemMessageA(m_hWnd, IDC_COUNTDOWN_PROGRESS, PBM_SETPOS, m_nSecondsCounted, 0);
    ShowText();
    if (m_nSecondsCounted == kSeconds) {
        KillTimer(kTimerId);
        // Failed or not, the window stays: Cancel closes it.
        GetPowerControl()->PowerOff();
    }
}

void CShutdownCountdownDlg::OnOK()
{
    KillTimer(kTimerId);
    GetPowerControl()->PowerOff();
    DestroyWindow();
}

void CShutdownCountdownDlg::OnCancel()
{
    KillTimer(kTimerId);
    DestroyWindow();
}

// At once, not through a posted Cancel: the one who sends it sees the window
// gone when the call returns.
void CShutdownCountdownDlg::OnClose()
{
    OnCancel();
}

void CShutdownCountdownDlg::PostNcDestroy()
{
    if (m_pTracker)
        *m_pTracker = nullptr;
    delete this;
}
