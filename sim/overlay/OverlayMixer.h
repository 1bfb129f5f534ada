// Stand-in of the system's Overlay Mixer, which Wine lacks, so that a graph
// rendering through the Overlay Mixer and the Video Renderer shows its
// pictures under Wine (whose VMR-9 presents every frame but leaves a child
// window unpainted on Xvfb). One video input, RGB or the YUY2 and UYVY
// pictures of analog capture that the real mixer puts on its overlay; one
// RGB output of the format it connected with (32-bit RGB for a YUV input):
// every picture is scaled into that frame, as the real mixer scales into its
// overlay; where the Video Renderer then shrinks a frame into a smaller
// window, the frame is drawn into that window again, scaled as an overlay
// would (SimOverlayRedraw). Its input takes a new picture size in
// mid-stream (the Video Renderer behind it cannot) and hands the new type
// out with its next buffer. Its mixer pin configuration answers a colour
// key; once that was asked for, the frames are also drawn on the screen
// where the key colour shows (OverlayPainter.h). It has no overlay surface.
#pragma once
#include "DsMixerPinConfig.h"
#include "OverlayPainter.h"
#include "PictureScale.h"
#include "TvxDShow.h"

#include <vector>

// The key colour the stand-in answers.
constexpr COLORREF kSimOverlayKey = RGB(16, 0, 16);

class CSimOverlayMixer : public CTransformFilter, public IMixerPinConfig {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CSimOverlayMixer(IUnknown* outer, HRESULT* hr);
    ~CSimOverlayMixer() override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    // IMixerPinConfig: the colour key; the rest is accepted and ignored.
    STDMETHODIMP SetRelativePosition(DWORD, DWORD, DWORD, DWORD) override { return S_OK; }
    STDMETHODIMP GetRelativePosition(DWORD* l, DWORD* t, DWORD* r, DWORD* b) override;
    STDMETHODIMP SetZOrder(DWORD) override { return S_OK; }
    STDMETHODIMP GetZOrder(DWORD* z) override;
    STDMETHODIMP SetColorKey(COLORKEY* key) override;
    STDMETHODIMP GetColorKey(COLORKEY* key, DWORD* color) override;
    STDMETHODIMP SetBlendingParameter(DWORD) override { return S_OK; }
    STDMETHODIMP GetBlendingParameter(DWORD* value) override;
    STDMETHODIMP SetAspectRatioMode(int) override { return S_OK; }
    STDMETHODIMP GetAspectRatioMode(int* mode) override;
    STDMETHODIMP SetStreamTransparent(BOOL) override { return S_OK; }
    STDMETHODIMP GetStreamTransparent(BOOL* on) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT Receive(IMediaSample* sample) override;

protected:
    CTransformInputPin* CreateInputPin(HRESULT* hr) override;

private:
    CCritSec m_csGeometry; // the input's and output's layouts and the key
    SimOverlayGeometry m_in, m_out;
    COLORREF m_key = kSimOverlayKey;
    CSimOverlayPainter m_painter;
    // The renderer's window, asked for its owner at every picture: the owner
    // can change while the graph runs, and an overlay shows where the
    // window is now.
    IVideoWindow* m_pWindow = nullptr;
    IBasicVideo* m_pBasicVideo = nullptr;
    // The last frame handed to the renderer, drawn again into its window
    // where the renderer shrinks it (SimOverlayRedraw).
    std::vector<BYTE> m_frame;
};

// Draws a frame of the output's layout into a window as the Video Renderer
// does (its source rectangle into its destination), without merging the
// pixels a shrink drops: Wine's renderer stretches in the DC's default
// mode, which ANDs them together and fills a shrunk picture with dark edges
// and blocks. True when it drew.
bool SimOverlayRedraw(HDC dc, const BYTE* frame, size_t size, const SimOverlayGeometry& g, const RECT& source,
                      const RECT& destination);

extern const AMOVIESETUP_FILTER g_SimOverlayMixerSetup;
