// A named, page-file-backed shared memory mapped whole into this process:
// the mapping handle, the view, whether this object created the mapping and
// the size it asked for. The destructor unmaps and closes; the contents stay
// as they are for whoever else holds the mapping.
#pragma once
#include <windows.h>

#include <cstdint>

class CSharedMemory {
public:
    CSharedMemory() = default;
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;
    virtual ~CSharedMemory();

    // Creates a read-write mapping of `bytes` under the name, or opens the
    // existing mapping of that name (created-here stays clear), and maps it
    // whole. Fails, leaving the object empty, without a name, for 0 bytes,
    // for a size this process cannot map, or when the mapping reaches less
    // than `bytes` (an existing mapping made smaller by someone else).
    bool Create(const char* name, uint64_t bytes);
    // Opens an existing mapping by name with full access and maps it whole.
    bool Open(const char* name);
    // Unmaps and closes; the object is empty afterwards.
    void Close();

    void* GetView() const { return m_pView; }
    bool HasView() const { return m_pView != nullptr; }
    bool IsCreatedHere() const { return m_bCreatedHere != FALSE; }
    uint64_t GetRequestedSize() const { return uint64_t(m_dwSizeHigh) << 32 | m_dwSizeLow; }
    // Bytes the view reaches (whole pages: the system maps no less).
    size_t GetViewSize() const { return m_nViewSize; }

protected:
    HANDLE m_hMapping = nullptr;
    void* m_pView = nullptr;
    BOOL m_bCreatedHere = FALSE;
    DWORD m_dwSizeHigh = 0;
    DWORD m_dwSizeLow = 0;
    size_t m_nViewSize = 0;

private:
    bool MapWhole();
};
