// "Telvix BDA Stream" as a registered COM server.
#include "TvixBdaStream.h"
#include "TvixOutsideInterfaces.h"

CFactoryTemplate g_Templates[] = {
    {L"Telvix BDA Stream", &CLSID_TvixBdaStream, CTvixBdaStream::CreateInstance, nullptr, &g_TvixBdaStreamSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
