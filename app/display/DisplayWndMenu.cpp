// The main display window's context menu: built fresh on each right-button
// release that did not zoom or pan, with the items whose panel buttons are
// enabled, and its commands.
#include "App.h"
#include "AppContext.h"
#include "DisplayMenu.h"
#include "DisplayMouse.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "OSDWnd.h"

namespace {

// The play state that turns off right-drag zooming here and leaves the channel list out of the
// menu. The mouse code holds its own copy of this number, so the two must change together.
constexpr int kPlayStateTeletext = 8;

// TPM_RETURNCMD makes the call wait for the choice and return its command id, or 0 when the menu
// is dismissed, instead of sending WM_COMMAND to the owner. ShowContextMenu relies on this,
// because the owner may be a different window from the one that handles the command.
UINT TrackPopup(HMENU menu, int x, int y, HWND owner)
{
    return static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD, x, y, 0, owner, nullptr));
}

// Calls itself for each popup item, so the menu nests as deep as the item tree. The caller owns
// the returned handle. An attached submenu belongs to its parent, so one DestroyMenu on the top
// menu frees the whole tree.
HMENU MakeMenu(const std::vector<DisplayMenuItem>& items)
{
    HMENU menu = ::CreatePopupMenu();
    for (const DisplayMenuItem& i : items) {
        switch (i.kind) {
        case DisplayMenuItem::Separator: ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); break;
        case DisplayMenuItem::Popup:
            ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(MakeMenu(i.items)), i.text.c_str());
            break;
        default:
            ::AppendMenuA(menu, MF_STRING | (i.checked ? MF_CHECKED : 0) | (i.grayed ? MF_GRAYED : 0),
                          static_cast<UINT_PTR>(i.id), i.text.c_str());
            break;
        }
    }
    return menu;
}

} // namespace

// The menu is shown through this pointer, so another function can stand in for the real popup. It
// must keep the same contract: block until done, then return the chosen id or 0.
CDisplayWnd::TrackMenuFn CDisplayWnd::s_pfnTrackMenu = &TrackPopup;

void CDisplayWnd::OnContextMenu(UINT, POINT pt)
{
    ShowCursorIfHidden();
    // Converted before the capture is released: ClientPoint takes the point as already in client
    // coordinates only while this window holds the capture.
    const POINT at = ClientPoint(pt);
    if (m_bCapture && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_bCapture = false;
    m_bSelecting = false;
    const bool teletext = m_pPanel && m_pPanel->GetPlayState() == kPlayStateTeletext;
    if (!teletext) {
        if (m_pOSD)
            m_pOSD->Hide();
        // Only an unzoomed picture can start a zoom. When SelectionZoom accepts the rectangle from
        // the press to the release, the drag has been used up and no menu opens; otherwise the
        // release counts as a plain click.
        if (!m_bZoomed) {
            DisplayRect zoom;
            if (SelectionZoom({m_SelectAnchor.x, m_SelectAnchor.y}, {at.x, at.y}, m_VideoRect, &zoom)) {
                // ApplyZoom reads m_ZoomRect, so the new rectangle has to be stored first.
                m_ZoomRect = zoom;
                ApplyZoom();
                return;
            }
        }
        // OnMouseMove sets this flag when a drag pans the zoomed picture. Clearing it here
        // swallows just the release that ends the pan, and the next right click opens the menu
        // again.
        if (m_bZoomMoved) {
            m_bZoomMoved = false;
            return;
        }
    }
    POINT screen = at;
    ::ClientToScreen(m_hWnd, &screen);
    ShowContextMenu(screen);
}

void CDisplayWnd::ShowContextMenu(POINT screen)
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    DisplayMenuState s;
    IDisplayPanel* panel = m_pPanel;
    // The null test inside this lambda is what lets the channel code below use panel directly: no
    // command counts as enabled without a panel.
    s.enabled = [panel](int id) { return panel && panel->IsMenuCommandEnabled(id); };
    s.text = [&c](int n) { return c.m_language.Text(n); };
    s.teletext = panel && panel->GetPlayState() == kPlayStateTeletext;
    s.playing = panel && panel->IsPlaying();
    s.mute = c.Mute != 0, s.fullScreen = IsMaximised(), s.noFrame = c.NoDisplayFrame != 0;
    s.alwaysOnTop = c.ASOT != 0, s.vmrMode = c.VMRMode != 0, s.surf = m_bSurf, s.desktop = m_bDesktopOn;
    s.panelVisible = panel && panel->GetPanelWindow() && ::IsWindowVisible(panel->GetPanelWindow());
    if (s.enabled(DMC_CHANNEL_LIST) && !s.teletext) {
        std::vector<std::string> services;
        // Service names from the panel take precedence; the channel database is consulted only
        // when this call returns false.
        if (panel->GetFileServiceNames(&services)) {
            s.channels = ServiceMenuItems(services);
        } else {
            const int kind = c.TunerType & 0xFFFF;
            // The tuner kind indexes the per-kind channel arrays, so a value outside the table
            // leaves the channel list empty.
            if (kind >= 0 && kind < tvx::TUNER_KINDS) {
                ChannelMenuSource src;
                src.kind = kind, src.first = c.m_anFirstChannel[kind], src.last = c.m_anLastChannel[kind];
                src.reorder = c.ReorderChn != 0, src.systemType = c.SystemType;
                src.channels = c.m_db.Channels(kind);
                src.order = c.m_db.Tables().Favorites[kind];
                s.channels = ChannelMenuItems(src);
            }
        }
    }
    HMENU menu = MakeMenu(BuildDisplayMenu(s));
    CWnd* main = AfxGetMainWnd();
    // The main window owns the menu when there is one. It is brought to the foreground first
    // because Windows may otherwise leave a popup menu open when the user clicks elsewhere.
    const HWND owner = main && main->m_hWnd ? main->m_hWnd : m_hWnd;
    ::SetForegroundWindow(owner);
    const UINT chosen = s_pfnTrackMenu(menu, screen.x, screen.y, owner);
    ::DestroyMenu(menu);
    // The choice is posted to this window, not to the owner, and so runs after the menu has been
    // destroyed and this call has returned.
    if (chosen)
        PostMessage(WM_COMMAND, chosen, 0);
}

void CDisplayWnd::OnMenuCommand(UINT id)
{
    ShowCursorIfHidden();
    switch (id) {
    case DMC_PANELS: {
        // Visibility is read before the toggle, and ShowPanel is then set to its opposite: visible
        // panels are hidden and store 0, hidden ones are shown and store 1.
        const bool visible = m_pPanel && m_pPanel->GetPanelWindow() && ::IsWindowVisible(m_pPanel->GetPanelWindow());
        ShowPanels(!visible);
        if (m_pContext)
            m_pContext->ShowPanel = visible ? 0 : 1;
        break;
    }
    case DMC_ALWAYS_ON_TOP: ToggleAlwaysOnTop(); break;
    case DMC_FRAME: ToggleFrame(); break;
    case DMC_FULL_SCREEN: ToggleFullScreen(); break;
    case DMC_ABOUT: OnAbout(); break;
    case DMC_CLOSE: PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case DMC_DESKTOP:
        // Desktop mode is toggled only with VMRMode at 0 and the mosaic off; in other states the
        // command does nothing.
        if (m_pContext && m_pContext->VMRMode == 0 && !m_bSurf)
            ToggleDesktopMode();
        break;
    default:
        // The panel's own commands, under its buttons' rules.
        if (m_pPanel && id != DMC_CHANNEL_LIST)
            m_pPanel->RunMenuCommand(static_cast<int>(id));
        break;
    }
}

// Channel items use a continuous id range, and the offset into it is the index given to the panel:
// DMC_FIRST_CHANNEL tunes index 0, DMC_FIRST_CHANNEL + 4 tunes index 4. Ids outside the range are
// ignored.
void CDisplayWnd::OnMenuChannel(UINT id)
{
    ShowCursorIfHidden();
    if (m_pPanel && id >= DMC_FIRST_CHANNEL && id <= DMC_LAST_CHANNEL)
        m_pPanel->TuneChannel(static_cast<int>(id) - DMC_FIRST_CHANNEL);
}
