// The playback stand-ins as one registered COM server.
#include "Mpeg2Splitter.h"
#include "Snapshot2Filter.h"
#include "TvxPlaybackInterfaces.h"

// The DirectShow base classes' class factory looks up a requested class id here and calls its
// CreateInstance; the setup pointers serve filter registration.
CFactoryTemplate g_Templates[] = {
    {L"Telvix Mpeg2 Splitter", &TVX_CLSID_TelvixMpeg2Splitter, CMpeg2Splitter::CreateInstance, nullptr,
     &g_Mpeg2SplitterSetup},
    {L"Snapshot2", &TVX_CLSID_Snapshot2, CSnapshot2Filter::CreateInstance, nullptr, &g_Snapshot2Setup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
