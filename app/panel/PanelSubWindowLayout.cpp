// Where the panel's secondary display windows stand and which channel they
// step to: the "PiP" registry key behind the layout, the docked and free
// layouts and the switch between them, the column of free windows at the
// main window's side, and the channel steps and rotation on the main
// multiplex.
#include <algorithm>
#include <cstring>

#include "App.h"
#include "AppContext.h"
#include "AppSettings.h"
#include "DTVTrace.h"
#include "DisplayWindow.h"
#include "DisplayWnd.h"
#include "MainControlPanel.h"
#include "PanelGraphCalls.h"
#include "SubWindowChannels.h"
#include "TvxMessages.h"

using namespace tvx;

namespace {

// Upper bound on the service indices offered in file mode; the multiplex path does not use it.
constexpr int kMaxServices = 200;

// The "PiP" key below the program's key in HKEY_CURRENT_USER.
class CRegistryPiPStore : public IPiPStore {
public:
    CRegistryPiPStore() : m_strPath(std::string(kMainKey) + "\\PiP") {}
    ~CRegistryPiPStore() override { CloseKey(); }

    // Reads through a key handle of its own, so a handle held in m_hKey is left alone. A missing
    // key gives an empty list. Value names and types are dropped; only the raw bytes come back, in
    // enumeration order.
    std::vector<std::vector<uint8_t>> ReadValues() override
    {
        std::vector<std::vector<uint8_t>> values;
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, m_strPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return values;
        for (DWORD i = 0;; ++i) {
            char name[64];
            DWORD nameSize = sizeof(name), type = 0;
            uint8_t data[64];
            DWORD dataSize = sizeof(data);
            const LONG rc = ::RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            // A value whose name or data does not fit the 64-byte buffers gives ERROR_MORE_DATA
            // and is skipped, while the enumeration goes on. Any other error ends the loop with
            // what was read so far.
            if (rc == ERROR_SUCCESS)
                values.emplace_back(data, data + dataSize);
            else if (rc != ERROR_MORE_DATA)
                break;
        }
        ::RegCloseKey(key);
        return values;
    }
    // Works by path, not by m_hKey. Windows deletes the values along with the key, but refuses
    // when the key has subkeys.
    bool DeleteKey() override { return ::RegDeleteKeyA(HKEY_CURRENT_USER, m_strPath.c_str()) == ERROR_SUCCESS; }
    bool OpenKey() override
    {
        // The handle from an earlier open is released first, since the call below overwrites
        // m_hKey.
        CloseKey();
        return ::RegOpenKeyExA(HKEY_CURRENT_USER, m_strPath.c_str(), 0, KEY_ALL_ACCESS, &m_hKey) == ERROR_SUCCESS;
    }
    bool FirstValueName(std::string* name) override
    {
        char text[256];
        DWORD size = sizeof(text);
        // Index 0 is asked for each time, so a caller that deletes the name it gets can repeat the
        // pair until this returns false and the key holds no more values.
        if (!m_hKey || ::RegEnumValueA(m_hKey, 0, text, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return false;
        name->assign(text, size);
        return true;
    }
    bool DeleteValue(const std::string& name) override
    {
        return m_hKey && ::RegDeleteValueA(m_hKey, name.c_str()) == ERROR_SUCCESS;
    }
    bool CreateKey() override
    {
        CloseKey();
        return ::RegCreateKeyExA(HKEY_CURRENT_USER, m_strPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_hKey,
                                 nullptr) == ERROR_SUCCESS;
    }
    bool IsOpen() const override { return m_hKey != nullptr; }
    bool WriteQword(const std::string& name, uint64_t value) override
    {
        uint8_t bytes[8];
        // Lays the number out low byte first, as REG_QWORD expects: 0x0102 is stored as 02 01
        // followed by six zero bytes.
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        return m_hKey && ::RegSetValueExA(m_hKey, name.c_str(), 0, REG_QWORD, bytes, sizeof(bytes)) == ERROR_SUCCESS;
    }
    void CloseKey() override
    {
        if (m_hKey)
            ::RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }

private:
    std::string m_strPath;
    // Held from OpenKey or CreateKey until CloseKey or destruction; null means no key is open, and
    // the value methods then return false.
    HKEY m_hKey = nullptr;
};

DisplayRect ToDisplay(const RECT& r)
{
    DisplayRect d;
    d.left = r.left, d.top = r.top, d.right = r.right, d.bottom = r.bottom;
    return d;
}

RECT ToRect(const DisplayRect& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

// The primary screen without the taskbar, in screen coordinates. If the system call fails, the
// full primary screen stands in for it.
DisplayRect WorkArea()
{
    RECT area = {};
    if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    return ToDisplay(area);
}

} // namespace

void CMainControlPanel::CreatePiPLayout()
{
    m_pPiPStore = std::make_unique<CRegistryPiPStore>();
    // The layout gets a bare pointer while the panel keeps ownership, so the store has to live as
    // long as the layout uses it.
    m_pPiPLayout = std::make_unique<CPiPLayout>(m_pPiPStore.get());
    m_pPiPLayout->SetWorkArea(WorkArea());
}

void CMainControlPanel::SavePiPLayout()
{
    if (!m_pPiPLayout)
        return;
    // The work area is read again before saving, because the taskbar or the resolution may have
    // changed since the layout was created.
    m_pPiPLayout->SetWorkArea(WorkArea());
    m_pPiPLayout->Save();
}

// Gives the reference rectangle for placing sub windows. Docked, it is the picture area within the
// main window, and parent receives that window; free, it is a screen rectangle and parent stays
// null. Without a main window the result is a default rectangle and a null parent.
DisplayRect CMainControlPanel::SubWindowArea(bool docked, HWND* parent) const
{
    if (parent)
        *parent = nullptr;
    HWND main = m_pDisplay && m_pDisplay->m_hWnd ? m_pDisplay->m_hWnd : nullptr;
    if (!main)
        return DisplayRect();
    if (docked) {
        // The picture's rectangle inside the main window's frame.
        DisplayRect video = m_pDisplay->m_VideoRect;
        // With no picture rectangle yet, the whole client area serves instead.
        if (video.IsEmpty()) {
            RECT client = {};
            ::GetClientRect(main, &client);
            video = ToDisplay(client);
        }
        if (parent)
            *parent = main;
        return video;
    }
    RECT r = {};
    if (InDesktopMode())
        ::GetWindowRect(::GetDesktopWindow(), &r);
    else
        ::GetWindowRect(main, &r);
    return ToDisplay(r);
}

// Returns null when the layout or the context is absent, so callers must test the pointer before
// using it.
const std::vector<DisplayRect>* CMainControlPanel::ComputeSubWindowLayout(int n)
{
    if (!m_pPiPLayout || !m_pContext)
        return nullptr;
    const bool docked = m_pContext->PIPMode != 0;
    m_pPiPLayout->SetWorkArea(WorkArea());
    const bool maximised = m_pDisplay && m_pDisplay->m_hWnd && ::IsZoomed(m_pDisplay->m_hWnd);
    return m_pPiPLayout->ComputeLayout(n, docked, SubWindowArea(docked, nullptr), maximised);
}

void CMainControlPanel::RememberSubWindows()
{
    if (!m_pPiPLayout || !m_pContext)
        return;
    const bool docked = m_pContext->PIPMode != 0;
    HWND main = m_pDisplay ? m_pDisplay->m_hWnd : nullptr;
    std::vector<DisplayRect> rects;
    const int limit = m_pContext->PIPSubWinNum;
    for (CDisplayWindow* w : m_SubWindows) {
        // The limit counts rectangles collected, not windows visited: entries without a window
        // handle are passed over and use up none of it.
        if (static_cast<int>(rects.size()) >= limit)
            break;
        if (!w || !w->m_hWnd)
            continue;
        RECT r = w->GetWindowRect();
        // Docked places are kept relative to the main window's client area, so they stay right
        // when that window moves. The count of 2 converts both corners: with the client origin at
        // 400,300, a left edge of 500 becomes 100.
        if (docked && main)
            ::MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
        rects.push_back(ToDisplay(r));
    }
    m_pPiPLayout->SetWorkArea(WorkArea());
    m_pPiPLayout->Remember(rects, docked, SubWindowArea(true, nullptr));
}

void CMainControlPanel::StackFloatingSubWindows()
{
    if (!m_pContext || m_pContext->PIPMode || m_SubWindows.empty() || !m_pPiPLayout || !m_pDisplay ||
        !m_pDisplay->m_hWnd)
        return;
    // Refreshes the remembered places from the windows' present positions before the loop
    // overwrites the entries of those it moves.
    RememberSubWindows();
    std::vector<DisplayRect>& list = m_pPiPLayout->m_Free;
    const RECT main = m_pDisplay->GetWindowRect();
    const int x = main.right;
    int y = main.top;
    const size_t n = std::min(m_SubWindows.size(), list.size());
    for (size_t i = 0; i < n; ++i) {
        CDisplayWindow* w = m_SubWindows[i];
        // A skipped window leaves y as it is, so the column gets no gap.
        if (w->m_bDocked || !w->m_hWnd)
            continue;
        const RECT r = w->GetWindowRect();
        const int width = r.right - r.left, height = r.bottom - r.top;
        // SWP_NOSIZE makes the two zeros ignored, and the window keeps its size. With the main
        // window's right edge at 800 and top at 100, windows 200 and 150 high land at 800,100 and
        // 800,300.
        w->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        list[i] = ToDisplay(RECT{x, y, x + width, y + height});
        y += height;
    }
}

void CMainControlPanel::TogglePiPLayout()
{
    if (!m_pContext || m_SubWindows.empty() || !m_pPiPLayout)
        return;
    CAppContext& c = *m_pContext;
    const size_t n = m_SubWindows.size();
    if (n > 1) {
        for (size_t i = 0; i < n; ++i) {
            // Stops at the first window whose docked state differs from the one before it. These
            // messages are sent before the places are remembered, so a size change they cause is
            // already in the recorded rectangles.
            if (i > 0 && m_SubWindows[i]->m_bDocked != m_SubWindows[i - 1]->m_bDocked)
                break;
            if (m_SubWindows[i]->m_bFrameHidden && !c.PIPMode)
                m_SubWindows[i]->SendMessage(WM_TVX_SUB_FRAME, 0, 0);
        }
    }
    // The places under the layout being left.
    RememberSubWindows();
    // Must come after RememberSubWindows, which reads PIPMode to decide which layout the current
    // places belong to.
    c.PIPMode = c.PIPMode ? 0 : 1;
    HWND parent = nullptr;
    const DisplayRect area = SubWindowArea(c.PIPMode != 0, &parent);
    const bool maximised = m_pDisplay && m_pDisplay->m_hWnd && ::IsZoomed(m_pDisplay->m_hWnd);
    const std::vector<DisplayRect>* places =
        m_pPiPLayout->ComputeLayout(static_cast<int>(n), c.PIPMode != 0, area, maximised);
    const bool desktop = InDesktopMode();
    for (size_t i = 0; places && i < std::min(n, places->size()); ++i) {
        CDisplayWindow* w = m_SubWindows[i];
        RECT r = ToRect((*places)[i]);
        w->m_bDocked = c.PIPMode ? 1 : 0;
        // parent is set only when going docked with a main window present. In desktop mode the sub
        // windows then go to the desktop window instead of the main window.
        if (desktop && parent) {
            w->SendMessage(WM_TVX_SUB_REPARENT, reinterpret_cast<WPARAM>(::GetDesktopWindow()),
                           reinterpret_cast<LPARAM>(&r));
        } else {
            // A null parent makes this the free case. SendMessage returns only after the window
            // has handled the message, so passing the address of the local r is valid; a posted
            // message would outlive it.
            w->SendMessage(WM_TVX_SUB_REPARENT, reinterpret_cast<WPARAM>(parent), reinterpret_cast<LPARAM>(&r));
            if (!c.PIPMode && c.NoDisplayFrame)
                w->SendMessage(WM_TVX_SUB_FRAME, 0, c.NoDisplayFrame);
        }
    }
    // Only a switch to docked hands activation back to the main window.
    if (parent && m_pDisplay)
        ::SetActiveWindow(m_pDisplay->m_hWnd);
    if (m_pFunctionPanel)
        m_pFunctionPanel->UpdateButtons();
    DTVTrace("sub windows %s\n", c.PIPMode ? "docked" : "free");
}

LRESULT CMainControlPanel::OnRelayoutSubWindows(WPARAM, LPARAM)
{
    // Applies to the docked layout only; free windows do not depend on the main window's picture
    // area.
    if (!m_pContext || m_pContext->PIPMode != 1 || m_SubWindows.empty() || !m_pPiPLayout)
        return 0;
    const bool maximised = m_pDisplay && m_pDisplay->m_hWnd && ::IsZoomed(m_pDisplay->m_hWnd);
    const std::vector<DisplayRect>* places = m_pPiPLayout->ComputeLayout(static_cast<int>(m_SubWindows.size()), true,
                                                                         SubWindowArea(true, nullptr), maximised);
    for (size_t i = 0; places && i < std::min(m_SubWindows.size(), places->size()); ++i) {
        CDisplayWindow* w = m_SubWindows[i];
        RECT r = ToRect((*places)[i]);
        if (w->m_hWnd)
            w->SendMessage(WM_TVX_SUB_MOVE, reinterpret_cast<WPARAM>(&r), 0);
    }
    if (m_pDisplay && m_pDisplay->m_hWnd)
        ::SetActiveWindow(m_pDisplay->m_hWnd);
    return 0;
}

LRESULT CMainControlPanel::OnTogglePiPLayout(WPARAM, LPARAM)
{
    TogglePiPLayout();
    return 0;
}

LRESULT CMainControlPanel::OnRedockPanels(WPARAM, LPARAM)
{
    if (m_pContext && m_pContext->Dock) {
        // Feeds the panel's present position to OnMove, so docking is worked out again as if the
        // panel had just been moved there.
        const RECT r = GetWindowRect();
        OnMove(r.left, r.top);
    }
    return 0;
}

LRESULT CMainControlPanel::OnSubWindowChannelUp(WPARAM wParam, LPARAM lParam)
{
    if (IsSentFromOtherThread())
        return 0;
    // The result travels through the caller's int behind lParam, not through the return value, so
    // that int has to stay valid until the handler is done.
    SubWindowChannelStep(static_cast<int>(wParam), reinterpret_cast<int*>(lParam), true);
    return 0;
}

LRESULT CMainControlPanel::OnSubWindowChannelDown(WPARAM wParam, LPARAM lParam)
{
    if (IsSentFromOtherThread())
        return 0;
    SubWindowChannelStep(static_cast<int>(wParam), reinterpret_cast<int*>(lParam), false);
    return 0;
}

// Returns 1 with the next free channel in answer. When none is free it rotates the windows, sets
// answer to -1 and returns 0. The earlier exits also return 0 but leave answer untouched.
int CMainControlPanel::SubWindowChannelStep(int from, int* answer, bool up)
{
    if (!m_pContext || !answer)
        return 0;
    CAppContext& c = *m_pContext;
    // Keeps the array index within 0 to 4; a TunerType of 7, for example, falls back to slot 2.
    const int t = c.TunerType >= 0 && c.TunerType < 5 ? c.TunerType : 2;
    std::vector<int> candidates;
    const bool fileMode = IsFileMode(m_pLiveGraph) != 0;
    if (fileMode) {
        const int count = RefreshPlaybackServices();
        for (int i = 0; i < count && i < kMaxServices; ++i)
            candidates.push_back(i);
    } else {
        // Tuner types 0 and 1 take the channel from the digital slot, the others from their own.
        const int p = c.TunerType > 1 ? c.ChannelNumber2[t] : c.ChannelNumber2[TUNER_DIGITAL];
        if (p < 0 || p > 1999)
            return 0;
        const bool mainShowsSecond = m_pPlaybackGraph && MainWindowGraph() == m_pPlaybackGraph;
        candidates = SameMultiplexChannels(c.m_db.Digital(), p, c.ChannelNumber2[t], mainShowsSecond);
    }
    std::vector<RotationWindow> windows;
    for (CDisplayWindow* w : m_SubWindows) {
        // Stays -1 if the window does not exist or gives no reply, which matches no file mode
        // index.
        int channel = -1;
        if (w->m_hWnd)
            w->SendMessage(WM_TVX_SUB_GET_CHANNEL, reinterpret_cast<WPARAM>(&channel), 0);
        // Channels already shown in a sub window are not offered again: with 3, 5 and 8 available
        // and a window on 5, the step chooses between 3 and 8.
        candidates.erase(std::remove(candidates.begin(), candidates.end(), channel), candidates.end());
        windows.push_back(RotationWindow{w->GetKind(), channel});
    }
    if (!candidates.empty()) {
        *answer = StepCandidate(candidates, from, up);
        return 1;
    }
    // No rotation while a sub window is still being opened; answer is left unset.
    if (m_bOpeningSubWindow)
        return 0;
    // Every service of the multiplex is on screen: the windows pass theirs on.
    const int services = up && fileMode ? RefreshPlaybackServices() : -1;
    for (const RotationPost& post : RotateSubChannels(windows, up, services)) {
        // The post's window number indexes m_SubWindows, which is why windows above gets an entry
        // even for a sub window without a handle. Tuning is posted, so it happens after this call
        // returns.
        if (post.window >= 0 && post.window < static_cast<int>(m_SubWindows.size()))
            m_SubWindows[static_cast<size_t>(post.window)]->PostMessage(WM_TVX_SUB_TUNE,
                                                                        static_cast<WPARAM>(post.channel), 0);
    }
    *answer = -1;
    return 0;
}
