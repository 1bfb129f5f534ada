// Stand-in of the system's VMR-9 for the test prefix: Wine's own VMR-9
// presents every frame through OpenGL and leaves a child window unpainted
// (Wine 8 copies each GL frame onto the DC's X drawable, which a child
// window's DC does not have), so a picture shown in a window of the
// program's own reads as nothing.
// This one is Wine's Video Renderer, which paints child windows through
// GDI, aggregated under the VMR-9's class id: its pins, IVideoWindow and
// IBasicVideo are the Video Renderer's. It adds the VMR-9's configuration
// (windowed mode only, the stream count kept) and its mixer bitmap, which
// answers E_NOTIMPL as Wine's VMR-9 does. It is never registered: a test
// points the VMR-9's class id at it for its own run.
#pragma once
#include <d3d9.h>
#include <vmr9.h>

#include "TvxDShow.h"

class CSimVmr9 : public CUnknown, public IVMRFilterConfig9, public IVMRMixerBitmap9 {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CSimVmr9(IUnknown* outer, HRESULT* hr);
    ~CSimVmr9() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IVMRFilterConfig9
    STDMETHODIMP SetImageCompositor(IVMRImageCompositor9*) override { return E_NOTIMPL; }
    STDMETHODIMP SetNumberOfStreams(DWORD count) override;
    STDMETHODIMP GetNumberOfStreams(DWORD* count) override;
    STDMETHODIMP SetRenderingPrefs(DWORD prefs) override;
    STDMETHODIMP GetRenderingPrefs(DWORD* prefs) override;
    STDMETHODIMP SetRenderingMode(DWORD mode) override;
    STDMETHODIMP GetRenderingMode(DWORD* mode) override;

    // IVMRMixerBitmap9
    STDMETHODIMP SetAlphaBitmap(const VMR9AlphaBitmap*) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateAlphaBitmapParameters(const VMR9AlphaBitmap*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAlphaBitmapParameters(VMR9AlphaBitmap*) override { return E_NOTIMPL; }

private:
    IUnknown* m_inner = nullptr; // the Video Renderer's own unknown
    CCritSec m_lock;
    DWORD m_streams = 0, m_prefs = 0;
};
