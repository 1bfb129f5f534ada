/*
 * Takes compressed samples on one input pin and passes each to the filter's Write, which first
 * notes its place in the ring index, if one is open, and then hands it to the file writer. Leaving
 * the stopped state opens the file and Stop closes it, so the settings take effect at the next
 * start. m_filterLock guards settings and state, m_writeLock the writer and the index; where both
 * are needed, the filter lock is taken first. File errors do not go back upstream: they set a
 * named event while the graph keeps running.
 */
#include "DumpFilter.h"

#include <new>

namespace {
const AMOVIESETUP_MEDIATYPE kInTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"In"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInTypes}};

// Compressed kinds only: raw pictures and PCM are a wrong connection.
bool Accepted(const CMediaType& mt)
{
    const GUID& major = *mt.Type();
    const GUID& sub = *mt.Subtype();
    if (major == MEDIATYPE_Stream || major == TVX_MEDIATYPE_MPEG2_PACK || major == TVX_MEDIATYPE_MPEG2_PES ||
        major == TVX_MEDIATYPE_DVD_ENCRYPTED_PACK)
        return true;
    // Audio and video pass only with a listed subtype; the MPEG-1 payload and packet subtypes are
    // valid under both major types.
    if (major == MEDIATYPE_Audio)
        return sub == TVX_MEDIASUBTYPE_MPEG2_AUDIO || sub == TVX_MEDIASUBTYPE_MPEG1Payload ||
               sub == TVX_MEDIASUBTYPE_MPEG1Packet || sub == TVX_MEDIASUBTYPE_MPEG1AudioPayload;
    if (major == MEDIATYPE_Video)
        return sub == TVX_MEDIASUBTYPE_MPEG2_VIDEO || sub == TVX_MEDIASUBTYPE_MPEG1Payload ||
               sub == TVX_MEDIASUBTYPE_MPEG1Packet;
    return false;
}
} // namespace

// MERIT_DO_NOT_USE keeps the filter out of automatic graph building; it has to be added
// explicitly.
const AMOVIESETUP_FILTER g_TvixDumpFilterSetup = {&CLSID_TvixDumpFilter, L"Telvix Dump Filter", MERIT_DO_NOT_USE, 1,
                                                  kPins};

CDumpInputPin::CDumpInputPin(CTvixDumpFilter* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"Dump input", filter, lock, hr, L"In"), m_pDump(filter)
{}

HRESULT CDumpInputPin::CheckMediaType(const CMediaType* mt)
{
    return mt && Accepted(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CDumpInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK, such as S_FALSE during a flush, goes back to the sender and the sample is
    // not written.
    if (hr != S_OK)
        return hr;
    return m_pDump->Write(sample);
}

// Samples are written inside Receive and none are queued, so completion can be announced at once.
// During a flush the call is swallowed with S_OK.
STDMETHODIMP CDumpInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    return m_pDump->NotifyEvent(EC_COMPLETE, S_OK, 0);
}

STDMETHODIMP CDumpInputPin::BeginFlush()
{
    return CBaseInputPin::BeginFlush();
}

STDMETHODIMP CDumpInputPin::EndFlush()
{
    // Done before the base class accepts samples again, so the first new one already chooses its
    // clock afresh.
    m_pDump->Flush();
    return CBaseInputPin::EndFlush();
}

CUnknown* CTvixDumpFilter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CTvixDumpFilter(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CTvixDumpFilter::CTvixDumpFilter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"Telvix Dump Filter", outer, &m_filterLock, CLSID_TvixDumpFilter, hr)
{
    m_pPin = new (std::nothrow) CDumpInputPin(this, &m_filterLock, hr);
    if (!m_pPin && hr)
        *hr = E_OUTOFMEMORY;
}

CTvixDumpFilter::~CTvixDumpFilter()
{
    // Covers a filter that is destroyed without a Stop.
    StopWriting();
    delete m_pPin;
}

STDMETHODIMP CTvixDumpFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IFileSinkFilter))
        return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_ITvixDumpFilter))
        return GetInterface(static_cast<ITvixDumpFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CTvixDumpFilter::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}

const AMOVIESETUP_FILTER* CTvixDumpFilter::GetSetupData()
{
    return &g_TvixDumpFilterSetup;
}

STDMETHODIMP CTvixDumpFilter::Pause()
{
    CAutoLock lock(&m_filterLock);
    // Only the step out of the stopped state opens the file. Opening again when a running graph
    // pauses would truncate the recording. It comes before the base call, so the writer is ready
    // when samples arrive.
    if (m_State == State_Stopped)
        StartWriting();
    return CBaseFilter::Pause();
}

STDMETHODIMP CTvixDumpFilter::Stop()
{
    CAutoLock lock(&m_filterLock);
    // The base class stops the pin first; a sample that still gets through finds the writer closed
    // and is counted as dropped.
    HRESULT hr = CBaseFilter::Stop();
    StopWriting();
    return hr;
}

void CTvixDumpFilter::StartWriting()
{
    CAutoLock lock(&m_writeLock);
    m_reported = false;
    m_dropped = 0;
    m_clockChosen = false;
    m_startTick = GetTickCount64();
    // The mode, sizes and name are read here. A failed open is reported through the event only, so
    // Pause does not fail because of it.
    if (!m_writer.Open(m_fileName, RingMode() ? m_ringBytes : 0, m_splitBytes)) {
        ReportFailure();
        return;
    }
    if (RingMode())
        OpenIndex();
}

void CTvixDumpFilter::OpenIndex()
{
    // Noted before the attempt, so Write waits a second before it tries again.
    m_lastIndexTry = GetTickCount64();
    m_index.Open(m_ringSeconds > 0 ? uint32_t(m_ringSeconds) * 2 : 0);
}

void CTvixDumpFilter::StopWriting()
{
    CAutoLock lock(&m_writeLock);
    m_writer.Close();
    m_index.Close();
}

// Signals once per start. The event is opened, not created, so without a listener at that moment
// nothing is signalled, and it is not tried again until the next start.
void CTvixDumpFilter::ReportFailure()
{
    if (m_reported)
        return;
    m_reported = true;
    HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, TVX_DUMP_ERROR_EVENT_NAME);
    if (e) {
        SetEvent(e);
        CloseHandle(e);
    }
}

HRESULT CTvixDumpFilter::Write(IMediaSample* sample)
{
    CAutoLock lock(&m_writeLock);
    BYTE* data = nullptr;
    const long size = sample->GetActualDataLength();
    // Counts samples that arrive after a failure or while no file is open; the sample whose write
    // failed is not counted.
    if (m_writer.Failed() || !m_writer.IsOpen()) {
        ++m_dropped;
        return S_OK;
    }
    if (FAILED(sample->GetPointer(&data)) || !data || size <= 0 || size > sample->GetSize())
        return S_OK;
    // A block made after the start is taken up within a second.
    if (!m_index.IsOpen() && m_writer.RingBytes() > 0 && GetTickCount64() - m_lastIndexTry >= 1000)
        OpenIndex();
    // The index must be told before the write, while Position, Lap and Total still describe where
    // this sample begins.
    if (m_index.IsOpen()) {
        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        // The first sample after a start or flush decides whether times come from the samples or
        // from the tick count.
        if (!m_clockChosen) {
            m_clockChosen = true;
            m_clockFromSamples = timed;
        }
        // Sample times are in 100 ns units, so 25000000 becomes 2500 ms. An untimed sample gets
        // the milliseconds since the start.
        const int64_t ms = timed ? start / 10000 : int64_t(GetTickCount64() - m_startTick);
        // The first argument is false when this sample's kind of time differs from the chosen
        // clock, since the two scales do not compare.
        m_index.OnSample(m_clockFromSamples == timed, ms, m_writer.Position(), m_writer.Lap(), m_writer.Total(),
                         size_t(size), m_writer.RingBytes());
    }
    if (!m_writer.Write(data, size_t(size)))
        ReportFailure();
    return S_OK;
}

// Only the choice of clock is forgotten; what was written stays in the file.
void CTvixDumpFilter::Flush()
{
    CAutoLock lock(&m_writeLock);
    m_clockChosen = false;
}

STDMETHODIMP CTvixDumpFilter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt)
{
    if (!name)
        return E_POINTER;
    if (!name[0] || wcslen(name) >= 32768)
        return E_INVALIDARG;
    CAutoLock lock(&m_filterLock);
    m_fileName = name;
    if (mt)
        m_fileType = *mt;
    else
        m_fileType.InitMediaType();
    return S_OK;
}

// Without a name set, returns S_OK and a null string. Otherwise the caller owns the copy and frees
// it with CoTaskMemFree.
STDMETHODIMP CTvixDumpFilter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    if (!name)
        return E_POINTER;
    CAutoLock lock(&m_filterLock);
    *name = nullptr;
    if (mt)
        CopyMediaType(mt, &m_fileType);
    if (m_fileName.empty())
        return S_OK;
    return AMGetWideString(m_fileName.c_str(), name);
}

// Has no effect alone: the ring also needs indexing switched on and a size above 0.
STDMETHODIMP CTvixDumpFilter::SetRingMode(int on)
{
    CAutoLock lock(&m_filterLock);
    m_bRing = on;
    return S_OK;
}

STDMETHODIMP CTvixDumpFilter::SetIndexing(int on)
{
    CAutoLock lock(&m_filterLock);
    m_bIndexing = on;
    return S_OK;
}

STDMETHODIMP CTvixDumpFilter::SetRingSize(LONGLONG bytes)
{
    if (bytes < 0)
        return E_INVALIDARG;
    CAutoLock lock(&m_filterLock);
    m_ringBytes = bytes;
    return S_OK;
}

STDMETHODIMP CTvixDumpFilter::SetRingSeconds(int seconds)
{
    if (seconds < 0)
        return E_INVALIDARG;
    CAutoLock lock(&m_filterLock);
    m_ringSeconds = seconds;
    return S_OK;
}

STDMETHODIMP CTvixDumpFilter::SetSplitSize(LONGLONG size)
{
    if (size < 0)
        return E_INVALIDARG;
    CAutoLock lock(&m_filterLock);
    // Values up to 4096 count as megabytes, larger ones as bytes: 700 becomes 734003200. Zero
    // stays zero and means no split.
    m_splitBytes = size <= 4096 ? size * 1048576 : size;
    return S_OK;
}

STDMETHODIMP CTvixDumpFilter::GetCurrentSize(LONGLONG* bytes)
{
    if (!bytes)
        return E_POINTER;
    CAutoLock lock(&m_writeLock);
    *bytes = m_writer.IsOpen() ? m_writer.FileSize() : 0;
    return S_OK;
}

STDMETHODIMP CTvixDumpFilter::ContinueInNewFile()
{
    CAutoLock lock(&m_writeLock);
    // A ring has no pieces. After a failed write the file is still open, so that case passes here
    // and ends in E_FAIL below.
    if (!m_writer.IsOpen() || m_writer.RingBytes() > 0)
        return VFW_E_WRONG_STATE;
    if (!m_writer.NextPiece()) {
        ReportFailure();
        return E_FAIL;
    }
    return S_OK;
}
