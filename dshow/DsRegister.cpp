/*
 * Writes and removes the registry entries through which COM and the DirectShow filter mapper find
 * the classes of a template table. Registering writes the class keys first and the filter entries
 * after them; unregistering runs backwards, so filter entries go before the classes they name.
 * Filter entries are added through IFilterMapper2 but removed as plain registry keys under
 * HKEY_CLASSES_ROOT. A key that is not found counts as success on removal, so unregistering twice
 * does no harm.
 */
#include "DsRegister.h"
#include <uuids.h>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

// The braced text form is 38 characters, so with its terminator it takes 39 of the 40 slots.
void GuidText(REFGUID guid, wchar_t (&text)[40])
{
    StringFromGUID2(guid, text, 40);
}

// Deletes a key and everything below it (RegDeleteTree is not on every
// system the suite supports).
LONG DeleteKeyTree(HKEY parent, const wchar_t* name)
{
    HKEY key;
    LONG rc = RegOpenKeyExW(parent, name, 0, KEY_READ | KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    wchar_t child[256];
    for (;;) {
        // RegEnumKeyExW overwrites len with the length of the name found, so the full capacity has
        // to be set again on each turn.
        DWORD len = 256;
        // The index stays 0 because the child just found is deleted before the next call and the
        // others move up; counting upwards would skip keys.
        if (RegEnumKeyExW(key, 0, child, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // A child that cannot be deleted would turn up at index 0 again, so the loop ends here.
        // The final RegDeleteKeyW then fails on the remaining subkey, and that error reaches the
        // caller.
        if (DeleteKeyTree(key, child) != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    return RegDeleteKeyW(parent, name);
}

LONG SetString(HKEY key, const wchar_t* value, const wchar_t* text)
{
    // The size is in bytes and includes the terminator: "Both" gives (4 + 1) * 2 = 10.
    return RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
}

bool IsMissing(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

} // namespace

HRESULT TvxRegisterClass(REFCLSID clsid, const wchar_t* name, bool reg)
{
    wchar_t id[40];
    GuidText(clsid, id);
    wchar_t path[80];
    swprintf(path, 80, L"CLSID\\%ls", id);
    if (!reg) {
        LONG rc = DeleteKeyTree(HKEY_CLASSES_ROOT, path);
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
    }
    wchar_t module[MAX_PATH];
    if (!TvxModulePath(module, MAX_PATH))
        return E_FAIL;
    HKEY key, server;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    // A null value name addresses the key's default value.
    rc = SetString(key, nullptr, name ? name : L"");
    if (rc == ERROR_SUCCESS)
        rc = RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
    // Closed before rc is looked at, so no path leaks the key; server is open only if rc is still
    // success.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    rc = SetString(server, nullptr, module);
    if (rc == ERROR_SUCCESS)
        rc = SetString(server, L"ThreadingModel", L"Both");
    RegCloseKey(server);
    return HRESULT_FROM_WIN32(rc);
}

HRESULT TvxRegisterFilter(const AMOVIESETUP_FILTER& setup, const TvxFilterCategory* category, bool reg)
{
    const CLSID* cat = category && category->category ? category->category : &CLSID_LegacyAmFilterCategory;
    const wchar_t* instance = category ? category->instance : nullptr;
    // The instance is one registry key name: a backslash would reach
    // another key (and unregistering would delete it).
    if (instance && (!*instance || wcschr(instance, L'\\')))
        return E_INVALIDARG;
    if (!reg) {
        // What IFilterMapper2::UnregisterFilter removes, removed directly:
        // Wine's (8.0) overruns a buffer and crashes.
        wchar_t catText[40], clsidText[40], path[600];
        GuidText(*cat, catText);
        GuidText(*setup.clsID, clsidText);
        swprintf(path, 600, L"CLSID\\%ls\\Instance\\%ls", catText, instance ? instance : clsidText);
        LONG rc = DeleteKeyTree(HKEY_CLASSES_ROOT, path);
        HRESULT hr = HRESULT_FROM_WIN32(rc);
        return rc == ERROR_SUCCESS || IsMissing(hr) ? S_OK : hr;
    }
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&mapper));
    if (FAILED(hr))
        return hr;
    REGFILTER2 rf2{};
    // Version 1 selects the cPins and rgPins form of the structure, which matches the pin list of
    // AMOVIESETUP_FILTER.
    rf2.dwVersion = 1;
    rf2.dwMerit = setup.dwMerit;
    rf2.cPins = setup.nPins;
    rf2.rgPins = setup.lpPin;
    const wchar_t* name = category && category->friendlyName ? category->friendlyName : setup.strName;
    hr = mapper->RegisterFilter(*setup.clsID, name, nullptr, cat, instance, &rf2);
    mapper->Release();
    return hr;
}

HRESULT TvxRegisterTemplates(const CFactoryTemplate* templates, int count, bool reg)
{
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HRESULT result = S_OK;
    // Remembers the first failure and lets the loops go on, so one bad entry does not keep the
    // others from being handled.
    auto keep = [&result](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    };
    auto filters = [&](const CFactoryTemplate& t) {
        const AMOVIESETUP_FILTER* setup = t.m_pAMovieSetup_Filter;
        // Stands in for a template that lists categories but has no filter setup: no pins, and a
        // merit that keeps it out of automatic graph building.
        AMOVIESETUP_FILTER bare{t.m_ClsID, t.m_Name, MERIT_DO_NOT_USE, 0, nullptr};
        if (!t.m_pCategories) {
            if (setup)
                keep(TvxRegisterFilter(*setup, nullptr, reg));
            return;
        }
        // The category list ends at the entry whose category pointer is null.
        for (const TvxFilterCategory* c = t.m_pCategories; c->category; ++c)
            keep(TvxRegisterFilter(setup ? *setup : bare, c, reg));
    };
    if (reg) {
        for (int i = 0; i < count; ++i)
            keep(TvxRegisterClass(*templates[i].m_ClsID, templates[i].m_Name, true));
        // Filter entries are written only when every class key succeeded, so none points at a
        // class that was not registered.
        if (SUCCEEDED(result))
            for (int i = 0; i < count; ++i)
                filters(templates[i]);
    } else {
        for (int i = count - 1; i >= 0; --i)
            filters(templates[i]);
        for (int i = count - 1; i >= 0; --i)
            keep(TvxRegisterClass(*templates[i].m_ClsID, templates[i].m_Name, false));
    }
    // S_FALSE (COM already initialised on this thread) counts as success and must be balanced too.
    // A failure, such as a thread already in another apartment model, must not be.
    if (SUCCEEDED(init))
        CoUninitialize();
    return result;
}

// The fixed part takes 11 + 38 + 1 = 50 characters, so chars must be at least 51 plus the length
// of instance.
void TvxDeviceDisplayName(REFCLSID category, const wchar_t* instance, wchar_t* out, size_t chars)
{
    wchar_t cat[40];
    GuidText(category, cat);
    swprintf(out, chars, L"@device:sw:%ls\\%ls", cat, instance);
}
