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

// Filter names in the graph.
#define TVX_VMR9_NAME "VMR9 Renderer"
#define TVX_VMR7_NAME "VMR Renderer"
#define TVX_OVERLAY_MIXER_NAME "Overlay Mixer"
#define TVX_VIDEO_RENDERER_NAME "Video Renderer"
#define TVX_AVI_DECOMPRESSOR_NAME "AVI Decompressor"
#define TVX_COLOR_CONVERTER_NAME "Color Space Converter"

// Last-error codes of the chain builders.
enum : int32_t {
    LASTERR_OVERLAY_MIXER = 0x1001000B,
    LASTERR_VIDEO_RENDERER = 0x1001000C,
    LASTERR_AVI_DECOMPRESSOR = 0x10010017,
    LASTERR_COLOR_CONVERTER = 0x10010018,
};

// Class ids of the renderer filters.
// {51B4ABF3-748F-4E3B-A276-C828330E926A}
constexpr CLSID TVX_CLSID_VMR9 = {0x51B4ABF3, 0x748F, 0x4E3B, {0xA2, 0x76, 0xC8, 0x28, 0x33, 0x0E, 0x92, 0x6A}};
// {B87BEB7B-8D29-423F-AE4D-6582C10175AC}
constexpr CLSID TVX_CLSID_VMR7 = {0xB87BEB7B, 0x8D29, 0x423F, {0xAE, 0x4D, 0x65, 0x82, 0xC1, 0x01, 0x75, 0xAC}};
// {CD8743A1-3736-11D0-9E69-00C04FD7C15B}
constexpr CLSID TVX_CLSID_OverlayMixer = {0xCD8743A1, 0x3736, 0x11D0, {0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B}};
// {70E102B0-5556-11CE-97C0-00AA0055595A}
constexpr CLSID TVX_CLSID_VideoRenderer = {0x70E102B0, 0x5556, 0x11CE, {0x97, 0xC0, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// {CF49D4E0-1115-11CE-B03A-0020AF0BA770}
constexpr CLSID TVX_CLSID_AVIDec = {0xCF49D4E0, 0x1115, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {1643E180-90F5-11CE-97D5-00AA0055595A}
constexpr CLSID TVX_CLSID_Colour = {0x1643E180, 0x90F5, 0x11CE, {0x97, 0xD5, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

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
    IBaseFilter* m_pbfVMR = nullptr;
    IBaseFilter* m_pbfOverlayMixer = nullptr;
    IBaseFilter* m_pbfVideoRenderer = nullptr;
    IBaseFilter* m_pbfAVIDecompressor = nullptr;
    IBaseFilter* m_pbfColorSpaceConverter = nullptr;
    IVideoWindow* m_pVideoWindow = nullptr;
    IBasicVideo* m_pBasicVideo = nullptr;
    IMixerPinConfig* m_pMixerPinConfig = nullptr;
    IVMRMixerControl9* m_pVMRMixerControl = nullptr;
    IDirectDrawSurface* m_pPrimarySurface = nullptr;

private:
    void Teardown();
    void RemoveAndRelease(IBaseFilter** ppFilter);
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
