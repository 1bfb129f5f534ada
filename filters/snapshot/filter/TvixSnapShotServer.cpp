// The TvixSnapShot server: the filter and its property page.
#include "DsRegister.h"
#include "SnapShotFilter.h"
#include "SnapShotPropertyPage.h"

namespace {
const AMOVIESETUP_MEDIATYPE kAnyType[] = {{&GUID_NULL, &GUID_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kAnyType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kAnyType}};
const AMOVIESETUP_FILTER kFilter = {&TVX_CLSID_TvixSnapShot, L"Telvix SnapShot", 0x00200000, 2, kPins};
} // namespace

CFactoryTemplate g_Templates[] = {
    {L"Telvix SnapShot", &TVX_CLSID_TvixSnapShot, CSnapShotFilter::CreateInstance, nullptr, &kFilter},
    {L"Telvix SnapShot Property", &TVX_CLSID_TvixSnapShotPage, CSnapShotPropertyPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// Any failure of the registration reads E_FAIL; a success code as it came.
STDAPI DllRegisterServer()
{
    const HRESULT hr = TvxRegisterServer(true);
    return FAILED(hr) ? E_FAIL : hr;
}
STDAPI DllUnregisterServer()
{
    return TvxRegisterServer(false);
}
