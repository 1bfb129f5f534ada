/*
 * Opens a transport-stream file, has it scanned, feeds its bytes to the output pin and answers
 * seeking calls from the scan result. Load sets the handle, size, scan and duration together;
 * ReadBlock then moves one read position through the file, and the current time is computed from
 * that same position. SetPositions does not search: it stops the flow, leaves a target with the
 * pin and starts the flow again, while Search turns a time into a byte position. Load takes the
 * filter lock first and the pin lock second, and exchanges the files while it holds both.
 */
#include "VirtualDeviceFilter.h"

#include "VDevMediaTypes.h"
#include "VDevSettings.h"

#include <algorithm>

using namespace tvx::vdev;

namespace {

const DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                            AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration; // 0x37

const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&vdev::kRegisteredMajorType, &GUID_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes}};

// A stream without time stamps still loads, because it can be played from the start; its duration
// is 0, so SetPositions refuses any seek to a later time.
HRESULT LoadError(ScanStatus status)
{
    switch (status) {
    case ScanStatus::Ok:
    case ScanStatus::NoTimestamps: return S_OK;
    case ScanStatus::TooSmall:
    case ScanStatus::NotTransport: return VFW_E_INVALID_FILE_FORMAT;
    case ScanStatus::NoMemory: return E_OUTOFMEMORY;
    case ScanStatus::ReadFailed: break;
    }
    return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
}

} // namespace

const AMOVIESETUP_FILTER g_VirtualDeviceSetup = {&CLSID_TvixVirtualDevice, L"Telvix Virtual Device Filter", 0x200000, 1,
                                                 kPins};

size_t CFileByteSource::ReadAt(uint64_t offset, uint8_t* buf, size_t n)
{
    if (m_file == INVALID_HANDLE_VALUE || offset >= m_size || n == 0)
        return 0;
    // The check above guarantees offset < m_size, so the subtraction cannot wrap. With 1000 bytes
    // in the file, a request for 300 at offset 900 becomes 100.
    n = static_cast<size_t>(std::min<uint64_t>(n, m_size - offset));
    size_t total = 0;
    while (total < n) {
        // On a handle opened without overlapped I/O, this structure only supplies the read
        // position. Offset 0x100000010 splits into a low half of 0x10 and a high half of 1.
        OVERLAPPED at{};
        uint64_t o = offset + total;
        at.Offset = static_cast<DWORD>(o);
        at.OffsetHigh = static_cast<DWORD>(o >> 32);
        // The cap of 1 GiB keeps the count within a DWORD where size_t has 64 bits; the loop
        // fetches the rest.
        DWORD want = static_cast<DWORD>(std::min<size_t>(n - total, 1u << 30)), got = 0;
        if (!ReadFile(m_file, buf + total, want, &got, &at) || got == 0)
            break;
        total += got;
    }
    // A read that fails part way still reports the bytes that arrived before it; 0 means that none
    // did.
    return total;
}

CUnknown* CVirtualDeviceFilter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CVirtualDeviceFilter(outer, hr);
    if (!f) {
        if (hr)
            *hr = E_OUTOFMEMORY;
        return nullptr;
    }
    // The constructor can report failure only through hr, so a half-built filter is deleted here.
    if (hr && FAILED(*hr)) {
        delete f;
        return nullptr;
    }
    return f;
}

CVirtualDeviceFilter::CVirtualDeviceFilter(IUnknown* outer, HRESULT* hr)
    : CSource(L"Telvix Virtual Device", outer, CLSID_TvixVirtualDevice, hr)
{
    {
        CAutoLock lock(&m_filterLock);
        m_pinMirror = vdev::ReadSetting("PinMirror", 0);
    }
    HRESULT pinResult = S_OK;
    m_pStream = new (std::nothrow) CVirtualDeviceStream(&pinResult, this);
    if (hr && (!m_pStream || FAILED(pinResult)))
        *hr = m_pStream ? pinResult : E_OUTOFMEMORY;
}

// The loop ends only because deleting a pin also takes it out of m_paStreams. Closing the file
// first would pull the handle from under a thread that may still be reading.
CVirtualDeviceFilter::~CVirtualDeviceFilter()
{
    // The pin goes first (CSource), its thread with it: then the file.
    while (!m_paStreams.empty())
        delete m_paStreams.back();
    m_pStream = nullptr;
    CloseFile();
}

STDMETHODIMP CVirtualDeviceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IFileSourceFilter))
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (IsEqualIID(riid, IID_ITvixFilePosition))
        return GetInterface(static_cast<ITvixFilePosition*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CVirtualDeviceFilter::GetSetupData()
{
    return &g_VirtualDeviceSetup;
}

// Returns to the state without a file. The name, the type and m_loaded stay as they are, since
// Load overwrites them right after this call.
void CVirtualDeviceFilter::CloseFile()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_size = 0;
    m_scan = TsScanResult();
    m_duration = m_stop = 0;
    m_readPos = 0;
}

// The new file is opened and scanned through a local handle, so a failure at any step leaves the
// previous file loaded and playable. The long scan also runs before the pin lock is taken, so it
// does not hold up the streaming thread.
STDMETHODIMP CVirtualDeviceFilter::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt)
{
    if (!fileName)
        return E_POINTER;
    CAutoLock lock(&m_filterLock);
    CMediaType type;
    if (mt)
        type = *mt;
    else
        vdev::TransportStreamType(&type);
    std::wstring name;
    // Copied before the file is opened: running out of memory here leaves no handle to close, and
    // the later swap cannot fail.
    try {
        name = fileName;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The wide name as it is: any path the system can open.
    HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return E_FAIL;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return E_FAIL;
    }
    CFileByteSource src(file, static_cast<uint64_t>(size.QuadPart));
    TsScanResult scan = ScanTransportStream(src);
    // A full PID table is only traced; the load goes on with the streams that were recorded.
    if (scan.tableFull)
        vdev::Trace("Buffer Overflow\n");
    HRESULT hr = LoadError(scan.status);
    if (FAILED(hr)) {
        CloseHandle(file);
        return hr;
    }

    // The streaming thread reads the file under the pin lock.
    CAutoLock pinLock(m_pStream->PinLock());
    CloseFile();
    m_hFile = file;
    m_size = size.QuadPart;
    m_scan = std::move(scan);
    m_duration = m_stop = m_scan.duration;
    m_readPos = 0;
    m_fileName.swap(name);
    m_mt = type;
    m_loaded = true;
    vdev::Trace("Get m_rtDuration %lld Sec\n", static_cast<long long>(m_duration / kOneSecond));
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt)
{
    if (!fileName)
        return E_POINTER;
    // With nothing loaded the call still succeeds, giving a null name and a zeroed type.
    CAutoLock lock(&m_filterLock);
    *fileName = nullptr;
    if (m_loaded) {
        // Counts the terminator: a name of 5 characters takes 6 * 2 = 12 bytes. The caller frees
        // the memory with CoTaskMemFree.
        size_t bytes = (m_fileName.size() + 1) * sizeof(wchar_t);
        *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*fileName)
            return E_OUTOFMEMORY;
        memcpy(*fileName, m_fileName.c_str(), bytes);
    }
    if (mt) {
        if (m_loaded) {
            HRESULT hr = CopyMediaType(mt, &m_mt);
            if (FAILED(hr))
                return hr;
        } else {
            memset(mt, 0, sizeof(*mt));
        }
    }
    return S_OK;
}

size_t CVirtualDeviceFilter::ReadBlock(BYTE* buf, size_t n)
{
    CFileByteSource src(m_hFile, static_cast<uint64_t>(m_size));
    LONGLONG at = m_readPos;
    if (at < 0)
        return 0;
    size_t got = src.ReadAt(static_cast<uint64_t>(at), buf, n);
    // Moves on by what was really read, so a short block at the end leaves the position at the
    // file size and the next call returns 0.
    m_readPos = at + static_cast<LONGLONG>(got);
    return got;
}

SeekPosition CVirtualDeviceFilter::Search(REFERENCE_TIME target, std::vector<uint8_t>& work)
{
    CFileByteSource src(m_hFile, static_cast<uint64_t>(m_size));
    return SeekSearch(src, m_scan, target, work);
}

// An estimate from the byte rate, not from time stamps: at byte 250,000,000 of 1,000,000,000 in a
// file of 3600 s it gives 900 s. It follows the read position, which runs ahead of what is being
// shown. Without a size or a duration it gives 0.
REFERENCE_TIME CVirtualDeviceFilter::CurrentTime() const
{
    LONGLONG S = m_size, D = m_duration, pos = m_readPos;
    if (S <= 0 || D <= 0 || pos <= 0)
        return 0;
    uint64_t t = MulDiv64(static_cast<uint64_t>(pos), static_cast<uint64_t>(D), static_cast<uint64_t>(S));
    // Also catches the UINT64_MAX that MulDiv64 returns when the quotient does not fit.
    return t > static_cast<uint64_t>(D) ? D : static_cast<REFERENCE_TIME>(t);
}

// IMediaSeeking

STDMETHODIMP CVirtualDeviceFilter::GetCapabilities(DWORD* caps)
{
    if (!caps)
        return E_POINTER;
    *caps = kCapabilities;
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::CheckCapabilities(DWORD* caps)
{
    if (!caps)
        return E_POINTER;
    if (*caps == 0)
        return S_OK;
    if (!(*caps & kCapabilities))
        return E_FAIL;
    return *caps == kCapabilities ? S_OK : S_FALSE;
}

STDMETHODIMP CVirtualDeviceFilter::IsFormatSupported(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CVirtualDeviceFilter::QueryPreferredFormat(GUID* format)
{
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::GetTimeFormat(GUID* format)
{
    return QueryPreferredFormat(format);
}

STDMETHODIMP CVirtualDeviceFilter::IsUsingTimeFormat(const GUID* format)
{
    return IsFormatSupported(format);
}

STDMETHODIMP CVirtualDeviceFilter::SetTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    // Nothing is stored, as media time is the one format in use.
    return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CVirtualDeviceFilter::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = m_duration;
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::GetStopPosition(LONGLONG* stop)
{
    if (!stop)
        return E_POINTER;
    *stop = m_stop;
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::GetCurrentPosition(LONGLONG* current)
{
    return GetPositions(current, nullptr);
}

STDMETHODIMP CVirtualDeviceFilter::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CVirtualDeviceFilter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    const DWORD positioning = currentFlags & AM_SEEKING_PositioningBitsMask;
    // Succeeds without a seek, even while the pin is not connected.
    if (!current || positioning == AM_SEEKING_NoPositioning)
        return S_OK;
    LONGLONG target = *current;
    if (positioning != AM_SEEKING_AbsolutePositioning) {
        // Relative and incremental: from the current time, saturated.
        LONGLONG now = CurrentTime();
        // Only a positive offset can overflow, because now is never negative. A saturated target
        // lies beyond the duration and is refused below. Going back 80 s from 50 s gives -30 s,
        // which becomes the start.
        target = (target > 0 && now > MAXLONGLONG - target) ? MAXLONGLONG : now + target;
    }
    if (!m_pStream->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (target <= 0)
        target = 0; // the start: needs no time stamps
    else if (m_duration <= 0)
        return E_FAIL; // nothing to search by
    else if (target > m_duration)
        return E_INVALIDARG;
    // Between two samples: downstream drops what it holds, the streaming
    // thread takes the target, and streaming goes on from it.
    m_pStream->FlushBegins();
    // The order matters. The flush frees a streaming thread that is blocked in a downstream call,
    // so that it can answer Pause, which waits for its reply. The target is set while the thread
    // is paused. Downstream must leave the flush before Run, or it would reject the first samples
    // from the new position.
    m_pStream->DeliverBeginFlush();
    m_pStream->Pause();
    m_pStream->SetSeekTarget(target);
    m_pStream->DeliverEndFlush();
    m_pStream->FlushEnds();
    m_pStream->Run();
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    if (!current && !stop)
        return E_POINTER;
    if (current)
        *current = CurrentTime();
    if (stop)
        *stop = m_stop;
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    if (earliest)
        *earliest = 0;
    if (latest)
        *latest = m_duration;
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::SetRate(double rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0))
        return E_INVALIDARG;
    m_rate = rate;
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::GetRate(double* rate)
{
    if (!rate)
        return E_POINTER;
    *rate = m_rate;
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::GetPreroll(LONGLONG* preroll)
{
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

// ITvixFilePosition

STDMETHODIMP CVirtualDeviceFilter::SetPosition(LONGLONG position)
{
    // Only handed to the pin, which applies it when streaming next starts; the current read
    // position does not move.
    m_pStream->SetStartPosition(position);
    return S_OK;
}

STDMETHODIMP CVirtualDeviceFilter::GetPosition(LONGLONG* position)
{
    // Reports where the next block will be read, which is not the value given to SetPosition until
    // streaming has started from there.
    if (!position)
        return E_POINTER;
    *position = m_readPos;
    return S_OK;
}
