/*
 * Ties a named shared mapping and its mutex to one view of the teletext records. Open must succeed
 * before the view or Lock is of use, and Close returns the object to its unopened state, from
 * which Open may be called again.
 */
#include "TeletextStoreMapping.h"

bool CTeletextStoreMapping::Open()
{
    if (IsOpen())
        return true;
    m_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTeletextStoreBytes, m_name);
    if (!m_mapping)
        return false;
    m_mutex = CreateMutexA(nullptr, FALSE, m_mutexName);
    // Map what exists: a mapping another program made smaller is read only
    // as far as it goes.
    m_base = m_mutex ? MapViewOfFile(m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0) : nullptr;
    MEMORY_BASIC_INFORMATION info{};
    if (!m_base || !VirtualQuery(m_base, &info, sizeof(info))) {
        // Close tests each handle, so it can also undo a half-finished Open.
        Close();
        return false;
    }
    // An existing mapping keeps its own size, so the view gets the size of the mapped region, not
    // kTeletextStoreBytes.
    m_view = TeletextStoreView(m_base, info.RegionSize);
    return true;
}

void CTeletextStoreMapping::Close()
{
    m_view = TeletextStoreView();
    if (m_base)
        UnmapViewOfFile(m_base);
    m_base = nullptr;
    if (m_mapping)
        CloseHandle(m_mapping);
    m_mapping = nullptr;
    if (m_mutex)
        CloseHandle(m_mutex);
    m_mutex = nullptr;
}

bool CTeletextStoreMapping::Lock(DWORD timeoutMs)
{
    if (!m_mutex)
        return false;
    const DWORD r = WaitForSingleObject(m_mutex, timeoutMs);
    // An abandoned wait also grants ownership, so it needs an Unlock too.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void CTeletextStoreMapping::Unlock()
{
    if (m_mutex)
        ReleaseMutex(m_mutex);
}
