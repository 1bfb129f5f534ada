/*
 * Shows a received IR code in the About box: the message's handler prints the low 32 bits of
 * wParam in hexadecimal, so 5 reads "0x05".
 */
#include "RemoteAboutDlg.h"

#include <cstdio>

#include "RemoteResource.h"
#include "TvxMessages.h"

BEGIN_MESSAGE_MAP(CRemoteAboutDlg, CDialog)
ON_MESSAGE(WM_TVX_SHOW_IR_CODE, OnShowIrCode)
END_MESSAGE_MAP()

CRemoteAboutDlg::CRemoteAboutDlg(CWnd* parent) : CDialog(IDD_REMOTE_ABOUT, parent) {}

LRESULT CRemoteAboutDlg::OnShowIrCode(WPARAM wParam, LPARAM)
{
    char text[48];
    snprintf(text, sizeof(text), "IR code = 0x%02X", static_cast<unsigned>(wParam & 0xFFFFFFFFu));
    SetDlgItemText(IDC_ABOUT_LINE, text);
    return 0;
}
