// CVideoRendererComponent: the video sink of a graph manager. It holds one
// renderer chain in the manager's graph (a Video Mixing Renderer; or the
// Overlay Mixer with the Video Renderer; or the AVI Decompressor and Colour
// Space Converter in front of the Video Renderer) and hands out the chain's
// control interfaces. It never connects anything: the capture component's
// Connect wires its video output into the filters held here.
#pragma once
#include <windows.h>
#include <ddraw.h>
#include <dshow.h>
#include <d3d9.h>
#include <vmr9.h>

#include "DShowExtra.h"
#include "GraphComponent.h"
#include "TvxOutsideIds.h"

// Filter names in the graph.
#define TVX_VMR9_NAME             "VMR9 Renderer"
#define TVX_VMR7_NAME             "VMR Renderer"
#define TVX_OVERLAY_MIXER_NAME    "Overlay Mixer"
#define TVX_VIDEO_RENDERER_NAME   "Video Renderer"
#define TVX_AVI_DECOMPRESSOR_NAME "AVI Decompressor"
#define TVX_COLOR_CONVERTER_NAME  "Color Space Converter"

// Last-error codes of the chain builders.
enum : int32_t {
    LASTERR_OVERLAY_MIXER = 0x1001000B,
    LASTERR_VIDEO_RENDERER = 0x1001000C,
    LASTERR_AVI_DECOMPRESSOR = 0x10010017,
    LASTERR_COLOR_CONVERTER = 0x10010018,
};

class CVideoRendererComponent : public CGraphComponent {
public:
    CVideoRendererComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);
    ~CVideoRendererComponent() override;

    // The renderer is only ever the downstream end.
    int Connect(CGraphComponent* pNext) override;
    int Disconnect() override;
    int Command(int32_t nCode, void* pArg) override;

    // Interfaces and filters; every filter pointer holds one reference and
    // the filter is in the graph while it is set.
    TvxComPtr<IBaseFilter> m_pbfVMR;
    TvxComPtr<IBaseFilter> m_pbfOverlayMixer;
    TvxComPtr<IBaseFilter> m_pbfVideoRenderer;
    TvxComPtr<IBaseFilter> m_pbfAVIDecompressor;
    TvxComPtr<IBaseFilter> m_pbfColorSpaceConverter;
    TvxComPtr<IVideoWindow> m_pVideoWindow;
    TvxComPtr<IBasicVideo> m_pBasicVideo;
    TvxComPtr<IMixerPinConfig> m_pMixerPinConfig;
    TvxComPtr<IVMRMixerControl9> m_pVMRMixerControl;
    TvxComPtr<IDirectDrawSurface> m_pPrimarySurface;

private:
    template <class T> HRESULT QueryRendererInterface(TvxComPtr<T>& out, REFIID riid);
    void Teardown();
    void RemoveAndRelease(TvxComPtr<IBaseFilter>& filter);
    int BuildVMRChain();
    int BuildOverlayChain();
    int UseDecompressor();
    int UseOverlay();
    int FetchVideoWindow(IVideoWindow** ppOut);
    int FetchBasicVideo(IBasicVideo** ppOut);
    int FetchMixerPinConfig(IMixerPinConfig** ppOut);
    int FetchVMRMixer(IVMRMixerControl9** ppOut);
    int SetAlphaBitmap(const VMR9AlphaBitmap* pBitmap);
    int SetRendererOrder(const int* pFlag);
    int GetOverlayColorKey(DWORD* pOut);
    int ShowOverlayOverDesktop();
};
