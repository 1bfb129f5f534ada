// The DirectBurn muxer and its companion object as one registered COM server.
#include "BurnMuxer.h"
#include "SimBurnWrite.h"

CFactoryTemplate g_Templates[] = {
    {TVX_ZORIR_BURN_MUXER_NAME, &CLSID_ZorirMpegMuxer, CZorirBurnMuxer::CreateInstance, nullptr,
     &g_ZorirBurnMuxerSetup},
    {L"Zorir Burn Companion", &CLSID_ZorirBurnCompanion, CZorirBurnCompanion::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// What the MPEG encoder writes in its DirectBurn mode (SimBurnWrite.h).
extern "C" __declspec(dllexport) HRESULT WINAPI TvxSimBurnWrite(int value, const BYTE* data, DWORD size)
{
    return CBurnEngine::WriteSession(value, data, size);
}
