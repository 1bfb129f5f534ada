/*
 * Ties the shared test dialog's members to its controls and fills the controls with known
 * contents. The filling is split around CDialog::OnInitDialog, which runs the data exchange and
 * thereby attaches m_list.
 */
#include "TestDialogs.h"

#include "GuiTest.h"

BEGIN_MESSAGE_MAP(CBasicDlg, CDialog)
ON_BN_CLICKED(IDC_RETRY, OnRetry)
END_MESSAGE_MAP()

void CBasicDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_LIST, m_list);
    DDX_Text(dx, IDC_NAME, m_strName);
    DDX_Text(dx, IDC_NUMBER, m_nNumber);
    DDX_Check(dx, IDC_CHECK, m_nCheck);
    DDX_Radio(dx, IDC_RADIO1, m_nRadio);
    DDX_CBIndex(dx, IDC_COMBO, m_nCombo);
    DDX_Slider(dx, IDC_SLIDER, m_nSlider);
}

BOOL CBasicDlg::OnInitDialog()
{
    // A nonzero code ends the dialog before it is filled; DoModal then returns that code.
    if (m_nEndInInit) {
        EndDialog(m_nEndInInit);
        return TRUE;
    }
    // The combo entries and slider range must exist before the exchange selects entry 2 and
    // position 40.
    for (const char* standard : {"PAL", "NTSC", "SECAM"})
        SendDlgItemMessageA(m_hWnd, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(standard));
    SendDlgItemMessageA(m_hWnd, IDC_SLIDER, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    CDialog::OnInitDialog();
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, "Date/Time", LVCFMT_CENTER, 110);
    m_list.InsertColumn(1, "Channel", LVCFMT_CENTER, 120);
    m_list.InsertColumn(2, "Duration", LVCFMT_CENTER, 90);
    int row = m_list.InsertItem(0, "2026/12/24 20:15");
    m_list.SetItemText(row, 1, "BBC One");
    m_list.SetItemText(row, 2, "01:30");
    return TRUE;
}

HWND WaitForBasic(DWORD thread)
{
    return tvx::guitest::WaitForThreadWindow(thread, "#32770", "Basic Dialog", 5000);
}
