/*
 * Finds the sound card's mixers through IMixerApi and turns line indexes into control calls. The
 * constructor lists the devices; SelectDevice picks a recording mixer, pairs it and calls Open,
 * which fills the two line tables that the line methods index, so a selection has to come first.
 * Volume and line-mute calls look their control up again each time. SelectRecordSource also
 * remembers the source's on/off switch, and SetMute later chooses between that switch, the given
 * playback line and the playback line matching the recording source.
 */
#include "AudioMixer.h"

#include <cstring>

namespace {

// Puts a device number where the mixer calls take a handle. It is read as a number only with the
// kById flag, so the two must be passed together.
HMIXEROBJ ById(UINT mixer)
{
    return reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(mixer));
}

const DWORD kById = MIXER_OBJECTF_MIXER;

// Compares manufacturer, product and driver version, not the name, so two identical cards count as
// one.
bool SameCard(const MIXERCAPSA& a, const MIXERCAPSA& b)
{
    return a.wMid == b.wMid && a.wPid == b.wPid && a.vDriverVersion == b.vDriverVersion;
}

// Channels a control's details cover: one for a uniform control.
DWORD ChannelsOf(const MIXERCONTROLA& control, const MIXERLINEA& line)
{
    if ((control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) || line.cChannels == 0)
        return 1;
    return line.cChannels;
}

// The details record of a multiple-item or multi-channel control call.
template <class T> MIXERCONTROLDETAILS DetailsOf(DWORD controlId, DWORD channels, DWORD items, T* values)
{
    // cbDetails is the size of one element, while values must hold channels times items of them,
    // with 0 items counting as one. The record only borrows the pointer, so the array has to
    // outlive the call.
    MIXERCONTROLDETAILS d = {};
    d.cbStruct = sizeof(d);
    d.dwControlID = controlId;
    d.cChannels = channels;
    d.cMultipleItems = items;
    d.cbDetails = sizeof(T);
    d.paDetails = values;
    return d;
}

} // namespace

CAudioMixer::CAudioMixer(IMixerApi* api) : m_pApi(api ? api : GetMixerApi())
{
    const UINT count = m_pApi->GetNumDevs();
    // The ids are stored as 16-bit values, hence the bound at 0xFFFF.
    for (UINT id = 0; id < count && id <= 0xFFFF; ++id) {
        MIXERCAPSA caps = {};
        if (m_pApi->GetDevCaps(id, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
            continue;
        for (DWORD d = 0; d < caps.cDestinations; ++d) {
            MIXERLINEA line = {};
            line.cbStruct = sizeof(line);
            line.dwDestination = d;
            if (m_pApi->GetLineInfo(ById(id), &line, kById | MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
                continue;
            if (line.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS &&
                m_nPlaybackDeviceCount < MIXER_MAX_DEVICES)
                m_awPlaybackDevices[m_nPlaybackDeviceCount++] = static_cast<uint16_t>(id);
            else if (line.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN &&
                     m_nRecordDeviceCount < MIXER_MAX_DEVICES)
                m_awRecordDevices[m_nRecordDeviceCount++] = static_cast<uint16_t>(id);
        }
    }
}

CAudioMixer::~CAudioMixer()
{
    CloseHandles();
}

// Clears both handles after closing them, so Open and the destructor can call this in any state
// without closing one twice.
void CAudioMixer::CloseHandles()
{
    if (m_hRecord)
        m_pApi->Close(m_hRecord);
    if (m_hPlayback)
        m_pApi->Close(m_hPlayback);
    m_hRecord = m_hPlayback = nullptr;
}

int CAudioMixer::GetDeviceCount(int kind) const
{
    if (kind == MIXER_KIND_PLAYBACK)
        return m_nPlaybackDeviceCount;
    if (kind == MIXER_KIND_RECORDING)
        return m_nRecordDeviceCount;
    return 0;
}

int CAudioMixer::GetDeviceName(int kind, int index, char* buffer, size_t size)
{
    if (!buffer || size == 0 || index < 0 || index >= GetDeviceCount(kind))
        return 0;
    const UINT id = kind == MIXER_KIND_PLAYBACK ? m_awPlaybackDevices[index] : m_awRecordDevices[index];
    MIXERCAPSA caps = {};
    if (!CapsOf(id, &caps))
        return 0;
    // The caller's buffer, whatever its size: the name is cut to fit.
    const size_t n = strnlen(caps.szPname, sizeof(caps.szPname));
    // One byte is kept for the terminator: the 8 letters of "Speakers" with a size of 8 give a
    // copy of 7, "Speaker".
    const size_t copy = n < size - 1 ? n : size - 1;
    memcpy(buffer, caps.szPname, copy);
    buffer[copy] = '\0';
    return 1;
}

int CAudioMixer::CapsOf(UINT mixer, MIXERCAPSA* caps)
{
    *caps = MIXERCAPSA();
    return m_pApi->GetDevCaps(mixer, caps, sizeof(*caps)) == MMSYSERR_NOERROR ? 1 : 0;
}

// Looks for the playback mixer whose caps match those of m_uRecordMixerId, which must be set
// before. When there is no match or the recording caps cannot be read, the first playback mixer
// serves.
UINT CAudioMixer::FindPlaybackDevice()
{
    if (m_nPlaybackDeviceCount < 2)
        return m_awPlaybackDevices[0];
    MIXERCAPSA record;
    if (!CapsOf(m_uRecordMixerId, &record))
        return m_awPlaybackDevices[0];
    for (int i = 0; i < m_nPlaybackDeviceCount; ++i) {
        MIXERCAPSA play;
        if (CapsOf(m_awPlaybackDevices[i], &play) && SameCard(play, record))
            return m_awPlaybackDevices[i];
    }
    return m_awPlaybackDevices[0];
}

int CAudioMixer::SelectDevice(int index, HWND callbackWindow)
{
    if (index < 0 || index >= m_nRecordDeviceCount)
        return 0;
    // The order matters: FindPlaybackDevice reads the recording id, and Open reads both.
    m_uRecordMixerId = m_awRecordDevices[index];
    m_uPlaybackMixerId = FindPlaybackDevice();
    Open(callbackWindow);
    // 1 says that the index was accepted; a mixer that failed to open shows in a null handle
    // instead.
    return 1;
}

void CAudioMixer::Open(HWND callbackWindow)
{
    CloseHandles();
    // Both flags describe the former pair. SelectRecordSource has to run again before SetMute can
    // use a recording switch.
    m_bRecordSwitch = 0;
    m_bDirectMute = 0;
    if (m_pApi->Open(&m_hRecord, m_uRecordMixerId, 0, 0, CALLBACK_WINDOW | kById) != MMSYSERR_NOERROR) {
        m_hRecord = nullptr;
        return;
    }
    if (m_pApi->Open(&m_hPlayback, m_uPlaybackMixerId, reinterpret_cast<DWORD_PTR>(callbackWindow), 0,
                     CALLBACK_WINDOW | kById) != MMSYSERR_NOERROR) {
        m_hPlayback = nullptr;
        return;
    }
    memset(m_PlaybackLines, 0, sizeof(m_PlaybackLines));
    memset(m_RecordLines, 0, sizeof(m_RecordLines));
    m_nPlaybackLines = m_nRecordLines = 0;
    m_nPlaybackLines = EnumLines(MIXER_KIND_PLAYBACK);
    m_nRecordLines = EnumLines(MIXER_KIND_RECORDING);

    // Mixers of two different cards: muting acts on the playback line itself.
    MIXERCAPSA play, record;
    if (CapsOf(m_uPlaybackMixerId, &play) && CapsOf(m_uRecordMixerId, &record) && !SameCard(play, record))
        m_bDirectMute = 1;
}

// Stops at the first destination of the wanted type. On 0 the record may hold some other
// destination, so callers use it only after 1.
int CAudioMixer::FindDestination(UINT mixer, DWORD componentType, MIXERLINEA* line)
{
    MIXERCAPSA caps;
    if (!CapsOf(mixer, &caps))
        return 0;
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        *line = MIXERLINEA();
        line->cbStruct = sizeof(*line);
        line->dwDestination = d;
        if (m_pApi->GetLineInfo(ById(mixer), line, kById | MIXER_GETLINEINFOF_DESTINATION) == MMSYSERR_NOERROR &&
            line->dwComponentType == componentType)
            return 1;
    }
    return 0;
}

int CAudioMixer::EnumLines(int kind)
{
    const bool playback = kind == MIXER_KIND_PLAYBACK;
    const UINT mixer = MixerOf(kind);
    MIXERLINEA* table = playback ? m_PlaybackLines : m_RecordLines;
    MIXERLINEA dest;
    if (!FindDestination(mixer, playback ? MIXERLINE_COMPONENTTYPE_DST_SPEAKERS : MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                         &dest))
        return 0;
    int n = 0;
    // Row 0 of the playback table is the speaker destination itself, so its volume and mute have
    // an index too. With 4 readable sources the playback count is 5, the recording count 4.
    if (playback)
        table[n++] = dest;
    for (DWORD s = 0; s < dest.cConnections && n < MIXER_MAX_LINES; ++s) {
        MIXERLINEA line = {};
        line.cbStruct = sizeof(line);
        line.dwDestination = dest.dwDestination;
        line.dwSource = s;
        // A source that cannot be read leaves no gap, so a row number may differ from the source
        // number; dwSource in the row keeps the real one.
        if (m_pApi->GetLineInfo(ById(mixer), &line, kById | MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR)
            table[n++] = line;
    }
    return n;
}

const MIXERLINEA* CAudioMixer::Line(int kind, int index) const
{
    if (index < 0 || index >= GetLineCount(kind))
        return nullptr;
    return kind == MIXER_KIND_PLAYBACK ? &m_PlaybackLines[index] : &m_RecordLines[index];
}

int CAudioMixer::GetLineCount(int kind) const
{
    return kind == MIXER_KIND_PLAYBACK ? m_nPlaybackLines : m_nRecordLines;
}

const char* CAudioMixer::GetLineName(int kind, int index) const
{
    const MIXERLINEA* line = Line(kind, index);
    return line ? line->szName : nullptr;
}

DWORD CAudioMixer::GetLineType(int kind, int index) const
{
    const MIXERLINEA* line = Line(kind, index);
    return line ? line->dwComponentType : 0;
}

int CAudioMixer::ReadControls(UINT mixer, const MIXERLINEA& line, std::vector<MIXERCONTROLA>* controls)
{
    controls->clear();
    if (line.cControls == 0)
        return 0;
    controls->resize(line.cControls);
    MIXERLINECONTROLSA lc = {};
    lc.cbStruct = sizeof(lc);
    lc.dwLineID = line.dwLineID;
    lc.cControls = line.cControls;
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = controls->data();
    for (MIXERCONTROLA& c : *controls)
        c.cbStruct = sizeof(c);
    if (m_pApi->GetLineControls(ById(mixer), &lc, kById | MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR) {
        controls->clear();
        return 0;
    }
    return 1;
}

// Takes the first control of the type; a second one on the same line is not seen.
// SelectRecordSource goes through the controls itself to reach further multiplexers.
int CAudioMixer::FindControl(UINT mixer, const MIXERLINEA& line, DWORD type, MIXERCONTROLA* control)
{
    std::vector<MIXERCONTROLA> controls;
    if (!ReadControls(mixer, line, &controls))
        return 0;
    for (const MIXERCONTROLA& c : controls) {
        if (c.dwControlType == type) {
            *control = c;
            return 1;
        }
    }
    return 0;
}

int CAudioMixer::GetUnsigned(UINT mixer, DWORD controlId, DWORD* value)
{
    MIXERCONTROLDETAILS_UNSIGNED v = {};
    MIXERCONTROLDETAILS d = DetailsOf(controlId, 1, 0, &v);
    if (m_pApi->GetControlDetails(ById(mixer), &d, kById | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return 0;
    *value = v.dwValue;
    return 1;
}

// A single value for one channel sets every channel of the control alike, so a difference between
// left and right is not kept.
int CAudioMixer::SetUnsigned(UINT mixer, DWORD controlId, DWORD value)
{
    MIXERCONTROLDETAILS_UNSIGNED v = {value};
    MIXERCONTROLDETAILS d = DetailsOf(controlId, 1, 0, &v);
    return m_pApi->SetControlDetails(ById(mixer), &d, kById | MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR ? 1
                                                                                                                  : 0;
}

int CAudioMixer::GetVolumeRange(int kind, int index, DWORD* minimum, DWORD* maximum)
{
    if (minimum)
        *minimum = 0;
    if (maximum)
        *maximum = 0;
    const MIXERLINEA* line = Line(kind, index);
    MIXERCONTROLA c;
    if (!line || !FindControl(MixerOf(kind), *line, MIXERCONTROL_CONTROLTYPE_VOLUME, &c))
        return 0;
    if (minimum)
        *minimum = c.Bounds.dwMinimum;
    if (maximum)
        *maximum = c.Bounds.dwMaximum;
    return 1;
}

DWORD CAudioMixer::GetVolume(int kind, int index)
{
    const MIXERLINEA* line = Line(kind, index);
    MIXERCONTROLA c;
    DWORD value = 0;
    if (!line || !FindControl(MixerOf(kind), *line, MIXERCONTROL_CONTROLTYPE_VOLUME, &c) ||
        !GetUnsigned(MixerOf(kind), c.dwControlID, &value))
        return 0;
    return value;
}

int CAudioMixer::SetVolume(int kind, int index, DWORD value)
{
    const MIXERLINEA* line = Line(kind, index);
    MIXERCONTROLA c;
    if (!line || !FindControl(MixerOf(kind), *line, MIXERCONTROL_CONTROLTYPE_VOLUME, &c))
        return 0;
    return SetUnsigned(MixerOf(kind), c.dwControlID, value);
}

int CAudioMixer::SetLineMute(int index, int value)
{
    const MIXERLINEA* line = Line(MIXER_KIND_PLAYBACK, index);
    MIXERCONTROLA c;
    if (!line || !FindControl(m_uPlaybackMixerId, *line, MIXERCONTROL_CONTROLTYPE_MUTE, &c))
        return 0;
    // Any nonzero value means mute. A mute flag has the same 4-byte size as an unsigned value, so
    // SetUnsigned can write it.
    return SetUnsigned(m_uPlaybackMixerId, c.dwControlID, value ? 1 : 0);
}

int CAudioMixer::SetSwitch(UINT mixer, const SwitchDetails& details, DWORD value)
{
    // A control without multiple items states 0 but still takes one value per channel: 2 channels
    // with 0 items need 2 values, with 3 items 6. The call itself gets the 0 unchanged.
    const DWORD items = details.cMultipleItems ? details.cMultipleItems : 1;
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(details.cChannels * items);
    for (MIXERCONTROLDETAILS_BOOLEAN& v : values)
        v.fValue = value ? 1 : 0;
    MIXERCONTROLDETAILS d = DetailsOf(details.dwControlID, details.cChannels, details.cMultipleItems, values.data());
    return m_pApi->SetControlDetails(ById(mixer), &d, kById | MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR ? 1
                                                                                                                  : 0;
}

int CAudioMixer::ReadItems(UINT mixer, const MIXERCONTROLA& mux, DWORD channels,
                           std::vector<MIXERCONTROLDETAILS_LISTTEXTA>* items)
{
    if (mux.cMultipleItems == 0)
        return 0;
    // Texts come channel by channel: 2 channels of 5 items give 10 entries, of which the first 5
    // belong to the first channel.
    items->assign(static_cast<size_t>(channels) * mux.cMultipleItems, MIXERCONTROLDETAILS_LISTTEXTA());
    MIXERCONTROLDETAILS d = DetailsOf(mux.dwControlID, channels, mux.cMultipleItems, items->data());
    return m_pApi->GetControlDetails(ById(mixer), &d, kById | MIXER_GETCONTROLDETAILSF_LISTTEXT) == MMSYSERR_NOERROR
               ? 1
               : 0;
}

// Selects a source by setting the multiplexer item that names its line, then looks for an on/off
// switch on that source. The index is a row of the recording table. 1 means the source was set,
// with or without a switch.
int CAudioMixer::SelectRecordSource(int index)
{
    const MIXERLINEA* source = Line(MIXER_KIND_RECORDING, index);
    if (!source)
        return 0;
    const UINT mixer = m_uRecordMixerId;
    MIXERLINEA dest;
    std::vector<MIXERCONTROLA> controls;
    if (!FindDestination(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &dest) || !ReadControls(mixer, dest, &controls))
        return 0;
    bool set = false;
    for (const MIXERCONTROLA& mux : controls) {
        if (mux.dwControlType != MIXERCONTROL_CONTROLTYPE_MUX)
            continue;
        const DWORD channels = ChannelsOf(mux, dest);
        std::vector<MIXERCONTROLDETAILS_LISTTEXTA> items;
        if (!ReadItems(mixer, mux, channels, &items))
            continue;
        // One value per item and channel, as the control holds them (not one
        // per source of the destination: the two counts may differ).
        std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(items.size());
        bool listed = false;
        for (size_t k = 0; k < items.size(); ++k) {
            // For a multiplexer dwParam1 holds the line id of the item, the link back to the line
            // table. The match repeats in each channel's block, so the channels pick the same
            // source.
            values[k].fValue = items[k].dwParam1 == source->dwLineID ? 1 : 0;
            listed |= values[k].fValue != 0;
        }
        // A line this multiplexer cannot select: setting it would only clear
        // the selection.
        if (!listed)
            continue;
        MIXERCONTROLDETAILS d = DetailsOf(mux.dwControlID, channels, mux.cMultipleItems, values.data());
        if (m_pApi->SetControlDetails(ById(mixer), &d, kById | MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR) {
            set = true;
            break;
        }
    }
    if (!set)
        return 0;

    // Forgets the switch of the former source before looking for a new one, or SetMute would go on
    // working a line no longer selected.
    m_bRecordSwitch = 0;
    MIXERLINEA line = {};
    line.cbStruct = sizeof(line);
    line.dwDestination = dest.dwDestination;
    line.dwSource = source->dwSource;
    MIXERCONTROLA onOff;
    if (m_pApi->GetLineInfo(ById(mixer), &line, kById | MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR &&
        FindControl(mixer, line, MIXERCONTROL_CONTROLTYPE_ONOFF, &onOff)) {
        m_RecordSwitch.dwControlID = onOff.dwControlID;
        m_RecordSwitch.cChannels = ChannelsOf(onOff, line);
        m_RecordSwitch.cMultipleItems = (onOff.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? onOff.cMultipleItems : 0;
        // This is the value SetMute writes for unmuting, so a new source starts unmuted: 0
        // normally, 1 with m_bInvertMonitor.
        m_RecordSwitch.dwValue = m_bInvertMonitor ? 1 : 0;
        m_bRecordSwitch = 1;
        SetSwitch(mixer, m_RecordSwitch, m_RecordSwitch.dwValue);
    }
    return 1;
}

int CAudioMixer::GetRecordSource()
{
    const UINT mixer = m_uRecordMixerId;
    MIXERLINEA dest;
    MIXERCONTROLA mux;
    if (!FindDestination(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &dest) ||
        !FindControl(mixer, dest, MIXERCONTROL_CONTROLTYPE_MUX, &mux))
        return -1;
    const DWORD channels = ChannelsOf(mux, dest);
    std::vector<MIXERCONTROLDETAILS_LISTTEXTA> items;
    if (!ReadItems(mixer, mux, channels, &items))
        return -1;
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(items.size());
    MIXERCONTROLDETAILS d = DetailsOf(mux.dwControlID, channels, mux.cMultipleItems, values.data());
    if (m_pApi->GetControlDetails(ById(mixer), &d, kById | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return -1;
    // Reads only the first channel's block and stops at its first set item; if that item's line is
    // not in the recording table, the answer is -1.
    for (DWORD k = 0; k < mux.cMultipleItems; ++k) {
        if (!values[k].fValue)
            continue;
        for (int i = 0; i < m_nRecordLines; ++i) {
            if (m_RecordLines[i].dwLineID == items[k].dwParam1)
                return i;
        }
        return -1;
    }
    return -1;
}

// A nonzero value mutes. With two cards the given playback line is muted directly; otherwise a
// known recording switch takes the change first, and v is what remains for the playback side.
int CAudioMixer::SetMute(int index, int value)
{
    const MIXERLINEA* line = Line(MIXER_KIND_PLAYBACK, index);
    if (!line)
        return 0;
    if (m_bDirectMute)
        return SetLineMute(index, value);
    int v = value;
    if (m_bRecordSwitch) {
        // With m_bInvertMonitor the switch works the other way round: muting (1) writes 0 and
        // unmuting (0) writes 1.
        const int on = m_bInvertMonitor ? !value : value;
        m_RecordSwitch.dwValue = on ? 1 : 0;
        SetSwitch(m_uRecordMixerId, m_RecordSwitch, m_RecordSwitch.dwValue);
        // The switch already carries the mute, so the playback side is set to unmuted for either
        // value.
        v = 0;
    }
    // The speaker line stands here for the recorded source: the playback line of that source is
    // muted, not the speaker output as a whole.
    if (line->dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS)
        return MuteRecordSourceLine(v);
    return SetLineMute(index, v);
}

// The recording and playback tables hold separate lines for the same input, so the match goes by
// component type and target. 1 means that a source was known, even if no line was muted.
int CAudioMixer::MuteRecordSourceLine(int value)
{
    const int source = GetRecordSource();
    if (source < 0)
        return 0;
    const MIXERLINEA& rec = m_RecordLines[source];
    bool matched = false;
    for (int i = 0; i < m_nPlaybackLines; ++i) {
        const MIXERLINEA& p = m_PlaybackLines[i];
        if (p.dwComponentType == rec.dwComponentType && p.Target.dwType == rec.Target.dwType &&
            p.Target.wMid == rec.Target.wMid && p.Target.wPid == rec.Target.wPid) {
            SetLineMute(i, value);
            matched = true;
        }
    }
    // Second try without manufacturer and product, for targets whose ids differ between the two
    // sides. Being looser, it stops at the first match.
    if (!matched) {
        for (int i = 0; i < m_nPlaybackLines; ++i) {
            const MIXERLINEA& p = m_PlaybackLines[i];
            if (p.dwComponentType == rec.dwComponentType && p.Target.dwType == rec.Target.dwType) {
                SetLineMute(i, value);
                break;
            }
        }
    }
    return 1;
}

// Row order decides between lines of the same type. Since the speaker destination is stored first,
// looking for it among the playback lines gives 0.
int FindMixerLine(const CAudioMixer& mixer, int kind, DWORD componentType)
{
    for (int i = 0; i < mixer.GetLineCount(kind); ++i) {
        if (mixer.GetLineType(kind, i) == componentType)
            return i;
    }
    return -1;
}
