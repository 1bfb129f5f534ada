// The test prefix's wmvcore.dll: WMCreateProfileManager answers a profile
// manager that loads .prx text (PrxProfileManager); every other export is
// Wine's own, from the system folder's wmvcore.dll.
//
// Under Wine 8 a library of that name loaded before the first use (by its
// full path: the tests load it from "wmsim" beside them) is the one every
// later LoadLibrary("wmvcore.dll") of the process gets; Wine's own
// libraries keep importing Wine's.
#include <windows.h>

#include "PrxProfileManager.h"

namespace {

HMODULE WineLibrary()
{
    static HMODULE lib = [] {
        wchar_t path[MAX_PATH];
        const UINT n = GetSystemDirectoryW(path, MAX_PATH);
        if (n == 0 || n + 13 >= MAX_PATH)
            return HMODULE(nullptr);
        lstrcatW(path, L"\\wmvcore.dll");
        return LoadLibraryW(path);
    }();
    return lib;
}

void* WineExport(const char* name)
{
    HMODULE lib = WineLibrary();
    return lib ? reinterpret_cast<void*>(GetProcAddress(lib, name)) : nullptr;
}

} // namespace

// Each forwarded export calls Wine's of the same name and arguments.
#define TVX_FORWARD(name, params, args)                                                                                \
    extern "C" HRESULT WINAPI name params                                                                              \
    {                                                                                                                  \
        typedef HRESULT(WINAPI* Fn) params;                                                                            \
        static const Fn fn = reinterpret_cast<Fn>(WineExport(#name));                                                  \
        return fn ? fn args : E_NOTIMPL;                                                                               \
    }

TVX_FORWARD(DllRegisterServer, (), ())
TVX_FORWARD(WMCheckURLExtension, (const WCHAR* url), (url))
TVX_FORWARD(WMCheckURLScheme, (const WCHAR* url), (url))
TVX_FORWARD(WMCreateBackupRestorer, (IUnknown * callback, void** out), (callback, out))
TVX_FORWARD(WMCreateBackupRestorerPrivate, (IUnknown * callback, void** out), (callback, out))
TVX_FORWARD(WMCreateEditor, (void** out), (out))
TVX_FORWARD(WMCreateIndexer, (void** out), (out))
TVX_FORWARD(WMCreateReader, (IUnknown * reserved, DWORD rights, void** out), (reserved, rights, out))
TVX_FORWARD(WMCreateReaderPriv, (void** out), (out))
TVX_FORWARD(WMCreateSyncReader, (IUnknown * reserved, DWORD rights, void** out), (reserved, rights, out))
TVX_FORWARD(WMCreateSyncReaderPriv, (void** out), (out))
TVX_FORWARD(WMCreateWriter, (IUnknown * reserved, void** out), (reserved, out))
TVX_FORWARD(WMCreateWriterFileSink, (void** out), (out))
TVX_FORWARD(WMCreateWriterNetworkSink, (void** out), (out))
TVX_FORWARD(WMCreateWriterPriv, (void** out), (out))
TVX_FORWARD(WMCreateWriterPushSink, (void** out), (out))
TVX_FORWARD(WMIsAvailableOffline, (const WCHAR* url, const WCHAR* language, BOOL* available),
            (url, language, available))
TVX_FORWARD(WMIsContentProtected, (const WCHAR* file, BOOL* isProtected), (file, isProtected))
TVX_FORWARD(WMValidateData, (BYTE * data, DWORD* size), (data, size))

extern "C" HRESULT WINAPI WMCreateProfileManager(IWMProfileManager** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Wine's manager stays behind ours for what ours does not load.
    static const auto wine = reinterpret_cast<CreateProfileManagerFn>(WineExport("WMCreateProfileManager"));
    return CreatePrxProfileManager(wine, out);
}
