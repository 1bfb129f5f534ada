// The four exports over one device walk. Nothing is kept between calls: each
// call initialises COM on its thread, walks, exchanges and releases all.
#define TVIXIRCMD_EXPORTS
#include "TvixIrCmd.h"

#include <dshow.h>
#include <ks.h>
#include <ksproxy.h>

#include <cstring>

#include "DsComPtr.h"
#include "VendorExchange.h"

namespace {

const wchar_t kLastTuner[] = L"Zentavo P650 TvTuner";
// KSCATEGORY_TVTUNER {A799A800-A46D-11D0-A18C-00A02401DCD4}
const GUID kTvTunerCategory = {0xA799A800, 0xA46D, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4}};

// One exchange with a device: the reply into buffer and length on success.
HRESULT ExchangeVendorCmd(IKsPropertySet* set, const uint8_t* command, uint32_t commandLength, uint8_t* buffer,
                          uint32_t* length)
{
    TvxVendorCmdBlock reply;
    const HRESULT hr = TvxVendorExchange(set, command, commandLength, &reply);
    if (FAILED(hr))
        return hr;
    TvxUnpackVendorReply(reply, buffer, length);
    return hr;
}

bool IsLastTuner(IMoniker* moniker)
{
    TvxComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()))))
        return false;
    VARIANT name;
    VariantInit(&name);
    const bool last = SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR && name.bstrVal &&
                      wcscmp(name.bstrVal, kLastTuner) == 0;
    VariantClear(&name);
    return last;
}

// The walk: every device up to and including the P650 tuner gets the
// caller's command (a later device never sees an earlier device's reply);
// buffer and length keep the last reply that came.
int SendToTunerDevices(uint8_t* buffer, uint32_t* length)
{
    uint8_t command[kTvxVendorCmdMaxData] = {};
    const uint32_t commandLength = *length;
    if (!TvxTakeVendorCmd(buffer, commandLength, command))
        return kTvixIrCmdFailed; // no device is asked

    int result = kTvixIrCmdFailed;
    TvxComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(devices.Put()))))
        return result;
    TvxComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(kTvTunerCategory, monikers.Put(), 0) != S_OK || !monikers)
        return result;
    monikers->Reset();
    TvxComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        TvxComPtr<IBaseFilter> filter;
        if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.Put()))))
            continue;
        {
            TvxComPtr<IKsPropertySet> set;
            if (SUCCEEDED(filter->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(set.Put()))) &&
                SUCCEEDED(ExchangeVendorCmd(set, command, commandLength, buffer, length)))
                result = kTvixIrCmdDone;
        }
        filter.Reset();
        if (IsLastTuner(moniker))
            break;
    }
    return result;
}

// COM for the call, the walk, COM undone.
int Call(uint8_t* buffer, uint32_t* length)
{
    if (FAILED(CoInitialize(nullptr)))
        return kTvixIrCmdFailed;
    const int result = SendToTunerDevices(buffer, length);
    CoUninitialize();
    return result;
}

int Query(const uint8_t (&command)[8], unsigned char* out)
{
    uint8_t buffer[kTvxVendorCmdMaxData] = {};
    memcpy(buffer, command, sizeof command);
    uint32_t length = sizeof command;
    const int result = Call(buffer, &length);
    if (out)
        *out = result == kTvixIrCmdDone ? buffer[0] : kTvixIrCmdNoValue;
    return result;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

TVIXIRCMD_API int WINAPI SendVendorCmd(unsigned char* buffer, unsigned long* length)
{
    if (!buffer || !length)
        return kTvixIrCmdFailed;
    uint32_t n = static_cast<uint32_t>(*length);
    if (*length > kTvxVendorCmdMaxData)
        n = kTvxVendorCmdMaxData + 1; // refused before any device is asked
    const int result = Call(buffer, &n);
    if (result == kTvixIrCmdDone)
        *length = n;
    return result;
}

TVIXIRCMD_API int WINAPI GetIRCode(unsigned char* code)
{
    return Query(kTvxVendorIrCodeQuery, code);
}

TVIXIRCMD_API int WINAPI GetOneButtonStatus(unsigned char* status)
{
    return Query(kTvxVendorButtonQuery, status);
}

TVIXIRCMD_API int WINAPI InitIR()
{
    uint8_t buffer[kTvxVendorCmdMaxData];
    memcpy(buffer, kTvxVendorIrInit, sizeof kTvxVendorIrInit);
    uint32_t length = sizeof kTvxVendorIrInit;
    return Call(buffer, &length);
}
