/*
 * Runs worker threads that take one command at a time and answer it, and builds a push source on
 * them in which each output pin has its own worker. Streams enter the filter's list in their
 * constructor and leave it in their destructor, under the filter's state lock. Activating a stream
 * starts its thread and sends init, then pause; the pause already starts the loop that gets, fills
 * and delivers buffers. Between two samples the loop looks for a command, and deactivating sends
 * stop, then exit, then waits for the thread to end.
 */
#include "DsSource.h"
#include <algorithm>

CAMThread::CAMThread() = default;

// Close only waits, it sends nothing. A derived class must have made its worker end before this
// runs, as CSourceStream does in its own destructor.
CAMThread::~CAMThread()
{
    Close();
}

bool CAMThread::Create()
{
    CAutoLock lock(&m_AccessLock);
    // The handle stays set after the thread function has returned, so a new thread can start only
    // after Close.
    if (m_hThread)
        return false;
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, &id);
    return m_hThread != nullptr;
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID param)
{
    return static_cast<CAMThread*>(param)->ThreadProc();
}

DWORD CAMThread::CallWorker(DWORD param)
{
    CAutoLock lock(&m_AccessLock);
    if (!m_hThread)
        return static_cast<DWORD>(E_FAIL);
    // The parameter is stored before the event is set, because the worker reads it as soon as it
    // wakes.
    m_dwParam = param;
    m_EventSend.Set();
    // The thread may end instead of replying (a failed init): do not hang.
    HANDLE handles[2] = {m_EventComplete, m_hThread};
    DWORD rc = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    // Index 0 is the reply and index 1 the end of the thread. If both are signalled the lower
    // index wins, so a worker that replies to CMD_EXIT and ends at once still gets its answer
    // through.
    if (rc != WAIT_OBJECT_0) {
        // The request event is manual-reset and nobody is left to reply, so it is cleared here.
        m_EventSend.Reset();
        return static_cast<DWORD>(E_FAIL);
    }
    return m_dwReturnVal;
}

// Reading does not consume the request: the event stays set until Reply, so each command needs
// exactly one reply before the next GetRequest.
DWORD CAMThread::GetRequest()
{
    m_EventSend.Wait();
    return m_dwParam;
}

bool CAMThread::CheckRequest(DWORD* param)
{
    if (!m_EventSend.Check())
        return false;
    if (param)
        *param = m_dwParam;
    return true;
}

void CAMThread::Reply(DWORD result)
{
    // The order matters. The result must be in place before the caller wakes, and the request must
    // be cleared first too: a caller already released could send its next command, and a late
    // reset would wipe it out.
    m_dwReturnVal = result;
    m_EventSend.Reset();
    m_EventComplete.Set();
}

void CAMThread::Close()
{
    HANDLE h = m_hThread;
    if (!h)
        return;
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    m_hThread = nullptr;
}

CSource::CSource(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr)
    : CBaseFilter(name, outer, &m_cStateLock, clsid, hr)
{}

CSource::~CSource()
{
    // Each stream takes itself off the list as it goes.
    while (!m_paStreams.empty())
        delete m_paStreams.back();
}

int CSource::GetPinCount()
{
    CAutoLock lock(&m_cStateLock);
    return static_cast<int>(m_paStreams.size());
}

CBasePin* CSource::GetPin(int n)
{
    CAutoLock lock(&m_cStateLock);
    if (n < 0 || n >= static_cast<int>(m_paStreams.size()))
        return nullptr;
    return m_paStreams[n];
}

int CSource::FindPinNumber(IPin* pin)
{
    CAutoLock lock(&m_cStateLock);
    // A stream has several base classes, so it is cast to its IPin part before the addresses are
    // compared.
    for (size_t i = 0; i < m_paStreams.size(); ++i)
        if (static_cast<IPin*>(m_paStreams[i]) == pin)
            return static_cast<int>(i);
    return -1;
}

HRESULT CSource::AddPin(CSourceStream* stream)
{
    CAutoLock lock(&m_cStateLock);
    m_paStreams.push_back(stream);
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* stream)
{
    CAutoLock lock(&m_cStateLock);
    auto it = std::find(m_paStreams.begin(), m_paStreams.end(), stream);
    if (it == m_paStreams.end())
        return S_FALSE;
    m_paStreams.erase(it);
    IncrementPinVersion();
    return S_OK;
}

CSourceStream::CSourceStream(const wchar_t* objectName, HRESULT* hr, CSource* filter, const wchar_t* pinName)
    : CBaseOutputPin(objectName, filter, filter->StateLock(), hr, pinName), m_pSourceFilter(filter)
{
    // Pin numbers follow the order of construction; when a stream is removed, those after it move
    // down by one.
    filter->AddPin(this);
}

CSourceStream::~CSourceStream()
{
    if (ThreadExists()) {
        Stop();
        Exit();
        Close();
    }
    m_pSourceFilter->RemovePin(this);
}

HRESULT CSourceStream::Active()
{
    CAutoLock lock(m_pSourceFilter->StateLock());
    if (ThreadExists())
        return S_FALSE;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    if (!Create())
        return E_FAIL;
    hr = Init();
    // After a failed init the worker leaves ThreadProc by itself, so Close can wait for it without
    // an exit command.
    if (FAILED(hr)) {
        Close();
        return hr;
    }
    return Pause();
}

HRESULT CSourceStream::Inactive()
{
    CAutoLock lock(m_pSourceFilter->StateLock());
    // Decommit first: a worker waiting for a free buffer gets an error and
    // comes back to its commands.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        // Stop must come before Exit: the delivery loop answers CMD_EXIT with E_UNEXPECTED and
        // carries on, while CMD_STOP brings the worker back to ThreadProc, where exit is obeyed.
        Stop();
        Exit();
        Close();
    }
    return hr;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* mt)
{
    // GetMediaType must return something other than S_OK past its last type, or this never ends.
    // With two types, i = 0 and 1 are compared and i = 2 gives E_INVALIDARG.
    for (int i = 0;; ++i) {
        CMediaType mine;
        if (GetMediaType(i, &mine) != S_OK)
            return E_INVALIDARG;
        if (mine == *mt)
            return S_OK;
    }
}

STDMETHODIMP CSourceStream::QueryId(LPWSTR* id)
{
    return AMGetWideString(Name(), id);
}

DWORD CSourceStream::ThreadProc()
{
    DWORD command;
    do {
        command = GetRequest();
        if (command != CMD_INIT)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (command != CMD_INIT);

    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        // Runs even though OnThreadCreate failed, so an override must cope with a setup that was
        // only partly done.
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);

    do {
        command = GetRequest();
        switch (command) {
        case CMD_EXIT:
        case CMD_STOP: Reply(S_OK); break;
        case CMD_RUN:
        case CMD_PAUSE:
            // Replying before the loop frees the caller at once; otherwise it would be blocked for
            // as long as the stream plays.
            Reply(S_OK);
            DoBufferProcessingLoop();
            break;
        default: Reply(static_cast<DWORD>(E_NOTIMPL)); break;
        }
    } while (command != CMD_EXIT);

    OnThreadDestroy();
    return 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    DWORD command;
    do {
        while (!CheckRequest(&command)) {
            IMediaSample* sample = nullptr;
            HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr)) {
                // Decommitted while stopping: wait for the stop command.
                WaitForSingleObject(GetRequestHandle(), 10);
                continue;
            }
            hr = FillBuffer(sample);
            if (hr == S_OK) {
                hr = Deliver(sample);
                sample->Release();
                // Downstream refused (stopping, flushing or failed): no more
                // samples until the next command.
                if (hr != S_OK)
                    return S_OK;
            } else if (hr == S_FALSE) {
                sample->Release();
                DeliverEndOfStream();
                return S_OK;
            } else {
                sample->Release();
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        // Pause and run are answered here and streaming goes on.
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (command != CMD_STOP);
    // S_FALSE means a stop command ended the loop; end of stream and a downstream refusal give
    // S_OK, a failed fill its own error.
    return S_FALSE;
}
