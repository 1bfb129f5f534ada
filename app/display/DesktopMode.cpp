// Desktop mode: the main display window hidden over the whole screen while
// the shell's icon list is painted in the overlay's key colour, so that the
// video shows as the desktop's background.
#include "DesktopMode.h"

#include <commctrl.h>

#include "AppContext.h"
#include "DTVTrace.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "ProxyWnd.h"
#include "TvxWindows.h"

namespace {

// Holds only the icon list's window handle, which Find sets and the colour, repaint and refresh
// calls then use without a new lookup. While the handle is null those calls do nothing or give
// zero colours, so a successful Find has to come first.
class CShellDesktopSurface : public IDesktopSurface {
public:
    // Walks down from the top-level window at each call, as the shell can recreate its windows. A
    // missing level makes the handle null, so one from an earlier call doesn't outlive a failed
    // search.
    bool Find() override
    {
        m_list = nullptr;
        HWND progman = ::FindWindowA("Progman", nullptr);
        HWND view = progman ? ::FindWindowExA(progman, nullptr, "SHELLDLL_DefView", nullptr) : nullptr;
        m_list = view ? ::FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
        return m_list != nullptr;
    }
    void GetColours(COLORREF* background, COLORREF* textBackground) override
    {
        *background = m_list ? static_cast<COLORREF>(::SendMessageA(m_list, LVM_GETBKCOLOR, 0, 0)) : 0;
        *textBackground = m_list ? static_cast<COLORREF>(::SendMessageA(m_list, LVM_GETTEXTBKCOLOR, 0, 0)) : 0;
    }
    void SetColours(COLORREF background, COLORREF textBackground) override
    {
        if (!m_list)
            return;
        ::SendMessageA(m_list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(background));
        ::SendMessageA(m_list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(textBackground));
    }
    void Repaint() override
    {
        if (!m_list)
            return;
        ::InvalidateRect(m_list, nullptr, TRUE);
        ::UpdateWindow(m_list);
    }
    void Refresh() override
    {
        if (!m_list)
            return;
        // WM_KEYDOWN carries the repeat count in the low word of lParam and the scan code in bits
        // 16 to 23, hence the mask and shift.
        const UINT scan = ::MapVirtualKeyA(VK_F5, MAPVK_VK_TO_VSC);
        ::SendMessageA(m_list, WM_SETFOCUS, 0, 0);
        ::PostMessageA(m_list, WM_KEYDOWN, VK_F5, static_cast<LPARAM>(1 | (scan & 0xFF) << 16 | 1 << 24));
        ::SendMessageA(m_list, WM_KILLFOCUS, 0, 0);
    }
    // Asks the graph, not the list, so it works without Find. On failure *key is left as it was.
    bool GetKeyColour(CGraphManager* graph, COLORREF* key) override
    {
        DWORD value = 0;
        if (!graph || !graph->Command(GMC_GET_COLOR_KEY, &value))
            return false;
        *key = value;
        return true;
    }

private:
    HWND m_list = nullptr;
};

// The model sits in bits 4 to 7 of nCaps0: 0x35 masked and shifted by 4 gives 3.
constexpr int32_t kCapsModelMask = 0xF0;
// A sub window re-attaches and re-places its video.
constexpr UINT kSubWindowReattach = 0x4E6;

// The graph's renderer chain is in the given order and its model is 1 to 5.
bool RendererOrderIs(CGraphManager* graph, bool secondOrder)
{
    GM_CAPABILITIES caps = {};
    if (!graph)
        return false;
    graph->GetCapabilities(&caps);
    const int model = (caps.nCaps0 & kCapsModelMask) >> 4;
    // A model outside 1 to 5 fails for either order, so false doesn't mean that the graph has the
    // opposite order.
    return ((caps.nFlags & GM_FLAG_RENDERER_ORDER) != 0) == secondOrder && model >= 1 && model <= 5;
}

} // namespace

std::unique_ptr<IDesktopSurface> CreateShellDesktopSurface()
{
    return std::make_unique<CShellDesktopSurface>();
}

void CDisplayWnd::SetDesktopSurface(std::unique_ptr<IDesktopSurface> surface)
{
    // The window owns the surface from here on. ToggleDesktopMode creates the shell's own only
    // when none is set, so one given earlier stays in use.
    m_pDesktop = std::move(surface);
}

void CDisplayWnd::RepaintDesktop()
{
    // Finds the list again first, because the handle kept from the last toggle may belong to a
    // window that is gone.
    if (m_bDesktopOn && m_pDesktop && m_pDesktop->Find())
        m_pDesktop->Repaint();
}

void CDisplayWnd::SwitchPiPForDesktop()
{
    if (m_pPanel)
        m_pPanel->TogglePiPLayout();
}

void CDisplayWnd::ReorderRenderersForDesktop()
{
    // The overlay can be held by one graph only: the sub windows' graphs go
    // to the other renderer chain first, then the main graph takes it.
    if (!m_pGraph || !RendererOrderIs(m_pGraph, true))
        return;
    const int count = m_pPanel ? m_pPanel->GetSubWindowCount() : 0;
    for (int i = 0; i < count; ++i) {
        CGraphManager* g = m_pPanel->GetSubWindowGraph(i);
        HWND sub = m_pPanel->GetSubWindowHandle(i);
        // Only sub windows that exist and still have the first order are touched; the others keep
        // running undisturbed.
        if (!g || !sub || !RendererOrderIs(g, false))
            continue;
        int32_t order = 1;
        // The graph is stopped while its order changes and runs again only once the new chain has
        // its owner and message window, both passed as the address of the handle. The posted
        // message then lets the sub window place its video after this loop has moved on.
        g->Stop();
        g->Command(GMC_SET_RENDERER_ORDER, &order);
        g->SetGraphMode(44);
        g->SetGraphMode(11);
        g->Command(GMC_SET_VIDEO_OWNER, &sub);
        g->Command(GMC_SET_MESSAGE_DRAIN, &sub);
        g->Run();
        ::PostMessageA(sub, kSubWindowReattach, 0, 0);
    }
    // ToggleDesktopMode goes on only with VMRMode 0, so from there the main graph gets order 0
    // while the sub windows were given 1.
    int32_t order = m_pContext ? m_pContext->VMRMode : 0;
    m_pGraph->Stop();
    m_pGraph->Command(GMC_SET_RENDERER_ORDER, &order);
    m_pGraph->SetGraphMode(44);
    m_pGraph->SetGraphMode(11);
    AttachVideoWindow(m_pGraph);
    UpdateVideoPosition(0);
    m_pGraph->Run();
}

// Enters or leaves the mode by flipping m_bDesktopMode. Everything that can be refused cheaply
// comes before the flip; the colour key can be asked for only after the renderers are reordered,
// so its failure has an undo path of its own.
void CDisplayWnd::ToggleDesktopMode()
{
    if (!m_pContext || m_pContext->VMRMode != 0)
        return;
    CAppContext& c = *m_pContext;
    if (!m_pDesktop)
        m_pDesktop = CreateShellDesktopSurface();
    bool freed = false;
    if (c.PIPMode != 0) {
        if (m_pPanel)
            m_pPanel->RememberSubWindowLayout();
        // Only entering switches the PiP layout here. "freed" records that, so each way out of the
        // entry can switch it back exactly once.
        if (!c.m_bDesktopMode) {
            SwitchPiPForDesktop();
            freed = true;
        }
    }
    // Nothing but the PiP layout has changed yet, so that is all there is to undo, and the mode
    // stays as it was.
    if (!m_pDesktop->Find()) {
        DTVTrace("desktop mode: no shell desktop list\n");
        if (freed)
            SwitchPiPForDesktop();
        return;
    }
    ReorderRenderersForDesktop();
    c.m_bDesktopMode = !c.m_bDesktopMode;
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    if (c.m_bDesktopMode) {
        // Dock goes to 0 before the move to full size, since a docked window would be moved on by
        // its own resize.
        m_nSavedDock = c.Dock;
        c.Dock = 0;
        // A maximised window's rectangle isn't taken as the one to return to; m_rcSaved then keeps
        // its earlier value.
        if (!IsMaximised())
            m_rcSaved = GetWindowRect();
        MoveWindow(0, 0, screenW, screenH, TRUE);
        UpdateWindow();
        // Has to be read before SetColours overwrites them, as leaving the mode puts these values
        // back.
        m_pDesktop->GetColours(&m_crSavedBackground, &m_crSavedTextBackground);
        COLORREF key = 0;
        // The list's colours are still untouched here, so the failure path restores only the flag,
        // the window, Dock and the PiP layout.
        if (!m_pDesktop->GetKeyColour(m_pGraph, &key)) {
            DTVTrace("desktop mode: the overlay gave no colour key\n");
            // Back in place before "Dock" returns: a docked window's resize
            // would move it on.
            c.m_bDesktopMode = 0;
            MoveWindow(m_rcSaved.left, m_rcSaved.top, m_rcSaved.right - m_rcSaved.left,
                       m_rcSaved.bottom - m_rcSaved.top, TRUE);
            UpdateWindow();
            c.Dock = m_nSavedDock;
            if (freed)
                SwitchPiPForDesktop();
        } else {
            // Both colours become the key: with the text background left alone, the icon labels
            // would stand on patches that hide the video.
            m_pDesktop->SetColours(key, key);
            ShowWindow(SW_HIDE);
            if (IsMaximised()) {
                SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
                if (m_pPanel && m_pPanel->GetPanelWindow()) {
                    // Chains the panels in z-order: the first goes to the top of the non-topmost
                    // windows, each later one directly behind the one before. An absent panel
                    // leaves "after" alone, so without an LCD panel the function panel follows the
                    // main panel.
                    HWND after = HWND_NOTOPMOST;
                    for (HWND w : {m_pPanel->GetPanelWindow(), m_pPanel->GetLCDPanelWindow(),
                                   m_pPanel->GetFunctionPanelWindow()})
                        if (w) {
                            ::SetWindowPos(w, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                            after = w;
                        }
                }
            }
            ShowCursorIfHidden();
            SetWindowText(c.Mute ? TVX_CLASS_DESKTOP_MUTE : TVX_CLASS_DESKTOP_WINDOW);
            if (freed) {
                UpdateWindow();
                SwitchPiPForDesktop();
            }
        }
    } else {
        // Goes to the list that Find has just returned, with the colours saved on entry.
        m_pDesktop->SetColours(m_crSavedBackground, m_crSavedTextBackground);
        SetWindowText(c.m_strTitle.c_str());
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        ShowWindow(SW_SHOW);
        MoveWindow(m_rcSaved.left, m_rcSaved.top, m_rcSaved.right - m_rcSaved.left, m_rcSaved.bottom - m_rcSaved.top,
                   TRUE);
        UpdateWindow();
        // Dock returns only after the window is back at its saved rectangle, for the same reason
        // as on entry.
        c.Dock = m_nSavedDock;
        m_pDesktop->Refresh();
        if (c.PIPMode != 0) {
            // Zeroed first, so the panel's toggle already runs with PIPMode 0.
            c.PIPMode = 0;
            SwitchPiPForDesktop();
        }
    }
    // RepaintDesktop tests this copy. It is taken from the flag after both branches, so an entry
    // undone for want of a colour key leaves it false.
    m_bDesktopOn = c.m_bDesktopMode != 0;
    m_pDesktop->Repaint();
    // The PiP button is disabled only while the mode is on and PlaybackPIP is 0.
    if (m_pPanel)
        m_pPanel->EnablePiPButton(!(m_bDesktopOn && c.PlaybackPIP == 0));
}
