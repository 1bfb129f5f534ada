// A read profile (PrxReader) as the format runtime's profile objects:
// IWMProfile with one IWMStreamConfig/IWMMediaProps per stream, answering
// what the ASF writer and the profile dialog read (stream count, kinds,
// bit rates, media types with the picture size, frame time, channels and
// sample rate). Changing calls answer E_NOTIMPL.
#pragma once
#include <windows.h>

#include "PrxReader.h"

struct IWMProfile;

HRESULT CreatePrxProfile(const tvx::prx::PrxProfile& profile, IWMProfile** out);

// The reference count of the profile objects: the object is deleted when the
// last reference goes.
class CPrxRefCount {
protected:
    virtual ~CPrxRefCount() = default;
    ULONG AddRefCount() { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG ReleaseCount()
    {
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return ULONG(n);
    }

private:
    LONG m_refs = 1;
};
