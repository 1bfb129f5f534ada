/*
 * Takes in subtitle data for the video decoder and draws it over pictures when asked. Samples
 * arrive through PreReceive and, by the connected media type, are either walked as a transport
 * stream for DVB subtitles or stripped of their headers as DVD subpictures; both paths end in
 * m_entries, which an index can also fill. Due and Compose then read m_entries against a clock in
 * milliseconds, set by the stream's PCR or, with an index loaded, by the picture time. Entries,
 * clock and DVD state are shared between these paths under m_csPin, while the selected PIDs are
 * set outside it.
 */
#include "SubPicturePin.h"

#include <cstring>

#include "TvixDecGuids.h"
#include "VideoDecoderFilter.h"

using namespace tvxguid;

namespace {
bool Is(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b) != FALSE;
}

constexpr HRESULT kPropIdUnsupported = HRESULT(0x80070490);
enum : DWORD {
    kDvdPalette = 0,
    kDvdHighlight = 1,
    kDvdCompositOn = 2
};

// "SubtitleDelayTime" in ms, written with 3000 when missing.
DWORD ReadSubtitleDelay()
{
    DWORD delay = 3000;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Telvix\\Common\\VideoDecoder", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return delay;
    DWORD value = 0, type = 0, size = sizeof value;
    // A value of another type or size counts as missing too, and is overwritten with the default.
    if (RegQueryValueExA(key, "SubtitleDelayTime", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
        delay = value;
    else
        RegSetValueExA(key, "SubtitleDelayTime", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&delay), sizeof delay);
    RegCloseKey(key);
    return delay;
}
} // namespace

CSubPictureInputPin::CSubPictureInputPin(CVideoDecoderFilter* filter, HRESULT* hr)
    : CKsPropertyInputPin(L"SubPicture", filter, hr, L"SubPicture"), m_decoder(filter)
{
    // Nine tenths of the setting is kept: 3000 becomes 2700. Widening before the multiplication
    // keeps large registry values from wrapping at 32 bits.
    m_delay = int64_t(ReadSubtitleDelay()) * 900 / 1000;
    m_dvb.SetTrace([](const char* text, int value) { VdTrace(text, value); });
}

HRESULT CSubPictureInputPin::CheckMediaType(const CMediaType* mt)
{
    const GUID &major = mt->majortype, &sub = mt->subtype;
    if (Is(sub, SubDvdSubpicture) &&
        (Is(major, MediaDvdEncryptedPack) || Is(major, MediaMpeg2Pack) || Is(major, MediaMpeg2Pes)))
        return S_OK;
    if (Is(major, MediaMpeg2Sections) && Is(sub, SubNone))
        return S_OK;
    if (Is(major, MediaStream) && (Is(sub, SubBdaMpeg2Transport) || Is(sub, SubMpeg2Transport)))
        return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSubPictureInputPin::SetMediaType(const CMediaType* mt)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (SUCCEEDED(hr)) {
        // The flags change only once the base class has accepted the type, so a refused type
        // leaves the previous routing in place. Every accepted type that is not DVD subpicture,
        // sections included, takes the transport path.
        CAutoLock lock(&m_csPin);
        m_dvd = Is(mt->subtype, SubDvdSubpicture);
        m_dvdPes = m_dvd;
        m_transport = !m_dvd;
    }
    return hr;
}

STDMETHODIMP CSubPictureInputPin::EndFlush()
{
    CAutoLock lock(&m_csPin);
    // Entries loaded from an index do not come from the stream, so a flush could not get them back
    // by receiving more data.
    if (!m_indexLoaded)
        m_entries.Clear();
    return S_OK;
}

bool CSubPictureInputPin::Select(int pcrPid, int subtitlePid)
{
    // The exchange stores the new PID and yields the old one in a single step. Only a different
    // PCR PID clears the DVB decoder and the index base, since times on another clock cannot be
    // compared with the old ones.
    const bool changed = pcrPid != m_pcrPid.exchange(pcrPid);
    m_subtitlePid = subtitlePid;
    if (changed) {
        CAutoLock lock(&m_csPin);
        m_dvb.Clear();
        m_indexBaseMs = 0;
    }
    return changed;
}

void CSubPictureInputPin::ClearSelection(bool pcr, bool subtitle)
{
    if (pcr)
        m_pcrPid = 0;
    if (subtitle)
        m_subtitlePid = 0;
}

void CSubPictureInputPin::ResetStream()
{
    CAutoLock lock(&m_csPin);
    m_active = true;
    m_ts.Reset();
    m_clockMs = tvxsub::kOpenTime;
    m_indexBaseMs = 0;
    m_dvb.Clear();
}

void CSubPictureInputPin::StopStream()
{
    CAutoLock lock(&m_csPin);
    m_active = false;
    // Only index entries are dropped here; entries gathered from the stream stay.
    if (m_indexLoaded) {
        m_entries.Clear();
        m_indexLoaded = false;
    }
}

void CSubPictureInputPin::SetIndexEntries(std::vector<tvxsub::IndexEntry>&& entries)
{
    CAutoLock lock(&m_csPin);
    m_entries.Clear();
    m_entries.AddIndexEntries(std::move(entries));
    m_indexLoaded = true;
}

bool CSubPictureInputPin::IndexLoaded()
{
    CAutoLock lock(&m_csPin);
    return m_indexLoaded;
}

HRESULT CSubPictureInputPin::PreReceive(IMediaSample* sample)
{
    BYTE* data = nullptr;
    const HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    const long length = sample->GetActualDataLength();
    if (length <= 0 || !data)
        return S_FALSE;
    bool redeliver = false;
    {
        CAutoLock lock(&m_csPin);
        if (m_transport)
            ReceiveTransport(data, length);
        else if (m_dvd)
            redeliver = ReceiveDvd(sample, data, length);
    }
    // Called after the block above has released m_csPin, so redelivery does not run under this
    // pin's lock.
    if (redeliver)
        m_decoder->RedeliverPicture();
    return S_FALSE;
}

void CSubPictureInputPin::ReceiveTransport(const BYTE* data, long length)
{
    if (!m_ts.Allocate())
        return;
    // Both PIDs are read once, so the whole walk uses the same values even if Select or
    // ClearSelection runs meanwhile. Zero means not selected.
    const int pcr = m_pcrPid, sub = m_subtitlePid;
    if (!pcr || !sub || !m_active)
        return;
    tvxsub::CTsSubtitleAssembler::Sinks sinks;
    sinks.pcr = [this](int64_t ms) {
        m_clockMs = ms;
        // Keeps the first positive clock value after a reset as the base for index times; later
        // values move only m_clockMs.
        if (m_indexBaseMs <= 0)
            m_indexBaseMs = ms;
    };
    sinks.pes = [this](const uint8_t* pes, size_t n) { return m_active && OnPes(pes, n); };
    sinks.trace = [](const char* text) { VdTrace("%s", text); };
    m_ts.Walk(data, size_t(length), pcr, sub, sinks);
}

bool CSubPictureInputPin::OnPes(const uint8_t* pes, size_t length)
{
    if (tvxsub::CDvbSubtitleDecoder::IsTeletextPes(pes, length)) {
        VdTrace("This is Teletext stream\n");
        return true;
    }
    return m_dvb.ParseSubtitlePes(pes, length, m_clockMs, LateMs(), [this](tvxsub::DisplaySet&& set) {
        // The index must be written before the next line, which moves the set away.
        m_decoder->WriteSubtitleIndex(set, m_indexBaseMs);
        m_entries.AddDvbSet(std::move(set));
    }) != 0;
}

bool CSubPictureInputPin::ReceiveDvd(IMediaSample* sample, const BYTE* data, long length)
{
    size_t n = size_t(length);
    if (n >= 14 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xBA) {
        // An MPEG-2 pack header is 14 bytes plus the stuffing counted in the low three bits of
        // byte 13: 0xFB there gives 3, so 17 bytes are skipped.
        const size_t pack = 14 + (data[13] & 7);
        if (pack > n)
            return false;
        data += pack, n -= pack;
    }
    if (n >= 9 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xBD && m_dvdPes) {
        // Nine fixed bytes, the optional header whose length is in byte 8, and one byte of
        // sub-stream number: a length of 5 skips 15 bytes.
        const size_t header = 10 + size_t(data[8]);
        if (header > n)
            return false; // a PES header longer than the sample
        data += header, n -= header;
    }
    if (!n)
        return false;
    REFERENCE_TIME start = 0, stop = 0;
    // A sample without a time is still passed on, with timed false and start left at 0.
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    return m_entries.AddDvdSample(data, n, timed, start);
}

tvxsub::ComposeState CSubPictureInputPin::State(REFERENCE_TIME t, REFERENCE_TIME segmentStart, bool bitmapShown)
{
    // With an index the picture time drives the clock, converted from 100 ns units to ms:
    // 50,000,000 becomes 5000. This writes m_clockMs, so callers hold m_csPin.
    if (m_indexLoaded)
        m_clockMs = (t + segmentStart) / 10000;
    tvxsub::ComposeState s;
    s.clockMs = m_clockMs;
    s.time = t;
    s.indexLoaded = m_indexLoaded;
    s.composition = m_composition;
    s.bitmapShown = bitmapShown;
    s.pcrSelected = m_pcrPid != 0;
    return s;
}

bool CSubPictureInputPin::Due(REFERENCE_TIME t, REFERENCE_TIME segmentStart)
{
    CAutoLock lock(&m_csPin);
    // A loaded index is enough to show subtitles with nothing connected to the pin.
    if (!IsConnected() && !m_indexLoaded)
        return false;
    return m_entries.Due(State(t, segmentStart, m_decoder->GetBoolOption1() != 0));
}

void CSubPictureInputPin::Compose(REFERENCE_TIME t, REFERENCE_TIME segmentStart, const tvxsub::Planes* planes,
                                  bool shown, bool bitmapShown)
{
    CAutoLock lock(&m_csPin);
    // When subtitles are hidden the entries are still given the current state, but with null
    // planes.
    m_entries.Compose(State(t, segmentStart, bitmapShown), shown ? planes : nullptr, m_palette);
}

STDMETHODIMP CSubPictureInputPin::Set(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data,
                                      DWORD bytes)
{
    // Property sets other than the DVD subpicture one are handed to the decoder's first pin.
    if (!Is(set, PropSetDvdSubPic))
        return static_cast<CKsPropertyInputPin*>(m_decoder->GetPin(0))
            ->Set(set, id, instance, instanceBytes, data, bytes);
    if (id > kDvdCompositOn)
        return kPropIdUnsupported;
    if (!data)
        return E_POINTER;
    bool redeliver = false;
    {
        CAutoLock lock(&m_csPin);
        if (id == kDvdPalette) {
            // A larger buffer is accepted and only the leading bytes are used; a shorter one is
            // refused before anything changes.
            if (bytes < sizeof m_palette)
                return E_INVALIDARG;
            std::memcpy(m_palette, data, sizeof m_palette);
        } else if (id == kDvdHighlight) {
            tvxsub::DvdHighlight hl;
            if (bytes < sizeof hl)
                return E_INVALIDARG;
            std::memcpy(&hl, data, sizeof hl);
            // Of the three properties only a highlight can ask for the current picture again;
            // palette and composition are picked up by the next Compose.
            redeliver = m_entries.SetHighlight(hl);
        } else {
            if (bytes < sizeof(DWORD))
                return E_INVALIDARG;
            DWORD on;
            std::memcpy(&on, data, sizeof on);
            m_composition = on != 0;
        }
    }
    if (redeliver)
        m_decoder->RedeliverPicture();
    return S_OK;
}

STDMETHODIMP CSubPictureInputPin::Get(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data,
                                      DWORD bytes, DWORD* returned)
{
    const GUID& asked = Is(set, PropSetDvdSubPic) ? PropSetRateChange : set;
    return static_cast<CKsPropertyInputPin*>(m_decoder->GetPin(0))
        ->Get(asked, id, instance, instanceBytes, data, bytes, returned);
}

STDMETHODIMP CSubPictureInputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (!Is(set, PropSetDvdSubPic))
        return static_cast<CKsPropertyInputPin*>(m_decoder->GetPin(0))->QuerySupported(set, id, support);
    // The id is tested before the pointer, so an unknown id is reported as unsupported even when
    // support is null.
    if (id > kDvdCompositOn)
        return kPropIdUnsupported;
    if (!support)
        return E_POINTER;
    *support = KSPROPERTY_SUPPORT_SET;
    return S_OK;
}
