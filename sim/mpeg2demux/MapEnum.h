// Enumerator over a snapshot of a pin's mappings (IEnumPIDMap,
// IEnumStreamIdMap). Next with no buffer or a request of 0 tells how many
// entries are left, without moving on: callers size their array with it.
#pragma once
#include "DsComBase.h"
#include <vector>

// Reference counted COM enumerator. Each instance owns its copy of the entries, so later mapping
// changes don't affect it. m_pos never passes the end, which keeps the subtractions below from
// wrapping.
template <class Iface, class Entry> class CEnumMap : public Iface, public CBaseObject {
public:
    CEnumMap(std::vector<Entry> entries, REFIID iid, size_t pos = 0)
        : CBaseObject(L"mapping enumerator"), m_entries(std::move(entries)), m_iid(iid), m_pos(pos)
    {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, m_iid)) {
            *ppv = static_cast<Iface*>(this);
            // The caller receives its own reference and must release it.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because the object may be gone when it is returned.
        LONG n = --m_ref;
        if (!n)
            delete this;
        return n;
    }
    STDMETHODIMP Next(ULONG n, Entry* out, ULONG* received) override
    {
        const size_t left = m_entries.size() - m_pos;
        if (!out || n == 0) {
            if (!received)
                return E_POINTER;
            *received = static_cast<ULONG>(left);
            return S_OK;
        }
        // With 5 entries and m_pos at 3, a request for 4 copies 2 and returns S_FALSE.
        size_t k = n < left ? n : left;
        for (size_t i = 0; i < k; ++i)
            out[i] = m_entries[m_pos + i];
        m_pos += k;
        if (received)
            *received = static_cast<ULONG>(k);
        return k == n ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG n) override
    {
        const size_t left = m_entries.size() - m_pos;
        // Stops at the end when n is too large.
        m_pos += n < left ? n : left;
        return n <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    // The copy starts at the current position and then moves independently.
    STDMETHODIMP Clone(Iface** out) override
    {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) CEnumMap(m_entries, m_iid, m_pos);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Private, so the object ends through Release.
    ~CEnumMap() override = default;
    std::vector<Entry> m_entries;
    // A reference, so the IID passed in must outlive the object.
    const IID& m_iid;
    size_t m_pos;
    // Starts at 1: the creator holds the first reference.
    std::atomic<LONG> m_ref{1};
};
