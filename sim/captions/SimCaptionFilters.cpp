// Stand-ins for the closed-caption filters Wine lacks (TelvixSimCaptions.dll):
//
// "CC Decoder", in the VBI codec category: input "VBI" (raw VBI of the
// simulated capture filters) and input "HWCC" (line-21 byte pairs of a
// card's hardware caption pin), output "CC" (one byte pair a frame).
//
// The Line 21 decoder, under the system's class id and registered with its
// pin types, so that intelligent connect places it between byte pairs and a
// video renderer: IAMLine21Decoder, a YUY2 picture with the caption in big
// letters, and the captions it decoded in its record (ITvxSimCallRecord:
// "Caption <text>" lines).
#include <windows.h>
#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "DShowExtra.h"
#include "SimAnalogSignal.h"
#include "SimBdaCards.h"
#include "TvxDShow.h"

namespace {

// {6A8B1C20-4D3E-4F5A-8B7C-9D0E1F2A3B30}
const CLSID CLSID_TvxSimCcDecoder = {0x6A8B1C20, 0x4D3E, 0x4F5A, {0x8B, 0x7C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x30}};

// One size for the offered media type, the buffers and the drawing, which must agree. YUY2 takes
// two bytes a pixel, so a picture is 320 * 240 * 2 = 153600 bytes.
constexpr int kLine21Width = 320, kLine21Height = 240;

// A null type is refused rather than read. The format block is not looked at, as a byte pair needs
// none.
bool IsBytePair(const CMediaType* mt)
{
    return mt && IsEqualGUID(mt->majortype, MEDIATYPE_AUXLine21Data) &&
           IsEqualGUID(mt->subtype, MEDIASUBTYPE_Line21_BytePair);
}

// The format type and block size are checked here because CheckInputType and Transform then cast
// pbFormat to KS_VBIINFOHEADER without looking again.
bool IsRawVbi(const CMediaType* mt)
{
    return mt && IsEqualGUID(mt->majortype, KSDATAFORMAT_TYPE_VBI) &&
           IsEqualGUID(mt->subtype, KSDATAFORMAT_SUBTYPE_RAW8) &&
           IsEqualGUID(mt->formattype, KSDATAFORMAT_SPECIFIER_VBI) && mt->pbFormat &&
           mt->cbFormat >= sizeof(KS_VBIINFOHEADER);
}

void BytePairType(CMediaType* mt)
{
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_AUXLine21Data);
    mt->SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
    mt->SetFormatType(&FORMAT_None);
    mt->SetSampleSize(2);
}

// Raises the request to what the filter needs and keeps larger wishes. A request for 1 buffer of 0
// bytes becomes 8 buffers of 2 bytes.
HRESULT TwoByteBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = std::max(request->cBuffers, 8L);
    request->cbBuffer = std::max(request->cbBuffer, 2L);
    request->cbAlign = std::max(request->cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
}

// --- "CC Decoder"

class CSimCcDecoder;

// The hardware caption input: its byte pairs go out as they come.
class CHwccPin : public CBaseInputPin {
public:
    // Defined after CSimCcDecoder, because handing the filter to the base pin and calling
    // DeliverPair need the complete class.
    CHwccPin(CSimCcDecoder* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override { return IsBytePair(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        // The usual contract for listing types: a negative position is an error, position 0 gives
        // the one type, and a later one ends the list with a success code.
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        BytePairType(mt);
        return S_OK;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override;

private:
    // Not owned: the filter creates this pin and deletes it in its destructor, so the pointer
    // stays valid as long as the pin does.
    CSimCcDecoder* m_decoder;
};

// Two ways lead to the one output. Raw VBI takes the base class's path through Transform, while
// hardware pairs come from CHwccPin::Receive to DeliverPair. Both run under m_csReceive, so pairs
// from the two inputs cannot cut into each other.
class CSimCcDecoder : public CTransformFilter {
public:
    explicit CSimCcDecoder(HRESULT* hr) : CTransformFilter(L"CC Decoder", nullptr, CLSID_TvxSimCcDecoder)
    {
        m_hwcc = new CHwccPin(this, &m_csFilter, hr);
    }
    ~CSimCcDecoder() override { delete m_hwcc; }

    CTransformInputPin* CreateInputPin(HRESULT* hr) override
    {
        // The last argument is the name by which a graph builder finds the pin, so it is part of
        // the filter's interface.
        return new CTransformInputPin(L"VBI input", this, hr, L"VBI");
    }
    CTransformOutputPin* CreateOutputPin(HRESULT* hr) override
    {
        return new CTransformOutputPin(L"CC output", this, hr, L"CC");
    }
    // The base class's input (0) and output (1) plus the hardware pin at index 2; this number and
    // GetPin must change together.
    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int n) override
    {
        if (n == 2)
            return m_hwcc;
        return CTransformFilter::GetPin(n);
    }

    // Transform and SimReadVbiLine21 rely on these limits. StartLine of at most 21 keeps the
    // unsigned 21 - StartLine from wrapping, and the sample count leaves room for the 19 bit cells
    // that are read at fixed places.
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        if (!IsRawVbi(mt))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* vbi = reinterpret_cast<const KS_VBIINFOHEADER*>(mt->pbFormat);
        // Line 21 of the first field must be in the samples, with its bits.
        const bool fits = vbi->StartLine <= 21 && vbi->EndLine >= 21 && vbi->EndLine - vbi->StartLine < 64 &&
                          vbi->SamplesPerLine >= kSimVbiFirstBit + 19 * kSimVbiBitSamples &&
                          vbi->StrideInBytes >= vbi->SamplesPerLine;
        return fits ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override
    {
        return (IsRawVbi(in) || IsBytePair(in)) && IsBytePair(out) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        return TwoByteBuffers(allocator, request);
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        BytePairType(mt);
        return S_OK;
    }
    // The output needs no connected VBI input: the hardware pairs are enough.
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        BYTE* src = nullptr;
        BYTE* dst = nullptr;
        if (FAILED(in->GetPointer(&src)) || FAILED(out->GetPointer(&dst)) || out->GetSize() < 2)
            return E_FAIL;
        // CheckInputType passed this type when the pin connected, so the format block does hold a
        // KS_VBIINFOHEADER.
        const auto* vbi = reinterpret_cast<const KS_VBIINFOHEADER*>(m_pInput->CurrentMediaType().pbFormat);
        const size_t offset = static_cast<size_t>(21 - vbi->StartLine) * vbi->StrideInBytes;
        uint8_t pair[2] = {0x80, 0x80};
        if (static_cast<size_t>(in->GetActualDataLength()) >= offset + vbi->SamplesPerLine &&
            !SimReadVbiLine21(src + offset, pair)) {
            pair[0] = pair[1] = 0x80;
        }
        dst[0] = pair[0];
        dst[1] = pair[1];
        // The buffer may be larger than the pair, so the length must be set for the receiver to
        // see two bytes.
        out->SetActualDataLength(2);
        return S_OK;
    }

    // Sends one hardware pair downstream in a buffer of the output's own allocator. An unconnected
    // output or a sample shorter than a pair is no error: S_OK lets the source go on streaming.
    HRESULT DeliverPair(IMediaSample* in)
    {
        CAutoLock lock(&m_csReceive);
        if (!m_pOutput || !m_pOutput->IsConnected())
            return S_OK;
        BYTE* src = nullptr;
        if (FAILED(in->GetPointer(&src)) || in->GetActualDataLength() < 2)
            return S_OK;
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        // GetDeliveryBuffer fails once the allocator is decommitted, as when the graph stops; the
        // source has to learn of it.
        if (FAILED(hr))
            return hr;
        BYTE* dst = nullptr;
        out->GetPointer(&dst);
        dst[0] = src[0];
        dst[1] = src[1];
        out->SetActualDataLength(2);
        // The time stamp is carried over if the sample has one.
        REFERENCE_TIME start = 0, stop = 0;
        if (SUCCEEDED(in->GetTime(&start, &stop)))
            out->SetTime(&start, &stop);
        hr = m_pOutput->Deliver(out);
        // Gives up this method's own reference. Without it the buffer would not return to the
        // allocator, and after a few pairs GetDeliveryBuffer would block.
        out->Release();
        return hr;
    }

private:
    CHwccPin* m_hwcc = nullptr;
};

CHwccPin::CHwccPin(CSimCcDecoder* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"HWCC input", filter, lock, hr, L"HWCC"), m_decoder(filter)
{}

STDMETHODIMP CHwccPin::Receive(IMediaSample* sample)
{
    // The base class checks the pin's state first. While flushing it answers S_FALSE, which is
    // handed back and the pair dropped, hence the test for S_OK rather than for success.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    return hr == S_OK ? m_decoder->DeliverPair(sample) : hr;
}

// --- the Line 21 decoder

class CSimLine21Decoder : public CTransformFilter, public IAMLine21Decoder, public ITvxSimCallRecord {
public:
    CSimLine21Decoder() : CTransformFilter(L"Line 21 Decoder", nullptr, CLSID_Line21Decoder) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // The casts choose the base whose method table fits the requested interface; with several
        // COM bases in one object, a plain `this` would be ambiguous.
        if (IsEqualIID(riid, IID_IAMLine21Decoder))
            return GetInterface(static_cast<IAMLine21Decoder*>(this), ppv);
        if (IsEqualIID(riid, __uuidof(ITvxSimCallRecord)))
            return GetInterface(static_cast<ITvxSimCallRecord*>(this), ppv);
        return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT CheckInputType(const CMediaType* mt) override { return IsBytePair(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override
    {
        return IsBytePair(in) && IsEqualGUID(out->majortype, MEDIATYPE_Video) &&
                       IsEqualGUID(out->subtype, MEDIASUBTYPE_YUY2) && IsEqualGUID(out->formattype, FORMAT_VideoInfo)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        // The buffer size comes from the fixed picture size, the same that Transform demands
        // before it writes.
        request->cBuffers = std::max(request->cBuffers, 2L);
        request->cbBuffer = std::max(request->cbBuffer, static_cast<long>(kLine21Width * kLine21Height * 2));
        request->cbAlign = std::max(request->cbAlign, 1L);
        ALLOCATOR_PROPERTIES actual;
        return allocator->SetProperties(request, &actual);
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Video);
        mt->SetSubtype(&MEDIASUBTYPE_YUY2);
        mt->SetFormatType(&FORMAT_VideoInfo);
        mt->SetSampleSize(kLine21Width * kLine21Height * 2);
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!vih)
            return E_OUTOFMEMORY;
        memset(vih, 0, sizeof *vih);
        // In units of 100 ns: 10000000 * 1001 / 30000, one frame at 29.97 a second.
        vih->AvgTimePerFrame = 333667;
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = kLine21Width;
        vih->bmiHeader.biHeight = kLine21Height;
        vih->bmiHeader.biPlanes = 1;
        vih->bmiHeader.biBitCount = 16;
        // The first field of this subtype's GUID is the format's four-character code, which is
        // what biCompression takes.
        vih->bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
        vih->bmiHeader.biSizeImage = kLine21Width * kLine21Height * 2;
        return S_OK;
    }
    // Turns each byte pair into one whole picture: the pair goes to the reader, then the caption
    // now on show is drawn on black. Most pairs change nothing, and the same picture is drawn
    // again.
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        BYTE* src = nullptr;
        BYTE* dst = nullptr;
        const long size = kLine21Width * kLine21Height * 2;
        if (FAILED(in->GetPointer(&src)) || FAILED(out->GetPointer(&dst)) || out->GetSize() < size)
            return E_FAIL;
        std::string text;
        {
            CAutoLock lock(&m_stateLock);
            // Comparing the count and not the text puts a caption that is repeated word for word
            // into the record once for each showing.
            const uint64_t before = m_reader.Captions();
            if (in->GetActualDataLength() >= 2)
                m_reader.Add(src[0], src[1]);
            if (m_reader.Captions() != before)
                m_record += "Caption " + m_reader.Text() + "\n";
            // Switching the service off stops the drawing only; pairs are still decoded and
            // recorded. The text is copied so that the drawing below runs without the lock.
            if (m_state == TVX_AM_L21_CCSTATE_On)
                text = m_reader.Text();
        }
        // Video black: luma 16 and neutral chroma 128, in YUY2's order of luma first. Buffers are
        // reused, so without this the previous caption would shine through.
        for (long i = 0; i < size; i += 2) {
            dst[i] = 16;
            dst[i + 1] = 128;
        }
        if (!text.empty()) {
            // A character is 6 dots wide, and the text may fill nine tenths of the width. "Sim
            // Two" gives 288 / 42 = 6, capped at 4; 32 characters give 288 / 192 = 1. From 49 on
            // the division yields 0, which is raised to 1, and DrawSimText clips what sticks out.
            // The check for empty text prevents a division by zero.
            const int scale = std::max(1, std::min(4, kLine21Width * 9 / 10 / (6 * static_cast<int>(text.size()))));
            DrawSimText(dst, kLine21Width * 2, kLine21Width, kLine21Height, SIM_PIXEL_YUY2, 8,
                        kLine21Height - 10 * scale, scale, text, 235);
        }
        out->SetActualDataLength(size);
        return S_OK;
    }

    // IAMLine21Decoder
    STDMETHODIMP GetDecoderLevel(int* level) override { return Give(level, 0); } // TC2
    STDMETHODIMP GetCurrentService(int* service) override { return Give(service, m_service); }
    STDMETHODIMP SetCurrentService(int service) override
    {
        // Refused before Keep is called, so that a bad value changes neither the setting nor the
        // record. The service is stored and reported back, but Transform does not consult it.
        if (service < 0 || service > 10)
            return E_INVALIDARG;
        return Keep(&m_service, service, "Service");
    }
    STDMETHODIMP GetServiceState(int* state) override { return Give(state, m_state); }
    STDMETHODIMP SetServiceState(int state) override
    {
        if (state != TVX_AM_L21_CCSTATE_Off && state != TVX_AM_L21_CCSTATE_On)
            return E_INVALIDARG;
        return Keep(&m_state, state, "ServiceState");
    }
    STDMETHODIMP GetOutputFormat(BITMAPINFOHEADER* format) override
    {
        if (!format)
            return E_POINTER;
        CMediaType mt;
        GetMediaType(0, &mt);
        *format = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
        return S_OK;
    }
    STDMETHODIMP SetOutputFormat(BITMAPINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP GetBackgroundColor(DWORD* color) override
    {
        if (!color)
            return E_POINTER;
        *color = 0;
        return S_OK;
    }
    STDMETHODIMP SetBackgroundColor(DWORD) override { return S_OK; }
    STDMETHODIMP GetRedrawAlways(BOOL* on) override
    {
        if (!on)
            return E_POINTER;
        *on = FALSE;
        return S_OK;
    }
    STDMETHODIMP SetRedrawAlways(BOOL) override { return S_OK; }
    STDMETHODIMP GetDrawBackgroundMode(int* mode) override { return Give(mode, m_background); }
    STDMETHODIMP SetDrawBackgroundMode(int mode) override
    {
        if (mode != TVX_AM_L21_DRAWBGMODE_Opaque && mode != TVX_AM_L21_DRAWBGMODE_Transparent)
            return E_INVALIDARG;
        return Keep(&m_background, mode, "Background");
    }

    // ITvxSimCallRecord
    STDMETHODIMP GetRecord(char** text) override
    {
        if (!text)
            return E_POINTER;
        // Hands out a copy taken under the lock, since the streaming thread may append meanwhile.
        // The caller frees it with CoTaskMemFree.
        CAutoLock lock(&m_stateLock);
        *text = static_cast<char*>(CoTaskMemAlloc(m_record.size() + 1));
        if (!*text)
            return E_OUTOFMEMORY;
        memcpy(*text, m_record.c_str(), m_record.size() + 1);
        return S_OK;
    }
    // Empties the log but not m_reader: a caption that is half loaded goes on loading and is
    // recorded when it completes.
    STDMETHODIMP ClearRecord() override
    {
        CAutoLock lock(&m_stateLock);
        m_record.clear();
        return S_OK;
    }

private:
    // The common getter: a null pointer gives E_POINTER, and the value is read under the lock.
    HRESULT Give(int* out, int value)
    {
        if (!out)
            return E_POINTER;
        CAutoLock lock(&m_stateLock);
        *out = value;
        return S_OK;
    }
    // The common setter. It logs each accepted call, even one that sets the value already held;
    // SetCurrentService(2) adds the line "Service 2".
    HRESULT Keep(int* field, int value, const char* what)
    {
        CAutoLock lock(&m_stateLock);
        *field = value;
        m_record += std::string(what) + " " + std::to_string(value) + "\n";
        return S_OK;
    }

    // Guards the reader, the record and the three settings, which the application's calls and the
    // streaming thread both touch.
    CCritSec m_stateLock;
    SimCaptionReader m_reader;
    std::string m_record;
    int m_service = 1; // caption 1
    int m_state = TVX_AM_L21_CCSTATE_On;
    int m_background = TVX_AM_L21_DRAWBGMODE_Transparent;
};

// The outer object is ignored, so aggregation is not supported. `hr` goes on to the constructor
// for the pin to report into; a failed allocation is reported here.
CUnknown* CreateCcDecoder(IUnknown*, HRESULT* hr)
{
    auto* f = new (std::nothrow) CSimCcDecoder(hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CUnknown* CreateLine21Decoder(IUnknown*, HRESULT* hr)
{
    auto* f = new (std::nothrow) CSimLine21Decoder();
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

// The type tables are shared by the pin descriptions below, which pass each with a count of 1.
const AMOVIESETUP_MEDIATYPE kPairTypes[] = {{&MEDIATYPE_AUXLine21Data, &MEDIASUBTYPE_Line21_BytePair}};
const AMOVIESETUP_MEDIATYPE kVbiTypes[] = {{&KSDATAFORMAT_TYPE_VBI, &KSDATAFORMAT_SUBTYPE_RAW8}};
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};

// The four flags are rendered, output, zero allowed and many allowed; the second one tells the
// output from the input.
const AMOVIESETUP_PIN kLine21Pins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPairTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
};
// MERIT_NORMAL makes intelligent connect consider this filter, and the registered pin types tell
// it that byte pairs go in and YUY2 video comes out.
const AMOVIESETUP_FILTER kLine21Setup = {&CLSID_Line21Decoder, L"Line 21 Decoder", MERIT_NORMAL, 2, kLine21Pins};

const AMOVIESETUP_PIN kCcPins[] = {
    {const_cast<LPWSTR>(L"VBI"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVbiTypes},
    {const_cast<LPWSTR>(L"CC"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPairTypes},
};
// MERIT_DO_NOT_USE keeps this filter out of intelligent connect; it has to be picked from the VBI
// codec category or created by its class id.
const AMOVIESETUP_FILTER kCcSetup = {&CLSID_TvxSimCcDecoder, L"CC Decoder", MERIT_DO_NOT_USE, 2, kCcPins};
// The entry of nulls marks the end, as the list carries no count.
const TvxFilterCategory kCcCategories[] = {{&KSCATEGORY_VBICODEC, L"CC Decoder", nullptr}, {nullptr, nullptr, nullptr}};

} // namespace

CFactoryTemplate g_Templates[] = {
    {L"CC Decoder", &CLSID_TvxSimCcDecoder, CreateCcDecoder, nullptr, &kCcSetup, kCcCategories},
    {L"Line 21 Decoder", &CLSID_Line21Decoder, CreateLine21Decoder, nullptr, &kLine21Setup, nullptr},
};
// Must equal the number of entries in g_Templates: the base classes walk the table by this count.
int g_cTemplates = 2;
