/*
 * Presents a parsed profile through read-only COM objects. CreatePrxProfile copies the profile
 * into a CPrxProfile, and its GetStream makes a new CPrxStream holding its own copy of one stream,
 * so a stream object stays usable after the profile object is gone. Objects are created with one
 * reference, which belongs to the caller. Names and media types follow the two-call pattern: ask
 * for the size with no buffer, then call again with a buffer of that size.
 */
#include "PrxProfile.h"

#include <dvdmedia.h>
#include <mmreg.h>
#include <nserror.h>
#include <wmsdkidl.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {
// Callers compare against these ids bit for bit. A changed digit in an interface id makes
// QueryInterface refuse it, and one in a media type makes the stream unrecognisable to its reader.
const GUID kIID_IWMProfile = {0x96406BDB, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
const GUID kIID_IWMStreamConfig = {0x96406BDC, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
const GUID kIID_IWMMediaProps = {0x96406BCE, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
const GUID kVideo = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kAudio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kFormatVideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
const GUID kFormatWaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// ASCII text into the caller's buffer of `chars` characters, the way the
// runtime's getters answer: the size alone for no buffer, the size and
// ERROR_INSUFFICIENT_BUFFER for a short one.
template <class Count> HRESULT Text(const std::string& text, WCHAR* out, Count* chars)
{
    // The count is both input and output, so no call can do without it.
    if (!chars)
        return E_POINTER;
    // The size includes the closing zero: a name of 4 characters needs 5.
    const size_t need = text.size() + 1;
    // A WORD count holds at most 65535. A text of 65535 characters needs 65536, which would be
    // stored as 0, so it is refused.
    if (need > Count(~Count(0)))
        return E_UNEXPECTED;
    if (!out) {
        *chars = Count(need);
        return S_OK;
    }
    if (*chars < need) {
        *chars = Count(need);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
    // 0x00E9 and not 0xFFE9.
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = WCHAR(static_cast<unsigned char>(text[i]));
    out[text.size()] = 0;
    *chars = Count(need);
    return S_OK;
}

// One stream seen through two interfaces that share a single reference count, so a reference taken
// through either keeps the whole object alive. The stream data is copied in and does not change
// afterwards.
class CPrxStream : public IWMStreamConfig, public IWMMediaProps, private CPrxRefCount {
public:
    CPrxStream(const tvx::prx::PrxStream& s, WORD number) : m_s(s), m_number(number) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // IUnknown is answered with the IWMStreamConfig pointer from whichever interface the
        // question came. COM callers compare that pointer to tell whether two interfaces belong to
        // one object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIID_IWMStreamConfig))
            *ppv = static_cast<IWMStreamConfig*>(this);
        else if (IsEqualIID(riid, kIID_IWMMediaProps))
            *ppv = static_cast<IWMMediaProps*>(this);
        else
            return *ppv = nullptr, E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // This one override serves the IUnknown methods of both interface bases, which keeps their
    // counts from drifting apart.
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefCount(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseCount(); }
    // IWMStreamConfig
    STDMETHODIMP GetStreamType(GUID* type) override
    {
        if (!type)
            return E_POINTER;
        *type = m_s.video ? kVideo : kAudio;
        return S_OK;
    }
    // The short getters use the comma operator: the value is stored first, then S_OK is the
    // result. A null pointer gives E_POINTER and nothing is written.
    STDMETHODIMP GetStreamNumber(WORD* n) override { return n ? (*n = m_number, S_OK) : E_POINTER; }
    STDMETHODIMP SetStreamNumber(WORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetStreamName(WCHAR* name, WORD* chars) override { return Text(m_s.name, name, chars); }
    STDMETHODIMP SetStreamName(LPCWSTR_WMSDK_TYPE_SAFE) override { return E_NOTIMPL; }
    STDMETHODIMP GetConnectionName(WCHAR* name, WORD* chars) override { return Text(m_s.connection, name, chars); }
    STDMETHODIMP SetConnectionName(LPCWSTR_WMSDK_TYPE_SAFE) override { return E_NOTIMPL; }
    STDMETHODIMP GetBitrate(DWORD* rate) override { return rate ? (*rate = m_s.bitRate, S_OK) : E_POINTER; }
    STDMETHODIMP SetBitrate(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetBufferWindow(DWORD* ms) override { return ms ? (*ms = m_s.bufferWindow, S_OK) : E_POINTER; }
    STDMETHODIMP SetBufferWindow(DWORD) override { return E_NOTIMPL; }
    // IWMMediaProps
    STDMETHODIMP GetType(GUID* type) override { return GetStreamType(type); }
    // Builds one block: the WM_MEDIA_TYPE and, right behind it, the video or audio header.
    // pbFormat points into the caller's own buffer, so there is nothing extra to free, but a byte
    // copy of the block still points into the first buffer.
    STDMETHODIMP GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override
    {
        if (!size)
            return E_POINTER;
        const DWORD format = m_s.video ? sizeof(VIDEOINFOHEADER) : sizeof(WAVEFORMATEX);
        const DWORD need = sizeof(WM_MEDIA_TYPE) + format;
        if (!type) {
            *size = need;
            return S_OK;
        }
        // The needed size is reported and the buffer is left untouched, so the caller can enlarge
        // it and call again.
        if (*size < need) {
            *size = need;
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        }
        // Clears the header too, so the fields not set below read as 0, among them the left and
        // top of the rectangles and the cbSize of the audio header.
        memset(type, 0, need);
        BYTE* block = reinterpret_cast<BYTE*>(type) + sizeof(WM_MEDIA_TYPE);
        type->majortype = m_s.video ? kVideo : kAudio;
        // The subtype of the text, else the format's own code.
        type->subtype = kVideo;
        // kVideo is used here for its last three groups, which media subtypes made from a code
        // have in common; only Data1 is replaced. An audio stream with no subtype and format tag
        // 0x161 gets Data1 0x161, while a video stream with no subtype gets 0.
        type->subtype.Data1 = m_s.subtype ? m_s.subtype : (m_s.video ? 0 : DWORD(m_s.formatTag));
        type->formattype = m_s.video ? kFormatVideoInfo : kFormatWaveFormatEx;
        // Audio samples are declared as fixed units of blockAlign bytes. Compressed pictures vary
        // in size and depend on one another, so video has no fixed size and reports 0.
        type->bFixedSizeSamples = m_s.video ? FALSE : TRUE;
        type->bTemporalCompression = m_s.video ? TRUE : FALSE;
        type->lSampleSize = m_s.video ? 0 : ULONG(m_s.blockAlign);
        type->cbFormat = format;
        type->pbFormat = block;
        if (m_s.video) {
            auto* v = reinterpret_cast<VIDEOINFOHEADER*>(block);
            v->rcSource.right = v->rcTarget.right = m_s.sourceRight;
            v->rcSource.bottom = v->rcTarget.bottom = m_s.sourceBottom;
            v->dwBitRate = m_s.videoBitRate;
            v->AvgTimePerFrame = m_s.frameTime;
            v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            v->bmiHeader.biWidth = m_s.width;
            v->bmiHeader.biHeight = m_s.height;
            v->bmiHeader.biPlanes = 1;
            v->bmiHeader.biBitCount = WORD(m_s.bitCount);
            // Taken from the subtype just set, so the header and the media type name the same
            // codec.
            v->bmiHeader.biCompression = type->subtype.Data1;
        } else {
            auto* w = reinterpret_cast<WAVEFORMATEX*>(block);
            // The tag comes from the profile's own field, even when a separate subtype was given
            // above.
            w->wFormatTag = WORD(m_s.formatTag);
            w->nChannels = WORD(m_s.channels);
            w->nSamplesPerSec = DWORD(m_s.sampleRate);
            w->nAvgBytesPerSec = m_s.avgBytesPerSec;
            w->nBlockAlign = WORD(m_s.blockAlign);
            w->wBitsPerSample = WORD(m_s.bitsPerSample);
        }
        *size = need;
        return S_OK;
    }
    STDMETHODIMP SetMediaType(WM_MEDIA_TYPE*) override { return E_NOTIMPL; }

private:
    // Private, so the object cannot be put on the stack or deleted from outside. ReleaseCount
    // reaches it through the virtual destructor of CPrxRefCount.
    virtual ~CPrxStream() = default;
    tvx::prx::PrxStream m_s;
    WORD m_number;
};

// Holds a copy of the parsed profile, so the caller's may be changed or destroyed after creation.
class CPrxProfile : public IWMProfile, private CPrxRefCount {
public:
    explicit CPrxProfile(const tvx::prx::PrxProfile& p) : m_p(p) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kIID_IWMProfile))
            return *ppv = nullptr, E_NOINTERFACE;
        *ppv = static_cast<IWMProfile*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefCount(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseCount(); }
    STDMETHODIMP GetVersion(WMT_VERSION* v) override { return v ? (*v = WMT_VER_9_0, S_OK) : E_POINTER; }
    STDMETHODIMP GetName(WCHAR* name, DWORD* chars) override { return Text(m_p.name, name, chars); }
    STDMETHODIMP SetName(const WCHAR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDescription(WCHAR* text, DWORD* chars) override { return Text(m_p.description, text, chars); }
    STDMETHODIMP SetDescription(const WCHAR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetStreamCount(DWORD* n) override { return n ? (*n = DWORD(m_p.streams.size()), S_OK) : E_POINTER; }
    // The index is the position from 0, not the stream number: with streams numbered 1 and 2,
    // index 1 gives number 2. Each call makes a separate object that the caller must release. The
    // result is nulled before the index check, so a failed call leaves no stale pointer.
    STDMETHODIMP GetStream(DWORD index, IWMStreamConfig** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (index >= m_p.streams.size())
            return E_INVALIDARG;
        *out = new (std::nothrow) CPrxStream(m_p.streams[index], WORD(m_p.streams[index].number));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Looks up the position and leaves the creation to GetStream. If two streams have the same
    // number, the first is returned.
    STDMETHODIMP GetStreamByNumber(WORD number, IWMStreamConfig** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        for (size_t i = 0; i < m_p.streams.size(); ++i)
            if (m_p.streams[i].number == number)
                return GetStream(DWORD(i), out);
        return NS_E_NO_STREAM;
    }
    STDMETHODIMP RemoveStream(IWMStreamConfig*) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveStreamByNumber(WORD) override { return E_NOTIMPL; }
    STDMETHODIMP AddStream(IWMStreamConfig*) override { return E_NOTIMPL; }
    STDMETHODIMP ReconfigStream(IWMStreamConfig*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateNewStream(REFGUID, IWMStreamConfig**) override { return E_NOTIMPL; }
    // The count is 0, which is why GetMutualExclusion refuses whatever index it is given.
    STDMETHODIMP GetMutualExclusionCount(DWORD* n) override { return n ? (*n = 0, S_OK) : E_POINTER; }
    STDMETHODIMP GetMutualExclusion(DWORD, IWMMutualExclusion**) override { return E_INVALIDARG; }
    STDMETHODIMP RemoveMutualExclusion(IWMMutualExclusion*) override { return E_NOTIMPL; }
    STDMETHODIMP AddMutualExclusion(IWMMutualExclusion*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateNewMutualExclusion(IWMMutualExclusion**) override { return E_NOTIMPL; }

private:
    virtual ~CPrxProfile() = default;
    tvx::prx::PrxProfile m_p;
};
} // namespace

// The new object already holds one reference for the caller, so no AddRef follows. On a failed
// allocation the result is null.
HRESULT CreatePrxProfile(const tvx::prx::PrxProfile& profile, IWMProfile** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CPrxProfile(profile);
    return *out ? S_OK : E_OUTOFMEMORY;
}
