/*
 * Reads a file block by block on a thread of its own and pushes the bytes out untimed, once
 * through or round a ring that is still being written. Pause starts Stream, which on each pass
 * settles waiting seeks, works out how far it may read and lets Send read and deliver one sample.
 * Seeks reach that thread through three fields guarded by m_seekLock, set by SetPositions or from
 * a command in the shared block. File, ring size and seconds have to be set before Pause, because
 * Stream picks its path and mode only as it starts.
 */
#include "TimeShiftReader.h"

#include <algorithm>
#include <new>
#include <vector>

#include "PvrBlock.h"
#include "Snapshot2Filter.h"

namespace {

const AMOVIESETUP_MEDIATYPE kOutTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutTypes}};

// The largest single read and also the smallest buffer asked of the allocator, so that a full read
// fits one sample.
constexpr uint32_t kReadBlock = 32 * 1024;
// How long the reading thread sleeps when it has nothing to do. It looks for a stop only after the
// sleep, so a larger value also makes stopping slower.
constexpr DWORD kIdleMs = 20;

} // namespace

const AMOVIESETUP_FILTER g_TimeShiftReaderSetup = {&TVX_CLSID_TelvixFileReader, L"Telvix File Reader", MERIT_DO_NOT_USE,
                                                   1, kPins};

// ------------------------------------------------------------------ pin

CTimeShiftReaderPin::CTimeShiftReaderPin(CTimeShiftReader* filter, HRESULT* hr)
    : CBaseOutputPin(L"file reader output", filter, filter->FilterLock(), hr, L"Output"), m_reader(filter)
{}

STDMETHODIMP CTimeShiftReaderPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Downstream filters look for seeking on the pin they are connected to, but the position and
    // the seek state live in the filter, so the filter answers.
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return m_reader->NonDelegatingQueryInterface(riid, ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTimeShiftReaderPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
    mt->SetFormatType(&GUID_NULL);
    mt->SetSampleSize(kReadBlock);
    return S_OK;
}

HRESULT CTimeShiftReaderPin::CheckMediaType(const CMediaType* mt)
{
    // A null subtype passes too, so a peer that names only the major type can still connect.
    return mt && IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) &&
                   (IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_MPEG2_PROGRAM) || IsEqualGUID(*mt->Subtype(), GUID_NULL))
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTimeShiftReaderPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The peer's wishes are only ever raised, never lowered. Whatever positive size the allocator
    // settles on is accepted, even one below kReadBlock, because Send cuts each read to the sample
    // it gets.
    ALLOCATOR_PROPERTIES want = *request, got = {};
    want.cBuffers = std::max<long>(want.cBuffers, 8);
    want.cbBuffer = std::max<long>(want.cbBuffer, long(kReadBlock));
    want.cbAlign = std::max<long>(want.cbAlign, 1);
    const HRESULT hr = allocator->SetProperties(&want, &got);
    return FAILED(hr) ? hr : (got.cbBuffer > 0 ? S_OK : E_FAIL);
}

// --------------------------------------------------------------- filter

CUnknown* CTimeShiftReader::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    if (SimPlaybackShouldFail("reader")) {
        *hr = E_FAIL;
        return nullptr;
    }
    auto* f = new (std::nothrow) CTimeShiftReader(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CTimeShiftReader::CTimeShiftReader(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"Telvix File Reader", outer, &m_lock, TVX_CLSID_TelvixFileReader, hr)
{
    m_output.reset(new CTimeShiftReaderPin(this, hr));
    // With no buffer the call returns the size needed, terminator included, so a variable that is
    // set counts whatever its value.
    m_holdFlush = GetEnvironmentVariableA("TELVIX_SIM_TIMESHIFT_HOLD_FLUSH", nullptr, 0) > 0;
}

CTimeShiftReader::~CTimeShiftReader()
{
    // Has to run in the destructor's body, while m_output still exists: the pin is handed to the
    // stop.
    StopStreaming();
}

STDMETHODIMP CTimeShiftReader::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IFileSourceFilter))
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixFileReaderSetup))
        return GetInterface(static_cast<ITvixFileReaderSetup*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CTimeShiftReader::GetSetupData()
{
    return &g_TimeShiftReaderSetup;
}

CBasePin* CTimeShiftReader::GetPin(int n)
{
    return n == 0 ? m_output.get() : nullptr;
}

STDMETHODIMP CTimeShiftReader::Load(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    if (!name || !*name)
        return E_POINTER;
    // Opened only to report a missing or locked file now; Stream opens its own handle later. All
    // three share modes are given because the writer has the file open at the same time. On
    // failure the earlier path stays in place.
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(file);
    CAutoLock lock(&m_lock);
    m_path = name;
    return S_OK;
}

STDMETHODIMP CTimeShiftReader::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    if (!name)
        return E_POINTER;
    if (mt)
        std::memset(mt, 0, sizeof(*mt));
    CAutoLock lock(&m_lock);
    return AMGetWideString(m_path.c_str(), name);
}

STDMETHODIMP CTimeShiftReader::SetTimeShift(int on)
{
    m_timeShift = on != 0;
    return S_OK;
}

STDMETHODIMP CTimeShiftReader::SetBufferSize(DWORD low, DWORD high)
{
    // Zero leaves ring mode off: Stream then reads the file straight through even with the
    // time-shift flag set.
    m_ringBytes = TvxPvrJoin(low, high);
    return S_OK;
}

STDMETHODIMP CTimeShiftReader::SetBufferSeconds(int seconds)
{
    if (seconds < 0)
        return E_INVALIDARG;
    // Zero means no limit from the seconds; OpenBlock then goes by the size of the view alone.
    m_seconds = seconds;
    return S_OK;
}

STDMETHODIMP CTimeShiftReader::Pause()
{
    CAutoLock lock(&m_lock);
    // Taken before the base class changes m_State. Only the step from stopped starts the thread; a
    // pause from running finds it already there. The base call comes first because it activates
    // the pins, and without a committed allocator Send gets no buffer.
    const bool starting = m_State == State_Stopped;
    const HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && starting)
        StartStreaming();
    return hr;
}

STDMETHODIMP CTimeShiftReader::Stop()
{
    // Done before m_lock is taken, so that a delivery still under way downstream is not kept
    // waiting for a lock held here. It also has to precede CBaseFilter::Stop, since StopStreaming
    // looks at the state the filter is leaving.
    StopStreaming();
    CAutoLock lock(&m_lock);
    return CBaseFilter::Stop();
}

void CTimeShiftReader::StartStreaming()
{
    // With no file loaded or nothing connected no thread starts, yet Pause still succeeds.
    if (!m_path.empty() && m_output->IsConnected())
        m_streaming.Start([this] { Stream(); });
}

void CTimeShiftReader::StopStreaming()
{
    m_streaming.Stop({m_output.get()}, m_State != State_Stopped);
}

// ---------------------------------------------------------------- block

bool CTimeShiftReader::OpenBlock(Block* b)
{
    b->mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, TVX_PVR_BLOCK_NAME);
    b->mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, TVX_PVR_MUTEX_NAME);
    b->event = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, TVX_PVR_EVENT_NAME);
    // A length of 0 maps the whole section, whose size is not known here; VirtualQuery below tells
    // it, rounded up to whole pages.
    if (b->mapping)
        b->view = MapViewOfFile(b->mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    MEMORY_BASIC_INFORMATION info = {};
    // The event is not required: without it the block still gives positions, and TakeSeekCommand
    // just reports no command. The size test keeps later header reads inside the view.
    if (!b->view || !b->mutex || !VirtualQuery(b->view, &info, sizeof(info)) || info.RegionSize < TVX_PVR_HEADER_SIZE) {
        CloseBlock(b);
        return false;
    }
    // No more entries than the view holds, nor than the buffer's seconds make.
    uint64_t entries = TvxPvrEntryCapacity(info.RegionSize);
    // Two entries are allowed per second, so 600 seconds admit at most 1200 entries even if the
    // view has room for more. Indexes at or past this count are refused by ViewOf.
    if (m_seconds > 0)
        entries = std::min<uint64_t>(entries, uint64_t(m_seconds) * 2);
    b->entries = uint32_t(std::min<uint64_t>(entries, UINT32_MAX));
    return true;
}

void CTimeShiftReader::CloseBlock(Block* b)
{
    // Copes with a half-opened block, as OpenBlock calls it on failure, and with an empty one, as
    // Stream does after plain file reading.
    if (b->view)
        UnmapViewOfFile(b->view);
    for (HANDLE h : {b->mapping, b->mutex, b->event})
        if (h)
            CloseHandle(h);
    *b = Block();
}

tvx::pvr::RingView CTimeShiftReader::ReadBlock(const Block& b)
{
    tvx::pvr::RingView v;
    // If the wait fails, the default view goes back with valid false, and Stream sleeps and asks
    // again.
    if (WaitForSingleObject(b.mutex, 1000) != WAIT_OBJECT_0)
        return v;
    const auto* h = static_cast<const volatile TelvixPvrHeader*>(b.view);
    // Both indexes and their entries are read in one hold of the mutex, so they belong together.
    // ViewOf checks them against b.entries before it touches the table.
    v = tvx::pvr::ViewOf(h->nFirstIndex, h->nLastIndex, TvxPvrEntries(b.view), b.entries, m_ringBytes);
    ReleaseMutex(b.mutex);
    return v;
}

void CTimeShiftReader::WritePosition(const Block& b, uint64_t position)
{
    // A missed update is only skipped; the next pass of Stream writes the newer position.
    if (WaitForSingleObject(b.mutex, 1000) != WAIT_OBJECT_0)
        return;
    auto* h = static_cast<volatile TelvixPvrHeader*>(b.view);
    // The two halves are written under the mutex, so that nobody who takes it sees the low half of
    // one position with the high half of another.
    h->nCurPosLow = uint32_t(position);
    h->nCurPosHigh = uint32_t(position >> 32);
    ReleaseMutex(b.mutex);
}

bool CTimeShiftReader::TakeSeekCommand(const Block& b, uint64_t* position)
{
    // A wait of 0 only polls, so the reading loop is not held up when no command has come.
    if (!b.event || WaitForSingleObject(b.event, 0) != WAIT_OBJECT_0)
        return false;
    ResetEvent(b.event);
    if (WaitForSingleObject(b.mutex, 1000) != WAIT_OBJECT_0)
        return false;
    const auto* h = static_cast<const volatile TelvixPvrHeader*>(b.view);
    const bool seek = h->nCommand == TVX_PVR_CMD_SEEK;
    *position = TvxPvrJoin(h->nSeekPosLow, h->nSeekPosHigh);
    ReleaseMutex(b.mutex);
    // A position at or past the ring's size is refused here, before it can become m_seekTarget.
    // Other command words use up the event and change nothing.
    return seek && *position < m_ringBytes;
}

// ------------------------------------------------------------ streaming

// S_OK delivered, S_FALSE nothing read or the sample dropped (a seek waits,
// or the splitter is flushing: reading goes on), a failure ends reading.
HRESULT CTimeShiftReader::Send(HANDLE file, uint64_t at, uint32_t n, uint64_t ring, bool discontinuity)
{
    // Waits here while all buffers are in use downstream. A failure, such as from a decommitted
    // allocator, is passed on and ends Stream's loop.
    IMediaSample* sample = nullptr;
    HRESULT hr = m_output->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr) || !sample)
        return FAILED(hr) ? hr : E_FAIL;
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    // The sample may be smaller than the planned read; the rest is then read on the next pass,
    // since the position moves on by the bytes really read.
    n = std::min<uint32_t>(n, uint32_t(std::max<long>(sample->GetSize(), 0)));
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(at);
    DWORD got = 0;
    // SeekWaiting is tested last, after the read, so that old bytes are not sent once a seek has
    // been set. On each of these ways out m_position stays as it was.
    if (!n || !SetFilePointerEx(file, to, nullptr, FILE_BEGIN) || !ReadFile(file, p, n, &got, nullptr) || !got ||
        SeekWaiting()) {
        sample->Release();
        return S_FALSE;
    }
    sample->SetActualDataLength(long(got));
    sample->SetTime(nullptr, nullptr);
    sample->SetSyncPoint(FALSE);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    hr = m_output->Deliver(sample);
    sample->Release();
    // NextRead stops a read at the ring's end, so the remainder only turns the end into 0: with a
    // ring of 100000, 10000 bytes read at 90000 give 0. The position moves even if the delivery
    // was refused; after a seek Stream replaces it with the target.
    m_position = ring ? (at + got) % ring : at + got;
    return FAILED(hr) ? hr : (hr == S_OK ? S_OK : S_FALSE);
}

bool CTimeShiftReader::SeekWaiting()
{
    CAutoLock lock(&m_seekLock);
    // True from the moment a seek is set until Stream has taken it up, the flush included.
    return m_seekPending || m_seekFlushing;
}

bool CTimeShiftReader::TakeSeek(uint64_t* position)
{
    CAutoLock lock(&m_seekLock);
    // While the flush runs the seek stays pending, so the new segment and data cannot go out
    // before DeliverEndFlush is done.
    if (!m_seekPending || m_seekFlushing)
        return false;
    m_seekPending = false;
    *position = m_seekTarget;
    return true;
}

void CTimeShiftReader::Stream()
{
    HANDLE file = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    Block block;
    // If the block cannot be opened, the file is read as a plain one up to its present size.
    const bool ring = m_timeShift && m_ringBytes > 0 && OpenBlock(&block);
    bool started = false, discontinuity = true;
    uint64_t seekTo = 0;
    // Takes up a seek made while the filter was stopped. Setting started keeps the ring branch
    // below from moving the position to the oldest entry.
    if (TakeSeek(&seekTo)) {
        m_position = seekTo;
        started = true;
    }
    m_output->DeliverNewSegment(0, MAXLONGLONG, 1.0);
    while (!m_streaming.Stopping()) {
        if (m_holdFlush)
            ++m_rounds;
        uint64_t frontier = 0, size = 0;
        // The block's seek waits like one of SetPositions, unless that one
        // came first; SetPositions flushes, this one only moves on.
        if (ring && TakeSeekCommand(block, &seekTo)) {
            CAutoLock lock(&m_seekLock);
            if (!m_seekPending && !m_seekFlushing) {
                m_seekTarget = seekTo;
                m_seekPending = true;
            }
        }
        if (TakeSeek(&seekTo)) {
            // The new segment goes out ahead of the first bytes from the target. The discontinuity
            // matters most for the block's seek, which does not flush: it is what makes the
            // splitter drop a half-parsed packet.
            m_output->DeliverNewSegment(0, MAXLONGLONG, 1.0);
            m_position = seekTo;
            started = discontinuity = true;
        } else if (SeekWaiting()) {
            Sleep(kIdleMs); // a flush for a seek is under way
            continue;
        }
        if (ring) {
            // Fetched anew on each pass, since the writer moves the newest entry on while this
            // thread reads.
            const tvx::pvr::RingView v = ReadBlock(block);
            if (!v.valid || v.oldest == v.newest) {
                Sleep(kIdleMs); // nothing indexed yet
                continue;
            }
            if (!started) {
                m_position = v.oldest;
                started = true;
            }
            frontier = v.newest;
            size = m_ringBytes;
        } else {
            LARGE_INTEGER length = {};
            if (!GetFileSizeEx(file, &length))
                break;
            // Readable refuses a frontier that is not below the size. A file of 1000 bytes gives
            // size 1001 and frontier 1000: at 0 there are 1000 bytes to read, at 1000 there are
            // none and the loop ends.
            size = uint64_t(length.QuadPart) + 1; // no wrap: read up to the end
            frontier = uint64_t(length.QuadPart);
        }
        const uint64_t at = m_position;
        const uint64_t n = tvx::pvr::NextRead(at, tvx::pvr::Readable(at, frontier, size), size, kReadBlock);
        if (!n) {
            if (!ring)
                break; // the whole file went out
            Sleep(kIdleMs);
            continue;
        }
        const HRESULT hr = Send(file, at, uint32_t(n), ring ? size : 0, discontinuity);
        if (FAILED(hr))
            break;
        // The flag is cleared only after a sample was accepted, so a dropped one hands its
        // discontinuity on to the next.
        if (hr == S_OK)
            discontinuity = false;
        else
            Sleep(1); // dropped: a seek or a flush is coming
        if (ring)
            WritePosition(block, m_position);
    }
    // A ring has no end to report, and a thread that is being stopped must not make its stop look
    // like the end of the file.
    if (!m_streaming.Stopping() && !ring)
        m_output->DeliverEndOfStream();
    CloseBlock(&block);
    CloseHandle(file);
}

// -------------------------------------------------------------- seeking

STDMETHODIMP CTimeShiftReader::GetCapabilities(DWORD* caps)
{
    if (!caps)
        return E_POINTER;
    *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
            AM_SEEKING_CanGetCurrentPos;
    return S_OK;
}
STDMETHODIMP CTimeShiftReader::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = LONGLONG(m_ringBytes);
    return S_OK;
}
STDMETHODIMP CTimeShiftReader::GetCurrentPosition(LONGLONG* current)
{
    // While a seek waits during streaming this is still the old position; the reading thread
    // changes it when it takes the seek up.
    if (!current)
        return E_POINTER;
    *current = LONGLONG(m_position.load());
    return S_OK;
}
STDMETHODIMP CTimeShiftReader::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD)
{
    const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
    if (how == AM_SEEKING_NoPositioning)
        return S_OK;
    if (!current)
        return E_POINTER;
    // A relative seek counts from the reader's position, which runs ahead of what is shown. From
    // 5000, a step of -6000 gives -1000 and is refused below. The stop position is ignored.
    const LONGLONG target = how == AM_SEEKING_RelativePositioning ? LONGLONG(m_position) + *current : *current;
    if (target < 0 || (m_ringBytes && uint64_t(target) >= m_ringBytes))
        return E_INVALIDARG;
    // No thread is reading, so nothing needs a flush. m_position is set at once for
    // GetCurrentPosition, and the pending seek makes the next Stream begin there instead of at the
    // oldest entry.
    if (IsStopped()) {
        CAutoLock seek(&m_seekLock);
        m_position = uint64_t(target);
        m_seekTarget = uint64_t(target);
        m_seekPending = true;
        return S_OK;
    }
    // The reading thread holds back while the flush runs and starts from
    // the target after it; the flush frees a delivery that waits in a
    // paused renderer. No join: the graph calls this with its own lock held.
    {
        // All three change in one hold of the lock and before the flush begins. If m_seekFlushing
        // came later, the reading thread could take the seek and send new data into the flush.
        CAutoLock seek(&m_seekLock);
        m_seekTarget = uint64_t(target);
        m_seekPending = true;
        m_seekFlushing = true;
    }
    // Called without m_seekLock, which the reading thread needs in SeekWaiting before it can
    // finish its round.
    m_output->DeliverBeginFlush();
    if (m_holdFlush) {
        // Two counts are awaited because the first may come late in a round begun before the
        // flush; the second shows that a whole round has passed inside it. The unsigned difference
        // stays right when the counter wraps.
        const unsigned from = m_rounds;
        for (int waited = 0; m_rounds - from < 2 && waited < 2000; waited += 5)
            Sleep(5);
    }
    // The flush has to end downstream before m_seekFlushing is cleared, for clearing it is what
    // lets TakeSeek hand the target to the reading thread.
    m_output->DeliverEndFlush();
    CAutoLock seek(&m_seekLock);
    m_seekFlushing = false;
    return S_OK;
}
