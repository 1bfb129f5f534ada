// CObject, the root of the window layer's classes (its virtual destructor is
// the "object header" of the data classes), CArray, the growable array
// the windows and lists keep their items in, and the handle-slot helpers of
// the wrappers that own a system handle.
//
// CArray is a thin std::vector: indexes given to InsertAt / RemoveAt / SetAt
// outside the array are refused (false), so a count read from a file cannot
// run the array out of bounds; GetAt / operator[] expect a valid index.
//
// Platform-free: also built natively.
#pragma once

#include <cstddef>
#include <vector>

class CObject {
public:
    virtual ~CObject() = default;
};

namespace tvx {
// Ownership of one handle by a wrapper: Attach takes a handle only into an
// empty slot, Detach empties the slot and hands the handle back.
template <class H> bool AttachHandle(H& slot, H handle)
{
    if (!handle || slot)
        return false;
    slot = handle;
    return true;
}
template <class H> H DetachHandle(H& slot)
{
    H handle = slot;
    slot = nullptr;
    return handle;
}
} // namespace tvx

template <class T> class CArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    bool IsValidIndex(int i) const { return i >= 0 && i < GetSize(); }

    const T& GetAt(int i) const { return m_items[static_cast<size_t>(i)]; }
    T& ElementAt(int i) { return m_items[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return GetAt(i); }
    T& operator[](int i) { return ElementAt(i); }
    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }

    // Index of the new element.
    int Add(const T& item)
    {
        m_items.push_back(item);
        return GetSize() - 1;
    }
    bool SetAt(int i, const T& item)
    {
        if (!IsValidIndex(i))
            return false;
        m_items[static_cast<size_t>(i)] = item;
        return true;
    }
    // i may be GetSize() (append).
    bool InsertAt(int i, const T& item)
    {
        if (i < 0 || i > GetSize())
            return false;
        m_items.insert(m_items.begin() + i, item);
        return true;
    }
    // Removes count elements from i; refused when they are not all inside.
    bool RemoveAt(int i, int count = 1)
    {
        if (count < 0 || !IsValidIndex(i) || count > GetSize() - i)
            return false;
        m_items.erase(m_items.begin() + i, m_items.begin() + i + count);
        return true;
    }
    void RemoveAll() { m_items.clear(); }
    // New elements are value-initialised; a negative size empties the array.
    void SetSize(int size) { m_items.resize(size > 0 ? static_cast<size_t>(size) : 0); }

    typename std::vector<T>::iterator begin() { return m_items.begin(); }
    typename std::vector<T>::iterator end() { return m_items.end(); }
    typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<T> m_items;
};
