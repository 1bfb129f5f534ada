// "Telvix Audio Decoder" as a registered COM server.
#include "TvixAudioDecoder.h"

CFactoryTemplate g_Templates[] = {
    {L"Telvix Audio Decoder", &CLSID_TvixAudioDecoder, CTvixAudioDecoder::CreateInstance, nullptr,
     &g_TvixAudioDecoderSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
