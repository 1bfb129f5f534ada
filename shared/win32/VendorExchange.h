// One vendor command exchange on a filter's IKsPropertySet: the request by
// Set, the reply by Get, each with a 48-byte block as instance and property
// data. Shared by the key mapper's tuner readers and TvixIrCmd.
#pragma once
#include <windows.h>
#include <ks.h>
#include <ksproxy.h>

#include "VendorCmd.h"

// Sends command (length bytes). Answers the Set's result when it failed, else
// the Get's; the reply block is filled only by a Get that succeeded. A
// length above 18 is E_INVALIDARG before any call.
inline HRESULT TvxVendorExchange(IKsPropertySet* set, const uint8_t* command, uint32_t length, TvxVendorCmdBlock* reply,
                                 HRESULT* setResult = nullptr)
{
    TvxVendorCmdBlock request;
    if (!set || !TvxPackVendorCmd(command, length, &request))
        return E_INVALIDARG;
    HRESULT hr = set->Set(PROPSETID_TVX_VENDOR_CMD, 0, &request, sizeof request, &request, sizeof request);
    if (setResult)
        *setResult = hr;
    if (FAILED(hr))
        return hr;
    TvxVendorCmdBlock ask = TvxVendorReplyRequest();
    TvxVendorCmdBlock answer{};
    DWORD returned = 0;
    hr = set->Get(PROPSETID_TVX_VENDOR_CMD, 0, &ask, sizeof ask, &answer, sizeof answer, &returned);
    if (SUCCEEDED(hr))
        *reply = answer;
    return hr;
}

// A Set of the command alone (the readers' receiver switch-on).
inline HRESULT TvxVendorSend(IKsPropertySet* set, const uint8_t* command, uint32_t length)
{
    TvxVendorCmdBlock request;
    if (!set || !TvxPackVendorCmd(command, length, &request))
        return E_INVALIDARG;
    return set->Set(PROPSETID_TVX_VENDOR_CMD, 0, &request, sizeof request, &request, sizeof request);
}
