// The second process of the container test.
//   sim_tuning_space_helper add NAME     adds a DVB-T space NAME (locator 593000 kHz)
//   sim_tuning_space_helper has NAME     exit 0 when the container lists NAME
#include <windows.h>
#include <tuner.h>

#include <cstring>

#include "TvxBdaIds.h"

namespace {

// Leaves p null when creation fails, so callers test the pointer instead of an HRESULT.
template <class T> T* Create(REFCLSID clsid)
{
    T* p = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), reinterpret_cast<void**>(&p));
    return p;
}

// Returns the process's exit code: 0 when added, 1 when the container refused the space, 3 when an
// object could not be made.
int Add(ITuningSpaceContainer* container, BSTR name)
{
    auto* space = Create<IDVBTuningSpace2>(TVX_CLSID_DVBTuningSpace);
    auto* locator = Create<ILocator>(TVX_CLSID_DVBTLocator);
    if (!space || !locator)
        return 3;
    space->put_UniqueName(name);
    space->put_FriendlyName(name);
    space->put_SystemType(DVB_Terrestrial);
    space->put__NetworkType(TVX_CLSID_DVBTNetworkProvider);
    locator->put_CarrierFrequency(593000);
    // The locator has to be filled and attached before the container's Add, which stores the
    // values the space has at that moment.
    space->put_DefaultLocator(locator);
    VARIANT index;
    VariantInit(&index);
    const HRESULT hr = container->Add(space, &index);
    locator->Release();
    space->Release();
    return SUCCEEDED(hr) ? 0 : 1;
}

int Has(ITuningSpaceContainer* container, BSTR name)
{
    IEnumTuningSpaces* e = nullptr;
    if (FAILED(container->get_EnumTuningSpaces(&e)))
        return 3;
    // Starts as "not listed" and turns 0 at the first match, which also ends the loop. Failures
    // give 3 instead, so the caller can tell a missing name from a container that did not work.
    int result = 1;
    ITuningSpace* space = nullptr;
    while (result && e->Next(1, &space, nullptr) == S_OK) {
        BSTR unique = nullptr;
        if (SUCCEEDED(space->get_UniqueName(&unique)) && unique && !wcscmp(unique, name))
            result = 0;
        SysFreeString(unique);
        space->Release();
    }
    e->Release();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    wchar_t wide[256];
    MultiByteToWideChar(CP_ACP, 0, argv[2], -1, wide, 256);
    BSTR name = SysAllocString(wide);
    auto* container = Create<ITuningSpaceContainer>(TVX_CLSID_SystemTuningSpaces);
    int result = 3;
    if (container) {
        result = !strcmp(argv[1], "add") ? Add(container, name) : !strcmp(argv[1], "has") ? Has(container, name) : 2;
        // Every interface must be released before CoUninitialize, which is why the container goes
        // first.
        container->Release();
    }
    SysFreeString(name);
    CoUninitialize();
    return result;
}
