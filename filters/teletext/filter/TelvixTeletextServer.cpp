// The TelvixTeletext server: one filter class, registered without pins.
#include "TeletextParserFilter.h"

// The DirectShow base classes link to g_Templates and g_cTemplates by these names to create and
// register the filter, so neither can be renamed.
CFactoryTemplate g_Templates[] = {
    {L"Telvix DVB Teletext Filter", &TVX_CLSID_TelvixTeletextParser, CTeletextParserFilter::CreateInstance, nullptr,
     &g_TeletextParserSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
