// Device opening, start of viewing and source switching of the main control
// panel: every request to the hardware goes through the graph manager's
// operations and its command codes.
#include <cstring>
#include <string>

#include "App.h"
#include "AppContext.h"
#include "AudioMixer.h"
#include "CountryTable.h"
#include "DTVTrace.h"
#include "DigitalTuning.h"
#include "DisplayWnd.h"
#include "GraphFactory.h"
#include "GraphManager.h"
#include "LastError.h"
#include "MainControlPanel.h"
#include "PanelGraphCalls.h"
#include "TelvixDTVApp.h"
#include "TvxMessages.h"
#include "VideoStandards.h"

using namespace tvx;

namespace {

// These two bits serve both as flags in the graph status and as the side number that DoSwitchSide
// hands to GMC_SELECT_CAPTURE_KIND, so one value can be tested and sent.
constexpr int kSideAnalog = GM_STATUS_HAS_ANALOG;
constexpr int kSideDigital = GM_STATUS_HAS_DIGITAL;
// The kCaps bits are tested in nCaps0: the tuner bits correct the tuner kind in BuildDeviceGraph,
// the connector bits let CycleSource skip inputs the card lacks.
constexpr int32_t kCapsDigitalTuner = 0x100000;
constexpr int32_t kCapsAnalogTuner = 0x200000;
constexpr int32_t kCapsComposite = 0x800000;
constexpr int32_t kCapsSVideo = 0x1000000;
constexpr int32_t kCapsComponent = 0x2000000;
// The device class is a field, not a set of flags: it is masked and compared as a whole, so 0x50
// would not count as a two-device card.
constexpr int32_t kCapsClassMask = 0xF0;
constexpr int32_t kCapsTwoDevices = 0x40;
// The kStatus bits decide which steps of StartViewing run: tuning, picture ranges, TV standards
// and connector choice. The 0x4000 bit is read by OnSelectSource alone.
constexpr int32_t kStatusTuner = 0x01;
constexpr int32_t kStatusPicture = 0x02;
constexpr int32_t kStatusStandards = 0x08;
constexpr int32_t kStatusInputs = 0x10;
constexpr int32_t kStatusExternalAnalog = 0x4000;

// These names are compared with the stored device name as whole strings, so a name differing in
// one character gets the general treatment.
const char kM630[] = "Zentavo M630 Video Capture";
const char kWSeries[] = "Zentavo W series Video Capture";
const char kTVCapture[] = "Zentavo TV Capture";
const char kPulse[] = "Zentavo Pulse";

// The connector of a source: tuner 1, composite 2, S-Video 3, component 5.
int32_t ConnectorOfSource(int source)
{
    switch (source) {
    case 2: return GM_CONNECTOR_COMPOSITE;
    case 3: return GM_CONNECTOR_SVIDEO;
    case 4: return GM_CONNECTOR_COMPONENT;
    // Source 1 lands here, and so does any number without a connector of its own.
    default: return GM_CONNECTOR_TUNER;
    }
}

// Gives the country code of the user's locale as a number. The buffer starts zeroed, so a failed
// query yields 0.
int LocaleCountry()
{
    char text[8] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, sizeof(text));
    return atoi(text);
}

// Null when the running application object is of another class; StartViewing tests for that.
CTelvixDTVApp* TheApp()
{
    return dynamic_cast<CTelvixDTVApp*>(AfxGetApp());
}

} // namespace

int CMainControlPanel::CurrentKind() const
{
    return m_pContext ? m_pContext->TunerType : 0;
}

// Needs m_pContext to be set, whereas CurrentKind answers 0 without it.
void CMainControlPanel::SetCurrentKind(int kind)
{
    m_pContext->TunerType = kind;
}

bool CMainControlPanel::IsTwoDeviceCard()
{
    return (CapsOf(m_pLiveGraph).nCaps0 & kCapsClassMask) == kCapsTwoDevices;
}

// Picks a device from a fresh list, builds its graph, then sets up the mixer. Returns 1 only when
// the graph was built; m_bDeviceOpen holds the same answer.
int CMainControlPanel::OpenCaptureDevice()
{
    // Cleared first, so that each early return leaves the device marked as not open.
    m_bDeviceOpen = 0;
    if (!m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    CModelDeviceList* list = nullptr;
    if (!m_pGraphFactory || m_pGraphFactory->GetCaptureDevices(&list) == 0 || !list) {
        c.m_bDeviceError = 1;
        return 0;
    }
    c.BuildDeviceList(list);
    m_nDeviceIndex = -1;

    // chosen is the remembered device, candidate merely a device of a known type. The first loop
    // looks for an exact match; the second runs only when there is none.
    int chosen = -1, candidate = -1;
    std::string name, path;
    for (int i = 0; i < c.GetDeviceCount() && chosen < 0; ++i) {
        c.GetDeviceInfo(i, &name, &path);
        // Two identical cards share a name and differ in their path, so both must match.
        if (!name.empty() && !path.empty() && name == c.VideoDev && path == c.DisplayName)
            chosen = i;
    }
    for (int i = 0; i < c.GetDeviceCount() && chosen < 0 && candidate < 0; ++i) {
        c.GetDeviceInfo(i, &name, &path);
        if (name.empty() || path.empty())
            continue;
        // A pattern may stand anywhere in the device name. The first device that contains one ends
        // the search.
        for (const char* pattern : g_CaptureDevicePatterns) {
            if (strstr(name.c_str(), pattern)) {
                candidate = i;
                break;
            }
        }
    }
    if (chosen < 0 && candidate >= 0 && !c.VideoDev.empty()) {
        // The remembered device is gone: another known one takes its place,
        // with its own path (the old one would name no device).
        chosen = candidate;
        c.GetDeviceInfo(chosen, &name, &path);
        DTVTrace("device \"%s\" absent, opening \"%s\"\n", c.VideoDev.c_str(), name.c_str());
        c.VideoDev = name;
        c.DisplayName = path;
    }
    if (chosen < 0) {
        // With no remembered device, a known one is not opened unasked: m_bFirstRun is raised and
        // no error is flagged. Only when no known device exists is it an error.
        if (candidate >= 0) {
            c.m_bFirstRun = 1;
        } else {
            g_LastError.SetError(LASTERR_NO_GRAPH);
            c.m_bDeviceError = 1;
        }
        return 0;
    }
    m_nDeviceIndex = chosen;
    // The value returned here is kept because StartViewing passes it to the graph with
    // GMC_SET_DEVICE_UINUMBER.
    c.m_nDeviceSlot = c.GetDeviceInfo(chosen, &name, &path);
    // The request falls back on "DevIndex" for entry 0: it must name the
    // entry chosen now, not one of an older list.
    c.DevIndex = chosen;
    m_bDeviceOpen = BuildDeviceGraph(c.VideoDev.c_str(), chosen);
    if (!m_bDeviceOpen) {
        c.m_bDeviceError = 1;
        return 0;
    }
    DTVTrace("opened %s\n", c.VideoDev.c_str());
    // Must follow BuildDeviceGraph, because the mixer setup reads the capabilities of the live
    // graph.
    SetupMixer();
    return m_bDeviceOpen;
}

// Finds the mixer device named by AudioDev, picks its lines, remembers the system's levels and
// then applies the panel's own. CloseCaptureDevice puts the remembered levels back.
void CMainControlPanel::SetupMixer()
{
    CAppContext& c = *m_pContext;
    delete m_pMixer;
    m_pMixer = new CAudioMixer;
    m_pMixer->m_bInvertMonitor = c.InvertMonitor;
    const int count = m_pMixer->GetDeviceCount(MIXER_KIND_RECORDING);
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
        char name[MAXPNAMELEN] = {};
        if (m_pMixer->GetDeviceName(MIXER_KIND_RECORDING, i, name, sizeof(name)) && c.AudioDev == name)
            found = i;
    }
    if (found >= 0) {
        m_pMixer->SelectDevice(found, m_hWnd);
    } else if (count > 0) {
        // The value 100 means "line not chosen yet". Line numbers stored for another mixer device
        // mean nothing on this one, so all three are reset and picked again below.
        c.MxlPrev = c.MxlPlay = c.MxlRec = 100;
        // Only an empty setting is filled in: a remembered audio device that is absent now keeps
        // its name and can be matched at the next opening.
        if (c.AudioDev.empty()) {
            char name[MAXPNAMELEN] = {};
            m_pMixer->GetDeviceName(MIXER_KIND_RECORDING, 0, name, sizeof(name));
            c.AudioDev = name;
        }
        m_pMixer->SelectDevice(0, m_hWnd);
    } else {
        // Without a recording device there is no mixer at all; the null pointer is what the other
        // methods test before they touch a volume.
        delete m_pMixer;
        m_pMixer = nullptr;
        c.m_bNoMixer = 1;
        return;
    }
    if (c.UsesOwnAudioPath())
        m_pMixer->m_bDirectMute = 1;
    auto choose = [this](int* setting, int kind, DWORD type) {
        if (*setting == 100) {
            const int line = FindMixerLine(*m_pMixer, kind, type);
            *setting = line < 0 ? 0 : line;
        }
    };
    choose(&c.MxlPrev, MIXER_KIND_PLAYBACK, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    choose(&c.MxlPlay, MIXER_KIND_PLAYBACK, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    choose(&c.MxlRec, MIXER_KIND_RECORDING, MIXERLINE_COMPONENTTYPE_SRC_LINE);
    // The levels and the record source must be read before the calls below change them, otherwise
    // CloseCaptureDevice would restore the panel's values instead of the system's.
    m_nSavedMasterVolume = m_nMasterVolume = static_cast<int>(m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, c.MxlPrev));
    m_nSavedWaveVolume = m_nWaveVolume = static_cast<int>(m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, c.MxlPlay));
    m_nSavedLineInVolume = m_nLineInVolume = static_cast<int>(m_pMixer->GetVolume(MIXER_KIND_RECORDING, c.MxlRec));
    m_nSavedRecordSource = m_pMixer->GetRecordSource();
    const bool ownAudio = (CapsOf(m_pLiveGraph).nFlags & GM_FLAG_CAPTURE_PART) != 0;
    // A device with its own audio part needs no line input: the record source stays as it was and
    // the graph's volume is set to 100. Otherwise recording is switched to the chosen line.
    if (ownAudio) {
        m_pMixer->SelectRecordSource(m_nSavedRecordSource);
        Cmd(m_pLiveGraph, GMC_SET_VOLUME, 100);
    } else {
        m_pMixer->SelectRecordSource(c.MxlRec);
    }
    m_pMixer->SetVolume(MIXER_KIND_PLAYBACK, c.MxlPrev, static_cast<DWORD>(c.VolPrev));
    m_pMixer->SetVolume(MIXER_KIND_PLAYBACK, c.MxlPlay, static_cast<DWORD>(c.VolPlay));
    // The preview line stays silent until StartViewing reaches its final ApplyViewingMute.
    if (!ownAudio)
        m_pMixer->SetMute(c.MxlPrev, 1);
    SetRecordLevel(c.VolRec);
}

// Creates the live graph for a device, corrects the stored tuner kind to what the hardware has,
// builds the capture side and enters preview mode. Returns 0 on failure.
int CMainControlPanel::BuildDeviceGraph(const char* name, int index)
{
    if (!m_pGraphFactory || !m_pContext || !name)
        return 0;
    CAppContext& c = *m_pContext;
    if (c.DisplayName.empty())
        c.GetDevicePathByName(name, &c.DisplayName);
    // The request holds bare pointers, and name may point into the context's own string. These
    // copies keep both texts valid and unchanged until CreateGraph returns.
    const std::string deviceName = name;
    const std::string path = c.DisplayName;
    GRAPH_REQUEST request = {};
    request.pszDeviceName = deviceName.c_str();
    if (!path.empty()) {
        // Index 0 cannot be told from "not given", so DevIndex is used for it. OpenCaptureDevice
        // has set DevIndex to the same entry, hence both ways name one device.
        request.nDeviceIndex = index ? index : c.DevIndex;
        request.pszPathFragment = path.c_str();
    } else {
        // Without a path the name is the only key, and one shorter than two characters is refused.
        if (deviceName.size() < 2)
            return 0;
        request.nDeviceIndex = c.DevIndex;
    }
    m_pLiveGraph = m_pGraphFactory->CreateGraph(request);
    if (!m_pLiveGraph)
        return 0;
    // The matching call with 0 is made in CloseCaptureDevice once the graph is destroyed.
    NotifyIPSink(c.DisplayName.c_str(), 1);

    int32_t status = m_pLiveGraph->GetStatus();
    // A graph that reports neither side is treated as analog, so that later side tests always find
    // at least one bit.
    if (!(status & (kSideAnalog | kSideDigital)))
        status |= kSideAnalog;
    c.m_nGraphStatus = status;

    const int32_t caps0 = CapsOf(m_pLiveGraph).nCaps0;
    const int kind = CurrentKind();
    // A stored kind the card cannot serve is replaced: digital on an analog-only card becomes
    // cable, an analog kind on a digital-only card becomes digital. Cards with both tuners, or
    // neither, keep the setting.
    if (kind == TUNER_DIGITAL && (caps0 & kCapsAnalogTuner) && !(caps0 & kCapsDigitalTuner))
        SetCurrentKind(TUNER_CABLE);
    else if (kind != TUNER_DIGITAL && (caps0 & kCapsDigitalTuner) && !(caps0 & kCapsAnalogTuner))
        SetCurrentKind(TUNER_DIGITAL);

    int32_t system = 0;
    // A graph that does not answer counts as system type 1.
    c.SystemType = m_pLiveGraph->Command(GMC_SUBCHANNEL_FORWARD, &system) ? system : 1;

    NotifyRemoteProgram(1);
    // The kind must already be corrected here, since it decides which side is selected before the
    // subchannels are built.
    Cmd(m_pLiveGraph, GMC_SELECT_CAPTURE_KIND, CurrentKind() == TUNER_DIGITAL ? kSideDigital : kSideAnalog);
    m_pLiveGraph->Command(GMC_BUILD_SUBCHANNELS, nullptr);
    Cmd(m_pLiveGraph, GMC_SET_RENDERER_ORDER, c.VMRMode);
    NotifyRemoteProgram(0);
    ApplyFrameRate();

    // The size packs the width into the upper 16 bits and the height into the lower: 0x2D001E0 is
    // 720 x 480, 0x2D00240 is 720 x 576. A value below 0x10000 has width 0 and is replaced.
    if (c.PreviewSize < 0x10000)
        c.PreviewSize = IsThirtyFrameStandard(c.Format.c_str()) ? 0x2D001E0 : 0x2D00240;
    if (m_pLiveGraph->Command(GMC_IS_ANALOG_MODE, nullptr) == 1) {
        int32_t size[2] = {c.PreviewSize >> 16, c.PreviewSize & 0xFFFF};
        m_pLiveGraph->Command(GMC_SET_PREVIEW_SIZE, size);
    }
    if (!m_pLiveGraph->SetGraphMode(GM_MODE_PREVIEW)) {
        DTVTrace("the graph refused preview mode\n");
        return 0;
    }
    ApplyAudioCapture(m_pLiveGraph);
    return 1;
}

// Gives a graph the audio device and preview setting. It is called again after a side switch,
// which may have brought in a new graph.
void CMainControlPanel::ApplyAudioCapture(CGraphManager* g)
{
    CAppContext& c = *m_pContext;
    char audio[MAX_PATH] = {};
    snprintf(audio, sizeof(audio), "%s", c.AudioDev.c_str());
    g->Command(GMC_SET_AUDIO_CAPTURE_DEVICE, audio);
    int32_t preview = 0;
    // The state is read before the next line sets it. The answer decides whether ApplyViewingMute
    // and StartViewing work on the graph or on the mixer.
    c.m_bAudioPreview = g->Command(GMC_GET_AUDIO_PREVIEW, &preview) ? preview : 0;
    Cmd(g, GMC_SET_AUDIO_PREVIEW, c.UsePCIAudio);
}

// Derives the rate from the stored format. StartViewing sends it again once it knows which
// standard the device really offers.
void CMainControlPanel::ApplyFrameRate()
{
    if (!m_pLiveGraph || !m_pContext)
        return;
    double rate = IsThirtyFrameStandard(m_pContext->Format.c_str()) ? 29.97 : 25.0;
    m_pLiveGraph->Command(GMC_REC_SET_FRAME_RATE, &rate);
}

// Mutes where the sound actually passes: in the graph when it previews audio, otherwise on the
// mixer's preview line. With neither, nothing happens.
void CMainControlPanel::ApplyViewingMute(int mute)
{
    CAppContext& c = *m_pContext;
    if (c.m_bAudioPreview)
        Cmd(m_pLiveGraph, GMC_SET_MUTE, mute);
    else if (m_pMixer)
        m_pMixer->SetMute(c.MxlPrev, mute);
}

// Brings a built graph to a running picture: mutes, sends country, window, connector and standard,
// runs the graph, tunes, then restores the sound. DoSwitchSide calls it too, so each step must
// bear being repeated.
void CMainControlPanel::StartViewing()
{
    if (!m_pContext || !m_pLiveGraph)
        return;
    CAppContext& c = *m_pContext;
    CGraphManager* g = m_pLiveGraph;

    EnableButtons(0xFFFFEBFF);
    m_nPlayState = PS_LIVE;
    // The user's mute setting is parked here while the start runs silently; it is put back after
    // tuning.
    m_bSavedMute = c.Mute;
    c.Mute = 1;
    if (!c.m_bAudioPreview && m_pMixer)
        m_pMixer->SetMute(c.MxlPrev, 1);

    Cmd(g, GMC_SET_DEVICE_UINUMBER, c.m_nDeviceSlot);
    // CloseCaptureDevice writes the counterpart {7, 0} before it stops the graph.
    int32_t access[2] = {7, 1};
    g->Command(GMC_ACCESS2_WRITE, access);
    Cmd(g, GMC_SET_CHANNEL_COUNT, c.m_db.GetDigitalChannelCount());

    int32_t country = 0;
    if (const AnalogCountry* row = FindAnalogCountryByName(c.Country.c_str())) {
        country = row->code;
        // The country's standard only fills an empty format; one the user has set is kept.
        if (c.Format.empty() && VideoStandardName(row->standard))
            c.Format = VideoStandardName(row->standard);
    } else {
        // A country name missing from the table falls back on the locale's code.
        country = LocaleCountry();
    }
    Cmd(g, GMC_SET_TUNER_MODE, 1);
    Cmd(g, GMC_SET_COUNTRY_CODE, country);
    // Kept because MoveToSiblingDevice must send the same country to the graph it creates.
    c.m_nCountryCode = country;

    if (m_pDisplay) {
        m_pDisplay->AttachVideoWindow(g);
        g->Command(GMC_RESET_SOURCE_RECT, nullptr);
        g->Command(GMC_RESET_DEST_RECT, nullptr);
        // The display holds a bare pointer to the graph, so whoever destroys the graph has to
        // clear it first.
        m_pDisplay->m_pGraph = g;
        m_pDisplay->UpdateVideoPosition(0);
    }

    // Read afresh, since a side switch may have changed what the graph reports. The stored copy is
    // what later source requests are judged by.
    int32_t status = g->GetStatus();
    if (!(status & (kSideAnalog | kSideDigital)))
        status |= kSideAnalog;
    c.m_nGraphStatus = status;
    if (status & kStatusInputs) {
        const int32_t connector = ConnectorOfSource(c.SourceType);
        Cmd(g, GMC_SELECT_VIDEO_CONNECTOR, connector);
        // The button mask depends on the source: one for the tuner, another for the external
        // inputs. ShowSourceOSD uses the same pair.
        EnableButtons(connector == GM_CONNECTOR_TUNER ? 0xFFFFEBFF : 0xFFF9AACE);
    } else {
        EnableButtons(0xFFFFEBFF);
    }

    const int kind = CurrentKind();
    if (status & kStatusPicture) {
        // The five picture settings have consecutive command codes, so i selects both the command
        // and the stored value.
        for (int i = 0; i < 5; ++i) {
            int32_t range[5] = {};
            if (!g->Command(GMC_GET_PROCAMP_RANGE + i, range))
                continue;
            // Each tuner kind has its own five values in one flat array: kind 3 with setting 2 is
            // entry 3 * 5 + 2 = 17.
            int& stored = c.VideoProperty_V2[(kind % 5) * 5 + i];
            // range[0] and range[1] are the limits and range[3] is the replacement. With limits 0
            // and 100, a stored 120 is replaced by range[3], not cut to 100.
            if (stored < range[0] || stored > range[1])
                stored = range[3];
        }
    }

    int32_t standard = 0x1;
    if (status & kStatusStandards) {
        int32_t offered = 0;
        g->Command(GMC_GET_AVAILABLE_TV_FORMATS, &offered);
        // The stored format may not be among those the device offers, so from here on the picked
        // standard counts.
        standard = PickOfferedStandard(offered, c.Format.c_str());
    }
    // Devices that report no standards are run at 29.97 frames.
    const bool thirty = !(status & kStatusStandards) || IsThirtyFrameStandard(VideoStandardName(standard));
    double rate = thirty ? 29.97 : 25.0;
    g->Command(GMC_REC_SET_FRAME_RATE, &rate);
    // A value above 1 means no rate was chosen yet; it becomes 1 for 29.97 or 0 for 25 frames. The
    // recording defaults below depend on it.
    if (c.FrameRate > 1)
        c.FrameRate = thirty ? 1 : 0;

    // Quality 100 marks recording settings that were never chosen. The whole set is filled in at
    // once, with the height following the frame rate: 576 lines for rate 0, otherwise 480.
    if (c.Quality == 100) {
        c.RecFormat = 2;
        if (c.VideoDev == kM630)
            c.EncMode = 21;
        c.VideoBitrate = 6400, c.AudioBitrate = 224, c.AudioFreq = 48000, c.VBR = 0, c.RecResX = 720;
        if (c.FrameRate == 0)
            c.Quality = 13, c.RecResY = 576;
        else
            c.Quality = 1, c.RecResY = 480;
        // If either dimension is still unset both are replaced, giving 352 x 240 or 352 x 288.
        if (c.VideoCodecResX == 100 || c.VideoCodecResY == 100) {
            c.VideoCodecResX = 352;
            c.VideoCodecResY = c.FrameRate == 1 ? 240 : 288;
        }
    }

    if (kind == TUNER_DIGITAL) {
        Cmd(g, GMC_SET_AUDIO_DECODER_OPTION, GetSpeakerChannelCount());
        Cmd(g, GMC_SET_AUDIO_CHANNEL, c.AudioMapping);
        Cmd(m_pPlaybackGraph, GMC_SET_AUDIO_CHANNEL, c.AudioMapping);
    }

    // The answer is kept and sent back with GMC_USE_TABLE_TUNER below, and again to a sibling
    // device's graph.
    c.m_bUseFreqTableTuner = Cmd(g, GMC_LOCATE_CHANNEL_TABLE, country);
    Cmd(g, GMC_SET_TV_FORMAT, standard);

    c.StandardSelect = StandardSelectIndex(country, standard);
    for (int k = 0; k < TUNER_KINDS; ++k) {
        ChannelPropertyRecord* props = c.m_db.Properties(k);
        for (int i = 0; props && i < kChannelsPerTable; ++i) {
            // A channel whose own standard equals the general one loses it: with StandardSelect 2,
            // an entry of 2 becomes -1 while a 5 stays. If the general index is itself -1, all
            // entries are cleared.
            if (c.StandardSelect == -1 || props[i].VideoStandard == c.StandardSelect)
                props[i].VideoStandard = -1;
        }
    }

    const bool m630 = c.VideoDev == kM630;
    if (m630) {
        if (m_pDisplay) {
            HWND main = m_pDisplay->m_hWnd;
            g->Command(GMC_SET_VIDEO_OWNER, &main);
            g->Command(GMC_SET_MESSAGE_DRAIN, &main);
        }
        g->Command(GMC_RESET_SOURCE_RECT, nullptr);
        g->Command(GMC_RESET_DEST_RECT, nullptr);
        // The mode changes after the window was attached above, so for this device the rectangles
        // are reset and the window is attached a second time.
        g->SetGraphMode(GM_MODE_FAMILY_66);
        if (m_pDisplay)
            m_pDisplay->AttachVideoWindow(g);
    }

    // Captions are started only for kinds 2 to 4. For any other kind the setting is dropped to 0,
    // so it does not come back when the user returns.
    if (c.CC && kind >= 2 && kind <= 4) {
        c.CC = 0;
        ToggleClosedCaptions();
    } else {
        c.CC = 0;
    }

    // Everything above is set on a graph not yet started by this call; input type and channel
    // follow once it runs.
    g->Run();

    if (status & kStatusTuner) {
        // For this device the connector is sent once more now that the graph is running.
        if (c.VideoDev == kWSeries)
            Cmd(g, GMC_SELECT_VIDEO_CONNECTOR, ConnectorOfSource(c.SourceType));
        Cmd(g, GMC_SET_INPUT_TYPE, kind);
        Cmd(g, GMC_USE_TABLE_TUNER, c.m_bUseFreqTableTuner);
        // With RangeScan an analog kind uses 1 to MaxRange. Otherwise the graph supplies the
        // limits, and a limit it does not answer keeps its earlier value.
        if (kind < TUNER_DIGITAL && c.RangeScan) {
            c.m_anFirstChannel[kind] = 1;
            c.m_anLastChannel[kind] = c.MaxRange;
        } else {
            int32_t value = 0;
            if (g->Command(GMC_GET_MAX_CHANNEL, &value))
                c.m_anLastChannel[kind] = value;
            if (g->Command(GMC_GET_MIN_CHANNEL, &value))
                c.m_anFirstChannel[kind] = value;
        }
        if (c.SourceType == 1) {
            int& channel = c.ChannelNumber2[kind];
            // Stored channels index the table from 0 while the limits count from 1: with a first
            // channel of 2, an index that is too high becomes 1.
            if (channel > c.m_anLastChannel[kind])
                channel = c.m_anFirstChannel[kind] - 1;
            const ChannelRecord* table = c.m_db.Channels(kind);
            // The index is checked before the table is read, as the line above can yield -1. A
            // disabled or invalid channel is left to ChannelUp.
            if (channel >= 0 && channel < kChannelsPerTable && table[channel].Enable)
                ChangeChannel(g, kind, channel, 1, 0, 1);
            else
                ChannelUp(g, kind, 0, -1);
        }
    }

    m_bYCSupported = 0;
    if (c.VideoDev == kTVCapture) {
        // The third byte carries the answer back. It starts as 0xFF, so a graph that leaves it
        // untouched is not taken for a 1.
        uint8_t bytes[3] = {0xA0, 0x58, 0xFF};
        if (g->Command(GMC_WRITE_REGISTER, bytes) && bytes[2] == 1)
            m_bYCSupported = 1;
    } else if (c.VideoDev == kPulse) {
        int32_t flag = 0;
        g->Command(GMC_GET_YC_SUPPORT, &flag);
        m_bYCSupported = flag ? 1 : 0;
    } else if (c.VideoDev == kWSeries) {
        m_bYCSupported = ReadWSeriesYCSupport();
    }
    // CloseCaptureDevice uses the same flag to decide whether the tool must be run once more at
    // the end.
    c.m_bYCSSupported = m_bYCSupported;
    if (m_bYCSupported)
        RunYCToolCustom(c.YCSMode);

    // Only now, with the channel tuned, does the user's own mute setting apply again. A scheduled
    // recording may still override it below.
    c.Mute = m_bSavedMute;
    ApplyViewingMute(c.Mute);
    if (m_btnMute.m_hWnd)
        m_btnMute.SetState(c.Mute ? 1 : 0);

    if (m_pMixer) {
        DWORD lo = 0, hi = 0;
        m_pMixer->GetVolumeRange(MIXER_KIND_PLAYBACK, c.MxlPrev, &lo, &hi);
        // The stored volume is pulled into the line's range: 70000 on a line of 0 to 65535 becomes
        // 65535. An upper limit of 0 is taken as unknown and not applied.
        if (c.VolPrev < static_cast<int>(lo))
            c.VolPrev = static_cast<int>(lo);
        if (hi && c.VolPrev > static_cast<int>(hi))
            c.VolPrev = static_cast<int>(hi);
        // The volume steps start from the slider: it spans the master line.
        if (m_pLCDPanel && hi > lo)
            m_pLCDPanel->SetVolumeRange(static_cast<int>(lo), static_cast<int>(hi), c.VolPrev);
    } else if (c.m_bAudioPreview && m_pLCDPanel) {
        // Without a mixer the slider spans the graph's own volume, provided the graph answers both
        // limits and they form a real range.
        int32_t lo = 0, hi = 0, now = 0;
        if (g->Command(GMC_GET_VOLUME_MIN, &lo) && g->Command(GMC_GET_VOLUME_MAX, &hi) && hi > lo) {
            g->Command(GMC_GET_VOLUME, &now);
            m_pLCDPanel->SetVolumeRange(lo, hi, now);
        }
    }
    CTelvixDTVApp* app = TheApp();
    if (app && IsRecordCommandLine(app->m_lpCmdLine) && app->m_pScheduleBlock) {
        const int32_t date = app->m_pScheduleBlock->nDate, time = app->m_pScheduleBlock->nStartTime;
        // A schedule block with neither date nor time names no schedule, so the list is not
        // searched and the current mute setting is just applied again.
        if (date || time) {
            std::lock_guard<std::recursive_mutex> lock(c.m_schedules.m_csLock);
            for (const CScheduleItem& item : c.m_schedules.m_aSchedules) {
                // Date and start time identify the schedule, but it must still be pending and use
                // a source this panel can show. Its mute setting then replaces the user's.
                if (item.Date == date && item.StartTime == time && item.Done == SCHED_PENDING &&
                    (item.Source < SCHED_SOURCE_FM || item.Source == SCHED_SOURCE_COMPONENT)) {
                    c.Mute = item.Mute;
                    ApplyViewingMute(c.Mute);
                    break;
                }
            }
        } else {
            ApplyViewingMute(c.Mute);
        }
    }

    // Noise reduction runs for the analog tuner only. Deinterlacing runs for the analog tuner and
    // the external inputs, and a digital picture gets neither.
    if (c.SourceType == 1 && kind == TUNER_DIGITAL) {
        SetNoiseReductionLevel(0);
        SetDeinterlaceLevel(0);
    } else if (c.SourceType == 1) {
        SetNoiseReductionLevel(c.NoiseFilter);
        SetDeinterlaceLevel(c.DeinterlaceFilter);
    } else {
        SetNoiseReductionLevel(0);
        SetDeinterlaceLevel(c.DeinterlaceFilter);
    }

    if (m630) {
        // For this one country code the graph is stopped and started again after a pause of 100
        // ms.
        if (country == 852) {
            g->Stop();
            Sleep(100);
            g->Run();
        }
        c.RecLockChn = 1;
    }
    // Comes last, so that the properties of the current channel prevail over the general settings
    // made above.
    ApplyCurrentChannelProperties(g, kind, nullptr);
}

// Takes everything down in the reverse order: recording, sub windows, live graph, playback graph,
// mixer. Null graphs are skipped, so a second call does no harm.
void CMainControlPanel::CloseCaptureDevice()
{
    // A recording still running is stopped and named first: its "pvr.tmp"
    // would be overwritten by the next one.
    if (m_nPlayState == PS_PLAYBACK || m_nPlayState == PS_PLAYBACK_PAUSED || m_nPlayState == PS_RECORDING ||
        m_nPlayState == PS_SCHEDULED_RECORDING || m_nPlayState == PS_RECORDING_PAUSED)
        OnRecord();
    CloseSubWindows();
    if (m_pGraphFactory && m_pLiveGraph) {
        // The tool and the register write need a graph that still exists, so both come before Stop
        // and DestroyGraph.
        if (m_bYCSupported)
            RunYCToolCustom(3);
        int32_t access[2] = {7, 0};
        m_pLiveGraph->Command(GMC_ACCESS2_WRITE, access);
        m_pLiveGraph->Stop();
        // The display must let go of the graph before it is destroyed, or it would keep a dangling
        // pointer.
        if (m_pDisplay && m_pDisplay->m_pGraph == m_pLiveGraph)
            m_pDisplay->m_pGraph = nullptr;
        m_pGraphFactory->DestroyGraph(m_pLiveGraph);
        m_pLiveGraph = nullptr;
        NotifyIPSink(m_pContext ? m_pContext->DisplayName.c_str() : "", 0);
    }
    if (m_pGraphFactory && m_pPlaybackGraph) {
        m_pPlaybackGraph->Stop();
        m_pGraphFactory->DestroyGraph(m_pPlaybackGraph);
        m_pPlaybackGraph = nullptr;
    }
    // Also covers a display that was showing the playback graph.
    if (m_pDisplay)
        m_pDisplay->m_pGraph = nullptr;
    if (m_pContext && !m_pContext->m_bFirstRun && m_pMixer) {
        CAppContext& c = *m_pContext;
        // The current levels are read into the settings before the system's levels are restored.
        // The other way round, the system's levels would be saved as the user's.
        c.VolPrev = static_cast<int>(m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, c.MxlPrev));
        c.VolPlay = static_cast<int>(m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, c.MxlPlay));
        m_pMixer->SetVolume(MIXER_KIND_PLAYBACK, c.MxlPrev, static_cast<DWORD>(m_nSavedMasterVolume));
        m_pMixer->SetVolume(MIXER_KIND_PLAYBACK, c.MxlPlay, static_cast<DWORD>(m_nSavedWaveVolume));
        m_pMixer->SetVolume(MIXER_KIND_RECORDING, c.MxlRec, static_cast<DWORD>(m_nSavedLineInVolume));
        m_pMixer->SelectRecordSource(m_nSavedRecordSource);
        delete m_pMixer;
        m_pMixer = nullptr;
    }
}

// Moves a two-device card to its other half by replacing the live graph. Returns 0 with nothing
// changed when no sibling exists, but with m_pLiveGraph null when the new graph cannot be created.
int CMainControlPanel::MoveToSiblingDevice(bool toDigital)
{
    CAppContext& c = *m_pContext;
    std::string curName, curPath, name, path;
    const int current = m_pLiveGraph->GetDeviceIndex();
    c.GetDeviceInfo(current, &curName, &curPath);
    int sibling = -1;
    for (int i = 0; i < c.GetDeviceCount() && sibling < 0; ++i) {
        c.GetDeviceInfo(i, &name, &path);
        // A sibling differs from the current device in index, name and path, yet its path belongs
        // to the same device instance. This keeps a second identical card from being taken.
        if (i != current && name != curName && path != curPath && MatchDeviceInstance(curPath.c_str(), path.c_str()))
            sibling = i;
    }
    if (sibling < 0)
        return 0;
    CloseSubWindows();
    m_pLiveGraph->Stop();
    if (m_pDisplay)
        m_pDisplay->m_pGraph = nullptr;
    m_pGraphFactory->DestroyGraph(m_pLiveGraph);
    m_pLiveGraph = nullptr;
    c.GetDeviceInfo(sibling, &name, &path);
    // The request points into name and path, which live until the method returns.
    GRAPH_REQUEST request = {sibling, name.c_str(), 0, path.c_str()};
    m_pLiveGraph = m_pGraphFactory->CreateGraph(request);
    if (!m_pLiveGraph)
        return 0;
    SetDeviceSettings(sibling, name, path);
    // The new graph knows nothing of what the old one was told, so renderer, channel table and
    // tuner choice are sent again.
    Cmd(m_pLiveGraph, GMC_SET_RENDERER_ORDER, c.VMRMode);
    Cmd(m_pLiveGraph, GMC_LOCATE_CHANNEL_TABLE, c.m_nCountryCode);
    Cmd(m_pLiveGraph, GMC_USE_TABLE_TUNER, c.m_bUseFreqTableTuner);
    if (toDigital)
        Cmd(m_pLiveGraph, GMC_SET_CHANNEL_COUNT, c.m_db.GetDigitalChannelCount());
    return 1;
}

// Switches between the analog and digital side and restarts viewing there. Returns 0 when the side
// is already active, is not reported in the graph status or cannot be selected.
int CMainControlPanel::DoSwitchSide(int side, bool twoDevice)
{
    CAppContext& c = *m_pContext;
    const int kind = CurrentKind();
    const int currentSide = kind == TUNER_DIGITAL ? kSideDigital : kSideAnalog;
    if (!m_pLiveGraph || side == currentSide || !(c.m_nGraphStatus & side))
        return 0;
    // This comes before all else because it replaces m_pLiveGraph, and each command below must
    // reach the new graph.
    if (twoDevice && !MoveToSiblingDevice(side == kSideDigital))
        return 0;
    if (!twoDevice && m_SubWindows.empty()) {
        // The picture is shrunk to one pixel before the graph stops. A two-device card skips this,
        // as its old graph is already gone.
        int32_t tiny[4] = {0, 0, 1, 1};
        m_pLiveGraph->Command(GMC_SET_VIDEO_POSITION, tiny);
        m_pLiveGraph->Stop();
    }
    CloseSubWindows();
    NotifyRemoteProgram(1);
    if (!Cmd(m_pLiveGraph, GMC_SELECT_CAPTURE_KIND, side)) {
        // The notice sent above must be withdrawn on this early return as well.
        NotifyRemoteProgram(0);
        return 0;
    }
    const GM_CAPABILITIES caps = CapsOf(m_pLiveGraph);
    // The connector number is a bit field in nCaps1, masked out and shifted down. Subchannels are
    // built only on a digital tuner whose connector reads 0.
    const int32_t connector = (caps.nCaps1 & GM_CAPS_CONNECTOR_MASK) >> GM_CAPS_CONNECTOR_SHIFT;
    if ((caps.nCaps0 & kCapsDigitalTuner) && connector == 0)
        m_pLiveGraph->Command(GMC_BUILD_SUBCHANNELS, nullptr);
    // A side whose picture does not connect is told to the user; viewing
    // still starts on it, so that the other side stays reachable.
    if (!m_pLiveGraph->SetGraphMode(GM_MODE_PREVIEW)) {
        DTVTrace("the graph refused preview mode on side 0x%X (0x%08X)\n", side,
                 static_cast<unsigned>(g_LastError.GetError()));
        ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, 0, 0);
    }
    ApplyAudioCapture(m_pLiveGraph);
    if (side == kSideDigital) {
        // The analog kind being left is remembered for the way back. Only antenna is restored as
        // such; any other remembered kind returns as cable.
        c.TunerTypeHigh = kind;
        SetCurrentKind(TUNER_DIGITAL);
    } else {
        SetCurrentKind(c.TunerTypeHigh == TUNER_ANTENNA ? TUNER_ANTENNA : TUNER_CABLE);
    }
    c.m_bFirstRun = 1;
    // The new kind must be set before this, since StartViewing tunes and picks its settings by it.
    StartViewing();
    c.m_bFirstRun = 0;
    // The flag is only ever raised here: without its own audio path the mixer keeps the value it
    // had.
    if (m_pMixer)
        m_pMixer->m_bDirectMute = c.UsesOwnAudioPath() ? 1 : m_pMixer->m_bDirectMute;
    NotifyRemoteProgram(0);
    return 1;
}

// Changes the side within the present graph. Moving to a sibling device is left to OnSelectSource.
int CMainControlPanel::SwitchTunerMode(int side)
{
    if (!m_pContext || !m_pLiveGraph)
        return 0;
    return DoSwitchSide(side, false);
}

// Steps to the next source and wraps from 5 to 1. The choice itself is carried out by
// OnSelectSource.
void CMainControlPanel::CycleSource()
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    int t = c.SourceType + 1;
    if (t > 5)
        t = 1;
    if (CurrentKind() != TUNER_DIGITAL && m_pLiveGraph) {
        const int32_t caps0 = CapsOf(m_pLiveGraph).nCaps0;
        // The tests run in order so that one skip can lead to the next: with none of the three
        // inputs, 2 becomes 3, then 4, then 5.
        if (t == 2 && !(caps0 & kCapsComposite))
            t = 3;
        if (t == 3 && !(caps0 & kCapsSVideo))
            t = 4;
        if (t == 4 && !(caps0 & kCapsComponent))
            t = 5;
    }
    // Source 3, for example, is sent as 5003 with the top bit set.
    OnSelectSource(static_cast<UINT>(5000 + t) | 0x80000000u);
}

// Turns a source number into a connector choice, a side switch or both, depending on the card. The
// switch comes first, then the connector, then the channel is tuned again.
void CMainControlPanel::OnSelectSource(UINT id)
{
    if (!m_pContext || !m_pLiveGraph)
        return;
    // The top bit marks a call from CycleSource.
    const bool cycling = (id & 0x80000000u) != 0;
    int t = static_cast<int>(id & 0x7FFFFFFF) - 5000;
    // An unknown number selects the tuner.
    if (t > 5 || t < 1)
        t = 1;
    CAppContext& c = *m_pContext;
    const int kindBefore = CurrentKind();
    const int32_t status = c.m_nGraphStatus;
    const GM_CAPABILITIES caps = CapsOf(m_pLiveGraph);
    const bool twoDevice = (caps.nCaps0 & kCapsClassMask) == kCapsTwoDevices;
    const bool hybrid = (status & kSideAnalog) && (status & kSideDigital);
    // 0 means the side stays as it is.
    int wantSide = 0;
    bool selectInput = false;
    if (hybrid || twoDevice) {
        if (t == 5) {
            // Both tuners are stored as source 1; the current side tells them apart, so 5 is never
            // kept in SourceType.
            c.SourceType = 1;
            wantSide = kSideDigital;
        } else if (cycling && c.SourceType == 1 && m_pLiveGraph->Command(GMC_IS_DIGITAL_MODE, nullptr) == 1) {
            // The digital tuner is followed by the analog tuner.
            c.SourceType = 1;
            wantSide = kSideAnalog;
        } else {
            c.SourceType = t;
            // The external inputs and the analog tuner need the analog side. The connector waits
            // in selectInput until that switch is done.
            if (kindBefore == TUNER_DIGITAL)
                wantSide = kSideAnalog;
            selectInput = true;
        }
    } else if ((status & kStatusExternalAnalog) && (caps.nCaps0 & kCapsClassMask) != 0) {
        // The tuner works on the digital side, the external inputs on the analog side.
        if (t == 5)
            t = 1;
        if (c.SourceType == 1 && t != 1) {
            c.SourceType = t;
            wantSide = kSideAnalog;
            // DoSwitchSide reads this when it goes to the analog side, so the kind there becomes
            // cable.
            c.TunerTypeHigh = TUNER_CABLE;
        } else if (t == 1 && c.SourceType != 1) {
            c.SourceType = 1;
            wantSide = kSideDigital;
        } else {
            c.SourceType = ShowSourceOSD(m_pLiveGraph, kindBefore, t);
        }
    } else {
        if (t == 5)
            t = 1;
        c.SourceType = ShowSourceOSD(m_pLiveGraph, kindBefore, t);
    }
    if (wantSide)
        DoSwitchSide(wantSide, twoDevice);
    // A failed move to the sibling device can leave no live graph, hence the new test.
    if (selectInput && m_pLiveGraph)
        c.SourceType = ShowSourceOSD(m_pLiveGraph, kindBefore, t);
    if (CurrentKind() != kindBefore && !m_SubWindows.empty())
        CloseSubWindows();
    // The kind is asked for again here, because the switch may have changed it and each kind has
    // its own last channel.
    if (c.SourceType == 1 && m_pLiveGraph)
        ChangeChannel(m_pLiveGraph, CurrentKind(), c.ChannelNumber2[CurrentKind()], 1, 0, 1);
    RefreshLCDStatus();
}

// Selects the connector, adjusts filters and buttons, shows the name on screen and returns the
// source number for the caller to store in SourceType.
int CMainControlPanel::ShowSourceOSD(CGraphManager* graph, int kind, int source)
{
    if (!graph || !m_pContext)
        return 0;
    // Passed by address, and the switch below reads it after the call, so a value the graph writes
    // back would decide.
    int32_t connector = ConnectorOfSource(source);
    graph->Command(GMC_SELECT_VIDEO_CONNECTOR, &connector);
    char text[32] = {};
    int result = connector;
    switch (connector) {
    case GM_CONNECTOR_TUNER:
        // The filters are left alone for digital, where StartViewing has set them to 0.
        if (kind != TUNER_DIGITAL) {
            SetNoiseReductionLevel(m_pContext->NoiseFilter);
            SetDeinterlaceLevel(m_pContext->DeinterlaceFilter);
        }
        EnableButtons(0xFFFFEBFF);
        // The number is padded to three digits, so 7 shows as "CH 007".
        snprintf(text, sizeof(text), "CH %03d", m_pContext->ChannelNumber2[kind % 5]);
        result = 1;
        break;
    case GM_CONNECTOR_COMPOSITE:
    case GM_CONNECTOR_SVIDEO:
    case GM_CONNECTOR_COMPONENT:
        SetNoiseReductionLevel(0);
        SetDeinterlaceLevel(m_pContext->DeinterlaceFilter);
        EnableButtons(0xFFF9AACE);
        snprintf(text, sizeof(text), "%s",
                 connector == GM_CONNECTOR_COMPOSITE ? "Composite"
                 : connector == GM_CONNECTOR_SVIDEO  ? "S-Video"
                                                     : "YrYbY");
        // The component connector has a number of its own and is turned back into source 4.
        // Composite and S-Video have the same number as source and connector.
        result = connector == GM_CONNECTOR_COMPONENT ? 4 : connector;
        break;
    default: return connector;
    }
    if (m_pOSD)
        m_pOSD->ShowText(text, 4);
    return result;
}
