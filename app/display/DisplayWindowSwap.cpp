// CDisplayWindow: the double click that exchanges pictures or channels with
// the main window, the swap itself, and closing.
#include <cstdio>
#include <cstring>

#include "AppContext.h"
#include "DTVTrace.h"
#include "DisplayWindow.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "MainControlPanel.h"
#include "PanelGraphCalls.h"
#include "SubChannelGraph.h"
#include "TvxMessages.h"

namespace {

bool IsDigitalWithoutConnector(const GM_CAPABILITIES& caps)
{
    return (caps.nCaps0 & kCaps0DigitalTuner) && !(caps.nCaps1 & kCaps1ConnectorMask);
}

// "SourceType" of a graph's routed connector: composite 2, S-Video 3, component 4, else 1.
int SourceTypeOf(CGraphManager* graph)
{
    switch (CapsOf(graph).nCaps1 & kCaps1ConnectorMask) {
    case kCaps1CompositeConnector: return 2;
    case kCaps1SVideoConnector: return 3;
    case kCaps1ComponentConnector: return 4;
    default: return 1;
    }
}

} // namespace

// A sub-channel window (class 6) shares the main graph's device, so it exchanges channel numbers
// with the main window; other windows exchange whole graphs through SwapWithMainWindow. Nothing
// happens while the panel records or shifts time.
void CDisplayWindow::OnLButtonDblClk(UINT, POINT)
{
    if (!m_pPanel || !m_pGraph)
        return;
    const int state = m_pPanel->m_nPlayState;
    if (state == PS_RECORDING || state == PS_TIMESHIFT || state == PS_SCHEDULED_RECORDING ||
        state == PS_RECORDING_PAUSED) {
        DTVTrace("double click ignored while the panel records\n");
        return;
    }
    if (CapsClass(CapsOf(m_pGraph).nCaps0) != 6) {
        if (m_pOSD)
            m_pOSD->Enable(0);
        SwapWithMainWindow();
        return;
    }
    auto* sub = dynamic_cast<CSubChannelGraph*>(m_pGraph);
    CGraphManager* mainGraph = m_pMain ? m_pMain->m_pGraph : nullptr;
    // The exchange makes sense only when this sub-channel hangs from the very graph the main
    // window shows.
    if (!sub || !mainGraph || sub->GetParent() != mainGraph || !m_pContext)
        return;
    const GM_CAPABILITIES mc = CapsOf(mainGraph);
    const int cls = CapsClass(mc.nCaps0);
    const bool exchangeable =
        (mc.nCaps0 & 0xF00) == 0x300 || cls == 2 || (cls == 3 && !(mc.nCaps1 & kCaps1ConnectorMask)) || cls == 8;
    if (!exchangeable || m_nChannel < 0)
        return;
    if (m_pOSD)
        m_pOSD->Enable(0);
    KillTimer(kDigitTimer);
    CAppContext& c = *m_pContext;
    // A tuner type outside 0 to 4 becomes 2, which keeps the index below in range.
    const int kind = c.TunerType >= 0 && c.TunerType < 5 ? c.TunerType : 2;
    // The main channel is read here, before ChangeChannel gives the main window a new one. With
    // the main window on 12 and this one on 15, 12 is posted to this window and the main window
    // goes to 15.
    PostMessage(WM_TVX_SUB_TUNE, static_cast<WPARAM>(c.ChannelNumber2[kind]), 0);
    m_pPanel->ChangeChannel(m_pPanel->m_pLiveGraph, kind, m_nChannel, 0, 1, 0);
}

// Exchanges the graphs of this window and the main window, then brings the context's source
// settings, the caption and the panel's buttons into line. Refused while this window records,
// while the panel is disabled and in desktop mode. The numbered steps depend on their order.
void CDisplayWindow::SwapWithMainWindow()
{
    if (m_bRecording || !m_pPanel || !m_pPanel->m_hWnd || !::IsWindowEnabled(m_pPanel->m_hWnd) || !m_pMain ||
        !m_pContext || m_pPanel->IsDesktopMode())
        return;
    CAppContext& c = *m_pContext;
    KillTimer(kDigitTimer);
    CMainControlPanel& panel = *m_pPanel;
    // 1. The places for the current count.
    panel.ComputeSubWindowLayout(static_cast<int>(panel.m_SubWindows.size()));
    // 2. A sub-channel window first takes the graph of the first window of
    // the main multiplex's own device.
    if (m_nKind == SUBKIND_SUBCHANNEL) {
        for (CDisplayWindow* w : panel.m_SubWindows) {
            if (w == this || !w->m_pGraph || (CapsOf(w->m_pGraph).nCaps0 & 0xF00) != 0x300)
                continue;
            // Both channels are read before the graphs move and posted afterwards, so each window
            // returns to its own channel on its new graph.
            const int theirs = w->m_nChannel, mine = m_nChannel;
            // AttachGraph hands back the graph held before, which makes the exchange possible in
            // two calls.
            CGraphManager* other = w->AttachGraph(m_pGraph);
            AttachGraph(other);
            w->PostMessage(WM_TVX_SUB_TUNE, static_cast<WPARAM>(theirs), 0);
            PostMessage(WM_TVX_SUB_TUNE, static_cast<WPARAM>(mine), 0);
            break;
        }
    }
    CGraphManager* mainGraph = m_pMain->m_pGraph;
    // Graphs stopped below are noted here and run again only in step 6, when both have their new
    // windows. Empty places are skipped.
    CGraphManager* stopped[2] = {};
    // Filled in through its address during SendMessage, which is why that call must not be posted.
    // Step 9 asks for as many sub-channel windows again.
    int closed = 0;
    // 3. The main multiplex's sub-channel windows go with its graph.
    if (mainGraph && IsDigitalWithoutConnector(CapsOf(mainGraph))) {
        ::SendMessageA(m_hOwner, WM_TVX_SUB_CLOSE_SUBCHANNELS, reinterpret_cast<WPARAM>(&closed), 0);
        mainGraph->Stop();
        mainGraph->Command(GMC_REMOVE_SUBCHANNELS, nullptr);
        stopped[0] = mainGraph;
    }
    // 4. The window's capture graph becomes the live one.
    const int formerKind = m_nKind, formerInput = m_nInput, formerChannel = m_nChannel;
    // The graph and the former kind, input and channel are kept in locals because AttachGraph
    // gives this window a new source, while step 7 needs both the old and the new one.
    CGraphManager* mine = m_pGraph;
    // The live graph changes only between two capture graphs; a playback graph does not take that
    // role.
    if (panel.m_pLiveGraph && mine && IsCaptureClass(CapsOf(panel.m_pLiveGraph).nCaps0) &&
        IsCaptureClass(CapsOf(mine).nCaps0)) {
        panel.m_pLiveGraph = mine;
        if (IsDigitalWithoutConnector(CapsOf(mine))) {
            mine->Stop();
            mine->Command(GMC_BUILD_SUBCHANNELS, nullptr);
            // After the sub-channels are built the graph goes through idle back to preview, and
            // then waits for its Run.
            mine->SetGraphMode(GM_MODE_IDLE);
            mine->SetGraphMode(GM_MODE_PREVIEW);
            stopped[1] = mine;
        }
    }
    // 5. The pictures change places.
    m_pMain->AttachVideoWindow(mine);
    m_pMain->m_pGraph = mine;
    m_pMain->UpdateVideoPosition(0);
    AttachGraph(mainGraph);
    // The graph received here follows this window's mute; the one handed over follows the main
    // window's.
    ApplyMute();
    Cmd(mine, GMC_SET_MUTE, c.Mute);
    // 6.
    for (CGraphManager* g : stopped)
        if (g)
            g->Run();
    // 7. Caption and the context's current source.
    std::string caption;
    // From here on m_nKind and m_nInput describe the graph that came from the main window. This
    // case is a file that was playing there and now plays here.
    if (m_nKind == SUBKIND_PLAYBACK && CapsClass(CapsOf(m_pGraph).nCaps0) != 8) {
        const int bits = (CapsOf(m_pGraph).nCaps0 >> 16) & 0xF;
        if (bits == 1)
            c.TunerType = 1;
        else if (bits == 2)
            c.TunerType = 0;
        else {
            const int d = CapsDigitalClass(CapsOf(mine).nCaps0);
            // Digital classes 1 and 3 give tuner type 3, class 2 gives 2 and class 4 gives 4;
            // other values leave the type as it is.
            c.TunerType = d == 1 ? 3 : d == 2 ? 2 : d == 3 ? 3 : d == 4 ? 4 : c.TunerType;
        }
        c.SourceType = SourceTypeOf(mine);
        panel.m_pPlaybackGraph = m_pGraph;
        caption = c.m_strRecordFile;
    } else if (m_nKind == SUBKIND_NONE) {
        caption = "TelvixDTV";
    } else {
        const int32_t connector = CapsOf(m_pGraph).nCaps1 & kCaps1ConnectorMask;
        if (connector == kCaps1CompositeConnector || connector == kCaps1SVideoConnector ||
            connector == kCaps1ComponentConnector) {
            caption = connector == kCaps1CompositeConnector ? "Composite"
                      : connector == kCaps1SVideoConnector  ? "S-Video"
                                                            : "YrYbY";
        } else if (m_nInput >= 0 && m_nInput < 5) {
            const bool capture = formerKind >= 1 && formerKind <= 5;
            // When both sides used the same input, the numbers change places: with this window on
            // 15 and the main one on 12, the window takes 12 and the context keeps 15. Otherwise
            // the window takes the number stored for its new input and the store stays as it is.
            if (capture && formerInput == c.TunerType) {
                m_nChannel = c.ChannelNumber2[m_nInput];
                c.ChannelNumber2[m_nInput] = formerChannel;
            } else {
                m_nChannel = c.ChannelNumber2[m_nInput];
            }
            if (capture && formerInput >= 0 && formerInput < 5) {
                c.TunerType = formerInput;
                std::string name, path;
                const int index = panel.m_pLiveGraph ? panel.m_pLiveGraph->GetDeviceIndex() : -1;
                // A negative result leaves the context's device settings unchanged.
                if (c.GetDeviceInfo(index, &name, &path) >= 0) {
                    c.DevIndex = index;
                    c.VideoDev = name;
                    c.DisplayName = path;
                }
            }
            c.SourceType = SourceTypeOf(panel.m_pLiveGraph);
            // An analog input has no tuner type of its own, so it is read from the live graph:
            // input bits of 1 give 1, other values 0.
            if (formerKind == SUBKIND_ANALOG_INPUT)
                c.TunerType = ((CapsOf(panel.m_pLiveGraph).nCaps0 >> 16) & 0xF) == 1 ? 1 : 0;
            caption = ChannelCaption(m_nChannel, m_nInput);
            panel.RefreshLCDStatus();
        }
    }
    // 8.
    if (panel.m_nPlayState == PS_PLAYBACK)
        panel.EnableButtons(0x21D02);
    else
        panel.EnableButtons(c.SourceType == 1 ? 0xFFFFEBFF : 0xFFF9AACE);
    // 9.
    if (closed > 0)
        ::SendMessageA(m_hOwner, WM_TVX_SUB_OPEN_SUBCHANNELS, static_cast<WPARAM>(closed), 0);
    SetCaption(caption.c_str());
    ShowText(caption.c_str());
}

// Ends a running recording first, so the file gets its final name while the graph is still here.
// The window does not destroy itself; the owner is told by message, with the window's handle and
// kind.
void CDisplayWindow::OnCloseWindow()
{
    if (m_bRecording && m_pGraph && StopRecording(m_pGraph))
        m_bRecording = 0;
    // A playback window's close stops the file: the panel does it on the
    // posted message, as the stop closes this window.
    ::PostMessageA(m_hOwner, WM_TVX_SUB_CLOSED, reinterpret_cast<WPARAM>(m_hWnd), m_nKind);
    if (m_pPanel)
        m_pPanel->RememberSubWindows();
}
