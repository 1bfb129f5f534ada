// Stand-in of the system's Overlay Mixer, which Wine lacks: one video input
// passed unchanged to one output, so that a graph rendering through the
// Overlay Mixer and the Video Renderer shows its pictures under Wine, whose
// VMR-9 presents every frame but leaves a child window unpainted on Xvfb.
// Like Wine's renderers, it refuses a new format while it runs, so the
// pictures keep the format of the connection. It has no overlay surface, colour key or mixer pin configuration: the
// callers that ask for those get no interface, as on a system without
// overlay hardware.
#pragma once
#include "TvxDShow.h"

class CSimOverlayMixer : public CTransInPlaceFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CSimOverlayMixer(IUnknown* outer, HRESULT* hr);
    const AMOVIESETUP_FILTER* GetSetupData() override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample*) override { return S_OK; }

protected:
    CTransformInputPin* CreateInputPin(HRESULT* hr) override;
};

extern const AMOVIESETUP_FILTER g_SimOverlayMixerSetup;
