// The TvixVDev server: one filter class, registered in the ordinary filter
// category with its setup data.
#include "VirtualDeviceFilter.h"

CFactoryTemplate g_Templates[] = {
    {L"Telvix Virtual Device", &CLSID_TvixVirtualDevice, CVirtualDeviceFilter::CreateInstance, nullptr,
     &g_VirtualDeviceSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
