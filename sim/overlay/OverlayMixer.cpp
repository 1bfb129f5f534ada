#include "OverlayMixer.h"

#include <new>

#include "TvxOutsideIds.h"

namespace {
const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes}};
class CSimOverlayInputPin : public CTransInPlaceInputPin {
public:
    CSimOverlayInputPin(CTransInPlaceFilter* filter, HRESULT* hr)
        : CTransInPlaceInputPin(L"overlay input", filter, hr, L"Input")
    {}
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override
    {
        // Only the output would change: the renderer behind it keeps its
        // format, so a new one in mid-stream is refused as a renderer would.
        if (IsConnected() && !IsStopped())
            return VFW_E_NOT_STOPPED;
        return CTransInPlaceInputPin::ReceiveConnection(connector, mt);
    }
};

} // namespace

// Never picked by intelligent connection: the graph code adds it by class.
const AMOVIESETUP_FILTER g_SimOverlayMixerSetup = {&TVX_CLSID_OverlayMixer, L"Overlay Mixer", MERIT_DO_NOT_USE, 2,
                                                   kPins};

CUnknown* CSimOverlayMixer::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CSimOverlayMixer(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CSimOverlayMixer::CSimOverlayMixer(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter(L"Overlay Mixer", outer, TVX_CLSID_OverlayMixer, hr, false)
{}

const AMOVIESETUP_FILTER* CSimOverlayMixer::GetSetupData()
{
    return &g_SimOverlayMixerSetup;
}

HRESULT CSimOverlayMixer::CheckInputType(const CMediaType* mt)
{
    return mt && IsEqualGUID(*mt->Type(), MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

CTransformInputPin* CSimOverlayMixer::CreateInputPin(HRESULT* hr)
{
    return new (std::nothrow) CSimOverlayInputPin(this, hr);
}
