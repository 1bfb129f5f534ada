/*
 * Rewrites the time stamps of audio samples as they stream through and leaves their bytes alone.
 * Transform picks a path by mode: the fixed path shifts by m_delay and may then take over the
 * snapshot filter's video times, while the table path asks the sync points for a delay. Interface
 * calls change the same settings from other threads, so single values are atomics, and the table
 * and the snapshot pointer each have a lock. That pointer is searched for when Pause leaves the
 * stopped state and dropped whenever a pin completes a connection.
 */
#include "AudioBufferFilter.h"

#include <uuids.h>

using tvxaudio::ShiftTimes;
using tvxaudio::SyncPoint;

CUnknown* CAudioBufferFilter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CAudioBufferFilter(outer, hr);
    if (!f && hr)
        *hr = E_OUTOFMEMORY;
    return f;
}

// The data passes unchanged: a read-only upstream allocator is shared.
CAudioBufferFilter::CAudioBufferFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter(L"Telvix Audio Buffer", outer, TVX_CLSID_TelvixAudioBuffer, hr, false)
{}

CAudioBufferFilter::~CAudioBufferFilter()
{
    ForgetSnapShot();
}

STDMETHODIMP CAudioBufferFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // The class has several COM bases, so the cast picks the pointer that matches the requested
    // interface.
    if (IsEqualIID(riid, TVX_IID_ITvixAudioBuffer))
        return GetInterface(static_cast<ITvixAudioBuffer*>(this), ppv);
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Only the major type counts: the bytes are not parsed, so no subtype or format is refused here.
HRESULT CAudioBufferFilter::CheckInputType(const CMediaType* mt)
{
    return IsEqualGUID(mt->majortype, MEDIATYPE_Audio) ? S_OK : E_INVALIDARG;
}

void CAudioBufferFilter::ForgetSnapShot()
{
    // The streaming thread calls through m_snap under this lock, so the release cannot fall into
    // the middle of such a call.
    CAutoLock lock(&m_csSnap);
    if (m_snap)
        m_snap->Release();
    m_snap = nullptr;
}

bool CAudioBufferFilter::KnowsSnapShot()
{
    CAutoLock lock(&m_csSnap);
    return m_snap != nullptr;
}

// Keeps a snapshot filter that is already known. Otherwise the walk ends at the first filter that
// has the class id and also hands out the trim interface; with none, m_snap stays null and the
// video lock has no effect.
void CAudioBufferFilter::FindSnapShot()
{
    if (!m_pGraph || KnowsSnapShot())
        return;
    IEnumFilters* filters = nullptr;
    if (FAILED(m_pGraph->EnumFilters(&filters)))
        return;
    IBaseFilter* f = nullptr;
    ITvixSnapShotTrim* found = nullptr;
    while (!found && filters->Next(1, &f, nullptr) == S_OK) {
        CLSID clsid{};
        // The interface brings its own reference, so it outlives the release of f below.
        if (SUCCEEDED(f->GetClassID(&clsid)) && IsEqualCLSID(clsid, TVX_CLSID_TvixSnapShot))
            f->QueryInterface(TVX_IID_ITvixSnapShotTrim, reinterpret_cast<void**>(&found));
        f->Release();
    }
    filters->Release();
    // The walk ran without the lock, so the streaming thread did not wait for it. A pointer stored
    // in the meantime is released before it is replaced.
    CAutoLock lock(&m_csSnap);
    if (m_snap)
        m_snap->Release();
    m_snap = found;
}

STDMETHODIMP CAudioBufferFilter::Pause()
{
    // Pause also comes from the running state, where no new search is due. The search precedes the
    // base call so that the pointer is in place before samples flow.
    if (m_State == State_Stopped)
        FindSnapShot();
    return CTransInPlaceFilter::Pause();
}

HRESULT CAudioBufferFilter::CompleteConnect(PIN_DIRECTION dir, IPin* pin)
{
    // The graph may be changing, so the next Pause from stopped has to search again.
    ForgetSnapShot();
    if (!m_pGraph)
        return VFW_E_NOT_IN_GRAPH;
    if (dir == PINDIR_INPUT) {
        IAMBufferNegotiation* negotiation = nullptr;
        if (pin && SUCCEEDED(pin->QueryInterface(IID_IAMBufferNegotiation, reinterpret_cast<void**>(&negotiation)))) {
            // Room upstream for the audio a delay keeps waiting.
            ALLOCATOR_PROPERTIES props{32, 38400, -1, -1};
            // Only a suggestion, so its result is not checked. For 48 kHz 16-bit stereo at 192000
            // bytes a second, 38400 bytes last 0.2 s and 32 buffers 6.4 s; -1 states no
            // preference.
            negotiation->SuggestAllocatorProperties(&props);
            negotiation->Release();
        }
        return CTransInPlaceFilter::CompleteConnect(dir, pin);
    }
    // The input was agreed first, so it is reconnected with the output's type to make both sides
    // carry the same one.
    if (m_pInput && m_pInput->IsConnected())
        return ReconnectPin(m_pInput, &m_pOutput->CurrentMediaType());
    return S_OK;
}

// The order matters: the shift comes first and the video lock may then overwrite it. With video
// times at hand, the delay therefore survives only in the media times.
void CAudioBufferFilter::ApplyFixedDelay(IMediaSample* sample)
{
    // Read once, so that a SetDelay in between cannot give the two pairs of times different
    // delays.
    const int delay = m_delay;
    REFERENCE_TIME start = 0, stop = 0;
    if (SUCCEEDED(sample->GetTime(&start, &stop))) {
        // The start before the shift, on the same time line the sync-point lookup uses.
        m_lastSampleTime = start;
        ShiftTimes(&start, &stop, delay);
        sample->SetTime(&start, &stop);
    }
    if (m_lock) {
        CAutoLock lock(&m_csSnap);
        REFERENCE_TIME vs = 0, ve = 0;
        // This stands outside the GetTime branch, so even a sample that came without times gets
        // the video times.
        if (m_snap && SUCCEEDED(m_snap->GetLastSampleTimes(&vs, &ve))) {
            vs += m_lockOffset;
            ve += m_lockOffset;
            sample->SetTime(&vs, &ve);
        }
    }
    // A negative flag keeps the mark the sample came with.
    if (m_syncFlag >= 0)
        sample->SetSyncPoint(m_syncFlag);
    if (m_discontinuityFlag >= 0)
        sample->SetDiscontinuity(m_discontinuityFlag);
    LONGLONG ms = 0, me = 0;
    if (sample->GetMediaTime(&ms, &me) == S_OK) {
        int64_t a = ms, b = me;
        ShiftTimes(&a, &b, delay);
        ms = a, me = b;
        sample->SetMediaTime(&ms, &me);
    }
}

// A sample without times cannot be placed in the table and passes as it came. The video lock and
// the two flags play no part in this mode.
void CAudioBufferFilter::ApplySyncPointDelay(IMediaSample* sample)
{
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)))
        return;
    m_lastSampleTime = start;
    int delay;
    {
        // Held for the lookup only, so interface calls do not wait for the sample calls below.
        CAutoLock lock(&m_csTable);
        delay = m_table.DelayAt(start);
    }
    // Publishes the delay in use: GetDelay reports it, and a later switch to fixed mode goes on
    // from it.
    m_delay = delay;
    ShiftTimes(&start, &stop, delay);
    sample->SetTime(&start, &stop);
    LONGLONG ms = 0, me = 0;
    if (sample->GetMediaTime(&ms, &me) == S_OK) {
        int64_t a = ms, b = me;
        ShiftTimes(&a, &b, delay);
        ms = a, me = b;
        sample->SetMediaTime(&ms, &me);
    }
}

HRESULT CAudioBufferFilter::Transform(IMediaSample* sample)
{
    const int mode = m_mode;
    if (mode == TVX_AUDIOBUFFER_MODE_FIXED)
        ApplyFixedDelay(sample);
    else if (mode == TVX_AUDIOBUFFER_MODE_SYNCPOINTS)
        ApplySyncPointDelay(sample);
    return S_OK;
}

STDMETHODIMP CAudioBufferFilter::SetParameters(REFERENCE_TIME lockOffset, int delayMs)
{
    m_lockOffset = lockOffset;
    m_delay = delayMs;
    return S_OK;
}
STDMETHODIMP CAudioBufferFilter::SetSyncPointFlag(int flag)
{
    m_syncFlag = flag;
    return S_OK;
}
STDMETHODIMP CAudioBufferFilter::SetDiscontinuityFlag(int flag)
{
    m_discontinuityFlag = flag;
    return S_OK;
}
STDMETHODIMP CAudioBufferFilter::SetLockToVideo(BOOL lock)
{
    m_lock = lock;
    return S_OK;
}
STDMETHODIMP CAudioBufferFilter::SetDelay(int delayMs)
{
    m_delay = delayMs;
    return S_OK;
}
STDMETHODIMP CAudioBufferFilter::GetDelay(int* delayMs)
{
    if (!delayMs)
        return E_POINTER;
    *delayMs = m_delay;
    return S_OK;
}
STDMETHODIMP CAudioBufferFilter::GetLastSampleTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    *time = m_lastSampleTime;
    return S_OK;
}
STDMETHODIMP CAudioBufferFilter::DeleteSyncPoint(int index)
{
    CAutoLock lock(&m_csTable);
    return m_table.Delete(index) ? S_OK : E_UNEXPECTED;
}
STDMETHODIMP CAudioBufferFilter::SetMode(int mode)
{
    m_mode = mode;
    return S_OK;
}
STDMETHODIMP CAudioBufferFilter::GetSyncPoint(int index, REFERENCE_TIME* time, int* delayMs)
{
    if (!time || !delayMs)
        return E_POINTER;
    CAutoLock lock(&m_csTable);
    SyncPoint p{};
    // The outputs are written only on success. A caller can list the table by counting up until
    // this fails, as the property page does.
    if (!m_table.Get(index, &p))
        return E_UNEXPECTED;
    *time = p.time;
    *delayMs = p.delayMs;
    return S_OK;
}
STDMETHODIMP CAudioBufferFilter::SetSyncPointDelay(int index, int delayMs)
{
    CAutoLock lock(&m_csTable);
    return m_table.SetDelay(index, delayMs) ? S_OK : E_UNEXPECTED;
}
STDMETHODIMP CAudioBufferFilter::AddSyncPoint(REFERENCE_TIME time, int delayMs)
{
    CAutoLock lock(&m_csTable);
    // S_FALSE still passes SUCCEEDED, so a caller must compare with S_OK to notice a refused
    // point.
    return m_table.Add(time, delayMs) ? S_OK : S_FALSE;
}

STDMETHODIMP CAudioBufferFilter::GetPages(CAUUID* pages)
{
    if (!pages)
        return E_POINTER;
    pages->cElems = 1;
    // By COM rule the caller frees this array with CoTaskMemFree.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = TVX_CLSID_TelvixAudioBufferPage;
    return S_OK;
}
