#include "VideoRendererComponent.h"

#include "DTVTrace.h"
#include "GraphCommands.h"
#include "LastError.h"

namespace {

// {5A804648-4F66-4867-9C43-4F5C822CF1B8}
constexpr IID TVX_IID_IVMRFilterConfig9 = {0x5A804648, 0x4F66, 0x4867, {0x9C, 0x43, 0x4F, 0x5C, 0x82, 0x2C, 0xF1, 0xB8}};
// {CED175E5-1935-4820-81BD-FF6AD00C9108}
constexpr IID TVX_IID_IVMRMixerBitmap9 = {0xCED175E5, 0x1935, 0x4820, {0x81, 0xBD, 0xFF, 0x6A, 0xD0, 0x0C, 0x91, 0x08}};
// {1A777EAA-47C8-4930-B2C9-8FEE1C1B0F3B}
constexpr IID TVX_IID_IVMRMixerControl9 = {0x1A777EAA, 0x47C8, 0x4930, {0xB2, 0xC9, 0x8F, 0xEE, 0x1C, 0x1B, 0x0F, 0x3B}};
// {56A868A1-0AD4-11CE-B03A-0020AF0BA770}
constexpr IID TVX_IID_IOverlay = {0x56A868A1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {153ACC21-D83B-11D1-82BF-00A0C9696C8F}
constexpr IID TVX_IID_IDDrawExclModeVideo = {0x153ACC21, 0xD83B, 0x11D1, {0x82, 0xBF, 0x00, 0xA0, 0xC9, 0x69, 0x6C, 0x8F}};
// {593CDDE1-0759-11D1-9E69-00C04FD7C15B}
constexpr IID TVX_IID_IMixerPinConfig = {0x593CDDE1, 0x0759, 0x11D1, {0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B}};

// The overlay destination key that shows through on a primary surface of
// the given depth.
DWORD DestinationKeyForDepth(DWORD bitsPerPixel)
{
    if (bitsPerPixel == 4)
        return 0x11;
    if (bitsPerPixel == 24)
        return 0;
    return 1;
}

}  // namespace

CVideoRendererComponent::CVideoRendererComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CGraphComponent(pGraph, pBuilder)
{
    m_nKind = GC_KIND_RENDERER;
}

CVideoRendererComponent::~CVideoRendererComponent()
{
    Teardown();
    ComRelease(&m_pPrimarySurface);
}

int CVideoRendererComponent::Connect(CGraphComponent*) { return 0; }
int CVideoRendererComponent::Disconnect() { return 1; }

int CVideoRendererComponent::Command(int32_t nCode, void* pArg)
{
    switch (nCode) {
    case GMC_RENDER_USE_DECOMPRESSOR: return UseDecompressor();
    case GMC_RENDER_USE_OVERLAY: return UseOverlay();
    case GMC_FETCH_VIDEO_WINDOW: return FetchVideoWindow(static_cast<IVideoWindow**>(pArg));
    case GMC_FETCH_BASIC_VIDEO: return FetchBasicVideo(static_cast<IBasicVideo**>(pArg));
    case GMC_FETCH_MIXER_PIN_CONFIG: return FetchMixerPinConfig(static_cast<IMixerPinConfig**>(pArg));
    case GMC_FETCH_VMR_MIXER: return FetchVMRMixer(static_cast<IVMRMixerControl9**>(pArg));
    case GMC_HAS_VMR: return m_pbfVMR ? 1 : 0;
    case GMC_SET_VMR_ALPHA_BITMAP: return SetAlphaBitmap(static_cast<const VMR9AlphaBitmap*>(pArg));
    case GMC_SET_RENDERER_ORDER: return SetRendererOrder(static_cast<const int*>(pArg));
    case GMC_GET_OVERLAY_COLOR_KEY: return GetOverlayColorKey(static_cast<DWORD*>(pArg));
    case GMC_HAS_RENDERER: return 1;
    default: return 0;
    }
}

void CVideoRendererComponent::RemoveAndRelease(IBaseFilter** ppFilter)
{
    if (!*ppFilter)
        return;
    RemoveFilter(*ppFilter);
    ComRelease(ppFilter);
}

void CVideoRendererComponent::Teardown()
{
    if (m_pVideoWindow) {
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
        m_pVideoWindow->put_MessageDrain(0);
        ComRelease(&m_pVideoWindow);
    }
    ComRelease(&m_pBasicVideo);
    ComRelease(&m_pMixerPinConfig);
    ComRelease(&m_pVMRMixerControl);
    RemoveAndRelease(&m_pbfVMR);
    RemoveAndRelease(&m_pbfVideoRenderer);
    RemoveAndRelease(&m_pbfAVIDecompressor);
    RemoveAndRelease(&m_pbfColorSpaceConverter);
    RemoveAndRelease(&m_pbfOverlayMixer);
}

int CVideoRendererComponent::BuildVMRChain()
{
    Teardown();
    if (!CreateFilter(TVX_CLSID_VMR9, &m_pbfVMR, TVX_VMR9_NAME) &&
        !CreateFilter(TVX_CLSID_VMR7, &m_pbfVMR, TVX_VMR7_NAME))
        return 0;
    // Mixing mode with one input; the older VMR has no such configuration
    // and is used as it is.
    IVMRFilterConfig9* config = nullptr;
    if (m_pbfVMR->QueryInterface(TVX_IID_IVMRFilterConfig9, reinterpret_cast<void**>(&config)) == S_OK && config) {
        if (config->SetNumberOfStreams(1) != S_OK)
            DTVTrace("VMR9 SetNumberOfStreams failed");
        config->Release();
    }
    return 1;
}

int CVideoRendererComponent::BuildOverlayChain()
{
    Teardown();
    if (!CreateFilter(TVX_CLSID_OverlayMixer, &m_pbfOverlayMixer, TVX_OVERLAY_MIXER_NAME)) {
        g_LastError.SetError(LASTERR_OVERLAY_MIXER);
        return 0;
    }
    if (!CreateFilter(TVX_CLSID_VideoRenderer, &m_pbfVideoRenderer, TVX_VIDEO_RENDERER_NAME)) {
        g_LastError.SetError(LASTERR_VIDEO_RENDERER);
        return 0;
    }
    return 1;
}

int CVideoRendererComponent::SetRendererOrder(const int* pFlag)
{
    if (!m_pGraph)
        return 0;
    if (pFlag && *pFlag)
        return BuildVMRChain() || BuildOverlayChain() ? 1 : 0;
    return BuildOverlayChain() || BuildVMRChain() ? 1 : 0;
}

int CVideoRendererComponent::UseDecompressor()
{
    if (!m_pbfAVIDecompressor && !CreateFilter(TVX_CLSID_AVIDec, &m_pbfAVIDecompressor, TVX_AVI_DECOMPRESSOR_NAME))
        g_LastError.SetError(LASTERR_AVI_DECOMPRESSOR);
    // The converter is optional: the decompressor may feed the renderer alone.
    if (!m_pbfColorSpaceConverter &&
        !CreateFilter(TVX_CLSID_Colour, &m_pbfColorSpaceConverter, TVX_COLOR_CONVERTER_NAME))
        g_LastError.SetError(LASTERR_COLOR_CONVERTER);
    ComRelease(&m_pMixerPinConfig);  // it belongs to the mixer that goes
    RemoveAndRelease(&m_pbfOverlayMixer);
    return m_pbfAVIDecompressor ? 1 : 0;
}

int CVideoRendererComponent::UseOverlay()
{
    RemoveAndRelease(&m_pbfAVIDecompressor);
    RemoveAndRelease(&m_pbfColorSpaceConverter);
    if (!m_pbfOverlayMixer && !m_pbfVMR &&
        !CreateFilter(TVX_CLSID_OverlayMixer, &m_pbfOverlayMixer, TVX_OVERLAY_MIXER_NAME))
        g_LastError.SetError(LASTERR_OVERLAY_MIXER);
    return m_pbfOverlayMixer || m_pbfVMR ? 1 : 0;
}

int CVideoRendererComponent::FetchVideoWindow(IVideoWindow** ppOut)
{
    if (m_pVideoWindow) {
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
        m_pVideoWindow->put_MessageDrain(0);
        ComRelease(&m_pVideoWindow);
    }
    if (!ppOut || !m_pGraph)
        return 0;
    if (m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow)) != S_OK || !m_pVideoWindow) {
        m_pVideoWindow = nullptr;
        return 0;
    }
    m_nStatus |= 0x100;
    *ppOut = m_pVideoWindow;
    return 1;
}

int CVideoRendererComponent::FetchBasicVideo(IBasicVideo** ppOut)
{
    ComRelease(&m_pBasicVideo);
    if (!ppOut || !m_pGraph)
        return 0;
    if (m_pGraph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_pBasicVideo)) != S_OK || !m_pBasicVideo) {
        m_pBasicVideo = nullptr;
        return 0;
    }
    m_nStatus |= 0x200;
    *ppOut = m_pBasicVideo;
    return 1;
}

int CVideoRendererComponent::FetchMixerPinConfig(IMixerPinConfig** ppOut)
{
    if (!m_pbfOverlayMixer || !ppOut || !m_pBuilder)
        return 0;
    ComRelease(&m_pMixerPinConfig);
    if (m_pBuilder->FindInterface(nullptr, nullptr, m_pbfOverlayMixer, TVX_IID_IMixerPinConfig,
                                  reinterpret_cast<void**>(&m_pMixerPinConfig)) != S_OK ||
        !m_pMixerPinConfig) {
        m_pMixerPinConfig = nullptr;
        return 0;
    }
    m_nStatus |= 0x400;
    *ppOut = m_pMixerPinConfig;
    return 1;
}

int CVideoRendererComponent::FetchVMRMixer(IVMRMixerControl9** ppOut)
{
    if (!m_pbfVMR || !ppOut)
        return 0;
    ComRelease(&m_pVMRMixerControl);
    if (m_pbfVMR->QueryInterface(TVX_IID_IVMRMixerControl9, reinterpret_cast<void**>(&m_pVMRMixerControl)) != S_OK ||
        !m_pVMRMixerControl) {
        m_pVMRMixerControl = nullptr;
        return 0;
    }
    *ppOut = m_pVMRMixerControl;
    return 1;
}

int CVideoRendererComponent::SetAlphaBitmap(const VMR9AlphaBitmap* pBitmap)
{
    if (!m_pbfVMR)
        return 0;
    IVMRMixerBitmap9* mixer = nullptr;
    if (m_pbfVMR->QueryInterface(TVX_IID_IVMRMixerBitmap9, reinterpret_cast<void**>(&mixer)) != S_OK || !mixer)
        return 0;
    const HRESULT hr = mixer->SetAlphaBitmap(pBitmap);
    mixer->Release();
    return SUCCEEDED(hr) ? 1 : 0;
}

int CVideoRendererComponent::GetOverlayColorKey(DWORD* pOut)
{
    if ((!m_pbfVMR && !m_pbfOverlayMixer) || !pOut)
        return 0;
    if (m_pMixerPinConfig) {
        COLORKEY key = {};
        DWORD color = 0;
        if (m_pMixerPinConfig->GetColorKey(&key, &color) != S_OK)
            return 0;
        *pOut = key.LowColorValue;
        return ShowOverlayOverDesktop();
    }
    if (m_pbfVMR) {
        IPin* pin = FindPin(m_pbfVMR, TRUE, "VMR Input0", nullptr);
        if (!pin)
            return 0;
        IOverlay* overlay = nullptr;
        int result = 0;
        if (pin->QueryInterface(TVX_IID_IOverlay, reinterpret_cast<void**>(&overlay)) == S_OK && overlay) {
            COLORKEY key = {};
            if (overlay->GetColorKey(&key) == S_OK || overlay->GetDefaultColorKey(&key) == S_OK) {
                *pOut = key.LowColorValue;
                result = 1;
            }
            overlay->Release();
        }
        pin->Release();
        return result;
    }
    return 0;
}

int CVideoRendererComponent::ShowOverlayOverDesktop()
{
    if (!m_pBuilder || !m_pbfOverlayMixer)
        return 0;
    IDDrawExclModeVideo* exclusive = nullptr;
    IDirectDrawSurface* overlay = nullptr;
    if (m_pBuilder->FindInterface(nullptr, nullptr, m_pbfOverlayMixer, TVX_IID_IDDrawExclModeVideo,
                                  reinterpret_cast<void**>(&exclusive)) == S_OK &&
        exclusive) {
        BOOL external = FALSE;
        if (exclusive->GetDDrawSurface(&overlay, &external) != S_OK)
            overlay = nullptr;
    }
    // A new primary surface replaces the one an earlier call made.
    ComRelease(&m_pPrimarySurface);
    IDirectDraw* draw = nullptr;
    if (DirectDrawCreate(nullptr, &draw, nullptr) == DD_OK && draw) {
        draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (draw->CreateSurface(&desc, &m_pPrimarySurface, nullptr) != DD_OK)
            m_pPrimarySurface = nullptr;
    }
    if (m_pPrimarySurface && overlay) {
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        DWORD depth = 0;
        if (m_pPrimarySurface->GetSurfaceDesc(&desc) == DD_OK)
            depth = desc.ddpfPixelFormat.dwRGBBitCount;
        const DWORD keyValue = DestinationKeyForDepth(depth);
        RECT rect = {0, 0, 320, 240};
        DDOVERLAYFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dckDestColorkey.dwColorSpaceLowValue = keyValue;
        fx.dckDestColorkey.dwColorSpaceHighValue = keyValue;
        if (overlay->UpdateOverlay(&rect, m_pPrimarySurface, &rect, DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, &fx) != DD_OK)
            DTVTrace("UpdateOverlay failed");
    }
    ComRelease(&overlay);
    ComRelease(&exclusive);
    ComRelease(&draw);
    return m_pPrimarySurface ? 1 : 0;
}
