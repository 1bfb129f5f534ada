/*
 * Fills the dialog from the operation and argument it was constructed with, shows the input
 * controls that suit the chosen operation, and hands the result back through the parent's fields.
 * The combo index is the link between the steps: 0, 1 and 2 mean the same operation in
 * kOperations, OnInitDialog, OnOperationChange and OnOK, so a new operation has to be added to all
 * four. Nothing reaches the parent before OK.
 */
#include "IRSetDlg.h"

#include "IRKeyConfigDlg.h"
#include "KeyConfigUi.h"
#include "KeyMap.h"
#include "KeyTables.h"
#include "RemoteResource.h"

const char* const CIRSetDlg::kOperations[3] = {"", tvx::kOperationRunProgram, tvx::kOperationHidKey};

BEGIN_MESSAGE_MAP(CIRSetDlg, CDialog)
ON_CBN_SELCHANGE(IDC_OPERATION, OnOperationChange)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CIRSetDlg::CIRSetDlg(const char* keyName, const char* operation, const char* argument, CIRKeyConfigDlg* parent)
    : CDialog(IDD_KEY_OPERATION, parent), m_strKeyName(keyName), m_strOperation(operation), m_strArgument(argument),
      m_pConfigDlg(parent)
{}

void CIRSetDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_OPERATION, m_operationCombo);
    DDX_Control(dx, IDC_HID_KEY, m_hidKeyCombo);
    DDX_Text(dx, IDC_PROGRAM, m_strProgram);
    DDX_CBString(dx, IDC_HID_KEY, m_strHidKey);
}

void CIRSetDlg::ShowArgument(bool program, bool hidKey)
{
    ::ShowWindow(GetDlgItem(IDC_PROGRAM), program ? SW_SHOW : SW_HIDE);
    ::ShowWindow(GetDlgItem(IDC_BROWSE), program ? SW_SHOW : SW_HIDE);
    ::ShowWindow(GetDlgItem(IDC_HID_KEY), hidKey ? SW_SHOW : SW_HIDE);
}

BOOL CIRSetDlg::OnInitDialog()
{
    // The base call has to come first, because the combos used below are bound by the data
    // exchange.
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_KEY_NAME, m_strKeyName);
    // InsertString places each entry at its kOperations index, which the selection tests rely on.
    for (int i = 0; i < 3; ++i)
        m_operationCombo.InsertString(i, kOperations[i]);
    const int sel = keyconfig::FindPrefix(m_operationCombo, m_strOperation);
    m_operationCombo.SetCurSel(sel);
    if (sel == 1) {
        SetDlgItemText(IDC_PROGRAM, m_strArgument);
        ::ShowWindow(GetDlgItem(IDC_HID_KEY), SW_HIDE);
        ::ShowWindow(GetDlgItem(IDC_BROWSE), SW_SHOW);
    } else if (sel == 2) {
        // Set as text, not as a selection, so a typed key name that is not in the list is kept.
        m_hidKeyCombo.SetWindowText(m_strArgument);
        ::ShowWindow(GetDlgItem(IDC_PROGRAM), SW_HIDE);
        ::ShowWindow(GetDlgItem(IDC_BROWSE), SW_HIDE);
    }
    for (int i = 0; i < 73; ++i)
        m_hidKeyCombo.InsertString(i, tvx::kHidKeyDialogNames[i]);
    return TRUE;
}

void CIRSetDlg::OnOperationChange()
{
    switch (m_operationCombo.GetCurSel()) {
    case 0: ShowArgument(false, false); break;
    case 1: ShowArgument(true, false); break;
    case 2: ShowArgument(false, true); break;
    default: return;
    }
    Invalidate();
    UpdateWindow();
}

void CIRSetDlg::OnBrowse()
{
    CString path;
    // A cancelled browse clears the program field, even if it held a path before.
    if (!keyconfig::BrowseForFile(m_hWnd, "Ececute files (*.exe)\0*.exe\0\0", "Open File", "ini", path))
        path.Empty();
    SetDlgItemText(IDC_PROGRAM, path);
}

void CIRSetDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Without a parent there is nowhere to put the result, and OK just closes the dialog.
    if (m_pConfigDlg) {
        switch (m_operationCombo.GetCurSel()) {
        case 0:
            m_pConfigDlg->m_strOperation.Empty();
            m_pConfigDlg->m_strArgument.Empty();
            break;
        case 1:
            m_pConfigDlg->m_strOperation = tvx::kOperationRunProgram;
            m_pConfigDlg->m_strArgument = GetDlgItemText(IDC_PROGRAM);
            break;
        case 2:
            m_pConfigDlg->m_strOperation = tvx::kOperationHidKey;
            m_pConfigDlg->m_strArgument = m_hidKeyCombo.GetWindowText();
            break;
        default: break; // no selection: the caller's strings stay
        }
    }
    EndDialog(IDOK);
}
