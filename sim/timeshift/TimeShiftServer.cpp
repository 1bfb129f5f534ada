// The time-shift playback stand-ins as one registered COM server.
#include "TimeShiftReader.h"
#include "TimeShiftSplitter.h"
#include "TvxPlaybackInterfaces.h"

// The base classes' class factory finds a CLSID here and calls its creator; registration reads the
// setup data, so each filter needs a row.
CFactoryTemplate g_Templates[] = {
    {L"Telvix File Reader", &TVX_CLSID_TelvixFileReader, CTimeShiftReader::CreateInstance, nullptr,
     &g_TimeShiftReaderSetup},
    {L"Telvix Mpeg2 Splitter", &TVX_CLSID_TelvixTimeShiftSplitter, CTimeShiftSplitter::CreateInstance, nullptr,
     &g_TimeShiftSplitterSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
