// CErrorDlg: shown after a device or graph error. It turns the context's
// last device error code into a message, shows the code and the system
// report, and offers the support page (FAQ) and a prepared support mail
// (Report, also Esc). Only OK closes it.
#pragma once
#include <string>

#include "Framework.h"

class CAppContext;

class CErrorDlg : public CDialog {
public:
    CErrorDlg(CAppContext* context, CWnd* parent);

    BOOL OnInitDialog() override;
    // Esc is Report: the dialog stays open.
    void OnCancel() override { OnReport(); }
    void OnReport();
    void OnFaq();

    // The code as shown ("0x10010019") and the report, once open.
    std::string m_strErrorCode;
    std::string m_strReport;

    // The system's default language and the report (tests give their own).
    using LanguageFn = LANGID(WINAPI*)();
    static LanguageFn s_pfnSystemLanguage;
    using ReportFn = void (*)(const CAppContext& context, std::string& text);
    static ReportFn s_pfnBuildReport;

protected:
    DECLARE_MESSAGE_MAP()

private:
    CAppContext* m_pContext;
};
