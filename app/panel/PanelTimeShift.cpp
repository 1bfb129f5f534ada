// Time-shift, pause and playback on the main control panel: the live graph
// writes the time-shift buffer and the "Playback Device" graph shows it
// delayed; the same second graph plays recorded files in place of the live
// picture. The play/pause button, the stop of both through the stop button,
// and the graph events of the playback.
#include <cstdio>
#include <cstring>
#include <string>

#include "AppContext.h"
#include "AudioMixer.h"
#include "DTVTrace.h"
#include "DisplayWindow.h"
#include "DisplayWnd.h"
#include "GraphFactory.h"
#include "GraphManager.h"
#include "LCDControlPanel.h"
#include "LastError.h"
#include "MainControlPanel.h"
#include "OSDWnd.h"
#include "PanelDialogs.h"
#include "TelvixDTVApp.h"
// After the window classes: these bring the system's window macros.
#include "PanelGraphCalls.h"
#include "TvxMessages.h"

using namespace tvx;

namespace {

// Sent as wParam of WM_TVX_DEVICE_ERROR when a graph refuses its mode or the time-shift reader
// cannot be set up. A live graph that does not return to preview after a stop is reported with 0
// instead.
constexpr WPARAM kRebuildGraph = 2004;
constexpr long kEventComplete = 1;    // EC_COMPLETE
constexpr long kEventDeviceLost = 31; // EC_DEVICE_LOST
constexpr int kMaxServices = 200;
constexpr DWORD kServiceSettleMs = 500;
const char kM630[] = "Zentavo M630 Video Capture";

// The result points into the given path and is valid just as long as that string; a path without a
// backslash is returned whole.
const char* FileNameOf(const char* path)
{
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

} // namespace

// The default reports a cancel, so Resume starts nothing and puts the play flag back to 0.
INT_PTR IPanelDialogs::PlayList(CMainControlPanel&, HWND, char*, size_t)
{
    DTVTrace("no play list dialog\n");
    return IDCANCEL;
}

LRESULT CMainControlPanel::OnGraphEvent(WPARAM wParam, LPARAM lParam)
{
    return OnGraphNotify(wParam, lParam);
}

// The two analog masks differ in bit 0x100 alone: 0x1D02 without its 0x100 is 0x1C02. The bit is
// absent while RecLockChn is set, and the digital mask does not have it. m_pContext must be set
// before the call.
DWORD CMainControlPanel::TimeShiftControls() const
{
    const CAppContext& c = *m_pContext;
    if (c.SourceType != 1 || c.TunerType == TUNER_DIGITAL)
        return 0x11C02;
    return c.RecLockChn ? 0x1C02 : 0x1D02;
}

// The graph is attached and noted as the display's graph before the position is updated, so the
// update finds the new graph in place. Without a main display nothing happens.
void CMainControlPanel::AttachToMainWindow(CGraphManager* g)
{
    if (!m_pDisplay)
        return;
    m_pDisplay->AttachVideoWindow(g);
    m_pDisplay->m_pGraph = g;
    m_pDisplay->UpdateVideoPosition(0);
}

// A playback graph that already exists counts as success, and timeShift is then not looked at.
// Whoever needs the other kind has to end the old graph first, as StartTimeShift and PlayFile do
// through OnRecord.
int CMainControlPanel::CreatePlaybackGraph(int timeShift)
{
    if (m_pPlaybackGraph)
        return 1;
    if (!m_pGraphFactory)
        return 0;
    m_pPlaybackGraph = m_pGraphFactory->CreateGraph({-1, "Playback Device", timeShift, nullptr});
    if (!m_pPlaybackGraph)
        DTVTrace("no playback graph (0x%08X)\n", static_cast<unsigned>(g_LastError.GetError()));
    return m_pPlaybackGraph ? 1 : 0;
}

// Stops what is running, switches the live graph to writing the buffer, then opens that buffer in
// a second graph and puts it on the main window. The return value is 0 in each case; success shows
// in m_nPlayState, which is then PS_TIMESHIFT.
int CMainControlPanel::StartTimeShift()
{
    CGraphManager* g = m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph;
    if (!m_pContext || !g)
        return 0;
    CAppContext& c = *m_pContext;
    if (c.VideoDev == kM630)
        c.RecLockChn = 1;
    // Worked out before the stop below, because ending a file clears m_pSavedLiveGraph and with it
    // the reason to take bit 0x100 away.
    DWORD endFlags = c.SourceType == 1 && c.TunerType != TUNER_DIGITAL ? 0x1D02 : 0x11C02;
    if (c.RecLockChn || m_pSavedLiveGraph)
        endFlags &= ~0x100u;
    ShowPanelText(m_pOSD, c.m_language.Text(134).c_str());
    OnRecord();
    // The graph is fetched again because the stop may have put a saved live graph back. The
    // pointer taken at the top could by then be that of a destroyed playback graph.
    g = m_pLiveGraph;
    bool started = false;
    if (g && m_nPlayState != PS_RECORDING && m_nPlayState != PS_SCHEDULED_RECORDING) {
        started = true;
        m_bTimeShift = 1;
        StartRecording();
        Cmd(g, GMC_REC_PREPARE_SINK, c.TSReservedTime);
        // A graph without GM_FLAG_CAPTURE_PART has its sound controlled through the mixer lines.
        // The preview line is muted while the graph changes its mode.
        const bool mixerCase = m_pMixer && !(CapsOf(g).nFlags & GM_FLAG_CAPTURE_PART);
        if (mixerCase)
            m_pMixer->SetLineMute(c.MxlPrev, 1);
        if (!g->SetGraphMode(GM_MODE_TIMESHIFT)) {
            DTVTrace("time-shift refused (0x%08X)\n", static_cast<unsigned>(g_LastError.GetError()));
            ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, kRebuildGraph, 0);
            m_bTimeShift = 0;
        } else {
            if (mixerCase) {
                m_pMixer->SetLineMute(c.MxlPrev, 0);
                // From here the delayed sound on the playback line is what should be heard, so
                // that line takes the user's mute setting. The preview line carries the undelayed
                // sound and is muted here unless m_bDirectMute is set.
                if (!m_pMixer->m_bDirectMute)
                    m_pMixer->SetMute(c.MxlPrev, 1);
                m_pMixer->SetLineMute(c.MxlPlay, c.Mute);
                m_pMixer->SelectRecordSource(c.MxlRec);
            }
            // The writer has to be running first: the buffer's file name, channel and sizes are
            // then read from it and handed to the reader.
            g->Run();
            char file[MAX_PATH] = {};
            void* channel = nullptr;
            // Seconds of the ring, a value the reader ignores, and the ring's size in bytes.
            int32_t stats[4] = {};
            g->Command(GMC_REC_GET_FILE_NAME, file);
            g->Command(GMC_REC_GET_PVR_CHANNEL, &channel);
            g->Command(GMC_REC_GET_STATS, stats);
            file[MAX_PATH - 1] = 0;
            CGraphManager* p = CreatePlaybackGraph(1) ? m_pPlaybackGraph : nullptr;
            bool ok = p != nullptr;
            // The ring layout is given before the file is opened, and the mode is set last. A
            // failed open skips the mode change, and either failure leads to the clean-up below.
            if (ok) {
                Cmd(p, GMC_SET_RENDERER_ORDER, c.VMRMode);
                p->Command(GMC_PLAY_SET_PVR_LAYOUT, stats);
                ok = p->Command(GMC_PLAY_OPEN, file) != 0;
                p->Command(GMC_PLAY_SET_PVR_CHANNEL, &channel);
                ok = ok && p->SetGraphMode(GM_MODE_TIMESHIFT);
            }
            if (!ok) {
                // The stop takes back what was built: the playback graph, the
                // buffer file and the live graph's mode.
                DTVTrace("time-shift playback failed (0x%08X)\n", static_cast<unsigned>(g_LastError.GetError()));
                // The state is set although time-shift never ran, so that OnRecord takes the
                // time-shift way of stopping and undoes the half-built parts.
                m_nPlayState = PS_TIMESHIFT;
                OnRecord();
                ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, kRebuildGraph, 0);
                return 0;
            }
            AttachToMainWindow(p);
            if (CLCDControlPanel* lcd = CLCDControlPanel::WithSeek(m_pLCDPanel);
                lcd && (p->GetStatus() & GM_STATUS_FILE_READER)) {
                // The seek bar spans the whole ring in seconds, but its limits start at 0, 0
                // because nothing can be sought yet. A size of 0 or less gives an empty range.
                lcd->m_sldSeek.EnableWindow(TRUE);
                lcd->m_sldSeek.SetRange(0, stats[0] > 0 ? stats[0] : 0);
                lcd->m_sldSeek.SetLimits(0, 0, FALSE);
            }
            Cmd(g, GMC_SET_AUDIO_CHANNEL, c.AudioMapping);
            Cmd(p, GMC_SET_AUDIO_CHANNEL, c.AudioMapping);
            m_nLCDHour = m_nLCDMinute = -1;
            ShowLCDTime(0);
            p->Run();
            m_bTimeShiftBufferFull = 0;
            m_nPlayState = PS_TIMESHIFT;
            EnableButtons(TimeShiftControls());
            DTVTrace("time-shift started into %s (%d s)\n", file, stats[0]);
        }
        m_bPlaying = 1;
    }
    if (!started)
        m_bPlaying = 0;
    if (m_btnPlayPause.m_hWnd)
        m_btnPlayPause.SetState(m_bPlaying);
    RefreshLCDStatus();
    EnableButtons(endFlags);
    return 0;
}

// Flips the wanted state first and then lets Resume or TogglePause carry it out; both write
// m_bPlaying again when the action cannot be done. The enabled test also stops calls that do not
// come from a click on the button.
void CMainControlPanel::OnPlayPause()
{
    if (m_btnPlayPause.m_hWnd && !::IsWindowEnabled(m_btnPlayPause.m_hWnd))
        return;
    m_bPlaying = !m_bPlaying;
    if (m_bPlaying)
        Resume();
    else
        TogglePause();
}

// Recording pauses the live graph, while time-shift and playback pause the playback graph. A
// paused recording is set running here; the other paused states go to Resume. The state changes
// after the graph has been told, and a missing graph leaves it as it was.
void CMainControlPanel::TogglePause()
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    CGraphManager* g = nullptr;
    int text = 0;
    bool missing = false;
    switch (m_nPlayState) {
    case PS_RECORDING:
        missing = !m_pLiveGraph;
        if ((g = m_pLiveGraph) != nullptr) {
            g->Pause();
            m_nPlayState = PS_RECORDING_PAUSED;
            text = 136;
        }
        break;
    case PS_TIMESHIFT:
        // The buffer keeps filling while the picture stands.
        missing = !m_pPlaybackGraph;
        if ((g = m_pPlaybackGraph) != nullptr) {
            g->Pause();
            m_nPlayState = PS_TIMESHIFT_PAUSED;
            DTVTrace("time-shift paused\n");
            // Same rule as for running time-shift: 0x3D00 without bit 0x100 is 0x3C00.
            EnableButtons(c.RecLockChn || m_pSavedLiveGraph ? 0x3C00 : 0x3D00);
            text = 136;
        }
        break;
    case PS_PLAYBACK:
        missing = !m_pPlaybackGraph;
        if ((g = m_pPlaybackGraph) != nullptr) {
            g->Pause();
            m_nPlayState = PS_PLAYBACK_PAUSED;
            EnableButtons(0x3D00);
            text = 136;
        }
        break;
    case PS_RECORDING_PAUSED:
        missing = !m_pLiveGraph;
        if ((g = m_pLiveGraph) != nullptr) {
            g->Run();
            m_nPlayState = PS_RECORDING;
            text = 135;
        }
        break;
    case PS_PLAYBACK_PAUSED:
    case PS_TIMESHIFT_PAUSED: Resume(); return;
    default: break; // nothing to pause (a scheduled recording is never paused)
    }
    // The graph that should pause is gone, so the flag OnPlayPause has just cleared is set back
    // and neither the button nor the display is touched.
    if (missing) {
        m_bPlaying = 1;
        return;
    }
    if (text)
        ShowPanelText(m_pOSD, c.m_language.Text(text).c_str());
    m_bPlaying = 0;
    if (m_btnPlayPause.m_hWnd)
        m_btnPlayPause.SetState(0);
    RefreshLCDStatus();
}

// Continues a paused graph, or, in a state that is not paused, asks for a file and plays it. If
// nothing runs in the end, m_bPlaying goes back to 0 so that the next press asks again.
void CMainControlPanel::Resume()
{
    if (!m_pGraphFactory || !m_pContext)
        return;
    CAppContext& c = *m_pContext;
    if (m_pDisplay)
        m_pDisplay->HideCursor(0);
    CGraphManager* g = nullptr;
    int text = 0;
    switch (m_nPlayState) {
    case PS_PLAYBACK_PAUSED:
        if ((g = m_pPlaybackGraph) != nullptr) {
            g->Run();
            m_nPlayState = PS_PLAYBACK;
            // These are the same two masks as in PlayFile. A saved live graph is the sign that the
            // file took the main window over in file mode.
            EnableButtons(m_pSavedLiveGraph ? 0x25F32 : 0x21D02);
            text = 133;
        }
        break;
    case PS_TIMESHIFT_PAUSED:
        if ((g = m_pPlaybackGraph) != nullptr) {
            g->Run();
            m_nPlayState = PS_TIMESHIFT;
            DWORD flags = TimeShiftControls();
            if (c.RecLockChn || m_pSavedLiveGraph)
                flags &= ~0x100u;
            EnableButtons(flags);
            text = 134;
            if (CLCDControlPanel* lcd = CLCDControlPanel::WithSeek(m_pLCDPanel)) {
                // These values serve the trace alone, and -1 shows an unanswered query. Playback
                // goes on where it was paused, so the pause becomes delay: with an allowed end of
                // 300 and the bar at 280, it is 20 seconds behind live.
                int32_t position = -1, buffered = -1;
                g->Command(GMC_PLAY_GET_POSITION, &position);
                g->Command(GMC_PLAY_GET_DURATION, &buffered);
                DTVTrace("time-shift resumed %d s behind live (playing at %d of %d)\n",
                         lcd->m_sldSeek.GetAllowedMax() - lcd->m_sldSeek.GetPos(), position, buffered);
            }
        }
        break;
    case PS_RECORDING_PAUSED:
        if ((g = m_pLiveGraph) != nullptr) {
            g->Run();
            m_nPlayState = PS_RECORDING;
            text = 135;
        }
        break;
    default: {
        char name[MAX_PATH] = {};
        INT_PTR chosen = IDCANCEL;
        // An exception from the dialog is treated as a cancel and does not leave this method.
        try {
            chosen = GetPanelDialogs()->PlayList(*this, m_hWnd, name, sizeof(name));
        } catch (...) {
            chosen = IDCANCEL;
        }
        if (auto* app = dynamic_cast<CTelvixDTVApp*>(AfxGetApp()))
            app->m_hwndOpenDialog = nullptr;
        if (m_hWnd)
            Invalidate();
        name[sizeof(name) - 1] = 0;
        // No separator is put between the two parts, so SavePath has to end with its own.
        const std::string path = c.SavePath + name;
        // The tests run from left to right, so PlayFile is reached just with a confirmed,
        // non-empty name. The length is limited because PlayFile copies the path into a buffer of
        // MAX_PATH characters and would cut a longer one short.
        if (chosen != IDOK || !name[0] || path.size() >= MAX_PATH || !PlayFile(path.c_str())) {
            m_bPlaying = 0;
            return;
        }
        g = m_pPlaybackGraph;
        break;
    }
    }
    if (!g) {
        m_bPlaying = 0;
        return;
    }
    if (text)
        ShowPanelText(m_pOSD, c.m_language.Text(text).c_str());
    m_bPlaying = 1;
    if (m_btnPlayPause.m_hWnd)
        m_btnPlayPause.SetState(1);
    RefreshLCDStatus();
}

// The volume slider takes its range from the playback line and its position from the stored
// setting. The caller must make sure that m_pContext is set.
void CMainControlPanel::OpenPlaybackMixer()
{
    SetupMixer();
    if (!m_pMixer)
        return;
    CAppContext& c = *m_pContext;
    auto* lcd = dynamic_cast<CLCDControlPanel*>(m_pLCDPanel);
    if (lcd && lcd->m_sldVolume.m_hWnd) {
        DWORD lo = 0, hi = 0;
        m_pMixer->GetVolumeRange(MIXER_KIND_PLAYBACK, c.MxlPlay, &lo, &hi);
        lcd->m_sldVolume.SetRange(static_cast<int>(lo), static_cast<int>(hi));
        lcd->m_sldVolume.SetPos(c.VolPlay, FALSE);
    }
}

// Opens the file first and touches the live picture just when that worked. The file then gets a
// sub window of its own or takes the main window, after which the seek bar and sound are set and
// the graph runs. Returns 1 when the file plays.
int CMainControlPanel::PlayFile(const char* path)
{
    if (!path || !IsPlayableFileName(path) || !m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    // An earlier time-shift or playback is ended first. A recording is not: the test for PS_LIVE
    // below refuses the file instead, so playing something cannot break a recording off.
    if (m_nPlayState == PS_TIMESHIFT || m_nPlayState == PS_PLAYBACK || m_nPlayState == PS_PLAYBACK_PAUSED ||
        m_nPlayState == PS_TIMESHIFT_PAUSED)
        OnRecord();
    // A panel without the button counts as enabled.
    const bool buttonOn = m_btnPlayPause.m_hWnd ? ::IsWindowEnabled(m_btnPlayPause.m_hWnd) != FALSE : true;
    if (!(buttonOn || m_bPlaying) || !m_pGraphFactory || m_nPlayState != PS_LIVE)
        return 0;
    if (!CreatePlaybackGraph(0))
        return 0;
    CGraphManager* p = m_pPlaybackGraph;
    if (!m_pMixer)
        OpenPlaybackMixer();
    SetRecordLevel(c.VolRec);
    char file[MAX_PATH] = {};
    snprintf(file, sizeof(file), "%s", path);
    if (!p->Command(GMC_PLAY_OPEN, file)) {
        // An unreadable file leaves the live picture as it was.
        DTVTrace("cannot open %s for playback (0x%08X)\n", file, static_cast<unsigned>(g_LastError.GetError()));
        // The pointer has to be cleared along with the graph, or CreatePlaybackGraph would later
        // take the destroyed graph for a usable one.
        m_pPlaybackGraph = nullptr;
        m_pGraphFactory->DestroyGraph(p);
        return 0;
    }
    // Asked after the open, when the graph knows what kind of file it has. File mode always takes
    // the main window, whatever PlaybackPIP says.
    const bool fileKind = IsFileMode(p) != 0;
    // The picture of other files goes to the renderer the user's order names.
    if (!fileKind)
        Cmd(p, GMC_SET_RENDERER_ORDER, c.VMRMode);
    if (fileKind && InDesktopMode()) {
        s_pfnMessageBox(m_hWnd, c.m_language.Text(448).c_str(), "TelvixDTV 3", MB_OK | MB_ICONWARNING);
        m_pPlaybackGraph = nullptr;
        m_pGraphFactory->DestroyGraph(p);
        return 0;
    }
    if (!fileKind && c.PlaybackPIP > 0) {
        // Live TV stays in the main window; the file plays in a window of its own.
        if (!ShowPlaybackInSubWindow(p, path))
            return 0;
    } else {
        // The windows go before the live graph stops, because their sub-channel graphs tap it.
        CloseSubWindows();
        CGraphManager* live = m_pLiveGraph;
        if (live) {
            // Four zeros make an empty rectangle, so the live picture takes up no room on the main
            // window.
            int32_t none[4] = {};
            live->Command(GMC_SET_VIDEO_POSITION, none);
            live->Stop();
            live->SetGraphMode(GM_MODE_IDLE);
        }
        if (fileKind && live) {
            // The live graph waits, stopped, until the file ends.
            m_pSavedLiveGraph = live;
            const int kind = c.TunerType >= 0 && c.TunerType < TUNER_KINDS ? c.TunerType : 0;
            // The channel number is put aside because the entry now counts the file's own services
            // from 0. If it was 12, it reads 0 during the file, and StopTimeShiftOrPlayback writes
            // 12 back.
            m_nSavedFileChannel = c.ChannelNumber2[kind];
            c.ChannelNumber2[kind] = 0;
        }
        if (m_pDisplay)
            m_pDisplay->m_pGraph = p;
        if (!p->SetGraphMode(GM_MODE_IDLE)) {
            ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, kRebuildGraph, 0);
            return 0;
        }
        if (m_pDisplay)
            m_pDisplay->AttachVideoWindow(p);
        p->Command(GMC_RESET_SOURCE_RECT, nullptr);
        p->Command(GMC_RESET_DEST_RECT, nullptr);
        if (m_pDisplay)
            m_pDisplay->UpdateVideoPosition(0);
    }
    if (CLCDControlPanel* lcd = CLCDControlPanel::WithSeek(m_pLCDPanel);
        lcd && (p->GetStatus() & GM_STATUS_FILE_READER)) {
        // Stays 0 if the graph cannot tell the length, which gives the seek bar an empty range.
        int32_t seconds = 0;
        p->Command(GMC_PLAY_GET_DURATION, &seconds);
        lcd->m_sldSeek.SetRange(0, seconds > 0 ? seconds : 0);
        lcd->m_sldSeek.SetPos(0, TRUE);
    }
    CGraphManager* current = m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph;
    Cmd(current, GMC_SET_AUDIO_CHANNEL, c.AudioMapping);
    // When the file is itself the current graph, it has had the setting already.
    if (current != p)
        Cmd(p, GMC_SET_AUDIO_CHANNEL, c.AudioMapping);
    p->Run();
    if ((CapsOf(current).nCaps0 & 0xF0) == 0x80) {
        // A transport stream with services: its first service is tuned.
        ::Sleep(kServiceSettleMs);
        RefreshPlaybackServices();
        // A list that is empty or longer than 200 services is not used, and the file then plays
        // without a service being tuned.
        if (m_nPlaybackServiceCount > 0 && m_nPlaybackServiceCount <= kMaxServices)
            ChangeChannel(current, TUNER_DIGITAL, 0, 0, 1, 0);
    }
    // Set at the very end, so each failure above leaves the state at PS_LIVE.
    m_nPlayState = PS_PLAYBACK;
    EnableButtons(fileKind ? 0x25F32 : 0x21D02);
    const std::string shown = c.m_language.Text(133) + " - " + FileNameOf(path);
    ShowPanelText(m_pOSD, shown.c_str());
    DTVTrace("playing %s\n", path);
    return 1;
}

// Returns 1 when the window has taken the graph over, with m_pPlaybackGraph still pointing to it.
// On 0 the graph has been destroyed, so the caller must not use its pointer again.
int CMainControlPanel::ShowPlaybackInSubWindow(CGraphManager* p, const char* path)
{
    // Nothing shows the graph when the mode or the window fails: it goes again.
    auto drop = [&] {
        if (m_pPlaybackGraph == p)
            m_pPlaybackGraph = nullptr;
        if (m_pGraphFactory)
            m_pGraphFactory->DestroyGraph(p);
    };
    if (!p->SetGraphMode(GM_MODE_IDLE)) {
        drop();
        ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, kRebuildGraph, 0);
        return 0;
    }
    const int n = static_cast<int>(m_SubWindows.size());
    const std::vector<DisplayRect>* places = ComputeSubWindowLayout(n + 1);
    RECT r = {50, 50, 370, 290};
    if (places && static_cast<int>(places->size()) > n) {
        const DisplayRect& d = (*places)[static_cast<size_t>(n)];
        r = RECT{d.left, d.top, d.right, d.bottom};
    }
    // A file has no channel, hence -1. Outside PIP mode the window is shown at once.
    const int index = CreateDisplayWindow(p, &r, !m_pContext->PIPMode, -1);
    if (index < 0) {
        DTVTrace("no window for the playback of %s\n", path);
        drop();
        return 0;
    }
    m_SubWindows[static_cast<size_t>(index)]->SetCaption(FileNameOf(path));
    return 1;
}

// Takes down what the given state built and leaves the panel at PS_LIVE with the live graph
// current. Time-shift gives up the reader, then the writer, then the buffer file. Playback depends
// on where the file is: in a sub window, on the main window, or swapped with live TV.
void CMainControlPanel::StopTimeShiftOrPlayback(int state)
{
    CAppContext& c = *m_pContext;
    const bool timeShift = state == PS_TIMESHIFT || state == PS_TIMESHIFT_PAUSED;
    // During a file in file mode the saved graph is the real capture graph, so the way the sound
    // is controlled is judged by that one.
    CGraphManager* g = m_pSavedLiveGraph ? m_pSavedLiveGraph : m_pLiveGraph;
    const bool mixerCase = m_pMixer && !(CapsOf(g).nFlags & GM_FLAG_CAPTURE_PART);
    if (timeShift) {
        // The lines that carry sound are silenced for the time of the switch and get the user's
        // setting back at the end of this branch.
        if (mixerCase) {
            m_pMixer->SetLineMute(c.MxlPrev, 1);
            m_pMixer->SetLineMute(c.MxlPlay, 1);
        } else {
            Cmd(g, GMC_SET_MUTE, 1);
        }
        m_bTimeShift = 0;
        m_bTimeShiftBufferFull = 0;
        if (m_pPlaybackGraph) {
            // The display forgets the graph before it is destroyed, so a repaint in between cannot
            // reach a deleted object.
            if (m_pDisplay && m_pDisplay->m_pGraph == m_pPlaybackGraph)
                m_pDisplay->m_pGraph = nullptr;
            m_pPlaybackGraph->Stop();
            if (m_pGraphFactory)
                m_pGraphFactory->DestroyGraph(m_pPlaybackGraph);
            m_pPlaybackGraph = nullptr;
        }
        // The live graph lets go of the buffer before it is deleted.
        if (g) {
            if (!g->SetGraphMode(GM_MODE_PREVIEW))
                ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, 0, 0);
            AttachToMainWindow(g);
            g->Run();
        } else if (m_pDisplay) {
            m_pDisplay->m_pGraph = nullptr;
        }
        // The reader is destroyed and the live graph has left time-shift mode by now. Windows
        // refuses to delete a file that is still held open without delete sharing, so this cannot
        // move further up.
        const std::string buffer = c.TSPath + "pvr.tmp";
        if (!::DeleteFileA(buffer.c_str()))
            DTVTrace("time-shift buffer %s not deleted (%lu)\n", buffer.c_str(), ::GetLastError());
        if (mixerCase) {
            m_pMixer->SetLineMute(c.MxlPlay, 0);
            m_pMixer->SetMute(c.MxlPrev, 0);
            m_pMixer->SetLineMute(c.MxlPrev, c.Mute);
            m_pMixer->SelectRecordSource(m_nSavedRecordSource);
        } else {
            Cmd(g, GMC_SET_MUTE, c.Mute);
        }
        DTVTrace("time-shift stopped\n");
    } else {
        CGraphManager* p = m_pPlaybackGraph;
        // The file had replaced the live graph. The sub windows are closed while the playback
        // graph still exists, since their graphs may tap it; then the saved channel number and
        // graph are put back.
        if (m_pSavedLiveGraph) {
            if (p)
                p->Stop();
            CloseSubWindows();
            const int kind = c.TunerType >= 0 && c.TunerType < TUNER_KINDS ? c.TunerType : 0;
            c.ChannelNumber2[kind] = m_nSavedFileChannel;
            m_pLiveGraph = m_pSavedLiveGraph;
            m_pSavedLiveGraph = nullptr;
            // A highest channel of 1200 gives four digits, one of 999 gives three.
            m_nChannelDigits = c.m_anLastChannel[kind] >= 1000 ? 4 : 3;
            if (m_pLCDPanel)
                m_pLCDPanel->ShowChannelDigits(m_nChannelDigits, c.ChannelNumber2[kind]);
        }
        // The file swapped into the main window: the first window that shows
        // live TV gives it back and takes the file, which then goes with it.
        CDisplayWindow* swapped = nullptr;
        for (CDisplayWindow* w : m_SubWindows)
            if (!swapped && p && m_pLiveGraph && w->GetGraph() == m_pLiveGraph)
                swapped = w;
        if (swapped) {
            swapped->ShowWindow(SW_HIDE);
            // The result of the swap is checked, because SwapWithMainWindow may decline. If the
            // window now holds the file, EndPlaybackGraph closes it together with the graph, and p
            // is cleared so that the code below does not stop a deleted graph. Otherwise the
            // hidden window is shown again.
            swapped->SwapWithMainWindow();
            if (swapped->GetGraph() == p) {
                p->Stop();
                EndPlaybackGraph();
                Cmd(m_pLiveGraph, GMC_SET_MUTE, 0);
                p = nullptr;
            } else {
                swapped->ShowWindow(SW_SHOW);
            }
        }
        if (p) {
            bool inWindow = false;
            for (CDisplayWindow* w : m_SubWindows)
                inWindow = inWindow || w->GetGraph() == p;
            // The file counts as being on the main window if no sub window has it and the display
            // names it; without a display the first condition is enough.
            const bool onMain = !inWindow && (m_pDisplay ? m_pDisplay->m_pGraph == p : true);
            p->Stop();
            // EndPlaybackGraph does not destroy a played file's graph itself. A file on the main
            // window has no sub window that would take its graph along, so the graph is destroyed
            // here.
            if (onMain) {
                if (m_pDisplay)
                    m_pDisplay->m_pGraph = nullptr;
                if (m_pGraphFactory)
                    m_pGraphFactory->DestroyGraph(p);
                m_pPlaybackGraph = nullptr;
                EndPlaybackGraph();
                if (CGraphManager* live = m_pLiveGraph) {
                    // PlayFile left the live graph stopped and idle, so it is built up again
                    // through idle to preview before it is attached and run.
                    live->Stop();
                    int32_t built = 0;
                    live->Command(GMC_BUILD_SUBCHANNELS, &built);
                    live->SetGraphMode(GM_MODE_IDLE);
                    if (!live->SetGraphMode(GM_MODE_PREVIEW))
                        ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, 0, 0);
                    AttachToMainWindow(live);
                    Cmd(live, GMC_SET_MUTE, 0);
                    live->Run();
                }
            } else {
                EndPlaybackGraph();
            }
        }
        if (mixerCase)
            m_pMixer->SetLineMute(c.MxlPrev, c.Mute);
        else
            Cmd(m_pLiveGraph, GMC_SET_MUTE, c.Mute);
        DTVTrace("playback stopped\n");
    }
    m_pPlaybackGraph = nullptr;
    if (CLCDControlPanel* lcd = CLCDControlPanel::WithSeek(m_pLCDPanel))
        lcd->ResetSeek();
    m_nLCDHour = m_nLCDMinute = -1;
    m_nPlayState = PS_LIVE;
    if (c.m_bDeviceError)
        EnableButtons(0x2000);
    else
        EnableButtons(c.SourceType == 1 ? ~0x1400u : ~0x65531u);
    // Holds the calling thread for a moment after time-shift on this one device, and after a stop
    // of either kind with the digital tuner.
    if ((timeShift && c.VideoDev == kM630) || c.TunerType == TUNER_DIGITAL)
        ::Sleep(s_dwStopSettleMs);
}

// Acts on m_nPlayState, so it has to be called before that is set to PS_LIVE. In a state without
// time-shift or playback it just clears the graph pointer and enables the button.
void CMainControlPanel::EndPlaybackGraph()
{
    // Sub windows are the sub-window area's; none stays hidden here.
    if (m_nPlayState == PS_TIMESHIFT || m_nPlayState == PS_TIMESHIFT_PAUSED) {
        if (m_pContext)
            ::DeleteFileA((m_pContext->TSPath + "pvr.tmp").c_str());
        m_bTimeShift = 0;
        m_bTimeShiftBufferFull = 0;
        if (m_pPlaybackGraph) {
            m_pPlaybackGraph->Stop();
            if (m_pGraphFactory)
                m_pGraphFactory->DestroyGraph(m_pPlaybackGraph);
        }
    } else if (m_nPlayState == PS_PLAYBACK || m_nPlayState == PS_PLAYBACK_PAUSED) {
        // A file's own window goes with it; the window takes its graph along.
        for (int i = static_cast<int>(m_SubWindows.size()) - 1; i >= 0; --i) {
            // The size is tested again on each round because a close can remove more than the
            // entry at i. Running backwards keeps the lower indexes valid.
            if (i < static_cast<int>(m_SubWindows.size()) &&
                m_SubWindows[static_cast<size_t>(i)]->GetKind() == SUBKIND_PLAYBACK)
                CloseSubWindow(i);
        }
    }
    m_pPlaybackGraph = nullptr;
    m_nPlayState = PS_LIVE;
    if (m_btnPlayPause.m_hWnd)
        m_btnPlayPause.EnableWindow(TRUE);
}

// Handles the events of the graph now in use: the end of a file, the loss of the device, and the
// programme data asked for while a file plays. An event that ends playback or closes the program
// returns at once, because the graphs read above may be gone afterwards.
LRESULT CMainControlPanel::OnGraphNotify(WPARAM, LPARAM)
{
    if (!m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    CGraphManager* current = m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph;
    if (current && IsFileMode(current)) {
        // The code goes in as the event to look for, and a true result means it has happened.
        // Teletext and captions are turned off before the stop, while the graph they come from
        // still exists.
        long code = kEventComplete;
        if (m_pPlaybackGraph && m_pPlaybackGraph->Command(GMC_WAIT_GRAPH_EVENT, &code)) {
            if (c.m_bTeletext)
                ToggleTeletext();
            if (c.CC)
                SetClosedCaptions(0);
            DTVTrace("the played file ended\n");
            OnRecord();
            return 0;
        }
    } else if (current) {
        long code = kEventDeviceLost;
        if (current->Command(GMC_WAIT_GRAPH_EVENT, &code)) {
            DTVTrace("the device was lost\n");
            // The close is posted, so this handler returns before the main window starts to shut
            // down.
            if (CWnd* main = AfxGetMainWnd())
                ::PostMessageA(main->m_hWnd, WM_CLOSE, 0, 0);
            return 0;
        }
    }
    if (m_nPlayState == PS_PLAYBACK && m_pPlaybackGraph) {
        long code = kEventComplete;
        if (m_pPlaybackGraph->Command(GMC_WAIT_GRAPH_EVENT, &code)) {
            // A repeat keeps the graph and its window and goes back to position 0; without it the
            // end of the file works like the stop button.
            if (m_bPlaybackRepeat) {
                // From the start: the bar, and the graph whether or not the bar moved.
                if (CLCDControlPanel* lcd = CLCDControlPanel::WithSeek(m_pLCDPanel))
                    lcd->m_sldSeek.SetPos(0, FALSE);
                Cmd(m_pPlaybackGraph, GMC_PLAY_SET_POSITION, 0);
                m_pPlaybackGraph->Run();
                DTVTrace("the played file starts again\n");
            } else {
                DTVTrace("the played file ended\n");
                OnRecord();
            }
        } else if (m_pSavedLiveGraph) {
            m_pPlaybackGraph->Command(GMC_POLL_GRAPH_EVENTS, nullptr);
            // The request is repeated with each notification until the graph has found something.
            // Setting nServiceId to 0 then ends it, so the banner comes up once per request.
            // Without an OSD it stays open.
            if (m_PresentEventRequest.nServiceId && current) {
                current->Command(GMC_GET_PRESENT_EVENT, &m_PresentEventRequest);
                if ((m_PresentEventRequest.nFound & 0xFFFF) && m_pOSD) {
                    m_pOSD->ShowProgrammeBanner(m_PresentEventRequest.Present, m_PresentEventRequest.Following);
                    m_PresentEventRequest.nServiceId = 0;
                }
            }
        }
    } else if (m_nPlayState == PS_LIVE && c.TunerType == TUNER_DIGITAL && m_pLiveGraph) {
        m_pLiveGraph->Command(GMC_POLL_GRAPH_EVENTS, nullptr);
    }
    return 0;
}
