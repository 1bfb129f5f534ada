// The main control panel's secondary display windows: creating them for a
// sub-channel of the main multiplex or a second capture device, closing
// them (so that no sub-channel graph outlives the graph it taps), the
// window menu of further pictures, the picture swap with the main window,
// the panel messages the windows send, and the OSD of a window's graph.
#include <cstdio>
#include <cstring>

#include "App.h"
#include "AppContext.h"
#include "DTVTrace.h"
#include "DeviceModels.h"
#include "DisplayWindow.h"
#include "DisplayWnd.h"
#include "GraphFactory.h"
#include "LCDControlPanel.h"
#include "MainControlPanel.h"
#include "PanelGraphCalls.h"
#include "SubChannelGraph.h"
#include "TvxMessages.h"

using namespace tvx;

namespace {

constexpr UINT kSubChannelCommand = 5263;
constexpr UINT kDeviceCommandFirst = 5264, kDeviceCommandLast = 6264;
// A device entry's command id is one of these bases plus the device's position in the device list.
// The bases lie 100 apart, so 5464 + 3 = 5467 asks for a DVB-S window on device 3.
// OnSubWindowCommand splits the id again, which gives the right pair just for positions below 100.
constexpr UINT kBaseDvbt = 5364, kBaseDvbs = 5464, kBaseAtsc = 5564, kBaseAntenna = 5664, kBaseCable = 5764,
               kBaseComposite = 5864, kBaseSVideo = 5964, kBaseComponent = 6064, kBaseLast = 6164;

RECT ToRect(const DisplayRect& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

// Gives the graph that a sub-channel graph taps, and null for a null pointer or a graph of another
// class, so a window's graph can be passed unchecked. Two null results do not mean a common
// parent; a caller that compares parents has to rule null out first.
CGraphManager* ParentOf(CGraphManager* graph)
{
    auto* sub = dynamic_cast<CSubChannelGraph*>(graph);
    return sub ? sub->GetParent() : nullptr;
}

// Decides by the capability class the graph reports, not by the C++ type as ParentOf does.
bool IsSubChannelGraph(CGraphManager* graph)
{
    return graph && CapsClass(CapsOf(graph).nCaps0) == 6;
}

bool IsTimeShift(int state)
{
    return state == PS_TIMESHIFT || state == PS_TIMESHIFT_PAUSED;
}

bool IsPlaybackState(int state)
{
    return state == PS_PLAYBACK || state == PS_PLAYBACK_PAUSED;
}

// Raises the panel's opening flag for the lifetime of the object.
class COpeningFlag {
public:
    // The old value is saved and put back, so nested openings keep the flag at 1 until the
    // outermost one ends, and an early return cannot leave it raised.
    explicit COpeningFlag(int* flag) : m_pFlag(flag), m_nOld(*flag) { *flag = 1; }
    ~COpeningFlag() { *m_pFlag = m_nOld; }
    COpeningFlag(const COpeningFlag&) = delete;
    COpeningFlag& operator=(const COpeningFlag&) = delete;

private:
    int* m_pFlag;
    int m_nOld;
};

void AddItem(HMENU menu, UINT id, const std::string& text)
{
    ::AppendMenuA(menu, MF_STRING, id, text.c_str());
    DTVTrace("window menu item %u \"%s\"\n", id, text.c_str());
}

} // namespace

// Returns the new window's index in m_SubWindows, or -1. On success the graph goes with the window
// when that is closed; on failure the caller still owns it and has to destroy it or keep using it.
// The index holds until the list next changes.
int CMainControlPanel::CreateDisplayWindow(CGraphManager* graph, const RECT* rect, int show, int channel)
{
    if (!m_pContext)
        return -1;
    HWND parent = m_hWnd;
    // Desktop mode wins over PIP mode. Without a main display window, PIP mode falls back to the
    // panel itself as parent.
    if (InDesktopMode())
        parent = ::GetDesktopWindow();
    else if (m_pContext->PIPMode && m_pDisplay && m_pDisplay->m_hWnd)
        parent = m_pDisplay->m_hWnd;
    auto* window = new CDisplayWindow(parent, this, rect, graph, m_pDisplay, channel);
    // The object can exist although its window could not be created. Its graph pointer is cleared
    // before the delete so that the destructor has no graph to act on.
    if (!window->m_hWnd) {
        // The graph stays the caller's.
        window->m_pGraph = nullptr;
        delete window;
        return -1;
    }
    // The window joins the list before it is shown and before the buttons are updated, so code
    // that runs from those calls already finds it there.
    m_SubWindows.push_back(window);
    if (show)
        window->ShowWindow(SW_SHOW);
    // The Function panel's window buttons follow the list.
    if (m_pFunctionPanel)
        m_pFunctionPanel->UpdateButtons();
    DTVTrace("sub window %d opened: kind %d, channel %d\n", static_cast<int>(m_SubWindows.size()) - 1,
             window->GetKind(), window->GetChannel());
    return static_cast<int>(m_SubWindows.size()) - 1;
}

// Opens a window on a picture taken from the given graph and returns 1, or 0 when nothing was
// opened. Normally the graph is asked for a sub-channel graph of its own, which leaves the given
// graph where it is.
int CMainControlPanel::OpenSubWindow(CGraphManager* graph, const RECT* rect)
{
    if (!graph || !m_pContext)
        return 0;
    COpeningFlag opening(&m_bOpeningSubWindow);
    CAppContext& c = *m_pContext;
    // While a file plays in the main window the live graph itself moves
    // into the first window.
    const bool reuse = !IsTimeShift(m_nPlayState) && m_pPlaybackGraph && m_pPlaybackGraph == MainWindowGraph() &&
                       m_SubWindows.empty() && graph != m_pPlaybackGraph;
    CGraphManager* shown = graph;
    // In the reuse case the given graph is not on the main window, because a file is shown there,
    // and no other window is open. It can then be shown directly and needs no tapping graph.
    if (!reuse) {
        CGraphManager* sub = nullptr;
        if (!graph->Command(GMC_CREATE_SUBCHANNEL_GRAPH, &sub) || !sub) {
            DTVTrace("the graph gives no sub-channel graph\n");
            return 0;
        }
        shown = sub;
    }
    // The address of a local may travel in the message because SendMessage returns after the
    // handler has finished. If the handler writes nothing, the channel stays -1, meaning none.
    int channel = -1;
    SendMessage(WM_TVX_SUB_NEXT_CHANNEL, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&channel));
    // If no window comes up, a sub-channel graph made above is destroyed here, since nobody else
    // knows of it. A reused graph belongs to the caller and is left alone.
    if (CreateDisplayWindow(shown, rect, !c.PIPMode, channel) < 0) {
        if (!reuse && m_pGraphFactory)
            m_pGraphFactory->DestroyGraph(shown);
        return 0;
    }
    if (reuse) {
        // PlayFile stopped the live graph when the file took the main window, so it has to be run
        // again and tuned to the stored channel. A TunerType outside 0 to 4 is replaced by 2 to
        // keep the array index valid.
        graph->Run();
        const int kind = c.TunerType >= 0 && c.TunerType < 5 ? c.TunerType : 2;
        ChangeChannel(graph, kind, c.ChannelNumber2[kind], 1, 0, 0);
    }
    return 1;
}

void CMainControlPanel::AddSubChannelWindow()
{
    const int n = static_cast<int>(m_SubWindows.size());
    // The layout is asked for one place more than there are windows, and the new window takes the
    // last. With two windows open, three places are computed and places[2] is used. A missing or
    // too short layout opens nothing.
    const std::vector<DisplayRect>* places = ComputeSubWindowLayout(n + 1);
    if (!places || static_cast<int>(places->size()) <= n)
        return;
    const RECT r = ToRect((*places)[static_cast<size_t>(n)]);
    if (CapsOf(m_pLiveGraph).nCaps0 & kCaps0DigitalTuner) {
        OpenSubWindow(m_pLiveGraph, &r);
        return;
    }
    // An analog main picture: the first digital device window lends its graph.
    for (CDisplayWindow* w : m_SubWindows) {
        if (w->GetKind() == SUBKIND_DIGITAL) {
            OpenSubWindow(w->GetGraph(), &r);
            return;
        }
    }
}

// Builds a graph for another capture device, sets it up completely, gives it a window and then
// runs it. The position has already been taken off commandId, so it is compared directly with the
// bases. Returns 1 when the window is open and 0 otherwise; a graph that gets no window is
// destroyed here.
int CMainControlPanel::OpenSecondDeviceWindow(int deviceIndex, UINT commandId)
{
    if (!m_pGraphFactory || !m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    const UINT base = commandId;
    std::string name, path;
    // A position beyond the device list opens nothing.
    if (deviceIndex < 0 || c.GetDeviceInfo(deviceIndex, &name, &path) < 0) {
        DTVTrace("no device at position %d\n", deviceIndex);
        return 0;
    }
    const int n = static_cast<int>(m_SubWindows.size());
    const std::vector<DisplayRect>* places = ComputeSubWindowLayout(n + 1);
    // The request borrows the characters of name and path, so both strings have to stay alive and
    // unchanged until CreateGraph returns.
    GRAPH_REQUEST request = {deviceIndex, name.c_str(), 0, path.c_str()};
    CGraphManager* g = m_pGraphFactory->CreateGraph(request);
    if (!g) {
        s_pfnMessageBox(m_hWnd, c.m_language.Text(115).c_str(), c.m_strTitle.c_str(), MB_OK | MB_ICONQUESTION);
        DTVTrace("the second device %s does not open\n", name.c_str());
        return 0;
    }
    const bool digital = base == kBaseDvbt || base == kBaseDvbs || base == kBaseAtsc;
    // This range takes in antenna, cable, composite, S-Video and component, because their bases
    // follow one another from 5664 to 6064.
    const bool analogBase = base >= kBaseAntenna && base <= kBaseComponent;
    // Connector 1 is kept for the tuner entries, analog and digital alike. The three direct inputs
    // get connector 2, 3 or 5 and have noise reduction turned off.
    int connector = 1, captureKind = GM_STATUS_HAS_ANALOG, noise = c.NoiseFilter;
    const int deinterlace = c.DeinterlaceFilter;
    if (base == kBaseComposite || base == kBaseSVideo || base == kBaseComponent) {
        connector = base == kBaseComposite ? 2 : base == kBaseSVideo ? 3 : 5;
        noise = 0;
    } else if (digital) {
        captureKind = GM_STATUS_HAS_DIGITAL;
    }
    // The calls with 1 and 0 frame the commands in between. A return added there would skip the
    // closing call.
    NotifyRemoteProgram(1);
    Cmd(g, GMC_SELECT_VIDEO_CONNECTOR, connector);
    Cmd(g, GMC_SET_TUNER_MODE, 1);
    Cmd(g, GMC_SELECT_CAPTURE_KIND, captureKind);
    Cmd(g, GMC_SET_COUNTRY_CODE, c.m_nCountryCode);
    NotifyRemoteProgram(0);
    double rate = c.FrameRate ? 29.97 : 25.0;
    g->Command(GMC_REC_SET_FRAME_RATE, &rate);

    // Renderer order: a second renderer of the overlay kind beside an
    // overlay main picture is not possible, the main graph moves to VMR.
    int order = 1;
    // If VMRMode is off outside desktop mode, the live graph's class is 2, and the new graph's
    // class is 1 (or 3 or 4 through an analog entry), the live graph gets order 1 and the new one
    // order 0. VMRMode is set too, so later graphs follow the same choice. Otherwise the new graph
    // gets order 1.
    if (!InDesktopMode() && !c.VMRMode) {
        const int mine = CapsClass(CapsOf(g).nCaps0), current = CapsClass(CapsOf(m_pLiveGraph).nCaps0);
        if ((mine == 1 || (analogBase && (mine == 3 || mine == 4))) && current == 2) {
            order = 0;
            c.VMRMode = 1;
            Cmd(m_pLiveGraph, GMC_SET_RENDERER_ORDER, 1);
        }
    }
    Cmd(g, GMC_SET_RENDERER_ORDER, order);

    g->SetGraphMode(GM_MODE_PREVIEW);
    ApplyAudioCapture(g);
    Cmd(g, GMC_SELECT_VIDEO_CONNECTOR, connector);
    // The second picture starts muted, so its sound does not mix with that of the main window.
    Cmd(g, GMC_SET_MUTE, 1);
    Cmd(g, GMC_SET_NOISE_REDUCTION, noise);
    Cmd(g, GMC_SET_DEINTERLACE, deinterlace);

    // Both values stay -1 for composite, S-Video and component, which have no channels. That skips
    // the channel limits and the tuning further down.
    int input = -1, channel = -1;
    if (digital) {
        input = TUNER_DIGITAL;
        channel = c.ChannelNumber2[TUNER_DIGITAL];
        Cmd(g, GMC_SET_CHANNEL_COUNT, c.m_db.GetDigitalChannelCount());
    } else if (base == kBaseAntenna) {
        input = TUNER_ANTENNA;
        channel = c.ChannelNumber2[TUNER_ANTENNA];
    } else if (base == kBaseCable) {
        input = TUNER_CABLE;
        channel = c.ChannelNumber2[TUNER_CABLE];
    }
    Cmd(g, GMC_LOCATE_CHANNEL_TABLE, c.m_nCountryCode);
    Cmd(g, GMC_USE_TABLE_TUNER, c.m_bUseFreqTableTuner);
    Cmd(g, GMC_SET_INPUT_TYPE, input);
    if (input >= 0) {
        // A limit is stored just when its query succeeds, so a graph that does not answer leaves
        // the earlier limit in place.
        int32_t value = 0;
        if (g->Command(GMC_GET_MAX_CHANNEL, &value))
            c.m_anLastChannel[input] = value;
        if (g->Command(GMC_GET_MIN_CHANNEL, &value))
            c.m_anFirstChannel[input] = value;
    }

    // Without a place from the layout the window is 320 by 240 (370 - 50 and 290 - 50) at position
    // 50, 50.
    RECT r = {50, 50, 370, 290};
    if (places && static_cast<int>(places->size()) > n)
        r = ToRect((*places)[static_cast<size_t>(n)]);
    const int index = CreateDisplayWindow(g, &r, !c.PIPMode, channel);
    if (index < 0) {
        m_pGraphFactory->DestroyGraph(g);
        return 0;
    }
    if (channel > 0) {
        // Both windows read the same ChannelNumber2 entry when their tuner kinds agree, so plain
        // tuning would show the main picture twice. With a digital main window and a DVB-T entry,
        // for example, both would be on ChannelNumber2[TUNER_DIGITAL]. The window is sent a
        // command instead.
        if (input == c.TunerType) {
            // The main window shows this channel already.
            m_SubWindows[static_cast<size_t>(index)]->SendMessage(WM_COMMAND, 26, 0);
        } else {
            ChangeChannel(g, input, c.ChannelNumber2[input], 1, 0, 0);
        }
    }
    g->Run();
    return 1;
}

// Closes one window and returns how many are left. Index -1 means the last window; any other index
// outside the list closes nothing and returns the present count. Before the window is deleted,
// graphs are moved so that the main window and the other windows keep their pictures. Callers that
// close several windows pass remember as false, so the stored layout is not rewritten with a
// shrinking list.
int CMainControlPanel::CloseSubWindow(int index, bool remember)
{
    const int n = static_cast<int>(m_SubWindows.size());
    if (n == 0)
        return 0;
    if (index == -1)
        index = n - 1;
    if (index < 0 || index >= n)
        return n;
    CDisplayWindow* w = m_SubWindows[static_cast<size_t>(index)];
    CGraphManager* g = w->GetGraph();
    CGraphManager* mainGraph = MainWindowGraph();
    const int kind = w->GetKind();
    if (kind != SUBKIND_PLAYBACK && m_pPlaybackGraph && m_pPlaybackGraph == mainGraph) {
        if (!IsTimeShift(m_nPlayState) && !IsFileMode(m_pLiveGraph) && g) {
            // A file is on the main window and this window may show live TV. Its graph is left
            // running if another window's graph has the same parent or taps the live graph,
            // because stopping it would freeze that picture too.
            bool shared = false;
            for (CDisplayWindow* o : m_SubWindows) {
                if (o == w || !o->GetGraph())
                    continue;
                CGraphManager* parent = ParentOf(o->GetGraph());
                if ((parent && parent == ParentOf(g)) || (parent && parent == m_pLiveGraph))
                    shared = true;
            }
            if (!shared) {
                // The graph outlives this window as the live graph, so its video owner is changed
                // to the main display before the window it was drawn in is destroyed.
                g->Stop();
                HWND main = m_pDisplay ? m_pDisplay->m_hWnd : nullptr;
                g->Command(GMC_SET_VIDEO_OWNER, &main);
            }
        }
    } else if (kind == SUBKIND_PLAYBACK) {
        // Closing the file's window ends the playback as a whole: the button, the display, the
        // seek bar and the play state return to live here. The graph pointer is cleared because
        // the graph goes with the window.
        EnableButtons(0x2000);
        m_bPlaying = 0;
        if (m_btnPlayPause.m_hWnd)
            m_btnPlayPause.SetState(0);
        RefreshLCDStatus();
        m_pPlaybackGraph = nullptr;
        if (CLCDControlPanel* lcd = CLCDControlPanel::WithSeek(m_pLCDPanel))
            lcd->ResetSeek();
        m_nLCDHour = m_nLCDMinute = -1;
        m_nPlayState = PS_LIVE;
        EnableButtons(m_pContext && m_pContext->SourceType == 1 ? 0xFFFFEBFF : 0xFFF9AACE);
        // The status shows live again.
        RefreshLCDStatus();
    } else if (kind == SUBKIND_DIGITAL && g && ParentOf(mainGraph) == g) {
        // The main window shows a service of this window's device.
        w->SwapWithMainWindow();
        // After the swap the live graph is tuned to the channel number stored for the main window,
        // with kind 2 standing in for a TunerType outside 0 to 4.
        if (m_pContext) {
            const int t = m_pContext->TunerType >= 0 && m_pContext->TunerType < 5 ? m_pContext->TunerType : 2;
            ChangeChannel(m_pLiveGraph, t, m_pContext->ChannelNumber2[t], 1, 0, 0);
        }
    } else if (kind == SUBKIND_DIGITAL && g) {
        // A sub-channel window of this device keeps its picture on the
        // device's own graph; the window going takes the sub-channel graph.
        for (CDisplayWindow* o : m_SubWindows) {
            if (o == w || ParentOf(o->GetGraph()) != g)
                continue;
            const int theirs = o->GetChannel();
            // AttachGraph returns the graph the window had before, so these two calls exchange the
            // graphs: o gets the device's graph and w the tapping one, which then goes with w. The
            // channel is read beforehand because the exchange may change what o reports.
            CGraphManager* sub = o->AttachGraph(g);
            w->AttachGraph(sub);
            if (theirs > 0)
                o->TuneToChannel(theirs);
            // One exchange is enough. Further windows that tap g can go on doing so, as g now
            // lives on in o.
            break;
        }
    }
    // The window may have moved in the list during a swap.
    for (size_t i = 0; i < m_SubWindows.size(); ++i) {
        if (m_SubWindows[i] == w) {
            m_SubWindows.erase(m_SubWindows.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // The window has left the list by now, so nothing that walks the list from here on can meet a
    // deleted object.
    delete w;
    if (m_pFunctionPanel)
        m_pFunctionPanel->UpdateButtons();
    DTVTrace("sub window closed, %d left\n", static_cast<int>(m_SubWindows.size()));
    if (remember)
        RememberSubWindows();
    return static_cast<int>(m_SubWindows.size());
}

void CMainControlPanel::CloseAllSubWindows(int stopPlayback)
{
    // The stop may itself close the file's window, so it comes before the windows are counted.
    if (stopPlayback && IsPlaybackState(m_nPlayState))
        OnRecord();
    const size_t n = m_SubWindows.size();
    // Index 0 is closed each time because the list moves up after an erase. Should one close
    // remove more than one window, the remaining calls find an empty list and do nothing.
    for (size_t i = 0; i < n; ++i)
        CloseSubWindow(0, false);
}

void CMainControlPanel::CloseSubWindows()
{
    // The device goes: the layout keeps the places for the next time.
    if (!m_SubWindows.empty())
        RememberSubWindows();
    CloseAllSubWindows(0);
}

void CMainControlPanel::CloseLastSubWindow()
{
    const int left = CloseSubWindow(-1);
    if (m_pPiPLayout)
        m_pPiPLayout->SetCount(left);
}

// With no window open, this opens one on the live graph for each place of the stored layout;
// otherwise it stores the layout and closes the windows.
void CMainControlPanel::TogglePiPWindows()
{
    if (!m_pContext || !m_pPiPLayout)
        return;
    CAppContext& c = *m_pContext;
    if (m_SubWindows.empty()) {
        // The places are copied, so the loop does not depend on the layout's own vector while
        // windows are being opened.
        std::vector<DisplayRect> places;
        if (c.PIPMode) {
            // In PIP mode the longer of the two stored lists sets the count: two docked and three
            // free places give three windows.
            const int n = static_cast<int>(std::max(m_pPiPLayout->m_Docked.size(), m_pPiPLayout->m_Free.size()));
            if (const std::vector<DisplayRect>* docked = ComputeSubWindowLayout(n))
                places = *docked;
        } else {
            if (const std::vector<DisplayRect>* free =
                    ComputeSubWindowLayout(static_cast<int>(m_pPiPLayout->m_Free.size())))
                places = *free;
        }
        for (const DisplayRect& p : places) {
            const RECT r = ToRect(p);
            OpenSubWindow(m_pLiveGraph, &r);
        }
        return;
    }
    // The message is sent, not posted, so it has been handled before the layout is stored below.
    if (!c.PIPMode) {
        for (CDisplayWindow* w : m_SubWindows)
            if (w->m_bFrameHidden)
                w->SendMessage(WM_TVX_SUB_FRAME, 0, 0);
    }
    m_pPiPLayout->SetCount(static_cast<int>(m_SubWindows.size()));
    RememberSubWindows();
    // A file shown in the main window plays on when the sub windows go. A file that plays
    // elsewhere is stopped first, because its window is about to be closed.
    const bool playbackShown = m_pPlaybackGraph && m_pPlaybackGraph == MainWindowGraph() && !IsTimeShift(m_nPlayState);
    if (!playbackShown && !IsSubChannelGraph(m_pLiveGraph) && IsPlaybackState(m_nPlayState))
        OnRecord();
    CloseAllSubWindows(0);
}

void CMainControlPanel::OnDigitalSubWindowMenu()
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    const int open = static_cast<int>(m_SubWindows.size());
    if (open >= c.m_nSubWindowSlots)
        return;
    CGraphManager* current = m_pLiveGraph;
    // With no device in the list there is nothing to choose, so a sub-channel window opens at once
    // without a menu.
    if (c.GetDeviceCount() == 0) {
        CGraphManager* lender = current;
        const int32_t caps0 = CapsOf(current).nCaps0;
        // A live graph of class 4 lends its picture just when its 0xF00 bits are exactly 0x300.
        // Otherwise the first digital window with some of those bits set is the lender, and
        // without one nothing opens.
        if (CapsClass(caps0) == 4 && (caps0 & 0xF00) != 0x300) {
            lender = nullptr;
            for (CDisplayWindow* w : m_SubWindows)
                if (w->GetKind() == SUBKIND_DIGITAL && (CapsOf(w->GetGraph()).nCaps0 & 0xF00)) {
                    lender = w->GetGraph();
                    break;
                }
        }
        const std::vector<DisplayRect>* places = ComputeSubWindowLayout(open + 1);
        if (lender && places && static_cast<int>(places->size()) > open) {
            const RECT r = ToRect((*places)[static_cast<size_t>(open)]);
            OpenSubWindow(lender, &r);
        }
        if (m_pPiPLayout)
            m_pPiPLayout->SetCount(static_cast<int>(m_SubWindows.size()));
        return;
    }
    HMENU menu = ::CreatePopupMenu();
    const GM_CAPABILITIES caps = CapsOf(current);
    if (current && current == MainWindowGraph() && (caps.nCaps0 & kCaps0DigitalTuner) &&
        !(caps.nCaps1 & kCaps1ConnectorMask))
        AddItem(menu, kSubChannelCommand, "Digital Sub Window");
    std::vector<HMENU> submenus;
    for (int d = 0; d < c.GetDeviceCount(); ++d) {
        std::string name, path;
        const int slot = c.GetDeviceInfo(d, &name, &path);
        // Name and path both have to match for the main window's own device to be left out, so a
        // second card of the same model still gets an entry.
        if (name == c.VideoDev && path == c.DisplayName)
            continue;
        bool used = false;
        for (CDisplayWindow* w : m_SubWindows)
            if (w->GetGraph() && w->GetGraph()->GetDeviceIndex() == d)
                used = true;
        if (used)
            continue;
        // A device without a row in the model table is left out, since the row decides which
        // inputs its submenu offers.
        const int row = FindDeviceInfo(name.c_str());
        if (row < 0)
            continue;
        const DEVICE_INFO& info = g_DeviceInfoTable[row];
        HMENU sub = ::CreatePopupMenu();
        const UINT at = static_cast<UINT>(d);
        // Kind 3 passes this test and the one for digital entries below, so such a device gets
        // both groups. The device's position d is added to each id.
        if (info.nKind == 1 || info.nKind == 3) {
            if (info.bHasTuner) {
                AddItem(sub, kBaseCable + at, c.m_language.Text(35));
                AddItem(sub, kBaseAntenna + at, c.m_language.Text(36));
            }
            // Input set 3 gives composite and S-Video; set 5 adds component.
            if (info.bHasInputs && (info.nInputSet == 3 || info.nInputSet == 5)) {
                AddItem(sub, kBaseComposite + at, "COMPOSITE");
                AddItem(sub, kBaseSVideo + at, "S-VIDEO");
                if (info.nInputSet == 5)
                    AddItem(sub, kBaseComponent + at, "YRYBY");
            }
        }
        if (info.nKind == 2 || info.nKind == 3) {
            if (info.nDigitalStandard == 3)
                AddItem(sub, kBaseDvbs + at, "DVB-S");
            else if (info.nDigitalStandard == 4)
                AddItem(sub, kBaseAtsc + at, "ATSC");
            else
                AddItem(sub, kBaseDvbt + at, "DVB-T");
        }
        char title[600] = {};
        // The slot number is shown if it is positive, otherwise the position in the list. A device
        // at position 2 with slot 0 is therefore shown with the number 2.
        const int number = slot > 0 ? slot : d;
        const char* bus = info.nBus == 1 ? "PCI" : info.nBus == 2 ? "PCI-E" : info.nBus == 3 ? "USB" : nullptr;
        if (bus)
            snprintf(title, sizeof(title), "%s - %s %d", name.c_str(), bus, number);
        ::AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), title);
        DTVTrace("window menu: \"%s\"\n", title);
        submenus.push_back(sub);
    }
    POINT pt = {};
    ::GetCursorPos(&pt);
    // An empty menu is not tracked. The result 0 stands for no choice, and the menu is destroyed
    // before a choice is carried out.
    const UINT chosen = ::GetMenuItemCount(menu) > 0 ? s_pfnTrackMenu(menu, pt.x, pt.y, m_hWnd) : 0;
    DTVTrace("window menu chose %u\n", chosen);
    // The submenus go with the menu.
    ::DestroyMenu(menu);
    if (chosen)
        OnSubWindowCommand(chosen);
}

void CMainControlPanel::OnSubWindowCommand(UINT id)
{
    if (id == kSubChannelCommand) {
        AddSubChannelWindow();
    } else if (id >= kDeviceCommandFirst && id <= kDeviceCommandLast) {
        // For id 5567 the distance is 303, so the position is 3 and the base 5564, ATSC. Ids from
        // 5264 to 5363 give the base 5264, which lies below the first real one, and open nothing.
        const UINT position = (id - kDeviceCommandFirst) % 100;
        const UINT base = id - position;
        if (base >= kBaseDvbt && base <= kBaseLast)
            OpenSecondDeviceWindow(static_cast<int>(position), base);
    }
    if (m_pFunctionPanel)
        m_pFunctionPanel->UpdateButtons();
}

// What is exchanged depends on where the file is. With a file on either side whole graphs change
// places; with live TV on the main window and a sub-channel window, the two exchange just their
// channel numbers. The request is refused for TunerType 2 while a recording or unpaused time-shift
// runs.
void CMainControlPanel::OnSwapWithSubWindow(CDisplayWindow* window)
{
    if (!window || !m_pContext || !m_pDisplay)
        return;
    CAppContext& c = *m_pContext;
    if (c.TunerType == 2 && (m_nPlayState == PS_RECORDING || m_nPlayState == PS_TIMESHIFT))
        return;
    const int t = c.TunerType >= 0 && c.TunerType < 5 ? c.TunerType : 2;
    if (m_pPlaybackGraph && MainWindowGraph() == m_pPlaybackGraph) {
        if (window->GetKind() == SUBKIND_SUBCHANNEL) {
            for (CDisplayWindow* d : m_SubWindows) {
                if (d == window || d->GetKind() != SUBKIND_DIGITAL)
                    continue;
                // The former number is read before ChangeChannel can overwrite it. If the clicked
                // window shows 12 and the main number is 5, the live graph is tuned to 12 and
                // moves into the clicked window, while the digital window takes over the tapping
                // graph and is told to tune to 5.
                const int clicked = window->GetChannel(), former = c.ChannelNumber2[t];
                if (clicked >= 0)
                    ChangeChannel(m_pLiveGraph, t, clicked, 0, 1, 0);
                CGraphManager* formerGraph = window->AttachGraph(m_pLiveGraph);
                d->AttachGraph(formerGraph);
                d->PostMessage(WM_TVX_SUB_TUNE, static_cast<WPARAM>(former), 0);
                break;
            }
        }
        // The kind is asked for again because the exchange above gave the window another graph. It
        // can therefore go on to trade places with the file in the same call.
        if (window->GetKind() == SUBKIND_DIGITAL || window->GetKind() == SUBKIND_ANALOG_TUNER) {
            window->AttachGraph(m_pPlaybackGraph);
            const std::string& file = c.m_strRecordFile;
            const size_t slash = file.find_last_of('\\');
            window->SetCaption((slash == std::string::npos ? file : file.substr(slash + 1)).c_str());
            m_pDisplay->AttachVideoWindow(m_pLiveGraph);
            m_pDisplay->m_pGraph = m_pLiveGraph;
            m_pDisplay->UpdateVideoPosition(0);
        }
    } else if (window->GetKind() == SUBKIND_PLAYBACK && !InDesktopMode()) {
        // The main window takes the file before the sub window gets the live graph, so the file's
        // graph has its new place when the old one is given up.
        CGraphManager* playback = window->GetGraph();
        m_pDisplay->AttachVideoWindow(playback);
        m_pDisplay->m_pGraph = playback;
        m_pDisplay->UpdateVideoPosition(0);
        window->AttachGraph(m_pLiveGraph);
        char caption[200] = {};
        const int ch = c.ChannelNumber2[t];
        const ChannelRecord* table = c.m_db.Channels(t > 2 ? 2 : t);
        // Channel 5 gives "CH005". The precision on the name stops the copy at the field's size,
        // so a name that fills its field needs no terminating zero. A channel outside the table
        // gives an empty name.
        snprintf(caption, sizeof(caption), "CH%.3d %.*s", ch, static_cast<int>(sizeof(ChannelRecord::Name)),
                 table && ch >= 0 && ch < kChannelsPerTable ? table[ch].Name : "");
        window->SetCaption(caption);
    } else if (window->GetKind() == SUBKIND_SUBCHANNEL) {
        const int theirs = window->GetChannel();
        // The main window's number is put into the message before ChangeChannel replaces it. With
        // 7 on the main window and 9 here, the window later tunes to 7 and the live graph goes to
        // 9.
        window->PostMessage(WM_TVX_SUB_TUNE, static_cast<WPARAM>(c.ChannelNumber2[t]), 0);
        if (theirs >= 0)
            ChangeChannel(m_pLiveGraph, t, theirs, 0, 1, 0);
    }
    Cmd(MainWindowGraph(), GMC_SET_MUTE, 0);
}

// Works in two passes: the followers first give up their channels, then get new ones in turn. A
// single pass would choose channels while later windows still held their old ones. SendMessage
// finishes one window's tuning before the next channel is asked for; the answer -1 leaves a window
// untuned.
void CMainControlPanel::FollowSubWindows(int position)
{
    std::vector<CDisplayWindow*> followers;
    for (CDisplayWindow* w : m_SubWindows) {
        const int kind = w->GetKind();
        // Tuner and device windows keep their own channel; a played file its service.
        if (kind != SUBKIND_ANALOG_TUNER && kind != SUBKIND_DIGITAL && kind != SUBKIND_PLAYBACK)
            followers.push_back(w);
    }
    for (CDisplayWindow* w : followers)
        w->SendMessage(WM_TVX_SUB_RESET_CHANNEL, 0, 0);
    for (CDisplayWindow* w : followers) {
        int next = -1;
        SendMessage(WM_TVX_SUB_NEXT_CHANNEL, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&next));
        if (next != -1)
            w->SendMessage(WM_TVX_SUB_TUNE, static_cast<WPARAM>(next), 0);
    }
}

int CMainControlPanel::CountCaptureSubWindows()
{
    int count = 0;
    for (CDisplayWindow* w : m_SubWindows)
        if (w->GetGraph() && IsCaptureClass(CapsOf(w->GetGraph()).nCaps0))
            ++count;
    return count;
}

HWND CMainControlPanel::SubWindowHandle(CDisplayWindow* window)
{
    return window ? window->m_hWnd : nullptr;
}

int CMainControlPanel::IndexOfSubWindow(HWND wnd) const
{
    for (size_t i = 0; i < m_SubWindows.size(); ++i)
        if (wnd && m_SubWindows[i]->m_hWnd == wnd)
            return static_cast<int>(i);
    return -1;
}

// A null graph, or one that no sub window shows, gets the panel's own OSD.
COSDWnd* CMainControlPanel::GetWindowOSD(CGraphManager* graph)
{
    for (CDisplayWindow* w : m_SubWindows)
        if (graph && w->GetGraph() == graph)
            return w->GetOSD();
    return m_pOSD;
}

LRESULT CMainControlPanel::OnCloseSubChannelWindows(WPARAM wParam, LPARAM)
{
    if (IsSentFromOtherThread())
        return 0;
    CGraphManager* main = MainWindowGraph();
    int closed = 0;
    // Runs from the end because CloseSubWindow removes the entry and moves later ones up. Windows
    // whose graphs do not tap the main window's graph stay open.
    for (int i = static_cast<int>(m_SubWindows.size()) - 1; i >= 0; --i) {
        if (main && ParentOf(m_SubWindows[static_cast<size_t>(i)]->GetGraph()) == main) {
            CloseSubWindow(i, false);
            ++closed;
        }
    }
    // The caller may pass a null pointer if it does not want the count. When the message comes
    // from another thread, the number is not written at all.
    if (int* count = reinterpret_cast<int*>(wParam))
        *count = closed;
    return 0;
}

LRESULT CMainControlPanel::OnOpenSubChannelWindows(WPARAM wParam, LPARAM)
{
    const int limit = m_pContext ? m_pContext->m_nSubWindowSlots : 0;
    const int n = static_cast<int>(wParam) < limit ? static_cast<int>(wParam) : limit;
    for (int i = 0; i < n; ++i)
        AddSubChannelWindow();
    return 0;
}

LRESULT CMainControlPanel::OnSwapMessage(WPARAM wParam, LPARAM)
{
    // Only a window of the list is taken at its word.
    for (CDisplayWindow* w : m_SubWindows)
        if (reinterpret_cast<WPARAM>(w) == wParam) {
            OnSwapWithSubWindow(w);
            break;
        }
    return 0;
}

LRESULT CMainControlPanel::OnSubWindowClosed(WPARAM wParam, LPARAM)
{
    int index = IndexOfSubWindow(reinterpret_cast<HWND>(wParam));
    if (index >= 0 && m_SubWindows[static_cast<size_t>(index)]->GetKind() == SUBKIND_PLAYBACK &&
        m_SubWindows[static_cast<size_t>(index)]->GetGraph() == m_pPlaybackGraph && IsPlaybackState(m_nPlayState)) {
        // The file's window: the stop closes it with the playback.
        OnRecord();
        // The stop may have closed this window or moved others in the list, so the old index no
        // longer counts. A result of -1 means the work is done.
        index = IndexOfSubWindow(reinterpret_cast<HWND>(wParam));
    }
    if (index >= 0)
        CloseSubWindow(index);
    if (m_pFunctionPanel)
        m_pFunctionPanel->UpdateButtons();
    return 0;
}
