// The main control panel's audio, picture and sleep operations: one volume
// step, mute and the record level on the sound path of the play state (the
// sound card's mixer, or the graph's own audio for cards that carry it), the
// picture values with the channel's offsets, the tuning extras and the sleep
// timer with its power-off.
#include <dsound.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "App.h"
#include "AppContext.h"
#include "AudioMixer.h"
#include "DTVTrace.h"
#include "DisplayWnd.h"
#include "DsComPtr.h"
#include "GraphManager.h"
#include "HybridDigitalCapture.h"
#include "MainControlPanel.h"
#include "OSDWnd.h"
#include "PanelDialogs.h"
#include "PanelSystem.h"
#include "RegSettings.h"
#include "ShutdownCountdownDlg.h"
#include "TvxWindows.h"
#include "VideoStandards.h"

using namespace tvx;

namespace {

constexpr UINT_PTR kSleepCountdownTimer = 154;
// The countdown shows 20 down to 0, so the power-off comes on the 21st tick, not the 20th.
constexpr int kSleepCountdownStart = 20;
// The one-second timer asks for the shutdown this long before the deadline.
constexpr int kSleepWarningSeconds = 30;
// FILETIME counts in units of 100 nanoseconds, so one second is ten million of them.
constexpr ULONGLONG kFileTimeSecond = 10000000ULL;
constexpr int32_t kPlaybackStreamsAnswer = 4;
constexpr char kNoServiceName[] = "No service name";

// Joins the two 32-bit halves into one number so that times can be added and compared. A time that
// can't be converted gives 0, because ft starts out cleared.
ULONGLONG FileTimeOf(const SYSTEMTIME& t)
{
    FILETIME ft = {};
    SystemTimeToFileTime(&t, &ft);
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Takes 64-bit values so that callers can step past either end of a 32-bit range before the result
// is cut back. The limits themselves must fit an int.
int Clamp(long long value, long long lo, long long hi)
{
    return static_cast<int>(std::min(std::max(value, lo), hi));
}

// The tuner kind whose channel table a picture source or channel lookup uses.
int KindOfSource(int source)
{
    return source == TUNER_CABLE || source == TUNER_ANTENNA ? source : TUNER_DIGITAL;
}

} // namespace

bool IsPlayableFileName(const char* name)
{
    if (!name)
        return false;
    std::string upper(name);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char holds for non-ASCII letters.
    for (char& ch : upper)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    for (const char* ext : {".AVI", ".MPG", ".WMV", ".TS"}) {
        if (upper.find(ext) != std::string::npos)
            return true;
    }
    return false;
}

int SpeakerChannelsOfConfig(DWORD config)
{
    // Only the low byte names the speaker layout; the stereo geometry sits in higher bits. Wide
    // stereo, 0x00140004, is masked to 4 and gives the default of 2, as do mono and headphones.
    switch (config & 0xFF) {
    case DSSPEAKER_QUAD: return 4;
    case DSSPEAKER_SURROUND: return 5;
    case DSSPEAKER_5POINT1: return 6;
    case DSSPEAKER_7POINT1:
    case DSSPEAKER_7POINT1_SURROUND: return 8;
    default: return 2;
    }
}

// Answers 2 whenever DirectSound can't be opened or asked, so callers get a usable count even on a
// PC without a sound device.
int CMainControlPanel::GetSpeakerChannelCount()
{
    TvxComPtr<IDirectSound8> sound;
    if (DirectSoundCreate8(nullptr, sound.Put(), nullptr) != S_OK || !sound)
        return 2;
    DWORD config = 0;
    if (sound->GetSpeakerConfig(&config) != S_OK)
        return 2;
    return SpeakerChannelsOfConfig(config);
}

// Tells whether the graph carries its own audio, which decides between graph commands and the
// mixer in the methods below. A null graph counts as having none, so callers needn't check first.
bool CMainControlPanel::HasCapturePart(CGraphManager* graph)
{
    if (!graph)
        return false;
    GM_CAPABILITIES caps = {};
    graph->GetCapabilities(&caps);
    return (caps.nFlags & GM_FLAG_CAPTURE_PART) != 0;
}

CGraphManager* CMainControlPanel::MainWindowGraph() const
{
    // An existing display decides alone: if its graph is null the result is null, with no fall
    // back to the live graph.
    return m_pDisplay ? m_pDisplay->m_pGraph : m_pLiveGraph;
}

// Playback and time shift, paused or not, use the play line; other states, recording included, use
// the preview line.
int CMainControlPanel::CurrentVolumeLine() const
{
    switch (m_nPlayState) {
    case PS_TIMESHIFT:
    case PS_PLAYBACK:
    case PS_PLAYBACK_PAUSED:
    case PS_TIMESHIFT_PAUSED: return m_pContext->MxlPlay;
    default: return m_pContext->MxlPrev;
    }
}

// Moves the volume by a twentieth of the device's range. The mixer has priority here, and the
// graph is asked only when there is no mixer. On a range of 0 to 65535 the step is 3276, so going
// up from 65000 gives 68276, which is cut back to 65535.
void CMainControlPanel::ChangeVolume(bool up)
{
    if (!m_pContext)
        return;
    const bool slider = m_pLCDPanel && m_pLCDPanel->HasVolumeSlider();
    long long lo = 0, hi = 0, base = 0;
    if (m_pMixer) {
        const int line = CurrentVolumeLine();
        DWORD mn = 0, mx = 0;
        // Without a range the step would set the line to 0.
        if (!m_pMixer->GetVolumeRange(MIXER_KIND_PLAYBACK, line, &mn, &mx))
            return;
        lo = mn, hi = mx;
        // With a slider its position is the starting point, not the device's level, so the slider
        // has to be kept in step with outside changes; OnMixerControlChange does that.
        base = slider ? m_pLCDPanel->GetVolumePosition() : m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, line);
        const long long step = (hi - lo) / 20;
        // The sum is signed and 64 bits wide, so stepping down from 1000 by 3276 gives -2276 and
        // then the minimum. In DWORD arithmetic it would wrap to a huge volume.
        const int value = Clamp(base + (up ? step : -step), lo, hi);
        m_pMixer->SetVolume(MIXER_KIND_PLAYBACK, line, static_cast<DWORD>(value));
        if (slider)
            m_pLCDPanel->SetVolumePosition(value, true);
        ShowVolumeOSD();
        DTVTrace("volume %d of %d..%d (mixer line %d)\n",
                 static_cast<int>(m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, line)), static_cast<int>(lo),
                 static_cast<int>(hi), line);
        return;
    }
    CGraphManager* graph = MainWindowGraph();
    if (!HasCapturePart(graph))
        return;
    int32_t mx = 0, mn = 0, current = 0;
    graph->Command(GMC_GET_VOLUME_MAX, &mx);
    graph->Command(GMC_GET_VOLUME_MIN, &mn);
    if (!slider)
        graph->Command(GMC_GET_VOLUME, &current);
    base = slider ? m_pLCDPanel->GetVolumePosition() : current;
    const long long step = (static_cast<long long>(mx) - mn) / 20;
    int32_t value = Clamp(base + (up ? step : -step), mn, mx);
    graph->Command(GMC_SET_VOLUME, &value);
    if (slider)
        m_pLCDPanel->SetVolumePosition(value, true);
    ShowVolumeOSD();
    // Read back for the trace only; -1 in the trace means the graph left the value unwritten.
    int32_t now = -1;
    graph->Command(GMC_GET_VOLUME, &now);
    DTVTrace("volume %d of %d..%d (graph)\n", now, mn, mx);
}

void CMainControlPanel::OnVolumeUp()
{
    // The handler can be reached while the button is hidden or not yet created, and then the
    // volume must stay as it is.
    if (m_btnVolumeUp.m_hWnd && m_btnVolumeUp.IsWindowVisible())
        ChangeVolume(true);
}

void CMainControlPanel::OnVolumeDown()
{
    if (m_btnVolumeDown.m_hWnd && m_btnVolumeDown.IsWindowVisible())
        ChangeVolume(false);
}

// Reads the level back from the device instead of taking it from the caller, so the bar shows what
// the device really holds. It must therefore run after the new volume has been set.
void CMainControlPanel::ShowVolumeOSD()
{
    if (!m_pContext || !m_pOSD)
        return;
    int value = 0, lo = 0, hi = 0;
    if (m_pMixer) {
        const int line = CurrentVolumeLine();
        DWORD mn = 0, mx = 0;
        m_pMixer->GetVolumeRange(MIXER_KIND_PLAYBACK, line, &mn, &mx);
        lo = static_cast<int>(mn), hi = static_cast<int>(mx);
        value = static_cast<int>(m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, line));
    } else {
        CGraphManager* graph = MainWindowGraph();
        if (!HasCapturePart(graph))
            return;
        int32_t mx = 0, mn = 0, v = 0;
        graph->Command(GMC_GET_VOLUME_MAX, &mx);
        graph->Command(GMC_GET_VOLUME_MIN, &mn);
        graph->Command(GMC_GET_VOLUME, &v);
        value = v, lo = mn, hi = mx;
    }
    m_pOSD->ShowLevelBar(value, lo, hi, 2);
}

// Brings the slider in line with a volume that changed on the device. Returns -1 when there is
// neither a mixer nor a graph with its own audio, otherwise 0.
LRESULT CMainControlPanel::OnMixerControlChange(WPARAM, LPARAM)
{
    if (!m_pContext)
        return 0;
    int value = 0;
    if (m_pMixer) {
        value = static_cast<int>(m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, CurrentVolumeLine()));
    } else {
        CGraphManager* graph = MainWindowGraph();
        if (!HasCapturePart(graph))
            return -1;
        int32_t v = 0;
        graph->Command(GMC_GET_VOLUME, &v);
        value = v;
    }
    CSlavePanel* lcd = m_pLCDPanel;
    // Nothing is redrawn when the slider already stands at the device's value, so a notification
    // without a real change doesn't bring up the volume bar.
    if (lcd && lcd->m_hWnd && lcd->m_bOpen && lcd->HasVolumeSlider() && lcd->GetVolumePosition() != value) {
        lcd->SetVolumePosition(value, false);
        ShowVolumeOSD();
    }
    return 0;
}

// Flips the stored mute state first, then applies that state to the sound path, window title, OSD,
// button and LCD. Unlike the volume methods, it tries the graph before the mixer.
void CMainControlPanel::OnMute()
{
    if (!m_pContext || !m_pOSD || !m_btnMute.m_hWnd || !m_btnMute.IsWindowEnabled())
        return;
    CAppContext& c = *m_pContext;
    c.Mute = !c.Mute;
    CGraphManager* graph = MainWindowGraph();
    if (HasCapturePart(graph)) {
        int32_t mute = c.Mute;
        graph->Command(GMC_SET_MUTE, &mute);
        // The capabilities are fetched again after the command, so the trace can show the graph's
        // own mute flag beside the requested state.
        GM_CAPABILITIES caps = {};
        graph->GetCapabilities(&caps);
        DTVTrace("mute %d (graph muted %d)\n", c.Mute, (caps.nFlags & GM_FLAG_MUTED) ? 1 : 0);
    } else if (m_pMixer) {
        DTVTrace("mute %d (mixer, play state %d)\n", c.Mute, m_nPlayState);
        // The recording states go through SetMute, the others through SetLineMute. Time shift acts
        // on the play line, the remaining states on the preview line.
        switch (m_nPlayState) {
        case PS_RECORDING:
        case PS_SCHEDULED_RECORDING:
        case PS_RECORDING_PAUSED: m_pMixer->SetMute(c.MxlPrev, c.Mute); break;
        case PS_TIMESHIFT:
        case PS_TIMESHIFT_PAUSED: m_pMixer->SetLineMute(c.MxlPlay, c.Mute); break;
        default: m_pMixer->SetLineMute(c.MxlPrev, c.Mute); break;
        }
    }
    if (CWnd* main = AfxGetMainWnd()) {
        if (main->m_hWnd && InDesktopMode())
            main->SetWindowText(c.Mute ? TVX_CLASS_DESKTOP_MUTE : TVX_CLASS_DESKTOP_WINDOW);
    }
    m_pOSD->ShowText(c.m_language.Text(c.Mute ? 144 : 145).c_str(), 4);
    m_btnMute.SetState(c.Mute ? 1 : 0);
    RefreshLCDStatus();
}

// The level counts in thousandths with a mixer and in hundredths without one, so 750 and 75 both
// give a gain of 0.75. Returns 1 only if a live graph received the gain; on 0 the level may still
// have been stored and the mixer set.
int CMainControlPanel::SetRecordLevel(int level)
{
    if (!m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    c.VolRec = level;
    double gain = 0;
    if (m_pMixer) {
        DWORD lo = 0, hi = 0;
        m_pMixer->GetVolumeRange(MIXER_KIND_RECORDING, c.MxlRec, &lo, &hi);
        // Also taken when the range query leaves both limits at 0. There is no span to scale over,
        // so a level above 1000 is replaced by the middle value, 500.
        if (hi == lo) {
            if (level > 1000)
                c.VolRec = level = 500;
        } else {
            // The level's share of the range, counted from its minimum.
            const long long span = static_cast<long long>(hi) - lo;
            // On a range of 0 to 65535, level 500 gives 32767. The product needs 64 bits because
            // the span alone can fill 32.
            const int value = Clamp(lo + static_cast<long long>(level) * span / 1000, lo, hi);
            m_pMixer->SetVolume(MIXER_KIND_RECORDING, c.MxlRec, static_cast<DWORD>(value));
        }
        gain = level * 0.001;
    } else {
        if (level > 100)
            c.VolRec = level = 50;
        gain = level * 0.01;
    }
    if (!m_pLiveGraph)
        return 0;
    m_pLiveGraph->Command(GMC_SET_AUDIO_GAIN, &gain);
    return 1;
}

void CMainControlPanel::SetClosedCaptions(int on)
{
    if (!m_pContext || !m_pLiveGraph)
        return;
    CAppContext& c = *m_pContext;
    // The preview line is silenced around the switch only where the mixer carries the sound; a
    // graph with its own audio is left alone.
    const bool silence = m_pMixer && !HasCapturePart(m_pLiveGraph);
    if (silence)
        m_pMixer->SetLineMute(c.MxlPrev, 1);
    // The live graph is held aside only while a file plays.
    const bool psi = c.TunerType == TUNER_DIGITAL || m_pSavedLiveGraph;
    int32_t value = on;
    m_pLiveGraph->Command(psi ? GMC_PSI_SET_VALUE : GMC_SET_CLOSED_CAPTIONS, &value);
    // Goes back to the stored mute state instead of simply unmuting, so sound the user had muted
    // stays muted.
    if (silence)
        m_pMixer->SetLineMute(c.MxlPrev, c.Mute);
}

// Sends the choice to both graphs where they exist. The result comes from the last one asked: the
// playback graph if present, else the live graph, or 0 without either.
int CMainControlPanel::SetAudioChannel(int channel)
{
    int result = 0;
    for (CGraphManager* graph : {m_pLiveGraph, m_pPlaybackGraph}) {
        // A fresh copy for each graph, since Command receives a writable pointer and could alter
        // the value before the next one gets it.
        int32_t value = channel;
        if (graph)
            result = graph->Command(GMC_SET_AUDIO_CHANNEL, &value);
    }
    return result;
}

// Finds the record of the channel last chosen for this source. Null means no valid source or
// position, and callers then work without offsets. The pointer leads into the database's own table
// and must not be freed.
const ChannelPropertyRecord* CMainControlPanel::CurrentChannelProperties(int source) const
{
    if (!m_pContext || source < 0 || source >= static_cast<int>(std::size(m_pContext->ChannelNumber2)))
        return nullptr;
    const int position = m_pContext->ChannelNumber2[source];
    if (position < 0 || position >= kChannelsPerTable)
        return nullptr;
    return &m_pContext->m_db.Properties(KindOfSource(source))[position];
}

// Writes one of five picture values after adding the channel's offset. A sum outside the device's
// range isn't clamped but replaced: with a range of 0 to 100, 95 plus an offset of 10 gives 105,
// so the source's preset is used, or the device default if the preset doesn't fit either.
void CMainControlPanel::SetPictureProperty(CGraphManager* graph, int source, int property, int value)
{
    if (!graph || !m_pContext || property < 0 || property >= 5)
        return;
    if (const ChannelPropertyRecord* record = CurrentChannelProperties(source))
        value += record->PictureOffsets[property];
    int32_t range[5] = {}; // min, max, step, default, flags
    // The property is added to the command number, so the five commands must stay consecutive and
    // in the same order as PictureOffsets. If the range query fails, the value goes out unchecked.
    if (graph->Command(GMC_GET_PROCAMP_RANGE + property, range) && (value < range[0] || value > range[1])) {
        // The presets lie in rows of five, one row per source: source 2, property 3 is entry 13. A
        // source outside 0 to 4 borrows the digital row.
        const int row = source >= 0 && source < 5 ? source : TUNER_DIGITAL;
        const int preset = m_pContext->VideoProperty_V2[row * 5 + property];
        value = preset >= range[0] && preset <= range[1] ? preset : range[3];
    }
    int32_t v = value;
    graph->Command(GMC_SET_PROCAMP + property, &v);
}

// Takes the channel's offset off again, so a device value of 70 with an offset of 10 reads as 60,
// the value before SetPictureProperty added it.
int CMainControlPanel::GetPictureProperty(CGraphManager* graph, int source, int property)
{
    if (!graph || !m_pContext || property < 0 || property >= 5)
        return 0;
    int32_t value = 0;
    graph->Command(GMC_GET_PROCAMP + property, &value);
    const ChannelPropertyRecord* record = CurrentChannelProperties(source);
    return value - (record ? record->PictureOffsets[property] : 0);
}

int CMainControlPanel::SetNoiseReductionLevel(CGraphManager* graph, int level)
{
    int32_t value = level;
    return graph ? graph->Command(GMC_SET_NOISE_REDUCTION, &value) : 0;
}

int CMainControlPanel::SetDeinterlaceLevel(CGraphManager* graph, int level)
{
    int32_t value = level;
    return graph ? graph->Command(GMC_SET_DEINTERLACE, &value) : 0;
}

// Stores nine values in seven registry entries; two entries hold a pair, with the first value in
// the upper 16 bits.
void CMainControlPanel::WriteYCSSettings(const ChannelPropertyRecord& record)
{
    const int32_t* v = record.YCSValues;
    CRegSettings key(HKEY_CURRENT_USER, kYCSKey);
    key.WriteDword("YCSMode", v[0]);
    // For 3 and 5 this writes 3 * 65536 + 5 = 196613. The second value must stay within 0 to
    // 65535, or it spills into the first; the same goes for NRLevel.
    key.WriteDword("DYDCLevel", v[1] * 65536 + v[2]);
    key.WriteDword("UseYCorrection", v[3]);
    key.WriteDword("Aperture", v[4]);
    key.WriteDword("YPeaking", v[5]);
    key.WriteDword("NRLevel", v[6] * 65536 + v[7]);
    key.WriteDword("CDelay", v[8]);
}

// Compares the graph's TV format with the one the country's row gives for a column, where -1 means
// the user's stored choice. True without a graph or context. An empty or out-of-range column is
// never current, and a country without a row matches only format 0.
bool CMainControlPanel::IsCurrentVideoStandard(CGraphManager* graph, int column)
{
    if (!graph || !m_pContext)
        return true;
    int32_t format = 0;
    graph->Command(GMC_GET_TV_FORMAT, &format);
    for (const StandardChoiceRow& row : g_StandardChoices) {
        if (row.country != m_pContext->m_nCountryCode)
            continue;
        const int col = column == -1 ? m_pContext->StandardSelect : column;
        if (col < 0 || col >= static_cast<int>(std::size(row.standards)) || !row.standards[col])
            return false;
        return VideoStandardBit(row.standards[col]) == format;
    }
    return format == 0;
}

// Works only on a live graph in analog mode. The packed size has its first number in the high
// word: 0x02D00240 is sent as 720 and 576.
void CMainControlPanel::SetPreviewSize(DWORD packed, bool restart)
{
    CGraphManager* graph = m_pLiveGraph;
    if (!graph || !graph->Command(GMC_IS_ANALOG_MODE, nullptr))
        return;
    int32_t size[2] = {static_cast<int32_t>(packed >> 16), static_cast<int32_t>(packed & 0xFFFF)};
    graph->Command(GMC_SET_PREVIEW_SIZE, size);
    if (!restart)
        return;
    // The size is set before this trip through idle, so the preview is entered again with the new
    // size in place. The display is given the graph and repositioned before Run starts it.
    graph->SetGraphMode(GM_MODE_IDLE);
    graph->SetGraphMode(GM_MODE_PREVIEW);
    if (m_pDisplay) {
        m_pDisplay->AttachVideoWindow(graph);
        m_pDisplay->m_pGraph = graph;
        m_pDisplay->UpdateVideoPosition(0);
    }
    graph->Run();
}

// Picks one of four ports with two commands: the first selects the pair, the second the port
// within it. Port 3 sends 39, then 34; port 2 sends 35, then 38.
void CMainControlPanel::SelectDiSEqCPort(int port)
{
    if (port < 1 || port > 4 || !m_pLiveGraph)
        return;
    int32_t code = port <= 2 ? 35 : 39;
    // Without the first command the second would choose within an unknown pair, so a failure ends
    // the sequence.
    if (!m_pLiveGraph->Command(GMC_DVBS_SEND_DISEQC, &code))
        return;
    code = port == 1 || port == 3 ? 34 : 38;
    m_pLiveGraph->Command(GMC_DVBS_SEND_DISEQC, &code);
}

// Fills the caller's array with the graph's services, ordered by service id, and returns how many
// count as used. The array is cleared only once the graph has given the expected answer, so after
// an earlier return its old contents remain.
int CMainControlPanel::GetServiceList(DigitalServiceRecord* records, int capacity)
{
    if (!m_pLiveGraph || !records || capacity <= 0)
        return 0;
    int32_t streams = 0; // the playback managers write 16 bits
    if (!m_pLiveGraph->Command(GMC_PLAY_REPOSITION, &streams) ||
        static_cast<int16_t>(streams & 0xFFFF) != kPlaybackStreamsAnswer)
        return 0;
    memset(records, 0, static_cast<size_t>(capacity) * sizeof(DigitalServiceRecord));
    int32_t n = 0;
    m_pLiveGraph->Command(GMC_GET_SERVICE_COUNT, &n);
    if (n <= 0)
        return 0;
    // The graph fills its whole table whatever the caller holds.
    std::vector<DigitalServiceRecord> table(TVX_SERVICE_TABLE_RECORDS);
    m_pLiveGraph->Command(GMC_GET_SERVICE_TABLE, table.data());
    // Bounded by what the graph reports, what the caller can hold and what the local table
    // contains, so neither copy end can be overrun.
    const int usable = std::min({static_cast<int>(n), capacity, TVX_SERVICE_TABLE_RECORDS});
    std::copy(table.begin(), table.begin() + usable, records);
    int count = 0;
    for (int i = 0; i < usable; ++i) {
        DigitalServiceRecord& r = records[i];
        // Ends the name by force before it is read as a string, as the graph's table may fill the
        // field completely.
        r.szServiceName[sizeof(r.szServiceName) - 1] = 0;
        if (r.nServiceId > 0 || r.nVideoPid > 0 || r.nAudioPid > 0)
            ++count;
        // The placeholder needs a service id as well as a stream: an entry with only a video PID
        // is counted above but keeps its empty name. The copy includes the terminating zero.
        if (r.nServiceId > 0 && (r.nVideoPid > 0 || r.nAudioPid > 0) && !r.szServiceName[0])
            memcpy(r.szServiceName, kNoServiceName, sizeof(kNoServiceName));
    }
    // The stable sort leaves entries with the same service id in the order the graph gave them.
    std::stable_sort(records, records + count, [](const DigitalServiceRecord& a, const DigitalServiceRecord& b) {
        return a.nServiceId < b.nServiceId;
    });
    return count;
}

// Returns the table position, not the channel number. Position 1 is also the answer for a bad
// source or a number that isn't found, so callers can't tell these cases apart. With duplicate
// numbers the lowest position wins.
int CMainControlPanel::FindChannelByNumber(int number, int source)
{
    if (!m_pContext || source < 0 || source >= static_cast<int>(std::size(m_pContext->m_anFirstChannel)))
        return 1;
    const ChannelRecord* table = m_pContext->m_db.Channels(KindOfSource(source));
    // Both stored limits are pulled into the table, so a negative first or too large last channel
    // can't lead outside it. If first ends up above last, the loop doesn't run.
    const int first = std::max(m_pContext->m_anFirstChannel[source], 0);
    const int last = std::min(m_pContext->m_anLastChannel[source], kChannelsPerTable - 1);
    for (int p = first; p <= last; ++p) {
        if (table[p].Number == number)
            return p;
    }
    return 1;
}

// Spreads one mask over the panel's buttons and passes it on to the slave panels. Some buttons
// also depend on the play state, so the call has to be repeated when that state changes.
void CMainControlPanel::EnableButtons(DWORD flags)
{
    m_dwButtonMask = flags;
    const bool channels = (flags & 0x0100) != 0;
    const bool oneTouch = (flags & 0x0200) != 0;
    const bool record = (flags & 0x0400) != 0;
    // Buttons without a window yet are skipped, as EnableWindow needs a valid handle.
    auto enable = [](CWnd& button, bool on) {
        if (button.m_hWnd)
            button.EnableWindow(on);
    };
    enable(m_btnFavorites, channels);
    enable(m_btnChannelUp, channels);
    enable(m_btnChannelDown, channels);
    for (CSkinButton& digit : m_btnDigits)
        enable(digit, channels);
    enable(m_btnOneTouch, oneTouch);
    // Needs live viewing, or file playback with a live graph held aside, in addition to the
    // one-touch bit.
    enable(m_btnRecordFormat,
           oneTouch && (m_nPlayState == PS_LIVE || (m_nPlayState == PS_PLAYBACK && m_pSavedLiveGraph)));
    enable(m_btnRecord, record);
    enable(m_btnPlayPause, m_nPlayState != PS_TELETEXT);
    enable(m_btnEnter, channels && m_nPlayState == PS_LIVE);
    if (m_btnMute.m_hWnd && m_pContext)
        m_btnMute.SetState(m_pContext->Mute ? 1 : 0);
    // The slave panels' part.
    if (m_pFunctionPanel && m_pFunctionPanel->m_hWnd)
        m_pFunctionPanel->EnableButtons(flags);
    if (m_pLCDPanel && m_pLCDPanel->m_hWnd)
        m_pLCDPanel->EnableSeek(flags);
}

// Modes 0 to 3 set a delay of 0, 30, 60 or 120 minutes from now, with 0 as off; CheckSleepDeadline
// watches the others. Mode 4 skips the delay and starts the visible countdown at once.
void CMainControlPanel::SetSleepTimer(int mode)
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    c.m_nSleepTimer = mode;
    // A negative count marks the countdown as stopped, so choosing another mode also cancels one
    // that is running.
    m_nShutdownCount = -1;
    m_ullSleepStart = FileTimeOf(PanelNow());
    static const struct {
        int minutes;
        int text;
    } kModes[] = {{0, 77}, {30, 78}, {60, 79}, {120, 80}};
    if (mode >= 0 && mode < 4) {
        if (m_hWnd)
            KillTimer(kSleepCountdownTimer);
        m_nSleepMinutes = kModes[mode].minutes;
        if (m_pOSD)
            m_pOSD->ShowText(c.m_language.Text(kModes[mode].text).c_str(), 4);
    } else if (mode == 4) {
        m_nSleepMinutes = 0;
        m_nShutdownCount = kSleepCountdownStart;
        if (m_hWnd)
            SetTimer(kSleepCountdownTimer, 1000);
    }
}

// Meant to be called repeatedly with the current time; it acts only in modes 1 to 3. For 30
// minutes the deadline is 1800 seconds after the start, and the request goes out from second 1770
// on.
void CMainControlPanel::CheckSleepDeadline(const SYSTEMTIME& now)
{
    if (!m_pContext || m_pContext->m_nSleepTimer < 1 || m_pContext->m_nSleepTimer > 3)
        return;
    const ULONGLONG deadline = m_ullSleepStart + static_cast<ULONGLONG>(m_nSleepMinutes) * 60 * kFileTimeSecond;
    const ULONGLONG t = FileTimeOf(now);
    // The warning time is added to now instead of subtracting now from the deadline, since that
    // unsigned difference would wrap once the deadline had passed.
    if (t + kSleepWarningSeconds * kFileTimeSecond < deadline)
        return;
    // Off before the request runs: the countdown dialog may hold this tick
    // while later ones arrive.
    m_pContext->m_nSleepTimer = 0;
    SendMessage(WM_TVX_SLEEP_SHUTDOWN, 0, 0);
}

// Shows the current count before lowering it, so 0 still appears on the bar. The step below 0
// stops the timer first and then powers off, so the timer can't keep firing during the power-off.
void CMainControlPanel::OnSleepCountdownTick()
{
    if (m_nShutdownCount < 0) {
        // A tick already queued when the countdown ended or was cancelled.
        KillTimer(kSleepCountdownTimer);
        return;
    }
    if (m_pOSD)
        m_pOSD->ShowShutdownBar(m_nShutdownCount);
    if (--m_nShutdownCount < 0) {
        KillTimer(kSleepCountdownTimer);
        EnterPowerOffState();
    }
}

LRESULT CMainControlPanel::OnShutdownRequest(WPARAM, LPARAM)
{
    // Powers the PC off: only the panel's own thread may ask.
    if (IsSentFromOtherThread()) {
        DTVTrace("shutdown request from another thread refused\n");
        return 0;
    }
    if (!m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    CWnd* main = AfxGetMainWnd();
    // With this setting the main window is asked to close and no countdown dialog appears. The
    // message is posted, so this handler returns before the closing begins.
    if (c.SleepPowerOn) {
        if (main && main->m_hWnd)
            main->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (m_pDisplay)
        m_pDisplay->HideCursor(false);
    // In full screen or ASOT the dialog belongs to the main window if there is one, otherwise to
    // this panel.
    const HWND parent = (c.FullScreen || c.ASOT) && main && main->m_hWnd ? main->m_hWnd : m_hWnd;
    const INT_PTR result = GetPanelDialogs()->ShutdownCountdown(*this, parent);
    // Cancel switches the sleep timer off completely, and OK ends the message loop. Any other
    // result changes nothing here.
    if (result == IDCANCEL) {
        c.m_nSleepTimer = 0;
        m_nSleepMinutes = 0;
    } else if (result == IDOK) {
        PostQuitMessage(0);
    }
    return 0;
}
