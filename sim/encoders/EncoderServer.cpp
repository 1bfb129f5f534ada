// The encoding stand-ins as one registered COM server.
#include "Mp3Encoder.h"
#include "MpegEncoder.h"

CFactoryTemplate g_Templates[] = {
    {L"Zorir MPEG Encoder", &CLSID_ZorirMpegEncoder, CZorirMpegEncoder::CreateInstance, nullptr,
     &g_ZorirMpegEncoderSetup},
    {TVX_ZORIR_MP3_ENCODER_NAME, &CLSID_ZorirMp3Encoder, CZorirMp3Encoder::CreateInstance, nullptr,
     &g_ZorirMp3EncoderSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
