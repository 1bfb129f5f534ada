// The capture filter's streams, what it receives through the crossbar, and
// its picture, decoder and audio mixer controls.
#include <algorithm>
#include <cstring>

#include "SimCardStreams.h"

namespace {

// Builds the capture pins that suit the filter's role and card family, works out which picture and
// tone they have to carry, and keeps the picture, decoder and mixer settings. CurrentPicture goes
// upstream from the connected input pins to learn the source kind, then combines it with the
// station, standard and audio mode in the shared card state. ApplyProcAmp puts the kept
// brightness, contrast and saturation onto a frame. Picture and mixer settings belong to the
// filter and are guarded by m_propLock, whereas the TV standard sits in the shared card state,
// reached through m_shared.
struct ProcAmpRange {
    long min, max, step, deflt;
};

// VideoProcAmp_Brightness ... VideoProcAmp_Gain.
const ProcAmpRange kProcAmp[10] = {
    {0, 255, 1, 128}, {0, 255, 1, 128}, {-180, 180, 1, 0}, {0, 255, 1, 128}, {0, 15, 1, 0},
    {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},      {0, 0, 0, 0},     {0, 0, 0, 0},
};

// Brightness, contrast, hue, saturation and sharpness.
bool HasProcAmp(long property)
{
    // This range check also guards the table and m_procAmp against a bad index, so callers must
    // test it before they look at a property's step.
    return property >= VideoProcAmp_Brightness && property <= VideoProcAmp_Sharpness;
}

// The output position of a pin among its filter's outputs.
LONG OutputIndex(IBaseFilter* filter, IPin* pin)
{
    // Counts output pins alone, in enumeration order: with pins in, in, out, out, the last one
    // gets index 1. The result is -1 if the pin is not found or the filter cannot enumerate.
    IEnumPins* pins = nullptr;
    LONG index = -1, n = 0;
    if (FAILED(filter->EnumPins(&pins)))
        return -1;
    IPin* p = nullptr;
    while (pins->Next(1, &p, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        p->QueryDirection(&dir);
        if (dir == PINDIR_OUTPUT) {
            if (p == pin)
                index = n;
            ++n;
        }
        // Next hands out a counted reference, so it is released on each pass, match or not. The
        // loop runs on after a match for that reason too: there is a single release point.
        p->Release();
    }
    pins->Release();
    return index;
}

// What the crossbar upstream of an input pin routes to it; none when the
// pin is not connected to one.
LONG UpstreamKind(CBasePin* input)
{
    // GetConnected adds no reference, so peer is not released here; the caller has to keep the
    // connection stable meanwhile, which CurrentPicture does by holding the state lock.
    IPin* peer = input ? input->GetConnected() : nullptr;
    if (!peer)
        return SIM_SOURCE_NONE;
    PIN_INFO info{};
    LONG kind = SIM_SOURCE_NONE;
    // QueryPinInfo returns the filter with a reference, which is given back below whether or not
    // the filter offers the source interface.
    if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
        ITvxSimAnalogSource* source = nullptr;
        if (SUCCEEDED(info.pFilter->QueryInterface(__uuidof(ITvxSimAnalogSource), reinterpret_cast<void**>(&source)))) {
            // The result is reset on failure so that a value half written by the call cannot pass
            // for a source.
            if (FAILED(source->SourceAt(OutputIndex(info.pFilter, peer), &kind)))
                kind = SIM_SOURCE_NONE;
            source->Release();
        }
        info.pFilter->Release();
    }
    return kind;
}

// The 4417x's and M630's ITU-R 656 output to their hardware encoder: a
// kernel connection of two private types, no samples here.
class CSim656Pin : public CSimLinkPin {
public:
    // Subtype is static, so it can be called here before the base class has been constructed.
    CSim656Pin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
        : CSimLinkPin(filter, lock, hr, L"656", PINDIR_OUTPUT, MEDIATYPE_Video, Subtype(0), GUID_NULL)
    {}
    static GUID Subtype(int n)
    {
        // FOURCC subtypes differ in Data1 alone, so replacing it in a known one gives a valid GUID
        // of the same pattern. Zero gives the first type and other numbers the second.
        GUID g = MEDIASUBTYPE_YUY2; // the FOURCC pattern
        g.Data1 = n == 0 ? MAKEFOURCC('C', 'X', 'F', '1') : MAKEFOURCC('C', 'X', 'F', '2');
        return g;
    }
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        // The format block is not looked at; major type and subtype decide. The accepted pair must
        // stay the same as the pair GetMediaType offers.
        return mt && IsEqualGUID(mt->majortype, MEDIATYPE_Video) &&
                       (IsEqualGUID(mt->subtype, Subtype(0)) || IsEqualGUID(mt->subtype, Subtype(1)))
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        // Positions 0 and 1 are the two subtypes; position 2 ends the enumeration with a success
        // code, as DirectShow expects, while a negative one is an error.
        if (position < 0)
            return E_INVALIDARG;
        if (position > 1)
            return VFW_S_NO_MORE_ITEMS;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Video);
        const GUID subtype = Subtype(position);
        mt->SetSubtype(&subtype);
        mt->SetFormatType(&GUID_NULL);
        return S_OK;
    }
};

} // namespace

void SimMakeCaptureStreams(CSimCardFilter* filter, HRESULT* hr)
{
    // The streams add themselves to the filter's stream list.
    if (filter->Role() == SIM_ROLE_AUDIO_CAPTURE) {
        // A separate sound device gets this one stream and none of the family pins below.
        new CSimAudioStream(filter, hr, L"Audio");
        return;
    }
    // The keyword is copied to a string, empty when the card has no family, so the comparisons
    // below simply fail and the common five streams remain.
    const std::string family = filter->Card().family ? filter->Card().family->keyword : "";
    new CSimVideoStream(filter, hr, L"Capture", PIN_CATEGORY_CAPTURE);
    new CSimVideoStream(filter, hr, L"Preview", PIN_CATEGORY_PREVIEW);
    new CSimVbiStream(filter, hr);
    new CSimCaptionStream(filter, hr, L"CC");
    new CSimAudioStream(filter, hr, L"Audio");
    if (family == "m630")
        new CSimCaptionStream(filter, hr, L"HWCC");
    if (family == "m630" || family == "wseries" || family == "w350")
        new CSimAudioStream(filter, hr, L"Audio Out");
    // This pin is not a stream and does not add itself, so it is handed to the filter explicitly.
    if (family == "m630" || family == "4417x")
        filter->AddLastPin(new CSim656Pin(filter, filter->StateLock(), hr));
}

SimPictureSourceInfo CSimCardFilter::CurrentPicture()
{
    // The info starts at its defaults, and the early return and unmatched sources below leave it
    // so. For the sound device the video kind stays none, so no picture is described.
    SimPictureSourceInfo info;
    LONG video = SIM_SOURCE_NONE, audio = SIM_SOURCE_NONE;
    if (m_role == SIM_ROLE_AUDIO_CAPTURE) {
        audio = SIM_SOURCE_TUNER; // a separate sound device hears the tuner
    } else {
        // Link pin 0 is the video input and pin 1 the audio input. The lock covers just this
        // lookup and is released before the shared card state is entered, so the two are not held
        // together.
        CAutoLock lock(StateLock());
        video = UpstreamKind(m_linkPins.size() > 0 ? m_linkPins[0].get() : nullptr);
        audio = UpstreamKind(m_linkPins.size() > 1 ? m_linkPins[1].get() : nullptr);
    }
    if (!m_shared.IsOpen())
        return info;
    // Holding the shared pointer keeps the reception table alive while the lambda uses line
    // sources from it.
    const std::shared_ptr<const SimReception> reception = SimCurrentReception();
    m_shared.With([&](SimCardBus& bus) {
        const SimStation* station = bus.Station(nullptr);
        auto describe = [&](LONG kind, SimPictureSource* p, uint32_t* standard, uint32_t* modes) {
            // The kind is set even when false is returned, so a tuner without a station is still
            // reported as the tuner, but with no caption or standard.
            p->kind = kind;
            if (kind == SIM_SOURCE_TUNER && station) {
                p->station = station->number;
                p->caption = station->caption;
                *standard = station->standard;
                *modes = station->audioModes;
                return true;
            }
            if (kind == SIM_SOURCE_COMPOSITE || kind == SIM_SOURCE_SVIDEO) {
                if (const SimLineSource* s = reception->Source(kind)) {
                    p->caption = s->caption;
                    *standard = s->standard;
                    *modes = SIM_AUDIO_STEREO;
                    return true;
                }
            }
            return false;
        };
        uint32_t standard = 0, modes = 0;
        // A source whose standard differs from the decoder's still counts as a signal, in the
        // wrong-standard state, instead of being treated as missing.
        if (describe(video, &info.picture, &standard, &modes))
            info.picture.state = standard == bus.Standard() ? SIM_PICTURE_CLEAN : SIM_PICTURE_WRONG_STANDARD;
        SimPictureSource sound;
        // Sound is described separately because the crossbar may route it from another source than
        // the picture. The describe call overwrites standard, which is no longer needed by then.
        if (describe(audio, &sound, &standard, &modes))
            info.tone = SimStationTone(audio, sound.station, modes, bus.AudioMode());
        return 0;
    });
    return info;
}

void CSimCardFilter::ApplyProcAmp(uint8_t* pixels, size_t stride, int width, int height, bool uyvy)
{
    long brightness, contrast, saturation;
    {
        // The three values are copied under the lock, so a frame uses one consistent set and a
        // setter need not wait for the pixel loop.
        CAutoLock lock(&m_propLock);
        brightness = m_procAmp[VideoProcAmp_Brightness];
        contrast = m_procAmp[VideoProcAmp_Contrast];
        saturation = m_procAmp[VideoProcAmp_Saturation];
    }
    // At 128 the formulas below return their input unchanged, so the whole pass can be skipped.
    // Hue and sharpness are stored but have no effect here.
    if (brightness == 128 && contrast == 128 && saturation == 128)
        return;
    // The first SimStripLines(height) lines are left untouched by the controls.
    for (int y = SimStripLines(height); y < height; ++y) {
        uint8_t* line = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width * 2; ++x) {
            // Packed 4:2:2 has two bytes a pixel: luma is on odd bytes in UYVY and on even bytes
            // otherwise.
            const bool luma = (x & 1) == (uyvy ? 1 : 0);
            int v = line[x];
            // Contrast scales around black level 16, then brightness shifts. Luma 116 with
            // contrast 64 and brightness 138 gives 100 * 64 / 128 + 16 + 10 = 76. Chroma scales
            // around its neutral 128 instead: 168 at saturation 192 gives 188.
            if (luma)
                v = (v - 16) * contrast / 128 + 16 + (brightness - 128);
            else
                v = (v - 128) * saturation / 128 + 128;
            // Clamping must come before the cast, since 300 would otherwise wrap to 44.
            line[x] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
        }
    }
}

// --- IAMVideoProcAmp

STDMETHODIMP CSimCardFilter::GetRange(long property, long* min, long* max, long* step, long* deflt, long* flags)
{
    if (!min || !max || !step || !deflt || !flags)
        return E_POINTER;
    if (!HasProcAmp(property) || !kProcAmp[property].step)
        return E_PROP_ID_UNSUPPORTED;
    const ProcAmpRange& r = kProcAmp[property];
    *min = r.min;
    *max = r.max;
    *step = r.step;
    *deflt = r.deflt;
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::Set(long property, long value, long)
{
    if (!HasProcAmp(property) || !kProcAmp[property].step)
        return E_PROP_ID_UNSUPPORTED;
    // Out-of-range values are refused, not clamped, and leave the old value and the record as they
    // were. The flags argument is ignored; GetRange and Get report manual control.
    if (value < kProcAmp[property].min || value > kProcAmp[property].max)
        return E_INVALIDARG;
    CAutoLock lock(&m_propLock);
    m_procAmp[property] = value;
    Record("ProcAmp " + std::to_string(property) + " " + std::to_string(value));
    return S_OK;
}

STDMETHODIMP CSimCardFilter::Get(long property, long* value, long* flags)
{
    if (!value || !flags)
        return E_POINTER;
    if (!HasProcAmp(property) || !kProcAmp[property].step)
        return E_PROP_ID_UNSUPPORTED;
    CAutoLock lock(&m_propLock);
    *value = m_procAmp[property];
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

// --- IAMAnalogVideoDecoder (the standard is the card's, on its bus state)

STDMETHODIMP CSimCardFilter::put_TVFormat(long format)
{
    const uint32_t standard = static_cast<uint32_t>(format);
    // Exactly one known standard must be set. The last test clears the lowest set bit: 0x10 & 0x0f
    // is 0 and passes, 0x30 & 0x2f is 0x20 and is refused as two standards.
    if (!standard || (standard & ~kSimAllStandards) || (standard & (standard - 1)))
        return E_INVALIDARG;
    if (!m_shared.IsOpen())
        return E_FAIL;
    m_shared.With([standard](SimCardBus& bus) {
        bus.SetStandard(standard);
        return 0;
    });
    // Recorded after the change, so a refused format or a closed card state leaves no entry.
    Record("TVFormat 0x" + [standard] {
        char t[16];
        snprintf(t, sizeof t, "%lx", static_cast<unsigned long>(standard));
        return std::string(t);
    }());
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_HorizontalLocked(long* locked)
{
    if (!locked)
        return E_POINTER;
    *locked = CurrentPicture().picture.state != SIM_PICTURE_NO_SIGNAL;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::put_VCRHorizontalLocking(long v)
{
    CAutoLock lock(&m_propLock);
    m_vcrLocking = v ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_VCRHorizontalLocking(long* v)
{
    if (!v)
        return E_POINTER;
    CAutoLock lock(&m_propLock);
    *v = m_vcrLocking;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_NumberOfLines(long* lines)
{
    if (!lines)
        return E_POINTER;
    long standard = 0;
    // The line count follows from the decoder's current standard, not from the station being
    // received.
    if (FAILED(get_TVFormat(&standard)))
        return E_FAIL;
    *lines = SimStandardIs525(static_cast<uint32_t>(standard)) ? 525 : 625;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::put_OutputEnable(long v)
{
    CAutoLock lock(&m_propLock);
    m_outputEnable = v ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CSimCardFilter::get_OutputEnable(long* v)
{
    if (!v)
        return E_POINTER;
    CAutoLock lock(&m_propLock);
    *v = m_outputEnable;
    return S_OK;
}

// --- IAMAudioInputMixer: kept and recorded; the sound does not change.

#define TVX_MIXER_PUT(field, value, text)                                                                              \
    {                                                                                                                  \
        CAutoLock lock(&m_propLock);                                                                                   \
        field = value;                                                                                                 \
        Record(std::string("Mixer ") + text + " " + std::to_string(value));                                            \
        return S_OK;                                                                                                   \
    }
// Expands to a whole function body, like the put macro, so the lock is released by the return
// inside its own braces. The pointer is checked before the lock is taken.
#define TVX_MIXER_GET(out, field)                                                                                      \
    {                                                                                                                  \
        if (!(out))                                                                                                    \
            return E_POINTER;                                                                                          \
        CAutoLock lock(&m_propLock);                                                                                   \
        *(out) = field;                                                                                                \
        return S_OK;                                                                                                   \
    }

// The put macro stores the value as given and records it with std::to_string, so a BOOL appears as
// an integer and a double with six decimals, such as "Mixer Pan 0.500000".
STDMETHODIMP CSimCardFilter::put_Enable(BOOL v) TVX_MIXER_PUT(m_mixerEnable, v, "Enable");
STDMETHODIMP CSimCardFilter::get_Enable(BOOL* v) TVX_MIXER_GET(v, m_mixerEnable);
STDMETHODIMP CSimCardFilter::put_Mono(BOOL v) TVX_MIXER_PUT(m_mono, v, "Mono");
STDMETHODIMP CSimCardFilter::get_Mono(BOOL* v) TVX_MIXER_GET(v, m_mono);
STDMETHODIMP CSimCardFilter::put_Loudness(BOOL v) TVX_MIXER_PUT(m_loudness, v, "Loudness");
STDMETHODIMP CSimCardFilter::get_Loudness(BOOL* v) TVX_MIXER_GET(v, m_loudness);
STDMETHODIMP CSimCardFilter::get_Pan(double* v) TVX_MIXER_GET(v, m_pan);
STDMETHODIMP CSimCardFilter::get_MixLevel(double* v) TVX_MIXER_GET(v, m_mixLevel);
STDMETHODIMP CSimCardFilter::get_Treble(double* v) TVX_MIXER_GET(v, m_treble);
STDMETHODIMP CSimCardFilter::get_Bass(double* v) TVX_MIXER_GET(v, m_bass);

// Below zero, -1 itself is the one value let through; -0.5 is refused. The check comes before the
// macro, so a refused level is neither kept nor recorded.
STDMETHODIMP CSimCardFilter::put_MixLevel(double v)
{
    // AMF_AUTOMATICGAIN (-1) or 0..1.
    if (v != -1.0 && (v < 0.0 || v > 1.0))
        return E_INVALIDARG;
    TVX_MIXER_PUT(m_mixLevel, v, "MixLevel")
}

STDMETHODIMP CSimCardFilter::put_Pan(double v)
{
    if (v < -1.0 || v > 1.0)
        return E_INVALIDARG;
    TVX_MIXER_PUT(m_pan, v, "Pan")
}

STDMETHODIMP CSimCardFilter::put_Treble(double v)
{
    if (v < -12.0 || v > 12.0)
        return E_INVALIDARG;
    TVX_MIXER_PUT(m_treble, v, "Treble")
}

STDMETHODIMP CSimCardFilter::put_Bass(double v)
{
    if (v < -12.0 || v > 12.0)
        return E_INVALIDARG;
    TVX_MIXER_PUT(m_bass, v, "Bass")
}

// Reports the magnitude of the limit, so it must change together with the -12 to 12 check in
// put_Treble.
STDMETHODIMP CSimCardFilter::get_TrebleRange(double* v)
{
    if (!v)
        return E_POINTER;
    *v = 12.0;
    return S_OK;
}

// Tied in the same way to the limits in put_Bass.
STDMETHODIMP CSimCardFilter::get_BassRange(double* v)
{
    if (!v)
        return E_POINTER;
    *v = 12.0;
    return S_OK;
}
