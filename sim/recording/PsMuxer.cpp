/*
 * Delivers the packs of the shared muxer inputs on one output pin and stores the settings given
 * through two COM interfaces. Pause out of the stopped state starts a new program; packs then
 * arrive through OnPacks, and OnProgramEnd sends the end code and the end of stream.
 * m_discontinuity links these steps: a start or a flush sets it, and the next sample handed
 * downstream takes it.
 */
#include "PsMuxer.h"

#include <cstring>
#include <new>

namespace {
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &TVX_MEDIASUBTYPE_MPEG2_VIDEO}};
const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {{&MEDIATYPE_Audio, &TVX_MEDIASUBTYPE_MPEG2_AUDIO},
                                             {&MEDIATYPE_Audio, &TVX_MEDIASUBTYPE_MPEG1Payload}};
const AMOVIESETUP_MEDIATYPE kOutTypes[] = {{&MEDIATYPE_Stream, &TVX_MEDIASUBTYPE_MPEG2_PROGRAM}};
// The number before each type array must match its length: 1, 2 and 1.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input Video"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
    {const_cast<LPWSTR>(L"Input Audio"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kAudioTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutTypes}};
} // namespace

const AMOVIESETUP_FILTER g_ZorirPsMuxerSetup = {&CLSID_ZorirPsMuxer, TVX_ZORIR_PS_MUXER_NAME, MERIT_DO_NOT_USE, 3,
                                                kPins};

// A 256 KB slice fills about 130 packs at up to 2,025 payload bytes each and gains roughly 3 KB of
// headers, so kMaxOutput leaves ample room.
CPsMuxOutputPin::CPsMuxOutputPin(CZorirPsMuxer* filter, CCritSec* lock, HRESULT* hr)
    : CProgramStreamOutputPin(L"Mux output", filter, lock, hr, long(CMuxFilterBase::kMaxOutput))
{}

CUnknown* CZorirPsMuxer::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CZorirPsMuxer(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CZorirPsMuxer::CZorirPsMuxer(IUnknown* outer, HRESULT* hr)
    : CZorirPsMuxer(TVX_ZORIR_PS_MUXER_NAME, outer, CLSID_ZorirPsMuxer, hr)
{}

CZorirPsMuxer::CZorirPsMuxer(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr)
    : CMuxFilterBase(name, outer, clsid, hr)
{
    m_pOutput = new (std::nothrow) CPsMuxOutputPin(this, &m_filterLock, hr);
    if (!m_pOutput && hr)
        *hr = E_OUTOFMEMORY;
}

CZorirPsMuxer::~CZorirPsMuxer()
{
    delete m_pOutput;
}

STDMETHODIMP CZorirPsMuxer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // The casts choose the right base subobject, since each interface has its own vtable pointer.
    if (IsEqualIID(riid, IID_IZorirMuxerFilter))
        return GetInterface(static_cast<IZorirMuxerFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IZorirStreamSettings))
        return GetInterface(static_cast<IZorirStreamSettings*>(this), ppv);
    return CMuxFilterBase::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CZorirPsMuxer::GetSetupData()
{
    return &g_ZorirPsMuxerSetup;
}

CBasePin* CZorirPsMuxer::ExtraPin(int n)
{
    return n == 0 ? m_pOutput : nullptr;
}

STDMETHODIMP CZorirPsMuxer::Pause()
{
    CAutoLock lock(&m_filterLock);
    // Going from running to paused must not reset the writer in mid-program. The reset comes
    // before the base call, which activates the pins and lets samples in.
    if (m_State == State_Stopped) {
        StartProgram();
        m_discontinuity = true;
    }
    return CMuxFilterBase::Pause();
}

HRESULT CZorirPsMuxer::Deliver(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start)
{
    // With no output connected the packs are dropped and the inputs go on.
    if (!m_pOutput->IsConnected())
        return S_OK;
    return m_pOutput->DeliverPacks(data, size, timed, start, m_discontinuity);
}

HRESULT CZorirPsMuxer::OnPacks(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start)
{
    return Deliver(data, size, timed, start);
}

HRESULT CZorirPsMuxer::OnProgramEnd(const uint8_t* data, size_t size)
{
    // The end code belongs to no input sample, so it goes out untimed, ahead of the end of stream.
    HRESULT hr = Deliver(data, size, false, 0);
    if (FAILED(hr))
        return hr;
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
}

void CZorirPsMuxer::OnBeginFlush()
{
    if (m_pOutput->IsConnected())
        m_pOutput->DeliverBeginFlush();
}

void CZorirPsMuxer::OnEndFlush()
{
    m_discontinuity = true;
    if (m_pOutput->IsConnected())
        m_pOutput->DeliverEndFlush();
}

STDMETHODIMP CZorirPsMuxer::SetOutputForm(int form)
{
    m_outputForm = form;
    return S_OK;
}

STDMETHODIMP CZorirPsMuxer::GetBurnValue(int* value)
{
    if (!value)
        return E_POINTER;
    *value = 0;
    return E_NOTIMPL; // no disc behind this muxer
}

STDMETHODIMP CZorirPsMuxer::SetItem(int item, int value)
{
    if (item < 0 || item >= kItems)
        return E_INVALIDARG;
    m_items[item] = value;
    return S_OK;
}
