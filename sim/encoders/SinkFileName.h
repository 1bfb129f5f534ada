// IFileSinkFilter's name of the writer stand-ins: checked and taken only
// while the filter is stopped, given back as a copy the caller frees.
#pragma once
#include <cstring>
#include <string>

#include "TvxDShow.h"

inline HRESULT SetSinkFileName(LPCOLESTR name, CCritSec& lock, const FILTER_STATE& state, std::wstring& stored)
{
    if (!name || !*name || wcslen(name) >= 32768)
        return E_INVALIDARG;
    CAutoLock l(&lock);
    if (state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    stored = name;
    return S_OK;
}

inline HRESULT GetSinkFileName(LPOLESTR* name, AM_MEDIA_TYPE* mt, CCritSec& lock, const std::wstring& stored)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    if (mt)
        memset(mt, 0, sizeof *mt);
    CAutoLock l(&lock);
    if (stored.empty())
        return E_FAIL;
    const size_t bytes = (stored.size() + 1) * sizeof(wchar_t);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name)
        return E_OUTOFMEMORY;
    memcpy(*name, stored.c_str(), bytes);
    return S_OK;
}
