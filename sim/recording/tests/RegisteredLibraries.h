// The stand-in libraries registered into the test prefix for the whole test
// program, and unregistered when it ends; their filters found by name.
#pragma once
#include <windows.h>

#include <ocidl.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <cwchar>
#include <vector>

#include "TvxDShow.h"

namespace tvx::rec::test {

// Loads each library and calls its DllRegisterServer; at the end calls
// DllUnregisterServer, then `afterUnregister` (checks that the classes are
// gone) while COM is still up.
class RegisteredLibraries : public ::testing::Environment {
public:
    RegisteredLibraries(std::initializer_list<const wchar_t*> libraries, std::function<void()> afterUnregister = {})
        : m_libraries(libraries), m_afterUnregister(std::move(afterUnregister))
    {}
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (const wchar_t* lib : m_libraries) {
            HMODULE m = LoadLibraryW(lib);
            ASSERT_NE(m, nullptr);
            m_modules.push_back(m);
            ASSERT_EQ(Call(m, "DllRegisterServer"), S_OK);
        }
    }
    void TearDown() override
    {
        for (HMODULE m : m_modules)
            EXPECT_EQ(Call(m, "DllUnregisterServer"), S_OK);
        if (m_afterUnregister)
            m_afterUnregister();
        CoUninitialize();
    }

private:
    typedef HRESULT(STDAPICALLTYPE* ServerCall)();
    static HRESULT Call(HMODULE m, const char* name)
    {
        auto fn = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(m, name)));
        return fn ? fn() : E_NOTIMPL;
    }

    std::vector<const wchar_t*> m_libraries;
    std::function<void()> m_afterUnregister;
    std::vector<HMODULE> m_modules;
};

// A filter the way the recorders find it: by friendly name in a category
// (the ordinary filter category by default).
inline IBaseFilter* FindByFriendlyName(const wchar_t* name, REFCLSID category = CLSID_LegacyAmFilterCategory)
{
    ICreateDevEnum* devs = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devs))))
        return nullptr;
    IEnumMoniker* e = nullptr;
    IBaseFilter* found = nullptr;
    if (devs->CreateClassEnumerator(category, &e, 0) == S_OK) {
        IMoniker* m = nullptr;
        while (!found && e->Next(1, &m, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
                VARIANT v;
                VariantInit(&v);
                if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && !wcscmp(v.bstrVal, name))
                    m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&found));
                VariantClear(&v);
                bag->Release();
            }
            m->Release();
        }
        e->Release();
    }
    devs->Release();
    return found;
}

} // namespace tvx::rec::test
