// Helpers of the recording filters' in-process tests: media types, interface
// queries and pins by name.
#pragma once
#include "DsHarness.h"

namespace tvx::rec::test {

inline CMediaType TypeOf(const GUID& major, const GUID& sub)
{
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&sub);
    return mt;
}

template <class T> T* Query(IUnknown* unk, REFIID iid)
{
    T* p = nullptr;
    return unk && SUCCEEDED(unk->QueryInterface(iid, reinterpret_cast<void**>(&p))) ? p : nullptr;
}

// The pin of that name; the filter keeps it alive.
inline IPin* PinNamed(IBaseFilter* f, const wchar_t* name)
{
    IPin* pin = nullptr;
    if (FAILED(f->FindPin(name, &pin)) || !pin)
        return nullptr;
    pin->Release();
    return pin;
}

} // namespace tvx::rec::test
