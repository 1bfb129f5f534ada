// Small COM helpers of the simulated BDA objects and their tests.
#pragma once
#include <objbase.h>

#include <new>
#include <utility>

// The interface T of unk with a reference, or null.
template <class T> T* Query(IUnknown* unk)
{
    T* p = nullptr;
    if (unk && FAILED(unk->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&p))))
        p = nullptr;
    return p;
}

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
    return held ? S_OK : S_FALSE;
}

// Replaces a held pointer, keeping one reference to the new one.
template <class T> void Hold(T*& field, T* value)
{
    if (value)
        value->AddRef();
    if (field)
        field->Release();
    field = value;
}

// A class-factory object: null with *hr E_OUTOFMEMORY when it cannot be made.
template <class T, class... Args> T* NewObject(HRESULT* hr, Args&&... args)
{
    T* obj = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!obj)
        *hr = E_OUTOFMEMORY;
    return obj;
}
