/*
 * Runs a property page as a modeless dialog inside a host's frame. The host sets a site, passes
 * one object through SetObjects and then calls Activate, which refuses to run without an object.
 * DialogProc ties the window to its page and routes messages to the virtual OnReceiveMessage.
 * Edits reach SetDirty, which informs the site, and Apply later hands them to OnApplyChanges.
 * m_hwnd is non-null just while the dialog exists, and the methods use it to tell whether the page
 * is active.
 */
#include "DsPropertyPage.h"
#include <cstring>

namespace {
// Handles nothing, so the measuring dialog in GetPageInfo never touches a page object.
INT_PTR CALLBACK ProbeProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}
} // namespace

CBasePropertyPage::CBasePropertyPage(const wchar_t* name, IUnknown* outer, int dialogId, int titleId)
    : CUnknown(name, outer), m_DialogId(dialogId), m_TitleId(titleId)
{}

CBasePropertyPage::~CBasePropertyPage()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
    if (m_pPageSite)
        m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IPropertyPage))
        return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* site)
{
    if (site) {
        // A site must be cleared with null before another is set, otherwise the reference to the
        // first would be lost.
        if (m_pPageSite)
            return E_UNEXPECTED;
        m_pPageSite = site;
        site->AddRef();
    } else {
        if (!m_pPageSite)
            return E_UNEXPECTED;
        m_pPageSite->Release();
        m_pPageSite = nullptr;
    }
    return S_OK;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CBasePropertyPage* page;
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        page = reinterpret_cast<CBasePropertyPage*>(lParam);
        if (!page)
            return FALSE;
        // WM_INITDIALOG arrives before CreateDialogParamW returns, so the handle is stored here
        // for derived code that calls Window() while initialising.
        page->m_hwnd = hwnd;
    } else {
        page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        // Messages sent ahead of WM_INITDIALOG find no page pointer yet and get default handling.
        if (!page)
            return FALSE;
    }
    return page->OnReceiveMessage(hwnd, msg, wParam, lParam);
}

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL)
{
    if (!rect)
        return E_POINTER;
    if (!m_bObjectSet || m_hwnd)
        return E_UNEXPECTED;
    HWND dlg = CreateDialogParamW(TvxModuleHandle(), MAKEINTRESOURCEW(m_DialogId), parent, &DialogProc,
                                  reinterpret_cast<LPARAM>(this));
    if (!dlg)
        return E_OUTOFMEMORY;
    m_hwnd = dlg;
    // Runs before Move and Show, so a derived page can fill its controls before Show is called.
    OnActivate();
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate()
{
    if (!m_hwnd)
        return E_UNEXPECTED;
    // The hook comes first, while the controls still exist and can be read.
    OnDeactivate();
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    wchar_t title[256] = L"";
    LoadStringW(TvxModuleHandle(), m_TitleId, title, 256);
    // Counts the terminator: a five-letter title takes (5 + 1) * 2 = 12 bytes. The caller frees
    // the block with CoTaskMemFree.
    size_t bytes = (wcslen(title) + 1) * sizeof(wchar_t);
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!info->pszTitle)
        return E_OUTOFMEMORY;
    memcpy(info->pszTitle, title, bytes);
    info->cb = sizeof(PROPPAGEINFO);
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    // The page's size is its dialog's, measured on a hidden instance.
    info->size.cx = 340;
    // 340 by 150 stays in force if the probe dialog can't be created.
    info->size.cy = 150;
    HWND probe = CreateDialogParamW(TvxModuleHandle(), MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(), &ProbeProc, 0);
    if (probe) {
        RECT r;
        GetWindowRect(probe, &r);
        info->size.cx = r.right - r.left;
        info->size.cy = r.bottom - r.top;
        DestroyWindow(probe);
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG n, IUnknown** objects)
{
    if (n == 1) {
        if (!objects || !*objects)
            return E_POINTER;
        // The base class keeps only this flag; a derived page that needs the object later must
        // take its own reference in OnConnect.
        m_bObjectSet = true;
        return OnConnect(*objects);
    }
    if (n == 0) {
        m_bObjectSet = false;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Show(UINT cmd)
{
    if (!m_hwnd)
        return E_UNEXPECTED;
    if (cmd != SW_SHOW && cmd != SW_SHOWNORMAL && cmd != SW_HIDE)
        return E_INVALIDARG;
    ShowWindow(m_hwnd, cmd);
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect)
{
    if (!rect)
        return E_POINTER;
    if (!m_hwnd)
        return E_UNEXPECTED;
    // MoveWindow wants a size, not corners: left 10, right 350 gives width 340.
    MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty()
{
    // S_FALSE also passes SUCCEEDED, so callers must compare with S_OK.
    return m_bDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePropertyPage::Apply()
{
    if (!m_bObjectSet || !m_pPageSite)
        return E_UNEXPECTED;
    if (!m_bDirty)
        return S_OK;
    HRESULT hr = OnApplyChanges();
    // After a failure the page stays dirty, so Apply can be tried again.
    if (SUCCEEDED(hr))
        m_bDirty = false;
    return hr;
}

void CBasePropertyPage::SetDirty()
{
    // Set before the notification, so a site that calls IsPageDirty from within it gets S_OK.
    m_bDirty = true;
    if (m_pPageSite)
        m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}
