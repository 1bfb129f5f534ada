// CDisplayWindow's own recording: the recorder set up from the recording
// settings, a temporary file named after the start, and at the stop the name
// of the channel or input and the start time.
#include <cstdio>
#include <cstring>
#include <string>

#include "AppContext.h"
#include "DTVTrace.h"
#include "DisplayWindow.h"
#include "GraphManager.h"
#include "MainControlPanel.h"
#include "PanelGraphCalls.h"
#include "RecordingFilesWin.h"
#include "SubWindowRecording.h"
#include "TvxMessages.h"
// After the window classes: it brings the system's window macros.
#include "AcmFormatList.h"
#include "DShowDeviceList.h"

using namespace tvx;

namespace {

constexpr int32_t kCapsHardwareEncoder = 0x20, kCapsHardwareEncoder2 = 0x2000000;
// Shown on the window's OSD when the graph refuses the mode change.
const char kRecordRefused[] = "The recording could not start.";
const char kStopRefused[] = "The recording could not stop.";

// Both bits are required; one alone does not count.
bool HasHardwareEncoder(const GM_CAPABILITIES& caps)
{
    return (caps.nCaps1 & kCapsHardwareEncoder) && (caps.nCaps1 & kCapsHardwareEncoder2);
}

// An analog tuner graph (with the tuner routed) or a digital one (none routed).
bool IsChannelGraph(const GM_CAPABILITIES& caps)
{
    const int32_t connector = caps.nCaps1 & kCaps1ConnectorMask;
    return ((caps.nCaps0 & kCaps0AnalogTuner) && connector == kCaps1TunerConnector) ||
           ((caps.nCaps0 & kCaps0DigitalTuner) && connector == 0);
}

} // namespace

// Used after a successful mode change in both directions. The graph gets this window as picture
// owner and message receiver before Run, so it starts up here. The placing message is posted and
// is handled once the caller is back in the message loop.
void CDisplayWindow::ResumeInWindow(CGraphManager* g)
{
    HWND self = m_hWnd;
    g->Command(GMC_SET_VIDEO_OWNER, &self);
    g->Command(GMC_SET_MESSAGE_DRAIN, &self);
    PostMessage(WM_TVX_SUB_PLACE_VIDEO, 0, 0);
    int32_t access[2] = {7, 0};
    g->Command(GMC_ACCESS2_WRITE, access);
    g->Run();
}

// Starts or stops the recording with the sound off during the change. m_bRecording follows the
// result alone: a refused stop leaves it set, a refused start leaves it clear.
void CDisplayWindow::ToggleRecording()
{
    KillTimer(kDigitTimer);
    if (!m_pGraph)
        return;
    // The mute flag is forced on just for one ApplyMute and restored at once, so the user's choice
    // is intact when the second ApplyMute brings the sound back.
    const int muted = m_bMuted;
    m_bMuted = 1;
    ApplyMute();
    m_bMuted = muted;
    if (m_bRecording) {
        if (StopRecording(m_pGraph))
            m_bRecording = 0;
    } else if (StartRecording(m_pGraph)) {
        m_bRecording = 1;
    }
    EnableControls();
    ApplyMute();
    m_btnMute.Invalidate(FALSE);
}

// Plans the recording, fixes the file, hands the graph its settings and switches it to record mode
// last. Returns 1 only when that switch succeeded; the caller then sets m_bRecording.
int CDisplayWindow::StartRecording(CGraphManager* g)
{
    if (!g || !m_pContext || !m_pPanel)
        return 0;
    CAppContext& c = *m_pContext;
    const GM_CAPABILITIES caps = CapsOf(g);
    SubRecordSettings s;
    // The settings are copied into a plain structure, so the plan is worked out from values alone.
    s.customCodec = c.CustomCodec, s.splitSw = c.SplitSw, s.split = c.Split, s.hwScale = c.HwScale, s.vbr = c.VBR;
    s.frameRate = c.FrameRate, s.performance = c.Performance, s.quality = c.Quality, s.recFormat = c.RecFormat;
    s.videoBitrate = c.VideoBitrate, s.recResX = c.RecResX, s.recResY = c.RecResY, s.audioBitrate = c.AudioBitrate;
    s.audioFreq = c.AudioFreq, s.encMode = c.EncMode, s.format = c.Format;
    s.analogConnector = (caps.nCaps1 & kCaps1ConnectorMask) != 0;
    s.hardwareEncoder = HasHardwareEncoder(caps);
    s.broadcastGraph = IsChannelGraph(caps);
    const SubRecordPlan p = PlanSubWindowRecording(s);
    // Neither software nor hardware in the plan means recording through the encoders chosen by
    // name further down.
    if (p.software == 0 && p.hardware == 0) {
        char wmv[MAX_PATH] = {};
        std::snprintf(wmv, sizeof(wmv), "%s", c.WMVPath.c_str());
        g->Command(GMC_REC_SET_SECOND_FILE_NAME, wmv);
    }
    // The start time is taken once. StopRecording builds the temporary name from it again and the
    // final names carry it, so it must stay unchanged while the recording runs.
    s_pfnLocalTime(&m_stRecordStart);
    m_stRecordStartCopy = m_stRecordStart;
    const std::string folder = c.SavePath;
    const std::string temp = SubRecordTempName(ClockOf(m_stRecordStart));
    // Checked before the mode change, so returning here leaves the graph in its present mode.
    if (!FitsRecordPath(folder, temp)) {
        ShowText("The recording folder's path is too long.");
        return 0;
    }
    m_strRecordFile = folder + temp;
    // CreateDirectoryA makes the last folder of the path only; its parents must exist.
    if (!folder.empty() && !Exists(folder))
        ::CreateDirectoryA(folder.c_str(), nullptr);
    char path[kRecordPathChars] = {};
    std::snprintf(path, sizeof(path), "%s", m_strRecordFile.c_str());

    Cmd(g, GMC_SET_ANALOG_BYPASS, p.software ? c.Interlace : 0);
    Cmd(g, GMC_SET_DIRECT_BURN, p.software);
    // The hardware encoder is given its picture size before it is switched on.
    if (p.hardware)
        Cmd(g, GMC_REC_SET_VIDEO_SIZE, p.size);
    Cmd(g, GMC_HWENC_SET_ENABLED, p.hardware);
    // The user set the encoder up on its property page: only the file name.
    const bool userEncoder = m_pPanel->m_bEncoderPageOpened != 0;
    if (!userEncoder && p.software == 0 && p.hardware == 0) {
        // A digital graph with no routed connector skips the choice of encoders.
        if (!(caps.nCaps0 & kCaps0DigitalTuner) || (caps.nCaps1 & kCaps1ConnectorMask)) {
            // Asks the graph for a device list and selects the first entry whose name equals the
            // setting exactly. False means no list or no such entry, and then nothing is selected.
            auto pick = [&](int32_t listCode, int32_t selectCode, const std::string& name) {
                CDShowDeviceList* list = nullptr;
                if (!g->Command(listCode, &list) || !list)
                    return false;
                for (int i = 0; i < list->GetCount(); ++i) {
                    CDeviceEntry* entry = list->GetAt(i);
                    if (entry && Narrow(entry->m_szFriendlyName) == name) {
                        g->Command(selectCode, entry);
                        return true;
                    }
                }
                return false;
            };
            pick(GMC_REC_GET_VIDEO_ENCODERS, GMC_REC_SELECT_VIDEO_ENCODER, c.VideoCodec);
            // The format is looked up only when the audio encoder was found, because the request
            // names that encoder. The video result is not needed further.
            if (pick(GMC_REC_GET_AUDIO_ENCODERS, GMC_REC_SELECT_AUDIO_ENCODER, c.AudioCodec)) {
                AcmFormatRequest request = {};
                std::snprintf(request.szName, sizeof(request.szName), "%s", c.AudioCodec.c_str());
                if (g->Command(GMC_REC_GET_AUDIO_FORMATS, &request) && request.pFormats) {
                    for (CLinkedNode* n = request.pFormats->GetHead(); n; n = n->m_pNext) {
                        auto* format = static_cast<AcmFormatNode*>(n);
                        // The stored format is known by its text, so the first node with that text
                        // and an actual format is taken.
                        if (format->m_pFormat && c.AudioFormat == format->m_Details.szFormat) {
                            g->Command(GMC_REC_SELECT_AUDIO_FORMAT, format->m_pFormat);
                            break;
                        }
                    }
                }
            }
        }
        // X goes into the upper 16 bits and Y into the lower: 720 by 576 is sent as 0x02D00240.
        if (!m_pPanel->m_DirectBurn.active)
            Cmd(g, GMC_REC_SET_VIDEO_SIZE, (c.VideoCodecResX << 16) | (c.VideoCodecResY & 0xFFFF));
    } else if (!userEncoder) {
        // The planned case, software or hardware: the values come from the plan, not straight from
        // the context.
        Cmd(g, GMC_REC_SET_FORMAT, p.format);
        Cmd(g, GMC_REC_SET_ENCODER_LEVEL, p.level);
        Cmd(g, GMC_REC_SET_VBR, p.vbr);
        Cmd(g, GMC_REC_SET_VIDEO_BITRATE, p.videoBitrate);
        // This command takes the address of a float, so it cannot go through Cmd like its
        // neighbours.
        float rate = p.frameRate;
        g->Command(GMC_REC_SET_FRAME_RATE, &rate);
        Cmd(g, GMC_REC_SET_VIDEO_SIZE, p.size);
        Cmd(g, GMC_SET_PREVIEW_SIZE_ON, p.previewSizeOn);
        Cmd(g, GMC_REC_SET_AUDIO_PARAM1, p.audioLayer);
        Cmd(g, GMC_REC_SET_AUDIO_PARAM2, p.audioMode);
        Cmd(g, GMC_REC_SET_AUDIO_BITRATE, p.audioIndex);
        Cmd(g, GMC_REC_SET_AUDIO_SAMPLE_RATE, p.sampleRate);
        // Profile and split size are sent for a software plan only.
        if (p.software) {
            Cmd(g, GMC_REC_SET_PROFILE, p.format);
            Cmd(g, GMC_REC_SET_SPLIT_SIZE, p.split);
        }
    }
    // A digital device's window has no format menu: it keeps the
    // multiplex's own transport stream.
    if ((caps.nCaps0 & kCaps0DigitalTuner) && !(caps.nCaps1 & kCaps1ConnectorMask))
        Cmd(g, GMC_SET_RECORD_KIND, 2);
    // Sent on all paths, also when the user set up the encoder, and before the mode change that
    // starts the recording.
    g->Command(GMC_REC_SET_FILE_NAME, path);
    if (!g->SetGraphMode(GM_MODE_RECORD)) {
        // Told on this window: the panel's device-error path would act on the main graph.
        ShowText(kRecordRefused);
        return 0;
    }
    ResumeInWindow(g);
    ShowText(c.m_language.Text(135).c_str());
    DTVTrace("sub window records into %s\n", path);
    return 1;
}

// Returns 0 when the graph is missing or refuses to leave record mode; the caller then still
// counts the window as recording.
int CDisplayWindow::StopRecording(CGraphManager* g)
{
    if (!g || !m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    // The mode change comes before the renaming, since Windows may refuse to move a file that is
    // still being written.
    if (!g->SetGraphMode(GM_MODE_PREVIEW)) {
        ShowText(kStopRefused);
        return 0;
    }
    ResumeInWindow(g);
    char muxer[260] = {};
    const char* name = muxer;
    // Without an answer from the graph a muxer name is assumed from the codec settings, so that an
    // extension can still be found.
    if (!g->Command(GMC_REC_GET_MUXER_NAME, muxer))
        name = c.CustomCodec && c.VideoCodec == "Window Media Format" ? "asf Writer" : "Zorir MPEG Encoder";
    muxer[sizeof(muxer) - 1] = 0;
    std::string extension = ExtensionOfMuxer(name);
    const GM_CAPABILITIES caps = CapsOf(g);
    const bool digital = (caps.nCaps0 & kCaps0DigitalTuner) && !(caps.nCaps1 & kCaps1ConnectorMask);
    const bool analogTuner =
        (caps.nCaps0 & kCaps0AnalogTuner) && (caps.nCaps1 & kCaps1ConnectorMask) == kCaps1TunerConnector;
    // For channel graphs, and hardware encoders in mode 21, the record kind decides the extension
    // instead of the muxer. Kind 1 stands if the graph does not answer.
    if (analogTuner || digital || (HasHardwareEncoder(caps) && c.EncMode == 21)) {
        int32_t kind = 1;
        g->Command(GMC_GET_RECORD_KIND, &kind);
        extension = ExtensionOfRecordKind(kind);
    }
    const RecordClock start = ClockOf(m_stRecordStart);
    // Must give the same name as in StartRecording, hence the stored start time.
    const std::string temp = c.SavePath + SubRecordTempName(start);
    const std::string prefix = SubRecordPrefix(analogTuner || digital, m_nChannel, caps.nCaps1 & kCaps1ConnectorMask);
    std::string shown;
    RecordingRenamed(temp, prefix, extension, &shown);
    ShowText(shown.c_str());
    // Stopped either way: a name that could not be given leaves the ".tmp".
    return 1;
}

// Tries the proposed names in order and stops at the first that works. shown is filled either way:
// with the new name, or on failure with the temporary one.
bool CDisplayWindow::RecordingRenamed(const std::string& temp, const std::string& prefix, const std::string& extension,
                                      std::string* shown)
{
    const std::string& folder = m_pContext->SavePath;
    const std::vector<std::string> names = SubRecordFinalNames(
        prefix, ClockOf(m_stRecordStart), extension, [&](const std::string& n) { return Exists(folder + n); });
    for (const std::string& name : names) {
        if (!FitsRecordPath(folder, name))
            continue;
        // No replace flag is given, so a file that already has the name makes the move fail and
        // the next name is tried. The copy flag lets the move cross volumes.
        if (::MoveFileExA(temp.c_str(), (folder + name).c_str(), MOVEFILE_COPY_ALLOWED)) {
            *shown = name;
            DTVTrace("sub window recording named %s\n", name.c_str());
            return true;
        }
        DTVTrace("cannot name the recording %s (%lu)\n", name.c_str(), ::GetLastError());
    }
    // Only the part after the last backslash is shown.
    const size_t slash = temp.find_last_of('\\');
    *shown = slash == std::string::npos ? temp : temp.substr(slash + 1);
    return false;
}
