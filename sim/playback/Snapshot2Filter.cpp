/*
 * Gives the scale filter's one-shot grab a second COM identity, with its own class id, setup data
 * and the ITvixSnapShot interface. Creation first asks SimPlaybackShouldFail, so a run can make
 * the class unavailable; interface queries for anything but ITvixSnapShot fall through to the base
 * filter.
 */
#include "Snapshot2Filter.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "TvxPlaybackInterfaces.h"

namespace {
const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes}};
} // namespace

const AMOVIESETUP_FILTER g_Snapshot2Setup = {&TVX_CLSID_Snapshot2, L"Snapshot2", MERIT_DO_NOT_USE, 2, kPins};

bool SimPlaybackShouldFail(const char* name)
{
    char text[256];
    const DWORD n = GetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", text, sizeof(text));
    // For a value that does not fit, the call returns the size it needs, so a text of 256
    // characters or more counts as no request to fail. The match is a plain substring search.
    return n > 0 && n < sizeof(text) && std::strstr(text, name) != nullptr;
}

CUnknown* CSnapshot2Filter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    if (SimPlaybackShouldFail("snapshot2")) {
        *hr = E_FAIL;
        return nullptr;
    }
    auto* f = new (std::nothrow) CSnapshot2Filter(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CSnapshot2Filter::CSnapshot2Filter(IUnknown* outer, HRESULT* hr)
    : CTvixScaleFilter(L"Snapshot2", outer, TVX_CLSID_Snapshot2, hr)
{}

STDMETHODIMP CSnapshot2Filter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, TVX_IID_ITvixSnapShot))
        return GetInterface(static_cast<ITvixSnapShot*>(this), ppv);
    return CTvixScaleFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CSnapshot2Filter::GetSetupData()
{
    return &g_Snapshot2Setup;
}

STDMETHODIMP CSnapshot2Filter::GetVideoSizes(int* count, int*)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CSnapshot2Filter::GetMode(int* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = 0;
    return S_OK;
}
