// Points the test prefix's VMR-9 class id at the stand-in (TelvixSimVmr9.dll
// beside the test) for as long as the object lives, then back at the
// library it named before. Tests that use it take the "com_registry" lock.
#pragma once
#include <windows.h>

#include <string>

class CSimVmr9Swap {
public:
    explicit CSimVmr9Swap(const std::string& library)
    {
        char saved[MAX_PATH] = {};
        LONG size = sizeof saved;
        if (RegQueryValueA(HKEY_CLASSES_ROOT, kKey, saved, &size) != ERROR_SUCCESS)
            return;
        m_saved = saved;
        m_swapped = RegSetValueA(HKEY_CLASSES_ROOT, kKey, REG_SZ, library.c_str(),
                                 static_cast<DWORD>(library.size())) == ERROR_SUCCESS;
    }
    ~CSimVmr9Swap()
    {
        if (m_swapped)
            RegSetValueA(HKEY_CLASSES_ROOT, kKey, REG_SZ, m_saved.c_str(), static_cast<DWORD>(m_saved.size()));
    }
    CSimVmr9Swap(const CSimVmr9Swap&) = delete;
    CSimVmr9Swap& operator=(const CSimVmr9Swap&) = delete;
    bool Swapped() const { return m_swapped; }

private:
    static constexpr const char* kKey = "CLSID\\{51B4ABF3-748F-4E3B-A276-C828330E926A}\\InprocServer32";
    std::string m_saved;
    bool m_swapped = false;
};
