// The demultiplexer stand-in as a registered COM server.
#include "Mpeg2Demux.h"

CFactoryTemplate g_Templates[] = {
    {L"MPEG-2 Demultiplexer", &CLSID_MPEG2Demultiplexer, CMpeg2Demux::CreateInstance, nullptr, &g_Mpeg2DemuxSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
