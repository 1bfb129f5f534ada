// Recording from the main control panel: the recorder's set-up from the
// settings of the user, a schedule, time-shift or direct-to-disc, the start
// and one-touch steps, the stop that gives the temporary pieces their final
// names, and the recording-format menu with its presets.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AppContext.h"
#include "AudioMixer.h"
#include "DTVTrace.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "LastError.h"
#include "MainControlPanel.h"
#include "OSDWnd.h"
// After the window classes: these bring the system's window macros.
#include "AcmFormatList.h"
#include "DShowDeviceList.h"
#include "PanelGraphCalls.h"
#include "PanelSystem.h"
#include "RecordingFilesWin.h"
#include "RecordingNames.h"
#include "TvxMessages.h"
#include "VideoStandards.h"

using namespace tvx;

namespace {

// Armed for 500 ms by both the start in OnOneTouchRecord and the stop in OnRecord;
// OnReapplyAudioModeTimer ends it after its first tick.
constexpr UINT_PTR kAudioModeTimer = 156;
// HasHardwareEncoder asks for this bit and the next one together. On its own this bit counts in
// one place, the choice of EncMode for a 4417x card in a direct-to-disc recording.
constexpr int32_t kCapsHardwareEncoder = 0x20;
constexpr int32_t kCapsHardwareEncoder2 = 0x2000000;
constexpr int32_t kLastErrorNoVideoEncoder = 0x10010008;
constexpr int32_t kLastErrorNoAudioEncoder = 0x10010009;
constexpr int32_t kLastErrorRecordMode = 0x10040001;
constexpr int32_t kLastErrorRecordPath = 0x10040002;
// Travels as the WPARAM of WM_TVX_DEVICE_ERROR. OnDeviceError in PanelSchedule.cpp compares it
// with a constant of its own, so both values have to change together.
constexpr WPARAM kRebuildGraph = 2004;
const char kM630[] = "Zentavo M630 Video Capture";
const char k4417x[] = "Zentavo 4417x Video Capture";

// Both capability bits must be set; a card with just one of them is treated as having no hardware
// encoder, and mpegChoice in StartRecording then falls back to software.
bool HasHardwareEncoder(CGraphManager* g)
{
    const int32_t caps1 = CapsOf(g).nCaps1;
    return (caps1 & kCapsHardwareEncoder) && (caps1 & kCapsHardwareEncoder2);
}

// The recorder's settings as StartRecording gathers them.
struct RecordParameters {
    // At most one of the two is 1. Both at 0 means that the user's own codecs do the encoding,
    // which sends StartRecording down the path that selects encoders by name.
    int softwareMpeg = 0, hardwareMpeg = 0;
    std::string videoEncoder, audioEncoder, audioFormat, folder;
    // The size packs the width into the high 16 bits and the height into the low 16: 720 x 480 is
    // (720 << 16) | 480 = 47186400. The video bitrate is in single bits per second, while the
    // settings keep thousands.
    int32_t size = 0, videoBitrate = 0, audioBitrate = 0, system = 0, encoderLevel = 0, vbr = 0;
    float frameRate = 25.0f;
    int32_t sampleRate = 0, split = 0, scaleOff = 0, audioLayer = 2, audioMode = 2;
    int preset = 0, format = 0;
};

} // namespace

// How long OnRecord holds the panel's thread after a digital tuner recording by the user has been
// stopped and named.
DWORD CMainControlPanel::s_dwStopSettleMs = 500;

// Takes the settings from the first source that applies, in the order schedule, time-shift,
// direct-to-disc, user, and sends them to the graph. It does not start anything: OnOneTouchRecord
// switches the graph to record mode afterwards. There is no return value, so failures show only in
// g_LastError, which the caller has to clear beforehand.
void CMainControlPanel::StartRecording()
{
    if (!m_pContext)
        return;
    // While a live graph is set aside, the playback graph is the one that records. The same choice
    // is made in the start, the stop and the format menu, and they have to agree.
    CGraphManager* g = m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph;
    if (!g)
        return;
    CAppContext& c = *m_pContext;
    const bool hw = HasHardwareEncoder(g);
    RecordParameters p;
    p.split = c.SplitSw ? c.Split : 0;
    p.scaleOff = c.HwScale == 0 ? 1 : 0;

    auto userCodecs = [&]() {
        p.videoEncoder = c.VideoCodec, p.audioEncoder = c.AudioCodec, p.audioFormat = c.AudioFormat;
        p.softwareMpeg = p.hardwareMpeg = 0;
    };
    // Exactly one of the two flags comes out as 1. With EncMode 21 on a card without both encoder
    // bits, hardwareMpeg is 0 and software encoding is used.
    auto mpegChoice = [&]() {
        p.hardwareMpeg = hw && c.EncMode == 21 ? 1 : 0;
        p.softwareMpeg = !p.hardwareMpeg;
    };
    // The mask keeps the height within its 16 bits, so that it cannot spill into the width. A
    // VideoBitrate of 6400 becomes 6400000 here.
    auto contextValues = [&]() {
        p.preset = c.Quality, p.format = c.RecFormat, p.size = (c.RecResX << 16) | (c.RecResY & 0xFFFF);
        p.videoBitrate = c.VideoBitrate * 1000, p.audioBitrate = c.AudioBitrate;
    };
    // Points into the context's list, so nothing in this method may add or remove schedules while
    // it is in use.
    const CScheduleItem* schedule = nullptr;
    if (m_bScheduledRecording) {
        // Date, start time and the pending state together identify the running schedule, as in
        // RunningSchedule. If no entry matches, the pointer stays null and the recording takes its
        // settings from the branches below.
        for (const CScheduleItem& item : c.m_schedules.m_aSchedules) {
            if (item.Date == m_nScheduleDate && item.StartTime == m_nScheduleTime && item.Done == SCHED_PENDING) {
                schedule = &item;
                break;
            }
        }
    }
    if (schedule) {
        // The length is bounded because the field may be filled to its last byte without a
        // terminator. A schedule without a folder uses the context's path.
        p.folder = schedule->Folder[0]
                       ? std::string(schedule->Folder, strnlen(schedule->Folder, sizeof(schedule->Folder)))
                       : c.SavePath;
        if (schedule->RecFormat == 0)
            userCodecs();
        else
            mpegChoice();
        // Preset 0 means that the schedule brings no quality of its own; size, bitrates and format
        // then come from the user's settings.
        if (schedule->QualityPreset == 0) {
            contextValues();
        } else {
            p.preset = schedule->QualityPreset, p.format = schedule->RecFormat, p.size = schedule->Resolution;
            p.videoBitrate = schedule->VideoBitrate * 1000, p.audioBitrate = schedule->AudioBitrate;
            // Preset 15 selects record kind 2, the kind that the menu's full transport stream item
            // sends; other presets give kind 1.
            if (schedule->Source == 5)
                Cmd(g, GMC_SET_RECORD_KIND, schedule->QualityPreset == 15 ? 2 : 1);
        }
        p.sampleRate = c.AudioFreq, p.vbr = c.VBR;
    } else if (m_bTimeShift) {
        p.folder = c.TSPath;
        if (hw) {
            p.hardwareMpeg = 1;
            // This writes to the shared settings and outlives the call: later recordings and the
            // choice of extension in OnRecord see 21 as well.
            c.EncMode = 21;
        } else {
            p.softwareMpeg = 1;
        }
        p.format = c.TSFormat, p.preset = 0;
        // A digital tuner gets a fixed 15000000; otherwise the time-shift setting is scaled from
        // thousands. With a hardware encoder the value is replaced further down in either case.
        p.videoBitrate = c.TunerType == TUNER_DIGITAL ? 15000000 : c.TSVideoBitrate * 1000;
        p.size = (c.TSResX << 16) | (c.TSResY & 0xFFFF);
        p.audioBitrate = c.TSAudioBitrate, p.sampleRate = c.AudioFreq, p.vbr = 0, p.split = 0;
    } else if (m_DirectBurn.active) {
        p.folder = c.SavePath;
        // A negative EncMode means that no encoder has been chosen yet. The choice is stored in
        // the context, so it is made once and kept; 20 makes mpegChoice take the software path, 21
        // the hardware path if the card allows it.
        if (c.EncMode < 0) {
            if (c.VideoDev == k4417x && (CapsOf(g).nCaps1 & kCapsHardwareEncoder))
                c.EncMode = m_DirectBurn.format == 4 || m_DirectBurn.format == 9 ? 20 : 21;
            else
                c.EncMode = hw ? 21 : 20;
        }
        mpegChoice();
        p.preset = m_DirectBurn.quality, p.format = m_DirectBurn.recFormat;
        p.size = (m_DirectBurn.resX << 16) | (m_DirectBurn.resY & 0xFFFF);
        p.videoBitrate = m_DirectBurn.videoBitrate * 1000, p.audioBitrate = m_DirectBurn.audioBitrate;
        p.sampleRate = m_DirectBurn.audioFreq;
        // Variable bitrate is kept for the hardware encoder alone, and a disc recording is neither
        // split nor sent with the scaling switch on.
        p.vbr = p.hardwareMpeg ? c.VBR : 0, p.split = 0, p.scaleOff = 0;
    } else {
        p.folder = c.SavePath;
        // The user's own codecs never apply to the digital tuner, which goes through the MPEG
        // choice even with CustomCodec set.
        if (c.CustomCodec && c.TunerType != TUNER_DIGITAL) {
            userCodecs();
            char wmv[MAX_PATH] = {};
            snprintf(wmv, sizeof(wmv), "%s", c.WMVPath.c_str());
            g->Command(GMC_REC_SET_SECOND_FILE_NAME, wmv);
        } else {
            mpegChoice();
            if (p.hardwareMpeg)
                Cmd(g, GMC_SET_RECORD_KIND, 1);
        }
        contextValues();
        p.sampleRate = c.AudioFreq, p.vbr = c.VBR;
    }

    // These three depend on the format and preset, so they have to come after the branch that
    // settles them.
    p.frameRate = RecordFrameRate(c.SourceType == 1, c.Format, c.FrameRate, p.preset);
    p.system = RecordSystem(p.format, p.preset);
    p.encoderLevel = RecordEncoderLevel(c.Performance, p.format);

    // The folder may come from a schedule: a path the recorder's buffer
    // cannot hold fails the start instead of being cut.
    char path[kRecordPathChars] = {};
    // The folder and file name are joined without a separator, so the folder must already end in
    // one. The error code set here is the one on which OnOneTouchRecord gives up and tells the
    // user.
    if (!FitsRecordPath(p.folder, "pvr.tmp")) {
        g_LastError.SetError(kLastErrorRecordPath);
        DTVTrace("recording folder too long (%u characters)\n", static_cast<unsigned>(p.folder.size()));
        return;
    }
    snprintf(path, sizeof(path), "%spvr.tmp", p.folder.c_str());
    // CreateDirectoryA makes the last level only; the parent folders have to exist.
    if (!p.folder.empty() && !Exists(p.folder))
        ::CreateDirectoryA(p.folder.c_str(), nullptr);

    Cmd(g, GMC_SET_ANALOG_BYPASS, p.softwareMpeg ? c.Interlace : 0);
    Cmd(g, GMC_SET_DIRECT_BURN, p.softwareMpeg);
    if (p.hardwareMpeg) {
        // Hardware time-shift ignores the size and bitrate chosen above. A non-zero FrameRate
        // gives 720 x 480, zero gives 720 x 576, both at 6400000.
        if (m_bTimeShift && hw) {
            p.size = c.FrameRate ? (720 << 16) | 480 : (720 << 16) | 576;
            p.videoBitrate = 6400000;
        }
        Cmd(g, GMC_REC_SET_VIDEO_SIZE, p.size);
    }
    // Sent with 0 as well, so that an encoder left on by an earlier recording is switched off for
    // software or user codecs.
    Cmd(g, GMC_HWENC_SET_ENABLED, p.hardwareMpeg);

    // With this flag set the recorder keeps the encoder settings it has and gets only the file
    // name. The flag is used up here, so the next recording sends the full set-up again. Schedules
    // and time-shift ignore the flag and leave it standing.
    if (m_bEncoderPageOpened && !schedule && !m_bTimeShift) {
        g->Command(GMC_REC_SET_FILE_NAME, path);
        m_bEncoderPageOpened = 0;
        return;
    }
    if (!p.softwareMpeg && !p.hardwareMpeg && c.TunerType != TUNER_DIGITAL) {
        // Selects the first list entry whose name matches exactly and returns it, or null when the
        // graph gives no list or nothing matches. The entry stays in the graph's list and is not
        // freed here.
        auto pick = [&](int32_t listCode, int32_t selectCode, const std::string& name) -> CDeviceEntry* {
            CDShowDeviceList* list = nullptr;
            if (!g->Command(listCode, &list) || !list)
                return nullptr;
            for (int i = 0; i < list->GetCount(); ++i) {
                CDeviceEntry* entry = list->GetAt(i);
                if (entry && Narrow(entry->m_szFriendlyName) == name) {
                    g->Command(selectCode, entry);
                    return entry;
                }
            }
            return nullptr;
        };
        // A missing encoder is noted but does not end the set-up. If the graph then refuses record
        // mode, OnOneTouchRecord keeps this more precise code instead of its general one.
        if (!pick(GMC_REC_GET_VIDEO_ENCODERS, GMC_REC_SELECT_VIDEO_ENCODER, p.videoEncoder))
            g_LastError.SetError(kLastErrorNoVideoEncoder);
        if (pick(GMC_REC_GET_AUDIO_ENCODERS, GMC_REC_SELECT_AUDIO_ENCODER, p.audioEncoder)) {
            // The request names the audio encoder just selected, and the formats that come back
            // are compared by their display text. Without a match no format is selected and the
            // recorder keeps the one it has.
            AcmFormatRequest request = {};
            snprintf(request.szName, sizeof(request.szName), "%s", p.audioEncoder.c_str());
            if (g->Command(GMC_REC_GET_AUDIO_FORMATS, &request) && request.pFormats) {
                for (CLinkedNode* n = request.pFormats->GetHead(); n; n = n->m_pNext) {
                    auto* format = static_cast<AcmFormatNode*>(n);
                    if (format->m_pFormat && p.audioFormat == format->m_Details.szFormat) {
                        g->Command(GMC_REC_SELECT_AUDIO_FORMAT, format->m_pFormat);
                        break;
                    }
                }
            }
        } else {
            g_LastError.SetError(kLastErrorNoAudioEncoder);
        }
    }
    // With the user's codecs only the picture size is passed on, from the codec page's own
    // resolution rather than p.size; bitrates, system and split size are for the MPEG encoders.
    if (!p.softwareMpeg && !p.hardwareMpeg) {
        if (!m_DirectBurn.active)
            Cmd(g, GMC_REC_SET_VIDEO_SIZE, (c.VideoCodecResX << 16) | (c.VideoCodecResY & 0xFFFF));
    } else {
        Cmd(g, GMC_REC_SET_FORMAT, p.system);
        Cmd(g, GMC_REC_SET_ENCODER_LEVEL, p.encoderLevel);
        Cmd(g, GMC_REC_SET_VBR, p.vbr);
        Cmd(g, GMC_REC_SET_VIDEO_BITRATE, p.videoBitrate);
        g->Command(GMC_REC_SET_FRAME_RATE, &p.frameRate);
        Cmd(g, GMC_REC_SET_VIDEO_SIZE, p.size);
        Cmd(g, GMC_SET_PREVIEW_SIZE_ON, p.scaleOff);
        Cmd(g, GMC_REC_SET_AUDIO_PARAM1, p.audioLayer);
        Cmd(g, GMC_REC_SET_AUDIO_PARAM2, p.audioMode);
        // The graph takes an index here, not the bitrate itself, so the value has to pass through
        // the conversion.
        Cmd(g, GMC_REC_SET_AUDIO_BITRATE, AudioBitrateIndex(p.audioBitrate));
        Cmd(g, GMC_REC_SET_AUDIO_SAMPLE_RATE, p.sampleRate);
        if (p.softwareMpeg)
            Cmd(g, GMC_REC_SET_PROFILE, p.system);
        Cmd(g, GMC_REC_SET_SPLIT_SIZE, p.split);
    }
    // For direct-to-disc the name is left to OnOneTouchRecord, which sets one only when a file is
    // wanted beside the disc.
    if (!m_DirectBurn.active)
        g->Command(GMC_REC_SET_FILE_NAME, path);
    DTVTrace("recorder set up for %s\n", path);
}

// Shared by the button, the format menu and the schedule's start timer. What it does depends on
// the state: a scheduled recording ignores it, a paused one goes to TogglePause, a running one
// moves to the next time limit, and otherwise a recording starts.
void CMainControlPanel::OnOneTouchRecord()
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    CGraphManager* g = m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph;
    if (m_nPlayState == PS_SCHEDULED_RECORDING)
        return;
    if (m_nPlayState == PS_RECORDING_PAUSED) {
        TogglePause();
        return;
    }
    if (m_nPlayState == PS_RECORDING) {
        const int elapsed = ElapsedMinutes(ClockOf(m_stRecordStart), ClockOf(PanelNow()));
        // The steps run 0, 1, 2, 3, 4 and back to 0, where 0 means no limit. CheckRecordingLimits
        // stops the recording once step x 30 minutes have passed.
        m_nOneTouchStep = (m_nOneTouchStep + 1) % 5;
        char text[256];
        if (m_nOneTouchStep == 0) {
            snprintf(text, sizeof(text), "%s", c.m_language.Text(135).c_str());
        } else {
            static const int kStrings[] = {148, 149, 360, 150};
            // The text shows what is left, counted from the start of the recording: step 2 pressed
            // after 12 minutes gives 60 - 12 = 48.
            const int limit = 30 * m_nOneTouchStep;
            snprintf(text, sizeof(text), "%s (%s: %d %s)", c.m_language.Text(kStrings[m_nOneTouchStep - 1]).c_str(),
                     c.m_language.Text(277).c_str(), limit - elapsed, c.m_language.Text(101).c_str());
        }
        ShowPanelText(m_pOSD, text);
        return;
    }
    // A start needs bit 0x200 in the button mask as well as an enabled button. OnScheduleCommand
    // enables that bit before it arms its timer, since the timed start passes through this test
    // too.
    if ((m_btnOneTouch.m_hWnd && !::IsWindowEnabled(m_btnOneTouch.m_hWnd)) || !(m_dwButtonMask & 0x200) || !g)
        return;

    if (m_pDisplay)
        m_pDisplay->HideCursor(0);
    // The lock takes effect below, where bit 0x100 is removed from the buttons for the length of
    // the recording.
    if (c.VideoDev == kM630)
        c.RecLockChn = 1;
    // Has to come before StartRecording, which reports through this object only; an old error
    // would otherwise be taken for a failure of this start.
    g_LastError.Clear();
    StartRecording();
    if (g_LastError.GetError() == kLastErrorRecordPath) {
        ShowPanelText(m_pOSD, "The recording folder's path is too long.");
        return;
    }
    if (m_DirectBurn.active) {
        g->Command(GMC_BURN_REFRESH, nullptr);
        Cmd(g, GMC_BURN_SET_MODE, m_DirectBurn.mode);
        // A kind below 1 writes to the disc alone and leaves no file. OnRecord makes the same test
        // when it decides whether there is something to name.
        if (m_DirectBurn.recordKind < 1) {
            Cmd(g, GMC_SET_RECORD_KIND, 4);
        } else {
            char path[kRecordPathChars] = {};
            if (FitsRecordPath(c.SavePath, "PVR.tmp")) {
                snprintf(path, sizeof(path), "%sPVR.tmp", c.SavePath.c_str());
                ::DeleteFileA(path);
                g->Command(GMC_REC_SET_FILE_NAME, path);
            }
            Cmd(g, GMC_SET_RECORD_KIND, m_DirectBurn.recordKind);
        }
        int32_t drives = 0;
        g->Command(GMC_BURN_GET_DRIVE_COUNT, &drives);
        Cmd(g, GMC_BURN_SELECT_DRIVE, m_DirectBurn.drive);
        char format[256];
        // Builds a format string for later use: the %c puts a per-cent sign in front of the d.
        // With 120 minutes the result ends in "%d / 120" and the unit, and CheckRecordingLimits
        // fills in the minutes done.
        snprintf(format, sizeof(format), "%s: %cd / %d %s", c.m_language.Text(299).c_str(), '%', m_nBurnMinutes,
                 c.m_language.Text(101).c_str());
        m_strBurnProgressFormat = format;
    }

    // Without a mixer, or when the graph has the capture part flag, the sound is muted in the
    // graph, otherwise on the mixer line. The mute covers the mode switch, and both the failure
    // and the success path have to undo it by the same route.
    const bool graphCase = !m_pMixer || (CapsOf(g).nFlags & GM_FLAG_CAPTURE_PART);
    if (graphCase) {
        Cmd(g, GMC_SET_MUTE, 1);
    } else {
        m_pMixer->SetLineMute(c.MxlPrev, 1);
        m_pMixer->SelectRecordSource(c.MxlRec);
    }
    if (!g->SetGraphMode(GM_MODE_RECORD)) {
        // An error already noted by StartRecording is kept, as it names the cause better. The play
        // state is left alone on this path, which is how OnScheduleStartTimer learns that nothing
        // started.
        if (g_LastError.GetError() == 0)
            g_LastError.SetError(kLastErrorRecordMode);
        ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, kRebuildGraph, 0);
        if (graphCase)
            Cmd(g, GMC_SET_MUTE, c.Mute);
        else
            m_pMixer->SetLineMute(c.MxlPrev, c.Mute);
        return;
    }
    if (m_pDisplay) {
        m_pDisplay->AttachVideoWindow(g);
        m_pDisplay->m_pGraph = g;
        m_pDisplay->UpdateVideoPosition(0);
    }
    int32_t access[2] = {7, 0};
    g->Command(GMC_ACCESS2_WRITE, access);
    g->Run();
    if (c.TunerType != TUNER_DIGITAL && m_hWnd)
        ::SetTimer(m_hWnd, kAudioModeTimer, 500, nullptr);
    // The base for the shown length, the limits and the date in the file name. While the recording
    // is paused, OnRecordTimer moves it forward to leave the pause out.
    m_stRecordStart = PanelNow();
    m_stBurnTick = m_stRecordStart;
    m_nPlayState = m_bScheduledRecording ? PS_SCHEDULED_RECORDING : PS_RECORDING;
    DTVTrace("recording started\n");
    ShowPanelText(m_pOSD, c.m_language.Text(135).c_str());
    DWORD flags = m_DirectBurn.active                                                    ? 0x8C00
                  : (c.CustomCodec || c.TunerType == TUNER_DIGITAL || m_pSavedLiveGraph) ? 0x10702
                                                                                         : 0x10F02;
    // Bit 0x100 is settled here whatever the mask above holds: a locked channel turns 0x10702 into
    // 0x10602, while a free one turns 0x8C00 into 0x8D00.
    if (c.RecLockChn || m_pSavedLiveGraph)
        flags &= ~0x100u;
    else
        flags |= 0x100;
    EnableButtons(flags);
    if (graphCase) {
        Cmd(g, GMC_SET_MUTE, c.Mute);
    } else {
        m_pMixer->SetLineMute(c.MxlPrev, 0);
        m_pMixer->SetMute(c.MxlPrev, c.Mute);
    }
    m_bPlaying = 1;
    if (m_btnPlayPause.m_hWnd)
        m_btnPlayPause.SetState(1);
    RefreshLCDStatus();
}

void CMainControlPanel::OnReapplyAudioModeTimer()
{
    // A window timer repeats until it is killed, so this makes it a single shot.
    if (m_hWnd)
        ::KillTimer(m_hWnd, kAudioModeTimer);
    if (m_pContext && CurrentKind() != TUNER_DIGITAL)
        SetAudioMode(m_pContext->AudioMode, 1, 1);
}

// Despite its name this stops: a recording is ended and named, time-shift or playback goes to
// StopTimeShiftOrPlayback, and in live or teletext only the button and display are refreshed. The
// limit checks, the device error and an arriving schedule call it as well as the user.
void CMainControlPanel::OnRecord()
{
    if (!m_pContext)
        return;
    // This also holds for calls from the timer and the error handlers, so the stop button must
    // stay enabled in each state that those are meant to end.
    if (m_btnRecord.m_hWnd && !::IsWindowEnabled(m_btnRecord.m_hWnd))
        return;
    CAppContext& c = *m_pContext;
    CGraphManager* g = m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph;
    if (m_pDisplay)
        m_pDisplay->HideCursor(0);
    // Kept because m_nPlayState changes before the naming, while the steps after it still need to
    // know which kind of recording ended.
    const int state = m_nPlayState;
    if (state == PS_RECORDING || state == PS_SCHEDULED_RECORDING || state == PS_RECORDING_PAUSED) {
        if (!g)
            return;
        const bool graphCase = !m_pMixer || (CapsOf(g).nFlags & GM_FLAG_CAPTURE_PART);
        if (graphCase)
            Cmd(g, GMC_SET_MUTE, 1);
        else
            m_pMixer->SetLineMute(c.MxlPrev, 1);
        // A playback graph goes idle, the live graph returns to preview. A failure is posted
        // without the rebuild value and the rest still runs, so the recorded pieces get their
        // names.
        const int ok =
            m_pSavedLiveGraph ? m_pPlaybackGraph->SetGraphMode(GM_MODE_IDLE) : g->SetGraphMode(GM_MODE_PREVIEW);
        if (!ok)
            ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, 0, 0);
        if (m_pDisplay) {
            m_pDisplay->AttachVideoWindow(g);
            m_pDisplay->UpdateVideoPosition(0);
        }
        int32_t access[2] = {7, 1};
        g->Command(GMC_ACCESS2_WRITE, access);
        g->Run();
        if (state != PS_SCHEDULED_RECORDING && m_hWnd)
            ::SetTimer(m_hWnd, kAudioModeTimer, 500, nullptr);
        // A scheduled recording skips this, since EndScheduledRecording restores the sound, the
        // mute and the record source after it has gone back to the user's input.
        if (state != PS_SCHEDULED_RECORDING) {
            if (graphCase) {
                Cmd(g, GMC_SET_MUTE, c.Mute);
            } else {
                m_pMixer->SetMute(c.MxlPrev, 0);
                m_pMixer->SetLineMute(c.MxlPrev, c.Mute);
                m_pMixer->SelectRecordSource(m_nSavedRecordSource);
            }
        }
        // Set before the files are named, so that a late write error from the sink is ignored by
        // OnPvrDumpError.
        m_nPlayState = m_pSavedLiveGraph ? PS_PLAYBACK : PS_LIVE;
        m_nOneTouchStep = 0;
        bool named = true;
        if (m_DirectBurn.active) {
            EnableButtons(0x100);
            m_DirectBurn.active = 0;
            g->Command(GMC_BURN_REFRESH, nullptr);
            Cmd(g, GMC_SET_BURN_TARGET, 0);
            named = m_DirectBurn.recordKind >= 1;
        }
        if (named) {
            char muxer[512] = {};
            const char* name = muxer;
            // The fixed names are a fallback for a graph that cannot name its muxer; they exist
            // only to pick an extension.
            if (!g->Command(GMC_REC_GET_MUXER_NAME, muxer))
                name = c.CustomCodec && c.VideoCodec == "Window Media Format" ? "asf Writer" : "Zorir MPEG Encoder";
            std::string ext = ExtensionOfMuxer(name);
            // For the digital tuner and the hardware encoder the record kind decides the extension
            // and overrides the muxer's.
            if (c.TunerType == TUNER_DIGITAL || (HasHardwareEncoder(g) && c.EncMode == 21)) {
                int32_t kind = 0;
                g->Command(GMC_GET_RECORD_KIND, &kind);
                ext = ExtensionOfRecordKind(kind);
            }
            // Both ways of finishing read the extension from the context, so it has to be stored
            // before either is called.
            c.m_strRecordExt = ext;
            if (state == PS_SCHEDULED_RECORDING) {
                EndScheduledRecording();
            } else {
                FinishRecordingFiles();
                if (m_pSavedLiveGraph)
                    EnableButtons(0x25F32);
                else
                    EnableButtons(c.SourceType == 1 ? ~0x1400u : ~0x65531u);
                if (c.TunerType == TUNER_DIGITAL && c.SourceType == 1)
                    ::Sleep(s_dwStopSettleMs);
            }
        }
    } else if (state == PS_LIVE) {
        if (m_pDisplay && m_pDisplay->m_bSurf && g)
            DTVTrace("the channel-surf mosaic closes with its own issue\n");
    } else if (state != PS_TELETEXT) {
        StopTimeShiftOrPlayback(state);
    }
    if (m_btnPlayPause.m_hWnd)
        m_btnPlayPause.SetState(m_pSavedLiveGraph ? 1 : 0);
    m_bPlaying = m_pSavedLiveGraph ? 1 : 0;
    RefreshLCDStatus();
}

void CMainControlPanel::FinishRecordingFiles()
{
    // The empty base asks for the automatic name made from source, channel, number and start time.
    FinishRecordingFiles(m_pContext->SavePath, "");
}

// Lists the files with the recording's extension to find the next free number, has the moves
// planned, then carries them out. False means that there was nothing to name; a single move that
// fails is only traced and the result stays true.
bool CMainControlPanel::FinishRecordingFiles(const std::string& folder, const std::string& givenBase)
{
    CAppContext& c = *m_pContext;
    const std::string& ext = c.m_strRecordExt;
    std::vector<std::string> names;
    // If the search pattern does not fit, the list stays empty and the number is chosen without a
    // look at the folder.
    if (FitsRecordPath(folder, "*" + ext)) {
        WIN32_FIND_DATAA found = {};
        HANDLE h = ::FindFirstFileA((folder + "*" + ext).c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            // FindFirstFileA already delivers the first name, so it is stored before the next one
            // is fetched.
            do
                names.push_back(found.cFileName);
            while (::FindNextFileA(h, &found));
            ::FindClose(h);
        }
    }
    // An input type outside the table falls back to entry 0, because the value is used as an array
    // index.
    const int kind = CurrentKind() >= 0 && CurrentKind() < TUNER_KINDS ? CurrentKind() : 0;
    const RecordClock start = ClockOf(m_stRecordStart);
    const std::string base = !givenBase.empty()
                                 ? givenBase
                                 : RecordingBaseName(c.SourceType, c.ChannelNumber2[kind], NextPvrNumber(names), start);
    std::vector<FileMove> moves;
    std::string finalBase;
    if (!PlanRecordingMoves(folder, base, ext, start, &Exists, &moves, &finalBase)) {
        DTVTrace("no recording to name in %s\n", folder.c_str());
        return false;
    }
    c.m_strRecordFile = finalBase;
    const std::string shown = finalBase + ext;
    ShowPanelText(m_pOSD, shown.c_str());
    for (const FileMove& m : moves) {
        // Never over a file: the plan chose free names, and one that
        // appeared since stays as it is (with the piece keeping its name).
        if (!::MoveFileExA(m.from.c_str(), m.to.c_str(), MOVEFILE_COPY_ALLOWED))
            DTVTrace("cannot move %s to %s (%lu)\n", m.from.c_str(), m.to.c_str(), ::GetLastError());
    }
    DTVTrace("recording named %s%s\n", finalBase.c_str(), ext.c_str());
    return true;
}

void CMainControlPanel::OnRecordFormatMenu()
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    CGraphManager* g = m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph;
    if (!g)
        return;
    HMENU menu = ::CreatePopupMenu();
    // A file being played counts as digital, even if the tuner itself is analog.
    const bool digital = (m_pPlaybackGraph && IsFileMode(m_pPlaybackGraph)) || c.TunerType == TUNER_DIGITAL;
    if (digital) {
        ::AppendMenuA(menu, MF_STRING, 5050, "Record as MPEG-II file.");
        ::AppendMenuA(menu, MF_STRING, 5051, "Record audio only.");
        if (!m_pSavedLiveGraph)
            ::AppendMenuA(menu, MF_STRING, 5052, "Record as full transport stream.");
        if (m_DirectBurn.available)
            ::AppendMenuA(menu, MF_STRING, 5069, (c.m_language.Text(247) + " DVD").c_str());
    } else {
        const bool ntsc = IsThirtyFrameStandard(c.Format.c_str());
        const bool m630 = c.VideoDev == kM630;
        Cmd(g, GMC_HWENC_SET_ENABLED, HasHardwareEncoder(g) && c.EncMode == 21 ? 1 : 0);
        struct Item {
            int w, h;
            bool ntsc;
            UINT id;
            const char* text;
            bool notM630;
        };
        // One size may stand for several formats: 352 x 240 offers both 5056 and 5057, and on the
        // M630 only 5056. The ids must match those in kPresets, which holds the settings for each.
        static const Item kItems[] = {
            {720, 480, true, 5054, "NTSC DVD", false},         {352, 480, true, 5055, "NTSC 1/2 DVD", false},
            {352, 240, true, 5056, "NTSC 1/4 DVD", false},     {352, 240, true, 5057, "NTSC VCD", true},
            {480, 480, true, 5058, "NTSC SVCD", false},        {640, 480, true, 5059, "NTSC PC MPEG2", false},
            {320, 240, true, 5060, "NTSC 1/4 PC MPEG2", true}, {352, 288, false, 5061, "PAL 1/4 DVD", false},
            {352, 288, false, 5062, "PAL VCD", true},          {480, 576, false, 5063, "PAL SVCD", false},
            {720, 288, false, 5064, "PAL PC MPEG2", false},    {384, 288, false, 5065, "PAL 1/4 PC MPEG2", true},
            {720, 576, false, 5066, "PAL DVD", false},         {352, 576, false, 5067, "PAL 1/2 DVD", false},
        };
        // Room for 20 pairs of width and height. It starts zeroed, so pairs that the graph does
        // not fill are skipped below.
        int32_t sizes[40] = {};
        if (g->Command(GMC_GET_VIDEO_SIZES, sizes)) {
            for (int i = 0; i < 20; ++i) {
                const int w = sizes[i * 2], h = sizes[i * 2 + 1];
                if (w <= 0 || h <= 0)
                    continue;
                for (const Item& item : kItems) {
                    if (item.w == w && item.h == h && item.ntsc == ntsc && !(m630 && item.notM630))
                        ::AppendMenuA(menu, MF_STRING, item.id, item.text);
                }
            }
        }
        if (m_DirectBurn.available)
            ::AppendMenuA(menu, MF_STRING, 5069, c.m_language.Text(247).c_str());
    }
    // An empty menu is not shown. Without the button's window the rectangle stays zero and the
    // menu opens at the screen's corner.
    if (::GetMenuItemCount(menu) > 0) {
        RECT rc = {};
        if (m_btnRecordFormat.m_hWnd)
            ::GetWindowRect(m_btnRecordFormat.m_hWnd, &rc);
        const UINT chosen = s_pfnTrackMenu(menu, rc.right, rc.bottom, m_hWnd);
        if (chosen)
            OnRecordFormatCommand(chosen);
    }
    ::DestroyMenu(menu);
}

void CMainControlPanel::OnRecordFormatCommand(UINT id)
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    CGraphManager* g = m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph;
    if (!g)
        return;
    if (c.TunerType == TUNER_DIGITAL || m_pSavedLiveGraph) {
        if (id == 5069) {
            Cmd(g, GMC_SET_RECORD_KIND, 4);
            DTVTrace("the Direct Burn command comes with its dialog\n");
            return;
        }
        // Item 5052 gives kind 2, 5051 kind 3 and anything else kind 1; it must be sent before the
        // start, which does not ask again.
        Cmd(g, GMC_SET_RECORD_KIND, id == 5052 ? 2 : id == 5051 ? 3 : 1);
        OnOneTouchRecord();
        return;
    }
    // 5053 passes this test but has no preset, so it starts a recording with the settings as they
    // are.
    if (id < 5053 || id > 5069)
        return;
    if (id == 5069) {
        DTVTrace("the Direct Burn command comes with its dialog\n");
        return;
    }
    // The bitrate is in thousands, and frameRate is 1 for the 480 and 240 line sizes and 0 for the
    // 576 and 288 line ones.
    struct Preset {
        UINT id;
        int quality, format, x, y, bitrate, freq, frameRate;
    };
    static const Preset kPresets[] = {
        {5054, 1, 2, 720, 480, 6400, 48000, 1},  {5055, 2, 2, 352, 480, 3600, 48000, 1},
        {5056, 3, 2, 352, 240, 1800, 48000, 1},  {5057, 4, 1, 352, 240, 1150, 44100, 1},
        {5058, 5, 2, 480, 480, 2200, 44100, 1},  {5059, 6, 2, 640, 480, 6400, 44100, 1},
        {5060, 7, 2, 320, 240, 1800, 44100, 1},  {5061, 8, 2, 352, 288, 1800, 48000, 0},
        {5062, 9, 1, 352, 288, 1150, 44100, 0},  {5063, 10, 2, 480, 576, 2200, 44100, 0},
        {5064, 11, 2, 720, 288, 4000, 44100, 0}, {5065, 12, 2, 384, 288, 1800, 44100, 0},
        {5066, 13, 2, 720, 576, 6400, 48000, 0}, {5067, 14, 2, 352, 576, 3600, 48000, 0},
    };
    for (const Preset& p : kPresets) {
        if (p.id == id) {
            // The preset is written into the user's settings and stays there after the recording.
            // Item 5054, for example, stores 720, 480 and 6400, from which StartRecording makes
            // the packed size 47186400 and 6400000 bits per second.
            c.Quality = p.quality, c.RecFormat = p.format, c.RecResX = p.x, c.RecResY = p.y;
            c.VideoBitrate = p.bitrate, c.AudioFreq = p.freq, c.FrameRate = p.frameRate;
            c.AudioBitrate = 224, c.VBR = 0;
        }
    }
    OnOneTouchRecord();
}
