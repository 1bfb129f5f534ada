// TelvixSimBdaCards.dll: the classes the BDA device monikers of the
// simulated cards bind to. Registering the library registers the classes
// only; the devices come from the card set or from SimBdaRegisterDevice.
#include "SimBdaCards.h"
#include "TvxDShow.h"

CUnknown* CreateSimBdaTuner(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimBdaReceiver(IUnknown* outer, HRESULT* hr);

CFactoryTemplate g_Templates[] = {
    {L"Telvix Simulated BDA Tuner", &CLSID_TvxSimBdaTuner, CreateSimBdaTuner, nullptr, nullptr},
    {L"Telvix Simulated BDA Receiver", &CLSID_TvxSimBdaReceiver, CreateSimBdaReceiver, nullptr, nullptr},
};
int g_cTemplates = 2;

STDAPI DllRegisterServer()
{
    HRESULT hr = TvxRegisterClass(CLSID_TvxSimBdaTuner, g_Templates[0].m_Name, true);
    return SUCCEEDED(hr) ? TvxRegisterClass(CLSID_TvxSimBdaReceiver, g_Templates[1].m_Name, true) : hr;
}

STDAPI DllUnregisterServer()
{
    TvxRegisterClass(CLSID_TvxSimBdaTuner, g_Templates[0].m_Name, false);
    return TvxRegisterClass(CLSID_TvxSimBdaReceiver, g_Templates[1].m_Name, false);
}
