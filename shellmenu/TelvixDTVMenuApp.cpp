// The module object, the module's counts, and the class-object exports.
#include "TelvixDTVMenu.h"
#include "ShellExtClassFactory.h"

const CLSID CLSID_TelvixDTVMenu = {0xE0F7D46B, 0x01EC, 0x4C2F, {0x93, 0xF9, 0x6E, 0x8C, 0x96, 0xC7, 0x26, 0x6E}};

namespace {
// Objects and locks are counted with interlocked operations: the system
// may ask DllCanUnloadNow from another thread than the shell's.
volatile LONG g_objects = 0;
volatile LONG g_locks = 0;

HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}
} // namespace

CTelvixDTVMenuApp theApp;

CTelvixDTVMenuApp::CTelvixDTVMenuApp() : CWinApp(TVX_SHELLMENU_NAME)
{
    m_hInstance = ThisModule();
}

void ModuleObjectCreated()
{
    InterlockedIncrement(&g_objects);
}

void ModuleObjectDestroyed()
{
    InterlockedDecrement(&g_objects);
}

void ModuleLock(bool lock)
{
    if (lock) {
        InterlockedIncrement(&g_locks);
        return;
    }
    // An unlock without its lock leaves the count at zero.
    for (LONG n = g_locks; n > 0; n = g_locks)
        if (InterlockedCompareExchange(&g_locks, n - 1, n) == n)
            return;
}

bool ModuleCanUnload()
{
    return g_objects == 0 && g_locks == 0;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_TelvixDTVMenu))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) CShellExtClassFactory;
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow()
{
    return ModuleCanUnload() ? S_OK : S_FALSE;
}
