/*
 * Checks how LoadWMProfile reports errors and passes a profile's text on. The first test feeds it
 * null arguments, missing paths and a device name, and expects a given HRESULT each time. The
 * second writes a profile file, asks the profile manager directly about the same text and expects
 * LoadWMProfile to give the same answer. Both need COM and wmvcore.dll at run time.
 */
#include "WMProfile.h"

#include <gtest/gtest.h>

#include <wmsdkidl.h>

TEST(WMProfile, ArgumentAndFileErrors)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A non-null junk value, so the null check below proves that a failing call clears the output.
    // It must not be dereferenced.
    IWMProfile* profile = reinterpret_cast<IWMProfile*>(1);
    EXPECT_EQ(LoadWMProfile(nullptr, &profile), E_POINTER);
    EXPECT_EQ(profile, nullptr);
    EXPECT_EQ(LoadWMProfile(L"x.prx", nullptr), E_POINTER);

    // The rest needs the format runtime's profile manager.
    IWMProfileManager* manager = nullptr;
    typedef HRESULT(WINAPI * Fn)(IWMProfileManager**);
    // Resolved at run time, so a system without the DLL fails the assertion below with a message.
    HMODULE lib = LoadLibraryW(L"wmvcore.dll");
    Fn create = lib ? reinterpret_cast<Fn>(GetProcAddress(lib, "WMCreateProfileManager")) : nullptr;
    ASSERT_NE(create, nullptr) << "no profile manager on this system";
    ASSERT_EQ(create(&manager), S_OK);
    manager->Release();

    EXPECT_EQ(LoadWMProfile(L"C:\\no\\such\\folder\\profile.prx", &profile), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    wchar_t missing[MAX_PATH];
    GetTempPathW(MAX_PATH, missing);
    // GetTempPathW ends the path with a backslash, so the name can follow directly.
    wcscat(missing, L"telvix-missing-profile.prx");
    // A leftover file of this name would spoil the expected not-found error.
    DeleteFileW(missing);
    EXPECT_EQ(LoadWMProfile(missing, &profile), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A device is no disk file.
    EXPECT_EQ(LoadWMProfile(L"NUL", &profile), E_POINTER);
    EXPECT_EQ(profile, nullptr);
    CoUninitialize();
}

// A real profile file reaches the profile manager as its text (without the
// byte-order mark): the answer is exactly what the manager itself gives for
// that text, not a file error.
TEST(WMProfile, ProfileFileReachesManager)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, path);
    wcscat(path, L"telvix-test-profile.prx");
    const wchar_t text[] =
        L"\xFEFF<profile version=\"589824\" storageformat=\"1\" name=\"Test\" description=\"\">"
        L"<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
        L"streamname=\"Audio Stream\" inputname=\"Audio409\" bitrate=\"64000\" bufferwindow=\"3000\" "
        L"reliabletransport=\"0\" decodercomplexity=\"\" rfc1766langid=\"en-us\"></streamconfig></profile>";
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The size is in bytes and leaves out the terminating null, so the file holds just the mark
    // and the XML.
    WriteFile(f, text, sizeof(text) - sizeof(wchar_t), &written, nullptr);
    CloseHandle(f);

    // The manager's own answer for the same text.
    typedef HRESULT(WINAPI * Fn)(IWMProfileManager**);
    HMODULE lib = LoadLibraryW(L"wmvcore.dll");
    Fn create = lib ? reinterpret_cast<Fn>(GetProcAddress(lib, "WMCreateProfileManager")) : nullptr;
    ASSERT_NE(create, nullptr) << "no profile manager on this system";
    IWMProfileManager* manager = nullptr;
    ASSERT_EQ(create(&manager), S_OK);
    IWMProfile* direct = nullptr;
    // text + 1 skips U+FEFF. The manager may refuse the text, so its answer is compared, not
    // required to be S_OK.
    const HRESULT expected = manager->LoadProfileByData(text + 1, &direct);
    if (direct)
        direct->Release();
    manager->Release();

    IWMProfile* profile = reinterpret_cast<IWMProfile*>(1);
    HRESULT hr = LoadWMProfile(path, &profile);
    EXPECT_EQ(hr, expected) << std::hex << hr << " against " << expected;
    if (SUCCEEDED(hr)) {
        ASSERT_NE(profile, nullptr);
        profile->Release();
    } else {
        EXPECT_EQ(profile, nullptr);
    }
    DeleteFileW(path);
    CoUninitialize();
}
