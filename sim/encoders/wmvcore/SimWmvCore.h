// For test programs: makes the test prefix's wmvcore.dll ("wmsim" beside
// the program) the one this process's LoadLibrary("wmvcore.dll") answers,
// so that LoadWMProfile loads .prx profiles. Call it before anything loads
// wmvcore.dll: a library of that name loaded earlier would keep answering
// (then null comes back).
#pragma once
#include <windows.h>

#include <cwchar>

inline HMODULE UseSimWmvCore()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    wchar_t* slash = wcsrchr(path, L'\\');
    const wchar_t kName[] = L"wmsim\\wmvcore.dll";
    if (!slash || size_t(slash + 1 - path) + wcslen(kName) >= MAX_PATH)
        return nullptr;
    wcscpy(slash + 1, kName);
    HMODULE lib = LoadLibraryW(path);
    if (!lib || GetModuleHandleW(L"wmvcore.dll") != lib)
        return nullptr;
    return lib;
}
