// TvxComPtr<T>: an owning holder of one COM interface pointer. It releases
// what it holds when it is reset, reassigned or destroyed, so code that keeps
// interfaces in members or locals has no release of its own to forget or to
// repeat. Header-only (target tvx_dshow_comptr): the graph code uses it
// without linking the filter base.
//
//   TvxComPtr<IPin> pin;                     empty
//   filter->FindPin(L"In", pin.Put());       an out parameter (empties first)
//   TvxComPtr<IPin> other(pin);              a second reference
//   TvxComPtr<IPin>::Adopt(raw)              takes over a reference already owned
//   pin.Detach()                             hands the reference to the caller
//   pin.Reset()                              releases now; the new count
//
// The holder converts to T* for calls, so a held pointer passes where a
// borrowed T* is wanted; it does not overload unary &, so taking the address
// of a member stays what C++ means by it.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <utility>

template <class T> class TvxComPtr {
public:
    TvxComPtr() = default;
    TvxComPtr(std::nullptr_t) {}
    // Takes a reference of its own to p.
    explicit TvxComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    TvxComPtr(const TvxComPtr& other) : TvxComPtr(other.m_p) {}
    TvxComPtr(TvxComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~TvxComPtr() { Reset(); }

    // Holds p without adding a reference: the caller's reference moves in.
    static TvxComPtr Adopt(T* p)
    {
        TvxComPtr held;
        held.m_p = p;
        return held;
    }

    TvxComPtr& operator=(const TvxComPtr& other)
    {
        if (m_p != other.m_p) {
            TvxComPtr copy(other);
            Swap(copy);
        }
        return *this;
    }
    TvxComPtr& operator=(TvxComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    TvxComPtr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    T* Get() const { return m_p; }
    operator T*() const { return m_p; }
    T* operator->() const { return m_p; }

    // For an out parameter: releases what is held and gives the slot.
    T** Put()
    {
        Reset();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // Releases what is held; the count Release returned, 0 when empty.
    ULONG Reset()
    {
        T* p = m_p;
        m_p = nullptr;
        return p ? p->Release() : 0;
    }
    // Holds p with a reference of its own, releasing what was held.
    void Set(T* p)
    {
        TvxComPtr copy(p);
        Swap(copy);
    }
    // Holds p, taking over the caller's reference.
    void Attach(T* p)
    {
        Reset();
        m_p = p;
    }
    // Gives the held reference to the caller and empties the holder.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    // Copies a new reference into an out parameter (null when empty).
    HRESULT CopyTo(T** pp) const
    {
        if (!pp)
            return E_POINTER;
        *pp = m_p;
        if (m_p)
            m_p->AddRef();
        return S_OK;
    }
    void Swap(TvxComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    // Asks any interface for this one by its id.
    HRESULT QueryFrom(IUnknown* pUnknown, REFIID riid)
    {
        if (!pUnknown) {
            Reset();
            return E_POINTER;
        }
        return pUnknown->QueryInterface(riid, PutVoid());
    }
    HRESULT QueryFrom(IUnknown* pUnknown) { return QueryFrom(pUnknown, __uuidof(T)); }
    HRESULT CreateInstance(REFCLSID clsid, REFIID riid, DWORD context = CLSCTX_INPROC_SERVER)
    {
        return CoCreateInstance(clsid, nullptr, context, riid, PutVoid());
    }
    HRESULT CreateInstance(REFCLSID clsid) { return CreateInstance(clsid, __uuidof(T)); }

private:
    T* m_p = nullptr;
};

template <class T> bool operator==(const TvxComPtr<T>& a, std::nullptr_t)
{
    return a.Get() == nullptr;
}
template <class T> bool operator==(std::nullptr_t, const TvxComPtr<T>& a)
{
    return a.Get() == nullptr;
}
template <class T> bool operator!=(const TvxComPtr<T>& a, std::nullptr_t)
{
    return a.Get() != nullptr;
}
template <class T> bool operator!=(std::nullptr_t, const TvxComPtr<T>& a)
{
    return a.Get() != nullptr;
}
