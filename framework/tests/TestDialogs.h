// The dialog of resource IDD_BASIC with its data members, shared by the
// dialog and picture tests.
#pragma once

#include "Framework.h"
#include "TestResource.h"

class CBasicDlg : public CDialog {
public:
    explicit CBasicDlg(CWnd* parent = nullptr) : CDialog(IDD_BASIC, parent) {}

    CString m_strName = "BBC One";
    int m_nNumber = 12;
    int m_nCheck = BST_CHECKED;
    int m_nRadio = 1;
    int m_nCombo = 2;
    int m_nSlider = 40;
    int m_nEndInInit = 0; // EndDialog code given in OnInitDialog
    bool m_bNcDestroyed = false;
    CListCtrl m_list;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

protected:
    void OnRetry() { EndDialog(77); }
    void PostNcDestroy() override { m_bNcDestroyed = true; }
    DECLARE_MESSAGE_MAP()
};

// The test thread's "Basic Dialog", waited for up to 5 s.
HWND WaitForBasic(DWORD thread);
