// Pin lookup of the decoder's harness tests and benchmark.
#pragma once
#include "DsFilter.h"

// The filter's n-th pin, uncounted: the filter keeps it alive.
inline IPin* PinOf(IBaseFilter* f, int n)
{
    IEnumPins* pins = nullptr;
    f->EnumPins(&pins);
    IPin* pin = nullptr;
    pins->Skip(n);
    pins->Next(1, &pin, nullptr);
    pins->Release();
    if (pin)
        pin->Release();
    return pin;
}
