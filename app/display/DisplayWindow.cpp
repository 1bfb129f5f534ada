// CDisplayWindow: creation, the graph it shows, its caption and mute state,
// tuning and channel steps, typed digits, the messages of the panel and the
// context menu.
#include "DisplayWindow.h"

#include <cstdio>
#include <cstring>

#include "App.h"
#include "AppContext.h"
#include "AudioMixer.h"
#include "DTVTrace.h"
#include "DigitalTuning.h"
#include "DisplayWnd.h"
#include "GraphFactory.h"
#include "GraphManager.h"
#include "HybridDigitalCapture.h" // DigitalServiceRecord
#include "MainControlPanel.h"
#include "PanelDialogs.h"
#include "PanelGraphCalls.h"
#include "Resource.h"
#include "TvxMessages.h"

using namespace tvx;

namespace {

// Runs a secondary picture window around one graph. The graph's capabilities give a kind and an
// input, and these decide how the window tunes, what its caption adds and which controls work.
// Creation attaches the graph and then tunes; buttons, wheel, menu and typed digits lead to a
// channel step or a posted tune message. Tuning goes through the graph or the panel, then caption
// and on-screen text follow. Closing, docking and steps the window cannot make itself are messaged
// to the owner panel, and destruction either destroys the graph or leaves it to the panel.
constexpr DWORD kPopupStyle = WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int32_t kCapsCapturePart = 0x80;
constexpr int kMaxPlaybackServices = 200;
// The LCD panel's step buttons (commands 129 and 130 there too).
constexpr int kStepForward = 129, kStepBackward = 130;

// TPM_RETURNCMD makes the call return the chosen command id, or 0 when the menu is cancelled, and
// TPM_NONOTIFY keeps the menu from notifying the owner. OnRButtonDown therefore has to post the
// command itself.
UINT TrackMenu(HMENU menu, int x, int y, HWND owner)
{
    return static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, owner, nullptr));
}

// Bounds check for indexes into the channel and service tables: 0 is in, kChannelsPerTable itself
// is out.
bool InTable(int position)
{
    return position >= 0 && position < kChannelsPerTable;
}

} // namespace

CDisplayWindow::TrackMenuFn CDisplayWindow::s_pfnTrackMenu = &TrackMenu;
void(WINAPI* CDisplayWindow::s_pfnLocalTime)(SYSTEMTIME*) = &::GetLocalTime;

// The ids 25, 26, 18, 24 and 20 are shared by the title buttons and the context menu entries, so
// both ways reach the same handler. An id changed here must also change in CreateButtons and
// OnRButtonDown.
BEGIN_MESSAGE_MAP(CDisplayWindow, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_MESSAGE(WM_NCPAINT, OnNcPaint)
ON_WM_SIZE()
ON_WM_SIZING()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_NCHITTEST()
ON_MESSAGE(WM_NCLBUTTONDBLCLK, OnNcDoubleClick)
ON_MESSAGE(WM_NCRBUTTONDOWN, OnNcRightDown)
ON_MESSAGE(WM_NCRBUTTONUP, OnNcRightUp)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMessage)
ON_WM_GETMINMAXINFO()
ON_WM_ACTIVATE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_SHOWWINDOW()
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_TVX_SUB_RESET_CHANNEL, OnResetChannel)
ON_MESSAGE(WM_TVX_SUB_TUNE, OnTune)
ON_MESSAGE(WM_TVX_SUB_GET_CHANNEL, OnGetChannel)
ON_MESSAGE(WM_TVX_SUB_KEY_CHANNEL_UP, OnKeyChannelUp)
ON_MESSAGE(WM_TVX_SUB_KEY_CHANNEL_DOWN, OnKeyChannelDown)
ON_MESSAGE(WM_TVX_SUB_PLACE_VIDEO, OnPlaceVideo)
ON_MESSAGE(WM_TVX_SUB_REPARENT, OnReparent)
ON_MESSAGE(WM_TVX_SUB_MOVE, OnMoveTo)
ON_MESSAGE(WM_TVX_SUB_FRAME, OnFrame)
ON_MESSAGE(WM_TVX_GRAPH_EVENT, OnGraphEvent)
ON_COMMAND(25, ChannelUp)
ON_COMMAND(26, ChannelDown)
ON_COMMAND(18, OnMuteCommand)
ON_COMMAND(24, OnDockCommand)
ON_COMMAND(20, OnCloseWindow)
ON_COMMAND(144, OnSnapshotCommand)
ON_COMMAND(131, ToggleRecording)
ON_COMMAND_RANGE(126, 130, OnPlaybackCommand)
END_MESSAGE_MAP()

CDisplayWindow* DisplayWindowFromHandle(HWND wnd)
{
    // A handle without a permanent CWnd object gives null, and the cast turns a window of another
    // class into null too.
    return dynamic_cast<CDisplayWindow*>(CWnd::FromHandlePermanent(wnd));
}

CDisplayWindow::CDisplayWindow(HWND parent, CMainControlPanel* panel, const RECT* rect, CGraphManager* graph,
                               CDisplayWnd* main, int channel)
    : m_pPanel(panel), m_pMain(main), m_pContext(panel ? panel->m_pContext : nullptr)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = ::LoadIconA(wc.hInstance, MAKEINTRESOURCEA(IDI_TELVIXDTV));
    wc.lpszClassName = TVX_CLASS_SUB_DISPLAY;
    // Docked windows take their double clicks in the client area.
    wc.style = CS_DBLCLKS;
    RegisterWindowClass(wc);
    const bool docked = m_pContext && m_pContext->PIPMode != 0;
    const DWORD style = docked ? WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS : kPopupStyle;
    int x = 50, y = 50, w = 370, h = 290;
    if (rect)
        x = rect->left, y = rect->top, w = rect->right - rect->left, h = rect->bottom - rect->top;
    // Graph, kind and owner are set before CreateEx because OnCreate and the first window messages
    // run inside that call and already use them.
    m_pGraph = graph;
    DeriveKind();
    // The owner receives the window's messages; a free window's owner is its parent.
    m_hOwner = panel ? panel->m_hWnd : nullptr;
    HWND parentWnd = parent;
    CreateEx(0, TVX_CLASS_SUB_DISPLAY, "TelvixDTV", style, x, y, w, h, parentWnd, nullptr);
    // When creation fails the object stays without a window; nothing is tuned, and the destructor
    // then has nothing to destroy.
    if (!m_hWnd)
        return;
    // A docked window is placed once more through the reparent handler, the same path a later
    // WM_TVX_SUB_REPARENT takes.
    if (docked && parentWnd) {
        RECT r = {x, y, x + w, y + h};
        OnReparent(reinterpret_cast<WPARAM>(parentWnd), reinterpret_cast<LPARAM>(&r));
    }
    // An analog input is tuned even with channel -1: TuneToChannel ignores the number for that
    // kind and just shows the connector's name.
    if (channel >= 0 || m_nKind == SUBKIND_ANALOG_INPUT)
        TuneToChannel(channel);
}

CDisplayWindow::~CDisplayWindow()
{
    // The window must go while this is still a CDisplayWindow, so that WM_DESTROY reaches
    // OnDestroy and the OSD and graph are released.
    if (m_hWnd)
        DestroyWindow();
}

int CDisplayWindow::OnCreate(LPCREATESTRUCTA cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // No taskbar entry.
    ::SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, GetExStyle() | WS_EX_TOOLWINDOW);
    // Showing the window sends WM_SHOWWINDOW at once, so OnShowWindow and ApplyMute can run before
    // the buttons exist. That is why their code tests m_hWnd first.
    ShowWindow(SW_SHOW);
    CreateButtons();
    const int alpha = m_pContext ? m_pContext->OSDAlpha : 75;
    m_pOSD = new COSDWnd(this, 1, this, alpha);
    if (m_pContext) {
        m_pOSD->Enable(m_pContext->OSD);
        m_pOSD->SetTextColor(static_cast<COLORREF>(m_pContext->OSDColor));
    }
    m_pOSD->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_ToolTip.Create(this);
    if (m_pContext) {
        const std::pair<CWnd*, int> tips[] = {
            {&m_btnUp, 10}, {&m_btnDown, 11}, {&m_btnMute, 20}, {&m_btnDock, 373}, {&m_btnClose, 26}};
        for (const auto& t : tips)
            m_ToolTip.AddTool(t.first, m_pContext->m_language.Text(t.second).c_str());
        m_bDocked = m_pContext->PIPMode ? 1 : 0;
        if (m_pContext->NoDisplayFrame)
            OnFrame(0, 1);
    }
    // The constructor has already stored the graph. It is taken out and handed to AttachGraph,
    // which makes this window its video owner and message drain and reports no previous graph.
    CGraphManager* graph = m_pGraph;
    m_pGraph = nullptr;
    AttachGraph(graph);
    return 0;
}

void CDisplayWindow::CreateButtons()
{
    struct B {
        CSkinButton* button;
        int id;
    } buttons[] = {{&m_btnUp, 25}, {&m_btnDown, 26}, {&m_btnMute, 18}, {&m_btnDock, 24}, {&m_btnClose, 20}};
    const RECT small = {0, 0, 16, 16};
    // State 0 is sound on and state 1 is muted, as ApplyMute sets them.
    m_btnMute.SetStateCount(2);
    for (const B& b : buttons) {
        b.button->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, small, this, b.id);
        // Each button borrows the skin of the main window's title button with the same id. Without
        // a main window, or before its button is created, the button keeps its plain 16 x 16 size.
        CSkinButton* from = m_pMain ? m_pMain->TitleButton(b.id) : nullptr;
        if (from && from->m_hWnd) {
            // The cast relies on the main window's button 18 being a CSkinStateButton.
            if (b.id == 18)
                m_btnMute.LoadSkinFrom(static_cast<CSkinStateButton*>(from));
            else
                b.button->LoadSkinFrom(from);
        }
    }
    // One row at the top right, from the right 20, 24, 18, 26, 25.
    int right = 10;
    // The values index both all[] and m_nButtonDistance[]. Each distance runs from the client's
    // right edge to the button's left edge, so widths add up from the right. With a margin of 10
    // and five buttons 16 wide, close gets 26, dock 42, mute 58, down 74 and up 90.
    const int order[5] = {4, 3, 2, 1, 0}; // close, dock, mute, down, up
    CSkinButton* all[5] = {&m_btnUp, &m_btnDown, &m_btnMute, &m_btnDock, &m_btnClose};
    for (int k : order) {
        const RECT r = all[k]->GetWindowRect();
        right += r.right - r.left;
        m_nButtonDistance[k] = right;
    }
    int frame = 0, border = 0, caption = 0;
    FrameMetrics(&frame, &border, &caption);
    if (m_pMain && m_pMain->TitleButton(25) && m_pMain->TitleButton(25)->m_hWnd) {
        RECT r = m_pMain->TitleButton(25)->GetWindowRect();
        ::MapWindowPoints(nullptr, m_pMain->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        // Lines the row up with the main window's buttons, less this window's frame. A result of
        // zero or less falls back to 2: a top of 6 with a frame of 4 gives 2, and so does a top of
        // 3.
        m_nButtonTop = r.top - frame > 0 ? r.top - frame : 2;
    }
    const RECT cr = GetClientRect();
    PlaceButtons(cr.right);
}

// Works from the distances CreateButtons stored, so it must run after them. In a client 370 wide,
// a distance of 26 puts the button's left edge at 344.
void CDisplayWindow::PlaceButtons(int clientWidth)
{
    CSkinButton* all[5] = {&m_btnUp, &m_btnDown, &m_btnMute, &m_btnDock, &m_btnClose};
    for (int k = 0; k < 5; ++k) {
        if (all[k]->m_hWnd)
            all[k]->SetWindowPos(nullptr, clientWidth - m_nButtonDistance[k], m_nButtonTop, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CDisplayWindow::ShowButtons(bool show)
{
    for (CSkinButton* b : {static_cast<CSkinButton*>(&m_btnUp), static_cast<CSkinButton*>(&m_btnDown),
                           static_cast<CSkinButton*>(&m_btnMute), static_cast<CSkinButton*>(&m_btnDock),
                           static_cast<CSkinButton*>(&m_btnClose)})
        if (b->m_hWnd)
            b->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The context's TunerType takes part in the choice as well as the capabilities. Without a graph
// the result is SUBKIND_NONE and input -1, whatever SourceOfCaps answered.
void CDisplayWindow::DeriveKind()
{
    const GM_CAPABILITIES caps = CapsOf(m_pGraph);
    const SubWindowSource s = SourceOfCaps(caps.nCaps0, caps.nCaps1, m_pContext ? m_pContext->TunerType : 0);
    m_nKind = m_pGraph ? s.kind : SUBKIND_NONE;
    m_nInput = m_pGraph ? s.input : -1;
}

// Needs m_nInput, so DeriveKind comes first. A graph that does not answer the system query counts
// as system 0, and no graph gives a limit of 0.
void CDisplayWindow::SetDigitLimit()
{
    int limit = 0;
    if (m_pGraph) {
        int32_t system = 0;
        const int answered = m_pGraph->Command(GMC_SUBCHANNEL_FORWARD, &system);
        limit = SubWindowDigitLimit(m_nInput, CapsOf(m_pGraph).nCaps0, answered ? system : 0);
    }
    m_Digits.Reset(limit);
}

// Hands back the previous graph without destroying it, so the caller must deal with it. Passing
// null leaves the window without a source and with its OSD disabled.
CGraphManager* CDisplayWindow::AttachGraph(CGraphManager* graph)
{
    // Digits typed for the old graph must not tune the new one when their timer runs out.
    if (m_hWnd)
        KillTimer(kDigitTimer);
    CGraphManager* previous = m_pGraph;
    if (graph != m_pGraph || !graph || !m_pGraph)
        m_pGraph = graph;
    if (m_pOSD)
        m_pOSD->Enable(0);
    if (m_pGraph) {
        DeriveKind();
        HWND self = m_hWnd;
        m_pGraph->Command(GMC_SET_VIDEO_OWNER, &self);
        m_pGraph->Command(GMC_SET_MESSAGE_DRAIN, &self);
        // Posted, so the video is placed once the attach, including the digit limit below, is
        // complete.
        PostMessage(WM_TVX_SUB_PLACE_VIDEO, 0, 0);
        ApplyMute();
        // The caption of every tuning is shown: the OSD follows "OSD" again.
        if (m_pOSD && m_pContext)
            m_pOSD->Enable(m_pContext->OSD);
    } else {
        m_nKind = SUBKIND_NONE, m_nInput = -1;
    }
    SetDigitLimit();
    return previous;
}

std::string CDisplayWindow::DisplayText(const char* base)
{
    return base ? base : "";
}

// Adds the source to the text: "CH005 News" on an analog tuner with input 1 becomes "CH005 News
// Antenna". Null text counts as empty, and kinds or inputs not named here add nothing.
void CDisplayWindow::SetCaption(const char* text)
{
    std::string t = DisplayText(text);
    if (m_nKind == SUBKIND_ANALOG_TUNER && m_nInput == 1)
        t += " Antenna";
    else if (m_nKind == SUBKIND_ANALOG_TUNER && m_nInput == 0)
        t += " Cable";
    else if (m_nKind == SUBKIND_DIGITAL)
        t += " Digital";
    else if (m_nKind == SUBKIND_SUBCHANNEL)
        t += " Sub-Digital";
    SetWindowText(t.c_str());
    Invalidate(FALSE);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// Sends m_bMuted to where the sound is controlled: a graph with the capture flag mutes itself, any
// other is muted through the mixer line MxlPrev. Without a graph nothing happens, not even to the
// button; AttachGraph calls this again later.
void CDisplayWindow::ApplyMute()
{
    if (!m_pGraph)
        return;
    if (CapsOf(m_pGraph).nFlags & kCapsCapturePart)
        Cmd(m_pGraph, GMC_SET_MUTE, m_bMuted);
    else if (m_pPanel && m_pPanel->m_pMixer && m_pContext)
        m_pPanel->m_pMixer->SetMute(m_pContext->MxlPrev, m_bMuted);
    if (m_btnMute.m_hWnd)
        m_btnMute.SetState(m_bMuted ? 1 : 0);
}

// The enabled state set here is more than looks: StepChannel and the context menu read it from the
// buttons, so disabling them also stops steps by wheel and key.
void CDisplayWindow::EnableControls()
{
    bool channels = false, mute = false;
    switch (m_nKind) {
    case SUBKIND_ANALOG_INPUT: mute = true; break;
    case SUBKIND_ANALOG_TUNER:
    case SUBKIND_DIGITAL: channels = mute = true; break;
    // A sub-channel window has channel and mute controls once it has a channel; after a channel
    // reset m_nChannel is -1 and both go off.
    case SUBKIND_SUBCHANNEL: channels = mute = m_nChannel >= 0; break;
    case SUBKIND_PLAYBACK: mute = true; break;
    default: break;
    }
    // With RecLockChn set, a running recording must not be disturbed by a channel step.
    if (m_bRecording && m_pContext && m_pContext->RecLockChn)
        channels = false;
    for (CWnd* b : {static_cast<CWnd*>(&m_btnUp), static_cast<CWnd*>(&m_btnDown)})
        if (b->m_hWnd)
            b->EnableWindow(channels);
    if (m_btnMute.m_hWnd)
        m_btnMute.EnableWindow(mute);
}

void CDisplayWindow::ShowText(const char* text)
{
    m_strLastText = text ? text : "";
    DTVTrace("sub window text \"%s\"\n", m_strLastText.c_str());
    if (m_pOSD)
        m_pOSD->ShowText(m_strLastText.c_str(), 4);
}

// The number has at least three digits, so channel 7 gives "CH007 " followed by its name. An input
// outside 0 to 2 or a channel outside the table leaves the number alone; StepChannel passes -1 for
// that purpose.
std::string CDisplayWindow::ChannelCaption(int channel, int input) const
{
    char text[200];
    std::snprintf(text, sizeof(text), "CH%.3d ", channel);
    std::string caption = text;
    // strnlen bounds the read, since a name that fills its array has no terminating zero.
    if (m_pContext && InTable(channel) && input >= 0 && input <= 2)
        caption += std::string(m_pContext->m_db.Channels(input)[channel].Name,
                               strnlen(m_pContext->m_db.Channels(input)[channel].Name, sizeof(ChannelRecord::Name)));
    return caption;
}

// Chooses the way to tune by file mode first and then by kind. Paths that reach the end set
// caption and OSD together; the early returns leave both as they were.
void CDisplayWindow::TuneToChannel(int c)
{
    if (!m_pGraph || !m_pContext || !m_pPanel)
        return;
    // A direct tune replaces a number still being typed.
    KillTimer(kDigitTimer);
    CAppContext& ctx = *m_pContext;
    std::string caption;
    const int32_t connector = CapsOf(m_pGraph).nCaps1 & kCaps1ConnectorMask;
    if (m_pPanel->IsFileMode(m_pGraph)) {
        const int count = m_pPanel->RefreshPlaybackServices();
        if (count <= 0)
            return;
        // Wraps any number, negative ones included, into the service list. With 4 services, 5
        // becomes 1, and -1 becomes (-1 + 4) % 4 = 3, the last one. m_nChannel is zero-based here
        // and the caption shows it plus one.
        const int channel = ((c % count) + count) % count;
        m_nChannel = channel;
        if (m_nKind == SUBKIND_SUBCHANNEL)
            m_nSubChannel = channel;
        const auto* e = reinterpret_cast<const DigitalServiceRecord*>(m_pPanel->m_PlaybackServices.data()) + channel;
        // Same layout as the broadcast request below: frequency, bandwidth, service, video and
        // audio. A played file has nothing to tune, so the first two are -1 and 0, and the
        // service's first audio stream is taken.
        int32_t request[5] = {-1, 0, e->nServiceId, e->nVideoPid, e->nAudioPids[0]};
        m_pGraph->Command(GMC_SET_DTV_CHANNEL, request);
        ApplyMute();
        char text[200];
        std::snprintf(text, sizeof(text), "CH%.3d %.128s", channel + 1, e->szServiceName);
        caption = text;
    } else if (m_nKind == SUBKIND_ANALOG_TUNER) {
        m_nChannel = c;
        m_pPanel->ChangeChannel(m_pGraph, m_nInput, c, 1, 0, 1);
        caption = ChannelCaption(c, m_nInput);
    } else if (m_nKind == SUBKIND_ANALOG_INPUT) {
        caption = connector == kCaps1CompositeConnector   ? "Composite"
                  : connector == kCaps1SVideoConnector    ? "S-Video"
                  : connector == kCaps1ComponentConnector ? "YrYbY"
                                                          : "TelvixDTV";
    } else if (m_nKind == SUBKIND_PLAYBACK) {
        // A played file outside file mode has no channels, so caption and channel stay.
        return;
    } else {
        // A number outside 1 to 1999 turns into a step up from the current channel. StepChannel
        // does its own caption and mute, hence the return.
        if (c < 1 || c > 1999) {
            ChannelUp();
            return;
        }
        m_nChannel = c;
        if (m_nInput == 2 || m_nKind == SUBKIND_SUBCHANNEL) {
            if (m_nKind == SUBKIND_SUBCHANNEL)
                m_nSubChannel = c;
            // Two lookups: the channel's record gives Number, which indexes the service and
            // satellite tables. The service's AudioPID is in turn an index from 0 to 7 into
            // AudioPIDTable, not a stream id.
            const ChannelRecord& record = ctx.m_db.Digital()[c];
            const int number = record.Number;
            // A Number or audio index outside its table tunes nothing.
            if (!InTable(number))
                return;
            const ServiceDetailRecord& service = ctx.m_db.Services()[number];
            if (service.AudioPID < 0 || service.AudioPID > 7)
                return;
            if (ctx.SystemType == kSystemSatellite) {
                // Satellite tuning is sent ahead of the channel request, whose five values have no
                // room for it.
                SatelliteTuningRecord tuning = ctx.m_db.Satellites()[number];
                m_pGraph->Command(GMC_DVBS_SET_TUNING, &tuning);
            }
            int32_t request[5] = {TuningFrequency(record.Frequency, ctx.SystemType), service.BandWidth, service.SID,
                                  service.VideoPID, service.AudioPIDTable[service.AudioPID]};
            m_pGraph->Command(GMC_SET_DTV_CHANNEL, request);
            DTVTrace("sub window tuned channel %d: service %d, video %d, audio %d\n", c, request[2], request[3],
                     request[4]);
            ApplyMute();
            int shown = -1;
            // Asking by message instead of reading m_nChannel has a wanted side effect:
            // OnGetChannel also posts the placement of the video, which refreshes the controls for
            // the new channel.
            SendMessage(WM_TVX_SUB_GET_CHANNEL, reinterpret_cast<WPARAM>(&shown), 0);
            caption = ChannelCaption(shown, 2);
        }
    }
    SetCaption(caption.c_str());
    ShowText(caption.c_str());
}

void CDisplayWindow::ChannelUp()
{
    StepChannel(true);
}

void CDisplayWindow::ChannelDown()
{
    StepChannel(false);
}

// Steps happen only with an enabled button and with the window focused or docked. The panel makes
// the step for a graph with its own tuner; otherwise the owner is asked for a channel number.
void CDisplayWindow::StepChannel(bool up)
{
    const CSkinButton& button = up ? m_btnUp : m_btnDown;
    if (!button.m_hWnd || !button.IsWindowEnabled() || !(m_bFocused || m_bDocked) || !m_pPanel || !m_pContext)
        return;
    KillTimer(kDigitTimer);
    const GM_CAPABILITIES caps = CapsOf(m_pGraph);
    const bool analog = (caps.nCaps0 & kCaps0AnalogTuner) && (m_nInput == 0 || m_nInput == 1);
    // A digital graph steps by itself from a known channel. With m_nChannel at 0 or -1 there is
    // nothing to step from, so the owner decides.
    if (analog || (CapsDigitalClass(caps.nCaps0) != 0 && m_nInput >= 2 && m_nInput <= 4 && m_nChannel > 0)) {
        m_nChannel = up ? m_pPanel->ChannelUp(m_pGraph, m_nInput, 1, m_nChannel)
                        : m_pPanel->ChannelDown(m_pGraph, m_nInput, 1, m_nChannel);
        const std::string caption = analog           ? ChannelCaption(m_nChannel, m_nInput)
                                    : m_nChannel > 0 ? ChannelCaption(m_nChannel, 2)
                                                     : ChannelCaption(m_nChannel, -1);
        SetCaption(caption.c_str());
        if (!analog)
            ShowText(caption.c_str());
        ApplyMute();
    } else {
        // The owner writes its answer through the pointer, so this must be a send and not a post.
        // If it stays -1 there is no channel to go to; otherwise the tune is posted.
        int answer = -1;
        ::SendMessageA(m_hOwner, up ? WM_TVX_SUB_NEXT_CHANNEL : WM_TVX_SUB_PREV_CHANNEL,
                       static_cast<WPARAM>(m_nChannel), reinterpret_cast<LPARAM>(&answer));
        ApplyMute();
        if (answer != -1)
            PostMessage(WM_TVX_SUB_TUNE, static_cast<WPARAM>(answer), 0);
    }
}

void CDisplayWindow::OnTimer(UINT_PTR id)
{
    if (id != kDigitTimer) {
        Default();
        return;
    }
    // Windows timers repeat until killed, and one pause in typing must tune once.
    KillTimer(kDigitTimer);
    const CDigitEntry::Result r = m_Digits.Expire();
    PostMessage(WM_TVX_SUB_TUNE, static_cast<WPARAM>(r.value), 0);
}

// Ctrl with a digit, from the main row or the number pad, enters a channel number when the window
// is focused and shows a capture graph. Other keys go on to the owner panel.
void CDisplayWindow::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    char digit = 0;
    if (key >= '0' && key <= '9')
        digit = static_cast<char>(key);
    else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        digit = static_cast<char>('0' + (key - VK_NUMPAD0));
    // The number pad maps by offset: VK_NUMPAD5 is five above VK_NUMPAD0 and gives '5'.
    if (ctrl && digit && m_pGraph && IsCaptureClass(CapsOf(m_pGraph).nCaps0) && m_bFocused) {
        // The callback supplies the highest channel on demand and returns false if the graph
        // cannot tell.
        const CDigitEntry::Result r = m_Digits.Type(digit, [this](int* highest) {
            int32_t value = 0;
            if (!m_pGraph->Command(GMC_GET_MAX_CHANNEL, &value))
                return false;
            *highest = value;
            return true;
        });
        // Setting the same timer id again restarts it, so the two seconds count from the latest
        // digit that asks for it.
        if (r.restartTimer)
            SetTimer(kDigitTimer, 2000);
        ShowText(("CH " + m_Digits.Text()).c_str());
        // The number is complete, so the timer is killed to keep it from being tuned a second
        // time.
        if (r.tune) {
            KillTimer(kDigitTimer);
            PostMessage(WM_TVX_SUB_TUNE, static_cast<WPARAM>(r.value), 0);
        }
        return;
    }
    (void)repeat;
    // Rebuilds a key message's lParam: repeat count 1, the scan code in bits 16 to 23 and the
    // extended-key bit 24. For flags 0x48 the result is 0x1480001.
    const LPARAM lp = static_cast<LPARAM>((static_cast<UINT>(flags & 0xFF) << 16) | 0x1000001);
    ::SendMessageA(m_hOwner, WM_KEYDOWN, key, lp);
}

BOOL CDisplayWindow::OnMouseWheel(UINT flags, short delta, POINT)
{
    // A turn of the wheel with Shift or Ctrl held is swallowed without a step.
    if (flags & (MK_SHIFT | MK_CONTROL))
        return TRUE;
    if (delta == 120)
        ChannelUp();
    else
        ChannelDown();
    return TRUE;
}

// Returns 1 when there is no graph or the window is hidden, and 0 once the video is placed. It
// also refreshes the controls, so posting WM_TVX_SUB_PLACE_VIDEO is enough to update them.
int CDisplayWindow::PlaceVideo()
{
    if (!m_pGraph || !IsWindowVisible())
        return 1;
    EnableControls();
    // The graph wants position and size, not corners: a rectangle from (10, 20) to (330, 260) is
    // sent as 10, 20, 320, 240.
    int32_t pos[4] = {m_VideoRect.left, m_VideoRect.top, m_VideoRect.right - m_VideoRect.left,
                      m_VideoRect.bottom - m_VideoRect.top};
    m_pGraph->Command(GMC_SET_VIDEO_POSITION, pos);
    m_pGraph->Command(GMC_RESET_DEST_RECT, nullptr);
    KeepAboveMainPicture();
    if (m_pContext && m_pContext->Dock)
        ::PostMessageA(m_hOwner, WM_TVX_SUB_REDOCK, 0, 0);
    if (m_pOSD && m_pContext)
        m_pOSD->SetVideoRect(m_VideoRect.left, m_VideoRect.top, m_VideoRect.right, m_VideoRect.bottom,
                             m_pContext->OSDPosX, m_pContext->OSDPosY, m_pContext->OSDSize);
    return 0;
}

LRESULT CDisplayWindow::OnPlaceVideo(WPARAM, LPARAM)
{
    return PlaceVideo();
}

LRESULT CDisplayWindow::OnResetChannel(WPARAM, LPARAM)
{
    // A played file has no tuning to reset. For other kinds m_nChannel becomes -1, the mark for no
    // channel that EnableControls and StepChannel look at.
    if (m_nKind != SUBKIND_PLAYBACK && m_pGraph) {
        m_pGraph->Command(GMC_RESET_TUNING_STATE, nullptr);
        m_nChannel = -1;
        SetCaption("TelvixDTV");
    }
    return 0;
}

LRESULT CDisplayWindow::OnTune(WPARAM wParam, LPARAM)
{
    TuneToChannel(static_cast<int>(wParam));
    return 0;
}

LRESULT CDisplayWindow::OnGetChannel(WPARAM wParam, LPARAM)
{
    // The answer goes through a pointer: only the program's own sends count.
    if (IsSentFromOtherThread())
        return 0;
    if (int* out = reinterpret_cast<int*>(wParam))
        *out = m_nChannel;
    PostMessage(WM_TVX_SUB_PLACE_VIDEO, 0, 0);
    return 0;
}

LRESULT CDisplayWindow::OnKeyChannelUp(WPARAM, LPARAM)
{
    // Stricter than StepChannel, which also accepts a docked window without focus: the key step
    // belongs to the focused window.
    if (m_bFocused)
        ChannelUp();
    return 0;
}

LRESULT CDisplayWindow::OnKeyChannelDown(WPARAM, LPARAM)
{
    if (m_bFocused)
        ChannelDown();
    return 0;
}

LRESULT CDisplayWindow::OnGraphEvent(WPARAM wParam, LPARAM lParam)
{
    // AttachGraph made this window the graph's message drain, so its events arrive here. Those of
    // a played file are passed to the panel; for other kinds they end here.
    if (m_nKind == SUBKIND_PLAYBACK)
        ::PostMessageA(m_hOwner, WM_TVX_GRAPH_EVENT, wParam, lParam);
    return 0;
}

void CDisplayWindow::OnMuteCommand()
{
    // Without a graph only this flag changes, and the next AttachGraph applies it.
    m_bMuted = !m_bMuted;
    ApplyMute();
    m_btnMute.Invalidate(FALSE);
}

void CDisplayWindow::OnDockCommand()
{
    m_bDocked = !m_bDocked;
    ::PostMessageA(m_hOwner, WM_TVX_SUB_TOGGLE_LAYOUT, reinterpret_cast<WPARAM>(m_hWnd), m_nKind);
}

void CDisplayWindow::OnSnapshotCommand()
{
    if (m_pPanel && m_pGraph)
        GetPanelDialogs()->TakeSnapshot(*m_pPanel, m_pGraph);
}

void CDisplayWindow::OnPlaybackCommand(UINT id)
{
    if (!m_pPanel)
        return;
    switch (id) {
    // The stop, and a play that may pick another file, close this window:
    // the panel runs them from its own message.
    case 127: ::PostMessageA(m_hOwner, WM_TVX_SUB_CLOSED, reinterpret_cast<WPARAM>(m_hWnd), m_nKind); break;
    case 126:
        // From any of the three pauses playback resumes at once; in other states the panel gets
        // its own play command.
        if (m_pPanel->m_nPlayState == PS_PLAYBACK_PAUSED || m_pPanel->m_nPlayState == PS_TIMESHIFT_PAUSED ||
            m_pPanel->m_nPlayState == PS_RECORDING_PAUSED)
            m_pPanel->Resume();
        else
            ::PostMessageA(m_hOwner, WM_COMMAND, IDC_PANEL_PLAY, 0);
        break;
    case 128: m_pPanel->TogglePause(); break;
    case kStepForward:
    case kStepBackward:
        // Stepping is left to the LCD panel's buttons, which use the same ids. Without that window
        // the command does nothing.
        if (HWND lcd = m_pPanel->GetLCDPanelWindow())
            ::SendMessageA(lcd, WM_COMMAND, id, 0);
        break;
    default: break;
    }
}

// Builds the menu from the current kind and button states, with language text numbers as labels.
// Without a context there are no texts and so no menu, and with neither playback nor a graph the
// menu stays empty and is not shown.
void CDisplayWindow::OnRButtonDown(UINT, POINT pt)
{
    if (!m_pContext)
        return;
    auto text = [this](int n) { return m_pContext->m_language.Text(n); };
    HMENU menu = ::CreatePopupMenu();
    auto add = [&](int id, int string, bool checked = false) {
        ::AppendMenuA(menu, MF_STRING | (checked ? MF_CHECKED : 0), static_cast<UINT_PTR>(id), text(string).c_str());
    };
    if (m_nKind == SUBKIND_PLAYBACK) {
        add(127, 14);
        // Only one of pause and play is offered, and neither while the panel's play button is
        // disabled.
        if (m_pPanel && m_pPanel->m_btnPlayPause.m_hWnd && m_pPanel->m_btnPlayPause.IsWindowEnabled())
            m_pPanel->m_bPlaying ? add(128, 15) : add(126, 18);
        HWND lcd = m_pPanel ? m_pPanel->GetLCDPanelWindow() : nullptr;
        auto stepEnabled = [&](int id) {
            HWND b = lcd ? ::GetDlgItem(lcd, id) : nullptr;
            return b && ::IsWindowEnabled(b);
        };
        // The two step entries come as a pair, so both LCD buttons must exist and be enabled.
        if (stepEnabled(kStepForward) && stepEnabled(kStepBackward)) {
            add(kStepForward, 17);
            add(kStepBackward, 16);
        }
        add(18, 20, m_bMuted != 0);
        add(144, 2);
        add(24, 373);
        add(20, 125);
    } else if (m_pGraph) {
        // Following the buttons keeps the menu in line with EnableControls, for example while a
        // recording locks the channel.
        if (m_btnDown.m_hWnd && m_btnDown.IsWindowEnabled())
            add(26, 11);
        if (m_btnUp.m_hWnd && m_btnUp.IsWindowEnabled())
            add(25, 10);
        add(18, 20, m_bMuted != 0);
        add(144, 2);
        add(24, 373);
        if (IsCaptureClass(CapsOf(m_pGraph).nCaps0))
            add(131, m_bRecording ? 14 : 13);
        add(20, 125);
    }
    POINT screen = pt;
    ::ClientToScreen(m_hWnd, &screen);
    if (::GetMenuItemCount(menu) > 0) {
        const UINT chosen = s_pfnTrackMenu(menu, screen.x, screen.y, m_hWnd);
        // Posted, so the menu is destroyed before the command runs; close and stop can end this
        // window.
        if (chosen)
            PostMessage(WM_COMMAND, chosen, 0);
    }
    ::DestroyMenu(menu);
}

void CDisplayWindow::OnActivate(UINT state, HWND, BOOL)
{
    m_bActive = state == WA_ACTIVE || state == WA_CLICKACTIVE ? 1 : 0;
    Invalidate(FALSE);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    Default();
}

void CDisplayWindow::OnSetFocus(HWND)
{
    // This flag gates typed digits and, for a free window, the channel steps.
    m_bFocused = 1;
    Default();
}

void CDisplayWindow::OnKillFocus(HWND)
{
    m_bFocused = 0;
    Default();
}

void CDisplayWindow::OnShowWindow(BOOL show, UINT)
{
    if (m_pGraph) {
        if (show) {
            ApplyMute();
        } else {
            // A hidden window must be silent without losing the user's choice. ApplyMute reads the
            // member, so it is set to 1 for the call and then restored; showing the window applies
            // the real state again.
            const int muted = m_bMuted;
            m_bMuted = 1;
            ApplyMute();
            m_bMuted = muted;
        }
    }
    Default();
}

void CDisplayWindow::OnSysCommand(UINT id, LPARAM lParam)
{
    // Windows uses the low four bits of the id itself, so they are masked off before comparing.
    if ((id & 0xFFF0) == SC_CLOSE) {
        KillTimer(kDigitTimer);
        ::PostMessageA(m_hOwner, WM_TVX_SUB_CLOSED, reinterpret_cast<WPARAM>(m_hWnd), m_nKind);
        // Default handling would destroy the window here. Returning instead leaves that to the
        // panel, which gets the handle and kind.
        return;
    }
    CWnd::OnSysCommand(id, lParam);
}

// Releases what the window holds, the OSD first and then the graph. The base class runs last,
// after m_pGraph has been cleared so that later messages find no graph.
void CDisplayWindow::OnDestroy()
{
    delete m_pOSD;
    m_pOSD = nullptr;
    KillTimer(kDigitTimer);
    if (m_pGraph && m_pPanel) {
        ApplyMute();
        int32_t none[4] = {0, 0, 0, 0};
        m_pGraph->Command(GMC_SET_VIDEO_POSITION, none);
        CGraphManager* live = m_pPanel->m_pLiveGraph;
        // For the panel's live graph on inputs 1 to 4, the channel and input are kept in the
        // context. DeriveKind reads TunerType from there the next time.
        if (m_pGraph == live && m_nInput >= 1 && m_nInput <= 5 && m_pContext && m_nInput < 5) {
            m_pContext->ChannelNumber2[m_nInput] = m_nChannel;
            m_pContext->TunerType = m_nInput;
        }
        // The live and playback graphs belong to the panel and outlive this window. Any other
        // graph is destroyed here through the factory, and the trace reads its class beforehand,
        // while it still exists.
        if (m_pGraph != live && m_pGraph != m_pPanel->m_pPlaybackGraph && m_pPanel->m_pGraphFactory) {
            DTVTrace("sub window graph of class 0x%X destroyed\n", CapsOf(m_pGraph).nCaps0 & 0xF0);
            m_pPanel->m_pGraphFactory->DestroyGraph(m_pGraph);
        }
        m_pGraph = nullptr;
    }
    CWnd::OnDestroy();
}

namespace {
POINT ClientPoint(HWND wnd, LPARAM lParam)
{
    // The casts to short keep the sign: on a monitor left of the primary one, x can be 0xFFF6,
    // which must become -10 and not 65526.
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(wnd, &pt);
    return pt;
}
} // namespace

LRESULT CDisplayWindow::OnNcDoubleClick(WPARAM hit, LPARAM lParam)
{
    // Only hits on the caption area, which is a free window's picture, are turned into client
    // clicks. Returning 0 keeps Windows from maximizing the window; other frame parts keep their
    // default action.
    if (hit != HTCAPTION)
        return Default();
    OnLButtonDblClk(0, ClientPoint(m_hWnd, lParam));
    return 0;
}

LRESULT CDisplayWindow::OnNcRightDown(WPARAM hit, LPARAM lParam)
{
    // Opens the same menu as a right click in a docked window, after converting the screen point
    // to client coordinates.
    if (hit != HTCAPTION)
        return Default();
    OnRButtonDown(0, ClientPoint(m_hWnd, lParam));
    return 0;
}

LRESULT CDisplayWindow::OnNcRightUp(WPARAM hit, LPARAM)
{
    // No system menu over the picture.
    return hit == HTCAPTION ? 0 : Default();
}
