/*
 * Answers the panel's questions about the clock, the disk and files from Windows itself.
 * GetPanelSystem hands out the object last set, or the built-in one while none is set.
 * SetPanelSystem stores just the pointer, so the object must outlive its use.
 */
#include "PanelSystem.h"

#include "AppSettings.h"

namespace {
IPanelSystem g_system;
IPanelSystem* g_pSystem = nullptr;
} // namespace

void IPanelSystem::LocalTime(SYSTEMTIME* now)
{
    ::GetLocalTime(now);
}

bool IPanelSystem::FreeBytes(const std::string& folder, uint64_t* bytes)
{
    ULARGE_INTEGER available = {};
    if (!::GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr))
        return false;
    *bytes = available.QuadPart;
    return true;
}

bool IPanelSystem::IsNtfs(const std::string& folder)
{
    return IsNTFSVolume(folder.c_str()) != 0;
}

bool IPanelSystem::FileBytes(const std::string& path, uint64_t* bytes)
{
    // A folder counts as no file.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *bytes = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

IPanelSystem* GetPanelSystem()
{
    return g_pSystem ? g_pSystem : &g_system;
}

void SetPanelSystem(IPanelSystem* system)
{
    g_pSystem = system;
}
