// Small COM helpers of the simulated BDA objects and their tests.
#pragma once
#include <objbase.h>

#include <new>
#include <string>
#include <utility>

// The interface T of unk with a reference, or null.
template <class T> T* Query(IUnknown* unk)
{
    // The reference belongs to the caller, who releases it. A null unk gives null, and so does a
    // failed query, whatever it left in p.
    T* p = nullptr;
    if (unk && FAILED(unk->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&p))))
        p = nullptr;
    return p;
}

// Takes the pointer by reference so that the caller's own variable becomes null; a second call on
// it then does nothing.
template <class T> void SafeRelease(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Hands out a held pointer with a reference: S_OK, or S_FALSE for none.
template <class T> HRESULT GiveRef(T* held, T** out)
{
    if (!out)
        return E_POINTER;
    *out = held;
    if (held)
        held->AddRef();
    // S_FALSE is a success code, so a caller that tests only with SUCCEEDED must still check the
    // pointer for null.
    return held ? S_OK : S_FALSE;
}

// Replaces a held pointer, keeping one reference to the new one.
template <class T> void Hold(T*& field, T* value)
{
    // The new reference is taken before the old one is dropped. If value is the object already
    // held and this is its last reference, the other order would destroy it before it is stored
    // again. A null value just empties the field.
    if (value)
        value->AddRef();
    if (field)
        field->Release();
    field = value;
}

// A class-factory object: null with *hr E_OUTOFMEMORY when it cannot be made.
template <class T, class... Args> T* NewObject(HRESULT* hr, Args&&... args)
{
    // The nothrow form gives null when memory runs out, which becomes E_OUTOFMEMORY. On success
    // this function leaves *hr alone, so an earlier value stays and the caller must set it
    // beforehand. hr itself must not be null.
    T* obj = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!obj)
        *hr = E_OUTOFMEMORY;
    return obj;
}

// Automation is not offered: the graphs call the interfaces directly.
#define TVX_NO_DISPATCH                                                                                                \
    STDMETHODIMP GetTypeInfoCount(UINT* n) override                                                                    \
    {                                                                                                                  \
        if (n)                                                                                                         \
            *n = 0;                                                                                                    \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override                                                    \
    {                                                                                                                  \
        if (info)                                                                                                      \
            *info = nullptr;                                                                                           \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override                                        \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override                 \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }

inline std::wstring GuidWideText(REFGUID guid)
{
    // The text with braces and hyphens has 38 characters, 39 with the terminator, so 40 is enough
    // for any GUID.
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

inline HRESULT TextToGuid(const std::wstring& text, GUID* out)
{
    // Reads the form GuidWideText writes. Empty text fails before the call and leaves *out
    // untouched. The cast only fits the parameter type.
    return text.empty() ? E_FAIL : CLSIDFromString(const_cast<LPOLESTR>(text.c_str()), out);
}
