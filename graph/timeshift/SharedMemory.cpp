/*
 * Creates or opens a named mapping and maps it whole. Create and Open both begin with Close, so an
 * object can be reused, and both finish through MapWhole, which asks VirtualQuery how far the view
 * reaches. Create then refuses a view shorter than asked. A failure once a handle exists ends in
 * Close, so no half-open state remains.
 */
#include "SharedMemory.h"

#include <limits>

CSharedMemory::~CSharedMemory()
{
    Close();
}

void CSharedMemory::Close()
{
    if (m_pView)
        UnmapViewOfFile(m_pView);
    if (m_hMapping)
        CloseHandle(m_hMapping);
    m_pView = nullptr;
    m_hMapping = nullptr;
    m_bCreatedHere = FALSE;
    m_nViewSize = 0;
}

bool CSharedMemory::MapWhole()
{
    m_pView = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    MEMORY_BASIC_INFORMATION info = {};
    if (!m_pView || VirtualQuery(m_pView, &info, sizeof(info)) != sizeof(info)) {
        Close();
        return false;
    }
    // RegionSize counts whole pages: with 4096-byte pages a 96-byte request gives 4096.
    m_nViewSize = info.RegionSize;
    return true;
}

bool CSharedMemory::Create(const char* name, uint64_t bytes)
{
    Close();
    // Kept even when Create fails, since Close leaves both size halves alone.
    m_dwSizeHigh = DWORD(bytes >> 32);
    m_dwSizeLow = DWORD(bytes);
    if (!name || !*name || bytes == 0 || bytes > std::numeric_limits<size_t>::max())
        return false;

    m_hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, m_dwSizeHigh, m_dwSizeLow, name);
    if (m_hMapping && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m_hMapping);
        m_hMapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    } else if (m_hMapping) {
        m_bCreatedHere = TRUE;
    }
    if (!m_hMapping)
        return false;
    const BOOL createdHere = m_bCreatedHere;
    if (!MapWhole())
        return false;
    if (m_nViewSize < bytes) {
        Close();
        return false;
    }
    m_bCreatedHere = createdHere;
    return true;
}

bool CSharedMemory::Open(const char* name)
{
    Close();
    if (!name || !*name)
        return false;
    m_hMapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    return m_hMapping && MapWhole();
}
