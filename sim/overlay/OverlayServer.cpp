// The Overlay Mixer stand-in as a registered COM server.
#include "OverlayMixer.h"
#include "TvxOutsideIds.h"

CFactoryTemplate g_Templates[] = {
    {L"Overlay Mixer", &TVX_CLSID_OverlayMixer, CSimOverlayMixer::CreateInstance, nullptr, &g_SimOverlayMixerSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
