/*
 * Builds and owns the end of the graph that shows the video, as one of two chains: a VMR, or an
 * overlay mixer with the plain video renderer. Command routes the codes to the methods;
 * SetRendererOrder builds a chain, and the fetch methods then query its interfaces and cache them
 * in members. On the overlay chain GetOverlayColorKey works from the cached mixer pin interface,
 * so FetchMixerPinConfig has to succeed first. Teardown releases the cached interfaces and the
 * filters, before each build and on destruction.
 */
#include "VideoRendererComponent.h"

#include "DTVTrace.h"
#include "GraphCommands.h"
#include "LastError.h"

namespace {

// The overlay destination key that shows through on a primary surface of
// the given depth.
DWORD DestinationKeyForDepth(DWORD bitsPerPixel)
{
    if (bitsPerPixel == 4)
        return 0x11;
    if (bitsPerPixel == 24)
        return 0;
    // Also reached with depth 0, which the caller passes when the surface description could not be
    // read; a 32-bit desktop gets 1 too.
    return 1;
}

} // namespace

CVideoRendererComponent::CVideoRendererComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CGraphComponent(pGraph, pBuilder)
{
    m_nKind = GC_KIND_RENDERER;
}

// The graph holds its own references to the filters, so releasing the members alone would leave
// them in it; Teardown takes them out while the base class is still intact.
CVideoRendererComponent::~CVideoRendererComponent()
{
    Teardown();
}

// No pins are joined here: the argument is ignored and the answer is 0.
int CVideoRendererComponent::Connect(CGraphComponent*)
{
    return 0;
}
int CVideoRendererComponent::Disconnect()
{
    return 1;
}

// pArg is cast by the code alone, so the caller must pass the type that code expects. An unknown
// code answers 0, the same as a failed command.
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
    // Answered without looking at the filters, so it is 1 even before a chain is built.
    case GMC_HAS_RENDERER: return 1;
    default: return 0;
    }
}

// An empty slot is skipped, which lets Teardown run on a half-built chain or twice in a row. The
// slot is null afterwards, and the tests for a missing filter rely on that.
void CVideoRendererComponent::RemoveAndRelease(TvxComPtr<IBaseFilter>& filter)
{
    if (!filter)
        return;
    RemoveFilter(filter);
    filter.Reset();
}

void CVideoRendererComponent::Teardown()
{
    // The window is hidden and cut from its owner and message drain while the interface is still
    // held; once it is released, nothing here could detach it.
    if (m_pVideoWindow) {
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
        m_pVideoWindow->put_MessageDrain(0);
        m_pVideoWindow.Reset();
    }
    // The cached interfaces go before the filters they were queried from.
    m_pBasicVideo.Reset();
    m_pMixerPinConfig.Reset();
    m_pVMRMixerControl.Reset();
    RemoveAndRelease(m_pbfVMR);
    RemoveAndRelease(m_pbfVideoRenderer);
    RemoveAndRelease(m_pbfAVIDecompressor);
    RemoveAndRelease(m_pbfColorSpaceConverter);
    RemoveAndRelease(m_pbfOverlayMixer);
}

// The VMR9 is tried first and the VMR7 second, both into m_pbfVMR, so a filled slot does not tell
// which one it is. Unlike the overlay build, a failure sets no last error in this method.
int CVideoRendererComponent::BuildVMRChain()
{
    Teardown();
    if (!CreateFilter(TVX_CLSID_VMR9, m_pbfVMR, TVX_VMR9_NAME) &&
        !CreateFilter(TVX_CLSID_VMR7, m_pbfVMR, TVX_VMR7_NAME))
        return 0;
    // Mixing mode with one input; the older VMR has no such configuration
    // and is used as it is.
    TvxComPtr<IVMRFilterConfig9> config;
    // The stream count must be set before the VMR's pins are connected. A refusal is traced and
    // the chain still counts as built.
    if (config.QueryFrom(m_pbfVMR, TVX_IID_IVMRFilterConfig9) == S_OK && config) {
        if (config->SetNumberOfStreams(1) != S_OK)
            DTVTrace("VMR9 SetNumberOfStreams failed");
    }
    return 1;
}

int CVideoRendererComponent::BuildOverlayChain()
{
    Teardown();
    if (!CreateFilter(TVX_CLSID_OverlayMixer, m_pbfOverlayMixer, TVX_OVERLAY_MIXER_NAME)) {
        g_LastError.SetError(LASTERR_OVERLAY_MIXER);
        return 0;
    }
    if (!CreateFilter(TVX_CLSID_VideoRenderer, m_pbfVideoRenderer, TVX_VIDEO_RENDERER_NAME)) {
        g_LastError.SetError(LASTERR_VIDEO_RENDERER);
        return 0;
    }
    return 1;
}

// A null pointer or a zero flag prefers the overlay chain, a nonzero flag the VMR; the other chain
// is the fallback. Each build starts with Teardown, so a mixer left by a failed overlay attempt is
// gone before the VMR is tried.
int CVideoRendererComponent::SetRendererOrder(const int* pFlag)
{
    if (!m_pGraph)
        return 0;
    if (pFlag && *pFlag)
        return BuildVMRChain() || BuildOverlayChain() ? 1 : 0;
    return BuildOverlayChain() || BuildVMRChain() ? 1 : 0;
}

// Filters already present are kept, so a repeated call adds no second pair. The result depends on
// the decompressor alone: without the converter the last error is set, yet the answer is still 1.
int CVideoRendererComponent::UseDecompressor()
{
    if (!m_pbfAVIDecompressor && !CreateFilter(TVX_CLSID_AVIDec, m_pbfAVIDecompressor, TVX_AVI_DECOMPRESSOR_NAME))
        g_LastError.SetError(LASTERR_AVI_DECOMPRESSOR);
    // The converter is optional: the decompressor may feed the renderer alone.
    if (!m_pbfColorSpaceConverter &&
        !CreateFilter(TVX_CLSID_Colour, m_pbfColorSpaceConverter, TVX_COLOR_CONVERTER_NAME))
        g_LastError.SetError(LASTERR_COLOR_CONVERTER);
    m_pMixerPinConfig.Reset(); // it belongs to the mixer that goes
    RemoveAndRelease(m_pbfOverlayMixer);
    return m_pbfAVIDecompressor ? 1 : 0;
}

// Reverses UseDecompressor. A VMR takes the place of the overlay mixer, so no mixer is added
// beside one.
int CVideoRendererComponent::UseOverlay()
{
    RemoveAndRelease(m_pbfAVIDecompressor);
    RemoveAndRelease(m_pbfColorSpaceConverter);
    if (!m_pbfOverlayMixer && !m_pbfVMR &&
        !CreateFilter(TVX_CLSID_OverlayMixer, m_pbfOverlayMixer, TVX_OVERLAY_MIXER_NAME))
        g_LastError.SetError(LASTERR_OVERLAY_MIXER);
    return m_pbfOverlayMixer || m_pbfVMR ? 1 : 0;
}

// The window and the picture of this chain's own renderer: the graph's
// interfaces answer for whichever video renderer the graph finds first,
// which with sub-channel slots in the graph may be a slot's. The graph's
// serve only a chain without a renderer of its own.
template <class T> HRESULT CVideoRendererComponent::QueryRendererInterface(TvxComPtr<T>& out, REFIID riid)
{
    IBaseFilter* own = m_pbfVMR ? m_pbfVMR.Get() : m_pbfVideoRenderer.Get();
    if (own && out.QueryFrom(own, riid) == S_OK && out)
        return S_OK;
    // A renderer of our own that refuses the interface also ends up here and falls back to the
    // graph.
    out.Reset();
    return out.QueryFrom(m_pGraph, riid);
}

// The previous window is hidden, detached and released before the arguments are checked, so a call
// with a null ppOut just lets it go. The caller receives a plain pointer; the reference sits in
// m_pVideoWindow until the next fetch or Teardown.
int CVideoRendererComponent::FetchVideoWindow(IVideoWindow** ppOut)
{
    if (m_pVideoWindow) {
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
        m_pVideoWindow->put_MessageDrain(0);
        m_pVideoWindow.Reset();
    }
    if (!ppOut || !m_pGraph)
        return 0;
    if (QueryRendererInterface(m_pVideoWindow, IID_IVideoWindow) != S_OK || !m_pVideoWindow) {
        m_pVideoWindow.Reset();
        return 0;
    }
    // Each of the three fetches that record success adds its own bit and keeps the others.
    m_nStatus |= 0x100;
    *ppOut = m_pVideoWindow;
    return 1;
}

int CVideoRendererComponent::FetchBasicVideo(IBasicVideo** ppOut)
{
    m_pBasicVideo.Reset();
    if (!ppOut || !m_pGraph)
        return 0;
    if (QueryRendererInterface(m_pBasicVideo, IID_IBasicVideo) != S_OK || !m_pBasicVideo) {
        m_pBasicVideo.Reset();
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
    // IMixerPinConfig lives on the mixer's pins, not on the filter, so the builder searches from
    // the mixer instead of querying it directly.
    if (m_pBuilder->FindInterface(nullptr, nullptr, m_pbfOverlayMixer, TVX_IID_IMixerPinConfig,
                                  m_pMixerPinConfig.PutVoid()) != S_OK ||
        !m_pMixerPinConfig) {
        m_pMixerPinConfig.Reset();
        return 0;
    }
    m_nStatus |= 0x400;
    *ppOut = m_pMixerPinConfig;
    return 1;
}

// With a VMR7 in the slot the query for the version 9 interface fails and the answer is 0.
int CVideoRendererComponent::FetchVMRMixer(IVMRMixerControl9** ppOut)
{
    if (!m_pbfVMR || !ppOut)
        return 0;
    if (m_pVMRMixerControl.QueryFrom(m_pbfVMR, TVX_IID_IVMRMixerControl9) != S_OK || !m_pVMRMixerControl) {
        m_pVMRMixerControl.Reset();
        return 0;
    }
    *ppOut = m_pVMRMixerControl;
    return 1;
}

int CVideoRendererComponent::SetAlphaBitmap(const VMR9AlphaBitmap* pBitmap)
{
    if (!m_pbfVMR)
        return 0;
    TvxComPtr<IVMRMixerBitmap9> mixer;
    if (mixer.QueryFrom(m_pbfVMR, TVX_IID_IVMRMixerBitmap9) != S_OK || !mixer)
        return 0;
    const HRESULT hr = mixer->SetAlphaBitmap(pBitmap);
    return SUCCEEDED(hr) ? 1 : 0;
}

// Both paths hand back just the low value of the key. On the overlay path *pOut is already written
// when ShowOverlayOverDesktop decides the result, so it can be set although the answer is 0.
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
    // The VMR's key is read from its first input pin; the default key serves when no current one
    // can be read.
    if (m_pbfVMR) {
        const auto pin = TvxComPtr<IPin>::Adopt(FindPin(m_pbfVMR, TRUE, "VMR Input0", nullptr));
        if (!pin)
            return 0;
        TvxComPtr<IOverlay> overlay;
        int result = 0;
        if (overlay.QueryFrom(pin, TVX_IID_IOverlay) == S_OK && overlay) {
            COLORKEY key = {};
            if (overlay->GetColorKey(&key) == S_OK || overlay->GetDefaultColorKey(&key) == S_OK) {
                *pOut = key.LowColorValue;
                result = 1;
            }
        }
        return result;
    }
    return 0;
}

// Keys the mixer's overlay surface onto the desktop's primary surface. The answer is 1 once the
// primary surface exists, even if no overlay was found or UpdateOverlay failed.
int CVideoRendererComponent::ShowOverlayOverDesktop()
{
    if (!m_pBuilder || !m_pbfOverlayMixer)
        return 0;
    TvxComPtr<IDDrawExclModeVideo> exclusive;
    TvxComPtr<IDirectDrawSurface> overlay;
    if (m_pBuilder->FindInterface(nullptr, nullptr, m_pbfOverlayMixer, TVX_IID_IDDrawExclModeVideo,
                                  exclusive.PutVoid()) == S_OK &&
        exclusive) {
        BOOL external = FALSE;
        // Detach forgets the pointer without a Release, which would otherwise drop a reference
        // that was never taken.
        if (exclusive->GetDDrawSurface(overlay.Put(), &external) != S_OK)
            overlay.Detach(); // not referenced on failure
    }
    // A new primary surface replaces the one an earlier call made.
    m_pPrimarySurface.Reset();
    TvxComPtr<IDirectDraw> draw;
    if (DirectDrawCreate(nullptr, draw.Put(), nullptr) == DD_OK && draw) {
        // Normal cooperative level needs no window and leaves the desktop to other programs.
        draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (draw->CreateSurface(&desc, m_pPrimarySurface.Put(), nullptr) != DD_OK)
            m_pPrimarySurface.Detach(); // not referenced on failure
    }
    if (m_pPrimarySurface && overlay) {
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        DWORD depth = 0;
        if (m_pPrimarySurface->GetSurfaceDesc(&desc) == DD_OK)
            depth = desc.ddpfPixelFormat.dwRGBBitCount;
        // A depth that could not be read stays 0 and gives key 1.
        const DWORD keyValue = DestinationKeyForDepth(depth);
        RECT rect = {0, 0, 320, 240};
        DDOVERLAYFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dckDestColorkey.dwColorSpaceLowValue = keyValue;
        // Low and high are equal, so the key is a single colour and not a range.
        fx.dckDestColorkey.dwColorSpaceHighValue = keyValue;
        // KEYDESTOVERRIDE takes the key from fx instead of one set on the primary surface. Source
        // and destination are the same 320 by 240 rectangle, so the picture is not scaled.
        if (overlay->UpdateOverlay(&rect, m_pPrimarySurface, &rect, DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, &fx) != DD_OK)
            DTVTrace("UpdateOverlay failed");
    }
    // The holders release the overlay, then the exclusive-mode interface and
    // DirectDraw.
    return m_pPrimarySurface ? 1 : 0;
}
