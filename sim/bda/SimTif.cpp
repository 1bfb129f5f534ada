// The transport information filter and the MPE filter, as far as the graphs
// use them: the graphs connect the demultiplexer's section pins to them (the
// information filter only for a moment during the build). Sections that
// arrive are counted and dropped.
#include "SimBdaObjects.h"

#include "SimCom.h"
#include "TvxBdaIds.h"

namespace {

// Takes MPEG-2 sections of any subtype.
class CSectionInputPin : public CBaseInputPin {
public:
    CSectionInputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name)
        : CBaseInputPin(L"section input", filter, lock, hr, name)
    {}
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        return mt && IsEqualGUID(mt->majortype, TVX_KSDATAFORMAT_TYPE_MPEG2_SECTIONS) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override
    {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr == S_OK)
            ++m_sections;
        return hr;
    }

private:
    std::atomic<long> m_sections{0};
};

class CSimTif : public CBaseFilter {
public:
    explicit CSimTif(HRESULT* hr)
        : CBaseFilter(L"transport information filter", nullptr, &m_lock, TVX_CLSID_SimTif, hr),
          m_in(this, &m_lock, hr, L"Input")
    {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_in : nullptr; }

private:
    CCritSec m_lock;
    CSectionInputPin m_in;
};

// IP datagrams would leave here; the simulation has none to give.
class CIpOutputPin : public CBaseOutputPin {
public:
    CIpOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
        : CBaseOutputPin(L"IP output", filter, lock, hr, L"IPv4")
    {}
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        return mt && IsEqualGUID(mt->majortype, TVX_KSDATAFORMAT_TYPE_BDA_IP) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        mt->InitMediaType();
        mt->SetType(&TVX_KSDATAFORMAT_TYPE_BDA_IP);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        if (request->cBuffers < 4)
            request->cBuffers = 4;
        if (request->cbBuffer < 1514)
            request->cbBuffer = 1514;
        ALLOCATOR_PROPERTIES actual;
        return allocator->SetProperties(request, &actual);
    }
};

class CSimMpe : public CBaseFilter {
public:
    explicit CSimMpe(HRESULT* hr)
        : CBaseFilter(L"MPE filter", nullptr, &m_lock, TVX_CLSID_SimMpe, hr), m_in(this, &m_lock, hr, L"MPE"),
          m_out(this, &m_lock, hr)
    {}
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(&m_in) : n == 1 ? &m_out : nullptr; }

private:
    CCritSec m_lock;
    CSectionInputPin m_in;
    CIpOutputPin m_out;
};

} // namespace

CUnknown* CreateSimTif(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimTif>(hr, hr);
}

CUnknown* CreateSimMpe(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimMpe>(hr, hr);
}
