// The VMR-9 stand-in as a COM server. It registers nothing itself: the
// VMR-9's class id stays Wine's, and a test that needs the stand-in points
// the class id's server at this library for its own run (SimVmr9Swap.h).
#include "SimVmr9.h"
#include "TvxOutsideIds.h"

CFactoryTemplate g_Templates[] = {
    {L"VMR9 stand-in", &TVX_CLSID_VMR9, CSimVmr9::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer()
{
    return E_NOTIMPL;
}
STDAPI DllUnregisterServer()
{
    return E_NOTIMPL;
}
