// The encoding stand-ins as one registered COM server.
#include "MpegEncoder.h"

CFactoryTemplate g_Templates[] = {
    {L"Zorir MPEG Encoder", &CLSID_ZorirMpegEncoder, CZorirMpegEncoder::CreateInstance, nullptr,
     &g_ZorirMpegEncoderSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
