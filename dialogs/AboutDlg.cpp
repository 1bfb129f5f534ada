/*
 * Fills the About box and answers clicks on it: the caption comes from the language table, the
 * version line from strings fixed at compile time, and the subclassed icon is the target that the
 * click handler measures against.
 */
#include "AboutDlg.h"

#include <cstdlib>
#include <string>

#include "AppContext.h"
#include "DialogsResource.h"
#include "SupportInfo.h"

#ifndef TVX_SUITE_VERSION
#define TVX_SUITE_VERSION "3"
#endif

CAboutDlg::MessageBoxFn CAboutDlg::s_pfnMessageBox = &::MessageBoxA;

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CAppContext* context, CWnd* parent) : CDialog(IDD_ABOUT, parent), m_pContext(context) {}

BOOL CAboutDlg::OnInitDialog()
{
    // Acquire answers true when another box already holds the bit, so nothing of the second box is
    // set up.
    if (m_guard.Acquire(0x01)) {
        // An About box is open elsewhere.
        EndDialog(IDOK);
        return TRUE;
    }
    CDialog::OnInitDialog();
    // An empty entry leaves the caption of the dialog template.
    if (m_pContext && !m_pContext->m_language.Text(27).empty())
        SetWindowText(m_pContext->m_language.Text(27).c_str());
    m_icon.SubclassDlgItem(IDC_ABOUT_ICON, this);
    SetDlgItemText(IDC_ABOUT_VERSION, "Version " TVX_SUITE_VERSION ", built " __DATE__);
    return TRUE;
}

void CAboutDlg::OnLButtonDown(UINT flags, POINT point)
{
    if (m_icon.m_hWnd && (flags & MK_SHIFT) && (flags & MK_CONTROL)) {
        RECT r = m_icon.GetWindowRect();
        // The click comes in client coordinates, the icon's rectangle in screen ones.
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // Both offsets must stay below 5: (4, -4) from the centre counts, (5, 0) does not.
        if (std::abs(point.x - cx) < 5 && std::abs(point.y - cy) < 5)
            s_pfnMessageBox(m_hWnd, tvx::kCreditsText, tvx::kCreditsCaption, MB_OK);
    }
    Default();
}
