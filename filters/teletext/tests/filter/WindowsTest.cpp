// Which window each message goes to: the reset takes an empty name as any
// window (and the browser when both are empty), the page message takes the
// names as given; both fall back to the display window's class, the page
// message last to the class with " Mute".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TeletextWindows.h"
#include "TvxWindows.h"

namespace {

const char kClass[] = "TvxTeletextWindowsTest";
const char kMuteClass[] = "TvxTeletextWindowsTest Mute";
const char kTitle[] = "TvxTeletext windows test";

// Writes both values even when they are empty, and without a terminating NUL. The earlier
// version's key is removed first, as it takes precedence where it exists.
void SetNames(const char* cls, const char* title)
{
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixDTV2.5");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixDTV 3", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "ClassName", 0, REG_SZ, reinterpret_cast<const BYTE*>(cls), DWORD(strlen(cls)));
    RegSetValueExA(key, "WindowName", 0, REG_SZ, reinterpret_cast<const BYTE*>(title), DWORD(strlen(title)));
    RegCloseKey(key);
}

// Fixture that makes real top-level windows and passes the names through the registry: a test
// makes its windows, calls Read and compares what the two Find methods return.
class TeletextWindows : public ::testing::Test {
protected:
    HWND Make(const char* cls, const char* title)
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = cls;
        // Fails for a class that is already registered, which does no harm: the windows then share
        // the first registration.
        RegisterClassA(&wc);
        HWND w = CreateWindowA(cls, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        made.push_back(w);
        return w;
    }
    void TearDown() override
    {
        // Windows left over could be found by class or title in the next test.
        for (HWND w : made)
            DestroyWindow(w);
    }
    CTeletextWindows Read(const char* cls, const char* title)
    {
        SetNames(cls, title);
        CTeletextWindows w;
        // The names are taken here once, while the windows are looked up at each Find call, so a
        // test may make or destroy windows afterwards.
        w.ReadNames();
        return w;
    }
    std::vector<HWND> made;
};

TEST_F(TeletextWindows, NamesReadAsTheMainProgramWritesThem)
{
    CTeletextWindows w = Read(kClass, kTitle);
    EXPECT_STREQ(w.ClassName(), kClass);
    EXPECT_STREQ(w.WindowName(), kTitle);
    // A key of the earlier version is read first.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixDTV2.5", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Only a class is written, three bytes without a NUL. The window name must then come back
    // empty rather than as the title under the other key: names from the two keys are not mixed.
    RegSetValueExA(key, "ClassName", 0, REG_SZ, reinterpret_cast<const BYTE*>("Old"), 3);
    RegCloseKey(key);
    CTeletextWindows old;
    old.ReadNames();
    EXPECT_STREQ(old.ClassName(), "Old");
    EXPECT_STREQ(old.WindowName(), "");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixDTV2.5");
}

TEST_F(TeletextWindows, NamedWindowFirst)
{
    HWND named = Make(kClass, kTitle);
    // Present so that the named window has to win over a fallback that would match too.
    Make(TVX_CLASS_DISPLAY_WINDOW, "display");
    CTeletextWindows w = Read(kClass, kTitle);
    EXPECT_EQ(w.FindResetWindow(), named);
    EXPECT_EQ(w.FindPageWindow(), named);
}

TEST_F(TeletextWindows, EmptyNamesAreWildcardsForTheResetOnly)
{
    HWND other = Make(kClass, "another title");
    HWND display = Make(TVX_CLASS_DISPLAY_WINDOW, "display");
    CTeletextWindows w = Read(kClass, "");
    EXPECT_EQ(w.FindResetWindow(), other) << "an empty title matches any";
    EXPECT_EQ(w.FindPageWindow(), display) << "an empty title is a title";
    // Made only now: it shares kClass, so with the empty title above it could have been found in
    // place of the other window.
    HWND browser = Make(kClass, TVX_TITLE_TELETEXT_BROWSER);
    CTeletextWindows none = Read("", "");
    EXPECT_EQ(none.FindResetWindow(), browser);
    EXPECT_EQ(none.FindPageWindow(), display);
}

TEST_F(TeletextWindows, FallbacksByClass)
{
    HWND old = Make(TVX_CLASS_OLD_TV_PROGRAM, "old program");
    CTeletextWindows w = Read(kClass, kTitle);
    EXPECT_EQ(w.FindResetWindow(), old);
    EXPECT_EQ(w.FindPageWindow(), old);
    DestroyWindow(old);
    // The window is already destroyed and was the only entry; clearing the list keeps TearDown
    // from destroying the handle again.
    made.clear();
    // Only the page message looks for the class with " Mute".
    HWND mute = Make(kMuteClass, kTitle);
    EXPECT_EQ(w.FindResetWindow(), nullptr);
    EXPECT_EQ(w.FindPageWindow(), mute);
}

} // namespace
