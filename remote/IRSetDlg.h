// CIRSetDlg: "IR Set Dialog" (template 138), what one remote key does: no
// operation, "Run .exe" with a program path (typed or browsed), or "HID Key"
// with one of the key names the dispatch sends (or a typed one). OK hands
// the result to the key configuration dialog's m_strOperation and
// m_strArgument.
#pragma once
#include "Framework.h"

class CIRKeyConfigDlg;

class CIRSetDlg : public CDialog {
public:
    static const char* const kOperations[3]; // "", "Run .exe", "HID Key"

    CIRSetDlg(const char* keyName, const char* operation, const char* argument, CIRKeyConfigDlg* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Fields, in the order the program has always kept them.
    CComboBox m_operationCombo;
    CComboBox m_hidKeyCombo;
    CString m_strProgram;
    CString m_strHidKey;
    CString m_strKeyName, m_strOperation, m_strArgument;
    CIRKeyConfigDlg* m_pConfigDlg;

protected:
    void OnOperationChange();
    void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    void ShowArgument(bool program, bool hidKey);
};
