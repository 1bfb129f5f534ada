// The card's TV tuner (IAMTVTuner and the tuner property set, on the tuner
// and the capture filter) and TV audio (IAMTVAudio). The tuned frequency,
// the standard and the audio mode live on the card's bus state, so that a
// PLL write, the tuner and the property set all tune one frequency.
#include "SimCardFilter.h"

#include <algorithm>
#include <cstring>

namespace {

// Both ends belong to the range. TunerSet refuses a directly set frequency outside it and TunerGet
// reports the same two limits, so the two stay in step. TuneChannel does not test it: a frequency
// from the channel plan goes to the bus as it is.
constexpr ULONG kMinHz = 44000000, kMaxHz = 958000000;
// GetHardwareSupportedTVAudioModes reports this mask whole, whatever is tuned, and put_TVAudioMode
// refuses a mode with a bit outside it.
constexpr uint32_t kHardwareAudioModes =
    SIM_AUDIO_MONO | SIM_AUDIO_STEREO | SIM_AUDIO_LANG_A | SIM_AUDIO_LANG_B | SIM_AUDIO_LANG_C;

// Has to pass before a property block is cast to T. A block longer than T is accepted, and only
// its first sizeof(T) bytes are then used.
template <class T> bool Fits(LPVOID data, DWORD size)
{
    return data && size >= sizeof(T);
}

} // namespace

// Turns a channel into a frequency through the reception's plan for the country and the type of
// the connected input, then tunes the bus. Callers hold m_propLock, since it reads m_country,
// m_input and m_inputType and writes m_channel. On false neither the bus nor m_channel has
// changed.
bool CSimCardFilter::TuneChannel(long channel)
{
    if (!m_shared.IsOpen())
        return false;
    // The local shared_ptr keeps this reception alive until the lookup is done.
    const std::shared_ptr<const SimReception> reception = SimCurrentReception();
    const int input = m_inputType[m_input] == TunerInputAntenna ? SIM_INPUT_ANTENNA : SIM_INPUT_CABLE;
    const uint32_t hz = reception->ChannelFrequency(m_country, input, channel);
    // Zero is the plan's answer for a channel it does not have.
    if (!hz)
        return false;
    // With hands back what its callback returns; this one has nothing to tell, so the 0 is
    // ignored.
    m_shared.With([hz](SimCardBus& bus) {
        bus.Tune(hz);
        return 0;
    });
    m_channel = channel;
    return true;
}

// The two sub-channel arguments are ignored. A closed card and a channel without a frequency give
// the same E_INVALIDARG.
STDMETHODIMP CSimCardFilter::put_Channel(long channel, long, long)
{
    CAutoLock lock(&m_propLock);
    const bool ok = TuneChannel(channel);
    // Appended directly because the lock is already held here; AutoTune calls Record only after
    // its locked scope has ended.
    m_record += "Channel " + std::to_string(channel) + (ok ? " -> ok\n" : " -> refused\n");
    return ok ? S_OK : E_INVALIDARG;
}

// Gives the last channel TuneChannel accepted, not one worked out from the bus. Tuning by
// frequency or an AFC step leaves it as it was.
STDMETHODIMP CSimCardFilter::get_Channel(long* channel, long* videoSub, long* audioSub)
{
    if (!channel || !videoSub || !audioSub)
        return E_POINTER;
    CAutoLock lock(&m_propLock);
    *channel = m_channel;
    *videoSub = *audioSub = AMTUNER_SUBCHAN_DEFAULT;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::ChannelMinMax(long* low, long* high)
{
    if (!low || !high)
        return E_POINTER;
    CAutoLock lock(&m_propLock);
    const std::shared_ptr<const SimReception> reception = SimCurrentReception();
    const int input = m_inputType[m_input] == TunerInputAntenna ? SIM_INPUT_ANTENNA : SIM_INPUT_CABLE;
    const SimChannelPlan* plan = reception->Plan(m_country, input);
    // An empty plan has to be refused here, or the highest channel would come out one below the
    // lowest. With a lowest channel of 2 and 68 frequencies the range is 2 to 69.
    if (!plan || plan->frequenciesHz.empty())
        return E_FAIL;
    *low = plan->lowest;
    *high = plan->lowest + static_cast<long>(plan->frequenciesHz.size()) - 1;
    return S_OK;
}

// Only stores the code; the bus stays on its frequency until the next channel is tuned. A country
// without a plan is accepted here and shows up later, as a failure in ChannelMinMax.
STDMETHODIMP CSimCardFilter::put_CountryCode(long country)
{
    if (country < 0 || country > 9999)
        return E_INVALIDARG;
    CAutoLock lock(&m_propLock);
    m_country = country;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_CountryCode(long* country)
{
    if (!country)
        return E_POINTER;
    CAutoLock lock(&m_propLock);
    *country = m_country;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::put_TuningSpace(long space)
{
    CAutoLock lock(&m_propLock);
    // Kept only to be read back: any value is taken, and TuneChannel does not look at it.
    m_tuningSpace = space;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_TuningSpace(long* space)
{
    if (!space)
        return E_POINTER;
    CAutoLock lock(&m_propLock);
    *space = m_tuningSpace;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::SignalPresent(long* strength)
{
    if (!strength)
        return E_POINTER;
    // A closed card counts as no signal and still returns S_OK, unlike the frequency and standard
    // getters, which fail. The open test comes first so that the bus is not asked on a closed
    // card.
    const bool locked =
        m_shared.IsOpen() && m_shared.With([](SimCardBus& bus) { return bus.Station(nullptr) != nullptr; });
    *strength = locked ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::put_Mode(AMTunerModeType mode)
{
    // TV is the one mode GetAvailableModes offers, so m_tunerMode cannot be set to anything else
    // here.
    if (mode != AMTUNER_MODE_TV)
        return E_INVALIDARG;
    CAutoLock lock(&m_propLock);
    m_tunerMode = mode;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_Mode(AMTunerModeType* mode)
{
    if (!mode)
        return E_POINTER;
    CAutoLock lock(&m_propLock);
    *mode = m_tunerMode;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::GetAvailableModes(long* modes)
{
    if (!modes)
        return E_POINTER;
    *modes = AMTUNER_MODE_TV;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_AvailableTVFormats(long* formats)
{
    if (!formats)
        return E_POINTER;
    *formats = static_cast<long>(kSimAllStandards);
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_TVFormat(long* format)
{
    if (!format)
        return E_POINTER;
    // The standard is read from the bus and not from a member, so one set through the tuner
    // property set shows here too.
    if (!m_shared.IsOpen())
        return E_FAIL;
    *format = static_cast<long>(m_shared.With([](SimCardBus& bus) { return bus.Standard(); }));
    return S_OK;
}

// Tunes the channel, waits for the lock and corrects one AFC step.
STDMETHODIMP CSimCardFilter::AutoTune(long channel, long* found)
{
    if (!found)
        return E_POINTER;
    *found = 0;
    {
        // The lock covers the tuning only. It is released before the Sleep so that other property
        // calls need not wait out the lock delay.
        CAutoLock lock(&m_propLock);
        if (!TuneChannel(channel))
            return E_INVALIDARG;
    }
    // The same delay that TunerGet reports as SettlingTime.
    Sleep(SimCurrentReception()->lockDelayMs);
    *found = m_shared.With([](SimCardBus& bus) {
        int afc = kSimAfcNoLock;
        // Without a station the call still succeeds, with 0 in found; E_INVALIDARG is kept for a
        // channel that could not be tuned.
        if (!bus.Station(&afc))
            return 0;
        // An AFC reading below the centre lowers the frequency by one step, one above raises it.
        // The cast to int keeps the product signed, so that the downward step is a negative
        // number. The AFC is not read again afterwards, and m_channel stays the same although the
        // frequency has moved off the plan's value.
        if (afc != kSimAfcCentred)
            bus.Tune(bus.TunedHz() + (afc < kSimAfcCentred ? -1 : 1) * static_cast<int>(kSimAfcStepHz));
        return 1;
    });
    Record("AutoTune " + std::to_string(channel) + " -> " + std::to_string(*found));
    return S_OK;
}

// The count goes with the 0 to 1 index checks of the input methods and TunerSet, with
// NumberOfInputs in TunerGet and with the size of m_inputType; change them together.
STDMETHODIMP CSimCardFilter::get_NumInputConnections(long* count)
{
    if (!count)
        return E_POINTER;
    *count = 2;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::put_InputType(long index, TunerInputType type)
{
    if (index < 0 || index > 1 || (type != TunerInputCable && type != TunerInputAntenna))
        return E_INVALIDARG;
    CAutoLock lock(&m_propLock);
    // The type is kept for each input, connected or not. It selects the antenna or cable plan at
    // the next channel lookup and retunes nothing by itself.
    m_inputType[index] = type;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_InputType(long index, TunerInputType* type)
{
    if (!type)
        return E_POINTER;
    if (index < 0 || index > 1)
        return E_INVALIDARG;
    CAutoLock lock(&m_propLock);
    *type = m_inputType[index];
    return S_OK;
}

STDMETHODIMP CSimCardFilter::put_ConnectInput(long index)
{
    if (index < 0 || index > 1)
        return E_INVALIDARG;
    CAutoLock lock(&m_propLock);
    // The bus is not told of the switch; the new input counts from the next channel lookup.
    // KSPROPERTY_TUNER_INPUT writes the same member.
    m_input = index;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_ConnectInput(long* index)
{
    if (!index)
        return E_POINTER;
    CAutoLock lock(&m_propLock);
    *index = m_input;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_VideoFrequency(long* hz)
{
    if (!hz)
        return E_POINTER;
    // The value comes from the bus, so it includes an AFC step made by AutoTune.
    if (!m_shared.IsOpen())
        return E_FAIL;
    *hz = static_cast<long>(m_shared.With([](SimCardBus& bus) { return bus.TunedHz(); }));
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_AudioFrequency(long* hz)
{
    if (!hz)
        return E_POINTER;
    // The sound carrier is worked out from the tuned frequency: 4.5 MHz above it for a 525-line
    // standard, otherwise 5.5 MHz. A tuned 55.25 MHz gives 59.75 MHz or 60.75 MHz.
    if (!m_shared.IsOpen())
        return E_FAIL;
    *hz = static_cast<long>(m_shared.With(
        [](SimCardBus& bus) { return bus.TunedHz() + (SimStandardIs525(bus.Standard()) ? 4500000u : 5500000u); }));
    return S_OK;
}

// --- the tuner property set: every block has its 24-byte property header first.

HRESULT CSimCardFilter::TunerSet(DWORD id, LPVOID data, DWORD dataLen)
{
    if (!m_shared.IsOpen())
        return E_FAIL;
    switch (id) {
    case KSPROPERTY_TUNER_MODE:
        if (!Fits<KSPROPERTY_TUNER_MODE_S>(data, dataLen))
            return E_INVALIDARG;
        // The mode is only checked; m_tunerMode is not touched.
        return static_cast<KSPROPERTY_TUNER_MODE_S*>(data)->Mode == KSPROPERTY_TUNER_MODE_TV ? S_OK : E_INVALIDARG;
    case KSPROPERTY_TUNER_STANDARD: {
        if (!Fits<KSPROPERTY_TUNER_STANDARD_S>(data, dataLen))
            return E_INVALIDARG;
        const ULONG standard = static_cast<KSPROPERTY_TUNER_STANDARD_S*>(data)->Standard;
        // Exactly one known standard bit must be set. standard & (standard - 1) clears the lowest
        // set bit: 4 & 3 is 0 and passes, 3 & 2 is 2 and is refused. Zero would pass that test, so
        // it is checked on its own.
        if (!standard || (standard & ~kSimAllStandards) || (standard & (standard - 1)))
            return E_INVALIDARG;
        m_shared.With([standard](SimCardBus& bus) {
            bus.SetStandard(standard);
            return 0;
        });
        return S_OK;
    }
    case KSPROPERTY_TUNER_FREQUENCY: {
        if (!Fits<KSPROPERTY_TUNER_FREQUENCY_S>(data, dataLen))
            return E_INVALIDARG;
        // Only the frequency is taken from the block. Its Channel and Country fields are ignored,
        // so m_channel goes on naming the channel tuned before.
        const ULONG hz = static_cast<KSPROPERTY_TUNER_FREQUENCY_S*>(data)->Frequency;
        if (hz < kMinHz || hz > kMaxHz)
            return E_INVALIDARG;
        m_shared.With([hz](SimCardBus& bus) {
            bus.Tune(hz);
            return 0;
        });
        return S_OK;
    }
    case KSPROPERTY_TUNER_INPUT: {
        if (!Fits<KSPROPERTY_TUNER_INPUT_S>(data, dataLen))
            return E_INVALIDARG;
        const ULONG index = static_cast<KSPROPERTY_TUNER_INPUT_S*>(data)->InputIndex;
        if (index > 1)
            return E_INVALIDARG;
        // No lock is taken here because Set holds m_propLock around the whole of TunerSet.
        m_input = static_cast<long>(index);
        return S_OK;
    }
    case KSPROPERTY_TUNER_CAPS:
    case KSPROPERTY_TUNER_MODE_CAPS:
    case KSPROPERTY_TUNER_STATUS: return E_PROP_ID_UNSUPPORTED; // read only
    default: return E_PROP_ID_UNSUPPORTED;
    }
}

HRESULT CSimCardFilter::TunerGet(DWORD id, LPVOID data, DWORD dataLen, DWORD* returned)
{
    if (!m_shared.IsOpen())
        return E_FAIL;
    const std::shared_ptr<const SimReception> reception = SimCurrentReception();
    // Reports the size of the structure filled in, even when the caller's buffer is larger.
    auto done = [returned](DWORD n) {
        if (returned)
            *returned = n;
        return S_OK;
    };
    switch (id) {
    case KSPROPERTY_TUNER_CAPS: {
        if (!Fits<KSPROPERTY_TUNER_CAPS_S>(data, dataLen))
            return E_INVALIDARG;
        auto* caps = static_cast<KSPROPERTY_TUNER_CAPS_S*>(data);
        caps->ModesSupported = KSPROPERTY_TUNER_MODE_TV;
        // Both mediums carry the set made from this card's key, and the id tells picture from
        // sound. The radio medium is zeroed, in line with TV being the only mode.
        const GUID set = SimCardMediumSet(m_card.key);
        caps->VideoMedium.Set = set;
        caps->VideoMedium.Id = SIM_MEDIUM_TUNER_VIDEO;
        caps->VideoMedium.Flags = 0;
        caps->TVAudioMedium.Set = set;
        caps->TVAudioMedium.Id = SIM_MEDIUM_TUNER_AUDIO;
        caps->TVAudioMedium.Flags = 0;
        memset(&caps->RadioAudioMedium, 0, sizeof caps->RadioAudioMedium);
        return done(sizeof *caps);
    }
    case KSPROPERTY_TUNER_MODE_CAPS: {
        if (!Fits<KSPROPERTY_TUNER_MODE_CAPS_S>(data, dataLen))
            return E_INVALIDARG;
        auto* caps = static_cast<KSPROPERTY_TUNER_MODE_CAPS_S*>(data);
        // Mode is input here: the caller names the mode it asks about, and the rest of the block
        // is the answer.
        if (caps->Mode != KSPROPERTY_TUNER_MODE_TV)
            return E_INVALIDARG;
        caps->StandardsSupported = kSimAllStandards;
        caps->MinFrequency = kMinHz;
        caps->MaxFrequency = kMaxHz;
        caps->TuningGranularity = kSimAfcStepHz;
        caps->NumberOfInputs = 2;
        caps->SettlingTime = reception->lockDelayMs;
        caps->Strategy = KS_TUNER_STRATEGY_DRIVER_TUNES;
        return done(sizeof *caps);
    }
    case KSPROPERTY_TUNER_MODE:
        if (!Fits<KSPROPERTY_TUNER_MODE_S>(data, dataLen))
            return E_INVALIDARG;
        static_cast<KSPROPERTY_TUNER_MODE_S*>(data)->Mode = KSPROPERTY_TUNER_MODE_TV;
        return done(sizeof(KSPROPERTY_TUNER_MODE_S));
    case KSPROPERTY_TUNER_STANDARD:
        if (!Fits<KSPROPERTY_TUNER_STANDARD_S>(data, dataLen))
            return E_INVALIDARG;
        static_cast<KSPROPERTY_TUNER_STANDARD_S*>(data)->Standard =
            m_shared.With([](SimCardBus& bus) { return bus.Standard(); });
        return done(sizeof(KSPROPERTY_TUNER_STANDARD_S));
    case KSPROPERTY_TUNER_FREQUENCY: {
        if (!Fits<KSPROPERTY_TUNER_FREQUENCY_S>(data, dataLen))
            return E_INVALIDARG;
        auto* f = static_cast<KSPROPERTY_TUNER_FREQUENCY_S*>(data);
        // The frequency comes from the bus, the channel and country from the filter. After a
        // direct frequency set they need not belong together.
        f->Frequency = m_shared.With([](SimCardBus& bus) { return bus.TunedHz(); });
        f->Channel = static_cast<ULONG>(m_channel);
        f->Country = static_cast<ULONG>(m_country);
        return done(sizeof *f);
    }
    case KSPROPERTY_TUNER_INPUT:
        if (!Fits<KSPROPERTY_TUNER_INPUT_S>(data, dataLen))
            return E_INVALIDARG;
        static_cast<KSPROPERTY_TUNER_INPUT_S*>(data)->InputIndex = static_cast<ULONG>(m_input);
        return done(sizeof(KSPROPERTY_TUNER_INPUT_S));
    case KSPROPERTY_TUNER_STATUS: {
        if (!Fits<KSPROPERTY_TUNER_STATUS_S>(data, dataLen))
            return E_INVALIDARG;
        auto* s = static_cast<KSPROPERTY_TUNER_STATUS_S*>(data);
        // The status word the callers read is the offset + 2: 5 when unlocked.
        m_shared.With([s](SimCardBus& bus) {
            // All the status values are taken in one visit to the bus, so that they describe the
            // same tuning.
            int afc = kSimAfcNoLock;
            const bool locked = bus.Station(&afc) != nullptr;
            s->CurrentFrequency = bus.TunedHz();
            // The field is unsigned, so an offset below the centre wraps: -1 is stored as
            // 0xFFFFFFFF and has to be read back as a signed number.
            s->PLLOffset = static_cast<ULONG>(afc - kSimAfcCentred);
            s->SignalStrength = locked ? 100 : 0;
            s->Busy = 0;
            return 0;
        });
        return done(sizeof *s);
    }
    default: return E_PROP_ID_UNSUPPORTED;
    }
}

// --- TV audio

STDMETHODIMP CSimCardFilter::GetHardwareSupportedTVAudioModes(long* modes)
{
    if (!modes)
        return E_POINTER;
    *modes = static_cast<long>(kHardwareAudioModes);
    return S_OK;
}

STDMETHODIMP CSimCardFilter::GetAvailableTVAudioModes(long* modes)
{
    if (!modes)
        return E_POINTER;
    if (!m_shared.IsOpen())
        return E_FAIL;
    *modes = static_cast<long>(m_shared.With([](SimCardBus& bus) {
        // The modes are those of the station now received; with no station, mono is reported and
        // not an empty mask.
        const SimStation* s = bus.Station(nullptr);
        return s ? s->audioModes : static_cast<uint32_t>(SIM_AUDIO_MONO);
    }));
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_TVAudioMode(long* mode)
{
    if (!mode)
        return E_POINTER;
    if (!m_shared.IsOpen())
        return E_FAIL;
    *mode = static_cast<long>(m_shared.With([](SimCardBus& bus) { return bus.AudioMode(); }));
    return S_OK;
}

STDMETHODIMP CSimCardFilter::put_TVAudioMode(long mode)
{
    // Unlike the video standard, several bits may be set at once. A negative mode has its top bit
    // set and so fails the mask. The mode is not compared with what the station offers.
    if (!mode || (static_cast<uint32_t>(mode) & ~kHardwareAudioModes))
        return E_INVALIDARG;
    if (!m_shared.IsOpen())
        return E_FAIL;
    m_shared.With([mode](SimCardBus& bus) {
        bus.SetAudioMode(static_cast<uint32_t>(mode));
        return 0;
    });
    Record("TVAudioMode " + std::to_string(mode));
    return S_OK;
}
