/*
 * Reads a whole profile file into memory and hands its text to the format runtime's profile
 * manager, which creates the profile from it. The manager is obtained before the file is opened,
 * so a missing runtime is reported ahead of any file error. Once the file is open, each outcome is
 * kept in hr and runs to one shared exit that closes the handle and frees the buffer.
 */
#include "WMProfile.h"

#include <wmsdkidl.h>

#include <new>

#include "DsComPtr.h"

namespace {
typedef HRESULT(WINAPI* CreateProfileManagerFn)(IWMProfileManager**);

HRESULT CreateProfileManager(IWMProfileManager** manager)
{
    // Bound at run time: the format runtime need not be installed for the
    // rest of the program to start.
    static CreateProfileManagerFn create = [] {
        // Runs on the first call only. A failed lookup is kept as null too, and the library stays
        // loaded so that the function pointer remains valid.
        HMODULE lib = LoadLibraryW(L"wmvcore.dll");
        return lib ? reinterpret_cast<CreateProfileManagerFn>(GetProcAddress(lib, "WMCreateProfileManager")) : nullptr;
    }();
    if (!create)
        return REGDB_E_CLASSNOTREG;
    return create(manager);
}

HRESULT LastErrorResult()
{
    DWORD err = GetLastError();
    // HRESULT_FROM_WIN32(0) is S_OK, so a zero error code has to become E_FAIL or the failure
    // would read as success.
    return err ? HRESULT_FROM_WIN32(err) : E_FAIL;
}
} // namespace

HRESULT LoadWMProfile(LPCWSTR fileName, IWMProfile** outProfile)
{
    if (!outProfile)
        return E_POINTER;
    *outProfile = nullptr;
    if (!fileName || !*fileName)
        return E_POINTER;

    TvxComPtr<IWMProfileManager> manager;
    HRESULT hr = CreateProfileManager(manager.Put());
    if (FAILED(hr))
        return hr;
    if (!manager)
        return E_FAIL;

    HANDLE file =
        CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastErrorResult();
    }

    BYTE* data = nullptr;
    // CreateFileW also opens pipes and devices, which have no file size to read up to.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        hr = E_POINTER;
    } else {
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(file, &size)) {
            hr = LastErrorResult();
        } else if (size.QuadPart > 16 * 1024 * 1024) {
            hr = E_OUTOFMEMORY; // no profile is anywhere near this size
        } else {
            // The limit above keeps the size within a DWORD and len + 2 from overflowing.
            const DWORD len = static_cast<DWORD>(size.QuadPart);
            data = new (std::nothrow) BYTE[len + 2];
            if (!data) {
                hr = E_OUTOFMEMORY;
            } else {
                DWORD got = 0;
                if (!ReadFile(file, data, len, &got, nullptr)) {
                    hr = LastErrorResult();
                } else if (got != len) {
                    hr = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
                } else {
                    // The file is UTF-16 text; two zero bytes end it.
                    data[len] = 0;
                    data[len + 1] = 0;
                    const WCHAR* text = reinterpret_cast<const WCHAR*>(data);
                    if (len >= 2 && text[0] == 0xFEFF)
                        ++text; // byte-order mark
                    hr = manager->LoadProfileByData(text, outProfile);
                }
            }
        }
    }
    CloseHandle(file);
    delete[] data;
    return hr;
}
