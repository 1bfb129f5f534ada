// TelvixTeletext.ax as the graph code meets it: registered into the test
// prefix, created by class id with one input pin "Input", listed with merit
// 0x200000 and no pins, and gone again after unregistering.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <strmif.h>

#include <string>

#include "TelvixTeletext.h"

namespace {

typedef HRESULT(STDAPICALLTYPE* ServerCall)();

HRESULT Call(HMODULE m, const char* name)
{
    // An export that is not there gives E_NOTIMPL, which fails the caller's S_OK check instead of
    // calling a null pointer.
    auto fn = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    return fn ? fn() : E_NOTIMPL;
}

std::string ClsidKey(const wchar_t* prefix)
{
    wchar_t guid[64];
    StringFromGUID2(TVX_CLSID_TelvixTeletextParser, guid, 64);
    // The prefix used below has 54 characters and the braced GUID 38, so 93 bytes are needed with
    // the terminator.
    char narrow[128];
    WideCharToMultiByte(CP_ACP, 0, (std::wstring(prefix) + guid).c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr);
    return narrow;
}

// Takes the server through its life in order: register, create, look at the pins, read the
// category entry, unregister. Later steps build on the earlier ones, so a failure to load,
// register or create ends the test.
TEST(TeletextServer, RegistersCreatesAndUnregisters)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    HMODULE m = LoadLibraryW(L"TelvixTeletext.ax");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(Call(m, "DllRegisterServer"), S_OK);

    IBaseFilter* f = nullptr;
    ASSERT_EQ(CoCreateInstance(TVX_CLSID_TelvixTeletextParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&f)),
              S_OK);
    IEnumPins* pins = nullptr;
    ASSERT_EQ(f->EnumPins(&pins), S_OK);
    IPin* pin = nullptr;
    int count = 0;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        EXPECT_STREQ(info.achName, L"Input");
        EXPECT_EQ(info.dir, PINDIR_INPUT);
        // QueryPinInfo hands out a counted reference to the filter; unless it is given back, the
        // filter outlives the release of f.
        if (info.pFilter)
            info.pFilter->Release();
        pin->Release();
        ++count;
    }
    pins->Release();
    EXPECT_EQ(count, 1);
    f->Release();

    // The filter category lists the name, merit 0x200000 and no pins.
    const std::string key = ClsidKey(L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\");
    char name[128] = "";
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS) << key;
    DWORD bytes = sizeof(name), type = 0;
    EXPECT_EQ(RegQueryValueExA(k, "FriendlyName", nullptr, &type, reinterpret_cast<BYTE*>(name), &bytes),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Telvix DVB Teletext Filter");
    BYTE data[64] = {};
    // The size is in and out: the query before left the length of the name in it, so it must be
    // set to the new buffer's size.
    bytes = sizeof(data);
    EXPECT_EQ(RegQueryValueExA(k, "FilterData", nullptr, &type, data, &bytes), ERROR_SUCCESS);
    DWORD merit = 0, pinCount = 0;
    // Merit is taken from offset 4 and the pin count from offset 8, by memcpy because a byte array
    // need not be aligned for a DWORD.
    memcpy(&merit, data + 4, 4);
    memcpy(&pinCount, data + 8, 4);
    EXPECT_EQ(merit, 0x200000u);
    EXPECT_EQ(pinCount, 0u);
    RegCloseKey(k);

    EXPECT_EQ(Call(m, "DllUnregisterServer"), S_OK);
    IUnknown* unk = nullptr;
    // The library is still loaded here; creation must fail because the registration is gone.
    EXPECT_EQ(CoCreateInstance(TVX_CLSID_TelvixTeletextParser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&unk)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

} // namespace
