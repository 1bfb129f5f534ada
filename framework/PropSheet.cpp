/*
 * Runs the system's property sheet modeless and keeps the caller waiting in its own message loop,
 * so it behaves like a modal dialog. DoModal turns the stored pages into the system's page array,
 * creates the sheet under a creation hook and loops until EndDialog is called, the window is gone
 * or the system reports no current page. Each page window is tied to its object in PageProc, and
 * from then on the sheet's notifications reach the page's virtual methods through OnNotify. The
 * result code, the end flag and the loop flag are shared between DoModal, EndDialog and the OK and
 * Cancel handlers.
 */
#include "PropSheet.h"

#include <vector>

#include "App.h"

// ---- CPropertyPage ----

CPropertyPage::CPropertyPage(UINT templateId, const char* caption) : CDialog(templateId), m_psp()
{
    if (caption)
        m_strCaption = caption;
}

void CPropertyPage::SetCaption(const char* caption)
{
    m_strCaption = caption;
}

void CPropertyPage::SetModified(BOOL changed)
{
    m_bModified = changed;
    // Without a window there is no sheet to tell yet; the stored mark is sent on by PageProc once
    // the window exists.
    if (m_hWnd) {
        HWND sheet = GetParent();
        if (sheet)
            ::SendMessageA(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
    }
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

INT_PTR CALLBACK CPropertyPage::PageProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    // For a property page the system passes the PROPSHEETPAGEA here, so the object is one step
    // further, in the lParam that DoModal filled in.
    auto* psp = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
    auto* page = psp ? reinterpret_cast<CPropertyPage*>(psp->lParam) : nullptr;
    if (!page || !page->BindAndSubclass(hwnd))
        return TRUE;
    // The page's window now exists: a mark set before takes effect.
    if (page->m_bModified)
        page->SetModified(TRUE);
    return page->OnInitDialog();
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    // Only the sheet's own notifications are handled here; those of controls on the page go to the
    // base class.
    if (!nm || nm->hwndFrom != GetParent())
        return CDialog::OnNotify(wParam, lParam, result);
    LRESULT r;
    switch (nm->code) {
    case PSN_SETACTIVE: r = OnSetActive() ? 0 : -1; break;
    // The answer is inverted: TRUE tells the sheet to stay on this page.
    case PSN_KILLACTIVE: r = OnKillActive() ? FALSE : TRUE; break;
    case PSN_APPLY:
        r = PSNRET_NOERROR;
        // An unmarked page agrees without OnApply being called. The mark is cleared only on
        // success, so a page that refused is asked again at the next Apply.
        if (m_bModified) {
            if (OnApply())
                m_bModified = FALSE;
            else
                r = PSNRET_INVALID_NOCHANGEPAGE;
        }
        break;
    case PSN_RESET:
        OnReset();
        r = 0;
        break;
    case PSN_QUERYCANCEL: r = OnQueryCancel() ? FALSE : TRUE; break;
    default: return CDialog::OnNotify(wParam, lParam, result);
    }
    // A dialog procedure's return value only says that the message was handled; the sheet reads
    // the actual answer from DWLP_MSGRESULT.
    SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, r);
    *result = r;
    return TRUE;
}

// ---- CPropertySheet ----

CPropertySheet::CPropertySheet(const char* caption, CWnd* parent, UINT startPage) : m_psh(), m_pParentWnd(parent)
{
    if (caption)
        m_strCaption = caption;
    m_psh.dwSize = sizeof(m_psh);
    m_psh.nStartPage = startPage;
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (page)
        m_pages.Add(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return m_pages.IsValidIndex(index) ? m_pages[index] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const
{
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (m_pages[i] == page)
            return i;
    // Also the answer for null, since AddPage never stores one; GetActiveIndex relies on this when
    // no page is active.
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    if (!m_hWnd)
        return nullptr;
    HWND current = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
    return dynamic_cast<CPropertyPage*>(FromHandlePermanent(current));
}

int CPropertySheet::GetActiveIndex() const
{
    return GetPageIndex(GetActivePage());
}

BOOL CPropertySheet::SetActivePage(int index)
{
    if (!m_hWnd || !m_pages.IsValidIndex(index))
        return FALSE;
    return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(index), 0));
}

void CPropertySheet::SetTitle(const char* title)
{
    m_strCaption = title;
    if (m_hWnd)
        SendMessage(PSM_SETTITLEA, 0, reinterpret_cast<LPARAM>(m_strCaption.GetString()));
}

BOOL CPropertySheet::IsApplyEnabled() const
{
    HWND apply = m_hWnd ? ::GetDlgItem(m_hWnd, ID_APPLY_NOW) : nullptr;
    return apply && ::IsWindowEnabled(apply) && ::IsWindowVisible(apply);
}

bool CPropertySheet::SystemRunning() const
{
    // A modeless sheet that has finished with OK or Cancel keeps its window but has no current
    // page, so the handle alone does not tell.
    return m_hWnd && SendMessage(PSM_GETCURRENTPAGEHWND) != 0;
}

INT_PTR CPropertySheet::DoModal()
{
    if (m_hWnd || m_bInModalLoop)
        return -1;
    if (m_pages.IsEmpty())
        return IDCANCEL;
    EnsureCommonControls();

    HWND owner = tvx::ModalOwner(m_pParentWnd, this);

    std::vector<PROPSHEETPAGEA> pages;
    for (CPropertyPage* page : m_pages) {
        PROPSHEETPAGEA& psp = page->m_psp;
        psp.dwSize = sizeof(PROPSHEETPAGEA);
        // Without this flag the system takes the tab text from the dialog template.
        psp.dwFlags |= page->m_strCaption.IsEmpty() ? 0 : PSP_USETITLE;
        psp.hInstance = AfxGetInstanceHandle();
        psp.pszTemplate = MAKEINTRESOURCEA(page->m_nIDTemplate);
        psp.pfnDlgProc = CPropertyPage::PageProc;
        psp.pszTitle = page->m_strCaption;
        psp.lParam = reinterpret_cast<LPARAM>(page);
        pages.push_back(psp);
    }
    m_psh.dwSize = sizeof(m_psh);
    m_psh.dwFlags |= PSH_PROPSHEETPAGE | PSH_MODELESS;
    m_psh.hwndParent = owner;
    m_psh.hInstance = AfxGetInstanceHandle();
    m_psh.pszCaption = m_strCaption;
    m_psh.nPages = static_cast<UINT>(pages.size());
    // With 3 pages, 0 to 2 are valid and a start page of 3 falls back to 0.
    if (m_psh.nStartPage >= m_psh.nPages)
        m_psh.nStartPage = 0;
    // Taken after the last push_back, because growing the vector would move the array.
    m_psh.ppsp = pages.data();

    // Reset before creation, since a page's OnInitDialog can already call EndDialog while
    // PropertySheetA runs.
    m_nModalResult = IDCANCEL;
    m_bEndModal = false;
    m_bInModalLoop = true;
    SetCreating(true);
    HookWindowCreate();
    INT_PTR created = PropertySheetA(&m_psh);
    UnhookWindowCreate();
    SetCreating(false);
    HWND hwnd = (created == -1 || created == 0) ? nullptr : reinterpret_cast<HWND>(created);
    // The handles match only if the hook bound this object to the new sheet; otherwise the window
    // is destroyed and the object detached.
    if (!hwnd || hwnd != m_hWnd) {
        m_bInModalLoop = false;
        if (hwnd)
            ::DestroyWindow(hwnd);
        if (m_hWnd)
            Detach();
        return -1;
    }
    bool quit =
        !tvx::RunModalWindow(hwnd, owner, true, [&] { return !m_bEndModal && IsWindow(hwnd) && SystemRunning(); });
    m_bInModalLoop = false;
    // A code given to EndDialog is kept even if the loop was left by a quit.
    if (quit && !m_bEndModal)
        m_nModalResult = -1;
    return m_nModalResult;
}

void CPropertySheet::EndDialog(int result)
{
    m_nModalResult = result;
    m_bEndModal = true;
    // The empty message wakes a waiting loop so that it tests m_bEndModal again.
    if (m_hWnd)
        PostMessage(WM_NULL);
}

void CPropertySheet::OnOK()
{
    // The pages are asked to apply during this call. If one refuses, the sheet is still running
    // afterwards and the result stays untouched.
    DefWindowProc(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDOK)));
    if (!SystemRunning())
        m_nModalResult = IDOK;
}

void CPropertySheet::OnCancel()
{
    DefWindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDCANCEL)));
    if (!SystemRunning())
        m_nModalResult = IDCANCEL;
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The default OK and Cancel handling runs only when the base class did not handle the command.
    return CWnd::OnCommand(wParam, lParam) || tvx::RouteOkCancel(*this, wParam);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg)
{
    if (!tvx::IsKeyForWindow(m_hWnd, msg))
        return FALSE;
    return static_cast<BOOL>(SendMessage(PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)));
}
