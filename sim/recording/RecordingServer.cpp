// The recording stand-ins of the digital path as one registered COM server:
// the dump filter, the scale filter and the "Zorir MPEG Muxer".
#include "DumpFilter.h"
#include "PsMuxer.h"
#include "ScaleFilter.h"

CFactoryTemplate g_Templates[] = {
    {L"Telvix Dump Filter", &CLSID_TvixDumpFilter, CTvixDumpFilter::CreateInstance, nullptr, &g_TvixDumpFilterSetup},
    {L"Telvix Scale", &CLSID_TvixScaleFilter, CTvixScaleFilter::CreateInstance, nullptr, &g_TvixScaleFilterSetup},
    {TVX_ZORIR_PS_MUXER_NAME, &CLSID_ZorirPsMuxer, CZorirPsMuxer::CreateInstance, nullptr, &g_ZorirPsMuxerSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
