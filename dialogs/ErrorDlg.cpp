/*
 * Fills the error dialog from the application context and keeps the code text and the report as
 * members, so that a mail prepared later carries exactly what the user saw. Opening runs first and
 * sets both strings; the FAQ and Report handlers then only build a link and pass it to the control
 * panel's shell-open function. The language and report sources are function pointers that can be
 * replaced.
 */
#include "ErrorDlg.h"

#include <cstdio>

#include "AppContext.h"
#include "DialogsResource.h"
#include "MainControlPanel.h"
#include "SupportMail.h"
#include "SystemReport.h"

namespace {
void SystemReport(const CAppContext& context, std::string& text)
{
    BuildSystemReport(context, text);
}
} // namespace

CErrorDlg::LanguageFn CErrorDlg::s_pfnSystemLanguage = &::GetSystemDefaultLangID;
CErrorDlg::ReportFn CErrorDlg::s_pfnBuildReport = &SystemReport;

BEGIN_MESSAGE_MAP(CErrorDlg, CDialog)
ON_BN_CLICKED(IDC_ERROR_FAQ, OnFaq)
END_MESSAGE_MAP()

CErrorDlg::CErrorDlg(CAppContext* context, CWnd* parent) : CDialog(IDD_ERROR, parent), m_pContext(context) {}

BOOL CErrorDlg::OnInitDialog()
{
    // Without a context the code is 0 and the message and labels of the template stay.
    const uint32_t code = m_pContext ? static_cast<uint32_t>(m_pContext->m_nLastDeviceError) : 0;
    if (m_pContext) {
        const auto& text = m_pContext->m_language;
        if (!text.Text(58).empty())
            SetWindowText(text.Text(58).c_str());
        // The Cancel button carries the Report label, since OnCancel runs OnReport.
        const struct {
            int id, entry;
        } labels[] = {{IDOK, 52}, {IDCANCEL, 114}};
        for (const auto& l : labels) {
            if (!text.Text(l.entry).empty())
                SetDlgItemText(l.id, text.Text(l.entry).c_str());
        }
        SetDlgItemText(IDC_ERROR_MESSAGE, text.Text(tvx::ErrorMessageEntry(code)).c_str());
    }
    // "0x", eight digits and the terminator take 11 of the 16 bytes.
    char codeText[16];
    snprintf(codeText, sizeof(codeText), "0x%08X", static_cast<unsigned>(code));
    m_strErrorCode = codeText;
    SetDlgItemText(IDC_ERROR_CODE, ("Error Code = " + m_strErrorCode).c_str());
    m_strReport.clear();
    if (m_pContext && s_pfnBuildReport)
        s_pfnBuildReport(*m_pContext, m_strReport);
    SetDlgItemText(IDC_ERROR_REPORT, m_strReport.c_str());
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    CDialog::OnInitDialog();
    // The focus on OK, not on the report (which would show it all selected).
    ::SetFocus(GetDlgItem(IDOK));
    // FALSE tells the dialog manager to keep the focus set here.
    return FALSE;
}

void CErrorDlg::OnFaq()
{
    CMainControlPanel::s_pfnShellOpen(m_hWnd, "open", tvx::SupportPageForLanguage(s_pfnSystemLanguage()));
}

void CErrorDlg::OnReport()
{
    tvx::SupportMailFields fields;
    if (m_pContext) {
        fields.productName = m_pContext->m_strTitle;
        fields.videoDevice = m_pContext->VideoDev;
        fields.audioDevice = m_pContext->AudioDev;
    }
    fields.errorCode = m_strErrorCode;
    fields.report = m_strReport;
    CMainControlPanel::s_pfnShellOpen(m_hWnd, "open", tvx::BuildSupportMail(fields).c_str());
}
