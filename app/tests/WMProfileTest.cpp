#include "WMProfile.h"

#include <gtest/gtest.h>

#include <wmsdkidl.h>

TEST(WMProfile, ArgumentAndFileErrors)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWMProfile* profile = reinterpret_cast<IWMProfile*>(1);
    EXPECT_EQ(LoadWMProfile(nullptr, &profile), E_POINTER);
    EXPECT_EQ(profile, nullptr);
    EXPECT_EQ(LoadWMProfile(L"x.prx", nullptr), E_POINTER);

    // The rest needs the format runtime's profile manager.
    IWMProfileManager* manager = nullptr;
    typedef HRESULT(WINAPI * Fn)(IWMProfileManager**);
    HMODULE lib = LoadLibraryW(L"wmvcore.dll");
    Fn create = lib ? reinterpret_cast<Fn>(GetProcAddress(lib, "WMCreateProfileManager")) : nullptr;
    ASSERT_NE(create, nullptr) << "no profile manager on this system";
    ASSERT_EQ(create(&manager), S_OK);
    manager->Release();

    EXPECT_EQ(LoadWMProfile(L"C:\\no\\such\\folder\\profile.prx", &profile),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    wchar_t missing[MAX_PATH];
    GetTempPathW(MAX_PATH, missing);
    wcscat(missing, L"telvix-missing-profile.prx");
    DeleteFileW(missing);
    EXPECT_EQ(LoadWMProfile(missing, &profile), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A device is no disk file.
    EXPECT_EQ(LoadWMProfile(L"NUL", &profile), E_POINTER);
    EXPECT_EQ(profile, nullptr);
    CoUninitialize();
}
