// The shell menu's popup and commands against the test window program as
// the TV programs: which program it drives, the desktop-mode test, the
// flags, the texts from the language file, the ticks, and the keys and
// window changes each command makes.
#include "ShellMenuWindowTest.h"

#include <cstring>

using namespace shellmenutest;
using tvx::guitest::WaitFor;

namespace shellmenutest {

// Builds a program folder with the shipped language file and points the DTV 3 key at it. Tests
// then start window programs in the role of the TV programs and query the handler made at the end.
void ShellMenuWindowTest::SetUp()
{
    ASSERT_TRUE(tvx::guitest::DisplayAvailable());
    // No target window of an earlier test is left (they end by themselves).
    ASSERT_TRUE(WaitFor(
        [] {
            return !FindWindowA(TVX_CLASS_MAIN_PANEL, nullptr) && !FindWindowA("Class of TelvixPVR", nullptr) &&
                   !FindWindowA(TVX_CLASS_OLD_TV_PROGRAM, nullptr) && !FindWindowA(TVX_CLASS_DISPLAY_WINDOW, nullptr);
        },
        20000));
    // Read before the first change to the key, so that TearDown can put the user's own values
    // back.
    m_saved.path = GetString(HKEY_CURRENT_USER, kDtv3Key, "Path");
    m_saved.language = GetString(HKEY_CURRENT_USER, kDtv3Key, "Language");
    // Tests start without a language set, so the system language decides until a test writes one.
    DeleteValue(HKEY_CURRENT_USER, kDtv3Key, "Language");
    // With these keys gone, a setting found below them was written by the running test or by the
    // handler.
    RegDeleteTreeA(HKEY_CURRENT_USER, kPvrKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kOldDtvKey);
    root = FreshFolder("telvix shell menu test");
    program = root + "\\TV 3";
    CreateDirectoryA(program.c_str(), nullptr);
    CreateDirectoryA((program + "\\rc").c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((BinFolder() + "\\rc\\string.bin").c_str(), (program + "\\rc\\string.bin").c_str(), FALSE));
    // The program itself is not put there: the value serves to find the rc folder beside it.
    SetString(HKEY_CURRENT_USER, kDtv3Key, "Path", program + "\\TelvixDTV.exe");
    handler = NewHandler();
    ASSERT_NE(handler, nullptr);
}

void ShellMenuWindowTest::TearDown()
{
    // Still null when SetUp stopped early, as TearDown runs after a failed SetUp too.
    if (handler)
        handler->Release();
    // Ends the window programs now, so that the next test's SetUp does not have to wait for them.
    for (Process& p : windows)
        p.Close();
    for (const auto& v : {std::make_pair("Path", m_saved.path), std::make_pair("Language", m_saved.language)}) {
        // GetString's markers stand for "no text to restore": a value that was missing before the
        // test is deleted, not written back as the text "<missing>".
        if (v.second == "<missing>" || v.second.compare(0, 6, "<type ") == 0)
            DeleteValue(HKEY_CURRENT_USER, kDtv3Key, v.first);
        else
            SetString(HKEY_CURRENT_USER, kDtv3Key, v.first, v.second);
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, kPvrKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kOldDtvKey);
}

// Starts one test window program that opens the listed windows, given as class and title. The log
// numbers them in list order from 0, so "msg 1" belongs to the second pair. Returns once the
// program has logged "ready".
bool ShellMenuWindowTest::StartWindows(const std::vector<std::pair<std::string, std::string>>& list, std::string* log)
{
    // The counter gives each started program its own file (windows0.log, windows1.log and so on),
    // so their messages do not mix.
    const std::string path = root + "\\windows" + std::to_string(logs++) + ".log";
    if (log)
        *log = path;
    std::string args = "--log \"" + path + "\" --seconds 60";
    for (const auto& w : list)
        args += " --window \"" + w.first + "\" \"" + w.second + "\"";
    windows.emplace_back();
    if (!windows.back().Start(BinFolder() + "\\sim\\testwindow\\TestWindow.exe", args))
        return false;
    // A FindWindowA or a query made before the windows exist would find nothing. The wait gives up
    // after 15 seconds.
    return WaitFor([&] { return !LinesStarting(path, "ready").empty(); }, 15000);
}

} // namespace shellmenutest

namespace {

// The popup of the shipped English texts, item by item (command ids from
// 100); the show/hide tick follows the panel's visibility.
struct Expected {
    int pos;
    UINT id; // 0: the audio submenu or the separator
    const char* text;
    bool ticked;
};
// An id is 100 plus the command's number. Ids 103 to 105 are absent here because they are in the
// audio submenu at position 3; position 4 is the separator.
const Expected kPopup[] = {
    {0, 100, "Channel Down", false},      {1, 101, "Channel Up", false},  {2, 102, "Previous Channel", false},
    {5, 106, "Snapshot", false},          {6, 107, "Full Screen", false}, {7, 108, "Desktop Mode", true},
    {8, 109, "Show Control Panel", true}, {9, 110, "Close", false},
};
const Expected kAudio[] = {{0, 103, "Mute", false}, {1, 104, "Volume Up", false}, {2, 105, "Volume Down", false}};

bool Ticked(const MenuItem& item)
{
    return (item.state & MFS_CHECKED) != 0;
}

// The pixels of a bitmap as 32-bit rows.
std::vector<uint32_t> Pixels(HBITMAP bitmap)
{
    BITMAP info = {};
    if (!bitmap || !GetObjectA(bitmap, sizeof(info), &info))
        return {};
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for the rows from top to bottom.
    bi.bmiHeader.biHeight = -info.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits a row needs no padding, so width times height values hold the picture, 169 for
    // one of 13 by 13. It also makes bitmaps of different colour depth comparable.
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> px(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, info.bmHeight, px.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return px;
}

// Loads a copy of its own from the library's resources. Handles of two copies differ, so tests
// compare the pixels.
std::vector<uint32_t> ResourcePixels(UINT id)
{
    HBITMAP b = LoadBitmapA(MenuLibrary::Get().module, MAKEINTRESOURCEA(id));
    std::vector<uint32_t> px = Pixels(b);
    DeleteObject(b);
    return px;
}

} // namespace

TEST_F(ShellMenuWindowTest, ElevenCommandsWithTheLanguageFileTexts)
{
    ASSERT_TRUE(StartTvInDesktopMode());
    ShellMenu shell;
    // The code part of the result is the number of command ids used: 8 in the popup and 3 in the
    // audio submenu, ids 100 to 110.
    ASSERT_EQ(Query(shell.menu), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 11));
    ASSERT_EQ(GetMenuItemCount(shell.menu), 3);
    EXPECT_EQ(ItemAt(shell.menu, 0).text, "View");
    EXPECT_EQ(ItemAt(shell.menu, 2).text, "Refresh");
    const MenuItem top = ItemAt(shell.menu, 1);
    EXPECT_EQ(top.text, "TelvixDTV 3.0");
    ASSERT_NE(top.sub, nullptr);
    // The TV program's bitmap from the library's own resources, for both
    // states.
    EXPECT_NE(top.checked, nullptr);
    EXPECT_EQ(top.checked, top.unchecked);
    BITMAP info = {};
    ASSERT_TRUE(GetObjectA(top.checked, sizeof(info), &info));
    EXPECT_EQ(info.bmWidth, 13);
    EXPECT_EQ(info.bmHeight, 13);
    EXPECT_EQ(Pixels(top.checked), ResourcePixels(142));

    // Eight commands, the audio submenu and the separator.
    ASSERT_EQ(GetMenuItemCount(top.sub), 10);
    for (const Expected& e : kPopup) {
        const MenuItem item = ItemAt(top.sub, e.pos);
        EXPECT_EQ(item.id, e.id) << e.pos;
        EXPECT_EQ(item.text, e.text) << e.pos;
        EXPECT_EQ(Ticked(item), e.ticked) << e.text;
        EXPECT_EQ(item.sub, nullptr) << e.pos;
    }
    EXPECT_TRUE(ItemAt(top.sub, 4).type & MFT_SEPARATOR);
    const MenuItem audio = ItemAt(top.sub, 3);
    EXPECT_EQ(audio.text, "Audio");
    ASSERT_NE(audio.sub, nullptr);
    ASSERT_EQ(GetMenuItemCount(audio.sub), 3);
    for (const Expected& e : kAudio) {
        const MenuItem item = ItemAt(audio.sub, e.pos);
        EXPECT_EQ(item.id, e.id);
        EXPECT_EQ(item.text, e.text);
        EXPECT_EQ(Ticked(item), e.ticked) << e.text;
    }
    // The missing "Language" is written back empty.
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, kDtv3Key, "Language"), "");
}

TEST_F(ShellMenuWindowTest, TicksFollowMuteAndTheWindowShown)
{
    ASSERT_TRUE(StartTvInDesktopMode(true));
    HWND panel = FindWindowA(TVX_CLASS_MAIN_PANEL, nullptr);
    ASSERT_NE(panel, nullptr);
    ShowWindow(panel, SW_HIDE);
    // The tick is set from the panel's visibility when the menu is queried, so the panel must be
    // hidden before that.
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(panel); }, 5000));
    ShellMenu shell;
    ASSERT_EQ(Query(shell.menu), 11);
    const HMENU popup = ItemAt(shell.menu, 1).sub;
    EXPECT_TRUE(Ticked(ItemAt(ItemAt(popup, 3).sub, 0))); // mute
    EXPECT_FALSE(Ticked(ItemAt(ItemAt(popup, 3).sub, 1)));
    EXPECT_FALSE(Ticked(ItemAt(popup, 8))); // show control panel
    EXPECT_TRUE(Ticked(ItemAt(popup, 7)));  // desktop mode, always
}

TEST_F(ShellMenuWindowTest, FirstRunningProgramIsTheTarget)
{
    // Each program's own key gives its language; the file is the one
    // beside the program its "Path" names.
    const std::string pvrFolder = root + "\\PVR";
    CreateDirectoryA(pvrFolder.c_str(), nullptr);
    CreateDirectoryA((pvrFolder + "\\rc").c_str(), nullptr);
    // Entry 10 has to be here: without it the texts would be taken from an "English" section,
    // which this file does not have.
    WriteText(pvrFolder + "\\rc\\string.bin", "[German]\nSTR_11=Kanal ab\nSTR_10=Kanal auf\n");
    SetString(HKEY_CURRENT_USER, kPvrKey, "Path", pvrFolder + "\\TelvixPVR.exe");
    SetString(HKEY_CURRENT_USER, kPvrKey, "Language", "German");
    // The old program shares the DTV 3 folder but has no "Language" value, so its texts come from
    // the system language.
    SetString(HKEY_CURRENT_USER, kOldDtvKey, "Path", program + "\\TelvixDTV.exe");
    struct Case {
        std::vector<std::pair<std::string, std::string>> programs;
        const char* title;
        UINT bitmap;
        const char* text0;
    };
    // The first two cases run the DTV 3 panel beside another program, and the other one must win
    // both times. The title, the bitmap's resource id and the first text tell which program was
    // chosen.
    const Case cases[] = {
        {{{"Class of TelvixPVR", "PVR"}, {TVX_CLASS_MAIN_PANEL, ""}}, "TelvixPVR", 129, "Kanal ab"},
        {{{TVX_CLASS_MAIN_PANEL, ""}, {TVX_CLASS_OLD_TV_PROGRAM, "old"}}, "TelvixDTV", 141, "Channel Down"},
        {{{TVX_CLASS_MAIN_PANEL, ""}}, "TelvixDTV 3.0", 142, "Channel Down"},
    };
    // Stays up through the cases below, so desktop mode holds and only the running programs
    // change.
    ASSERT_TRUE(StartWindows({{TVX_CLASS_DISPLAY_WINDOW, TVX_CLASS_DESKTOP_WINDOW}}));
    for (const Case& c : cases) {
        ASSERT_TRUE(StartWindows(c.programs));
        ShellMenu shell;
        ASSERT_EQ(Query(shell.menu, CMF_NORMAL, 0), 11) << c.title;
        const MenuItem top = ItemAt(shell.menu, 0);
        EXPECT_EQ(top.text, c.title);
        EXPECT_EQ(Pixels(top.checked), ResourcePixels(c.bitmap)) << c.title;
        EXPECT_EQ(ItemAt(top.sub, 0).text, c.text0) << c.title;
        // Ends this case's program first, because its windows would still be found in the next
        // case.
        windows.back().Close();
    }
    // The old program's key got its "Language" back as an empty value;
    // the PVR program's kept its own.
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, kOldDtvKey, "Language"), "");
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, kPvrKey, "Language"), "German");
}

TEST_F(ShellMenuWindowTest, NothingAddedOutsideDesktopModeOrWithRefusingFlags)
{
    // A TV program is running, but its display window has the normal title, so this is not desktop
    // mode.
    ASSERT_TRUE(StartWindows({{TVX_CLASS_MAIN_PANEL, ""}, {TVX_CLASS_DISPLAY_WINDOW, TVX_TITLE_DISPLAY_WINDOW}}));
    {
        ShellMenu shell;
        // S_OK carries the number 0: no command ids were used.
        EXPECT_EQ(Query(shell.menu), S_OK);
        EXPECT_EQ(GetMenuItemCount(shell.menu), 2);
    }
    // Takes both windows of this program away, the panel included.
    windows.back().Close();
    // The desktop window alone: no program to drive.
    ASSERT_TRUE(StartWindows({{TVX_CLASS_DISPLAY_WINDOW, TVX_CLASS_DESKTOP_WINDOW}}));
    {
        ShellMenu shell;
        EXPECT_EQ(Query(shell.menu), S_OK);
        EXPECT_EQ(GetMenuItemCount(shell.menu), 2);
    }
    // Now a program and the desktop window are both there, so the flags alone decide.
    ASSERT_TRUE(StartWindows({{TVX_CLASS_MAIN_PANEL, ""}}));
    struct Case {
        UINT flags;
        HRESULT expected;
    };
    // The four flags in the first row refuse the popup; CMF_CANRENAME and CMF_EXTENDEDVERBS do not
    // matter. One refusing flag is enough, as the last case shows.
    const Case cases[] = {
        {CMF_DEFAULTONLY, 0}, {CMF_VERBSONLY, 0},  {CMF_EXPLORE, 0},        {CMF_NOVERBS, 0},
        {CMF_NORMAL, 11},     {CMF_CANRENAME, 11}, {CMF_EXTENDEDVERBS, 11}, {CMF_EXPLORE | CMF_EXTENDEDVERBS, 0},
    };
    for (const Case& c : cases) {
        ShellMenu shell;
        EXPECT_EQ(Query(shell.menu, c.flags), c.expected) << std::hex << c.flags;
        EXPECT_EQ(GetMenuItemCount(shell.menu), c.expected ? 3 : 2) << std::hex << c.flags;
    }
    EXPECT_EQ(handler->QueryContextMenu(nullptr, 0, 100, 200, CMF_NORMAL), S_OK);
}

TEST_F(ShellMenuWindowTest, TextsFromTheLanguageOrTheirFallbacks)
{
    std::string file;
    // The texts name their section and entry, "German 11" for example, so a result shows where it
    // was read from.
    for (const char* section : {"English", "German"}) {
        file += std::string("[") + section + "]\n";
        // The twelve entries in menu order: the eleven commands and, fourth, the title of the
        // audio submenu.
        for (int id : {11, 10, 12, 73, 20, 232, 233, 2, 25, 376, 215, 26})
            file += "STR_" + std::to_string(id) + "=" + section + " " + std::to_string(id) + "\n";
    }
    // This section has entry 11 but not entry 10, which decides the fallback. The menu must show
    // "English 11", not the "Kanava alas" that is there.
    file += "[Finnish]\nSTR_11=Kanava alas\nSTR_1=ei valikossa\n";
    struct Case {
        const char* what;
        const char* language; // null: no value
        const char* path;     // null: no value; "" the program folder's
        const char* text0;
        const char* text1;
        const char* text4; // in the audio submenu
    };
    const std::string longLanguage(300, 'G');
    // Longer than the 260 bytes read: no value (cut short, or read whole,
    // it would lead to the program folder's file).
    const std::string longPath = program + "\\" + std::string(300, 'p') + "\\..\\TelvixDTV.exe";
    const Case cases[] = {
        {"language set", "German", "", "German 11", "German 10", "German 20"},
        {"section without entry 10", "Finnish", "", "English 11", "English 10", "English 20"},
        {"system language", nullptr, "", "English 11", "English 10", "English 20"},
        {"over-long language", longLanguage.c_str(), "", "English 11", "English 10", "English 20"},
        {"no Path", "German", nullptr, "", "", ""},
        {"Path names no folder", "German", "TelvixDTV.exe", "", "", ""},
        {"over-long Path", "German", longPath.c_str(), "", "", ""},
        {"no file there", "German", "C:\\nowhere\\TelvixDTV.exe", "", "", ""},
    };
    ASSERT_TRUE(StartTvInDesktopMode());
    WriteLanguageFile(file);
    // A language file at the current drive's root is never read.
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    // From here a path such as "\rc\string.bin" would lead to the file written below. The cases
    // without a usable folder would then show "from the root" instead of empty texts.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    // False when the folder was there before, and then the clean-up leaves it in place.
    const bool madeRoot = CreateDirectoryA("C:\\rc", nullptr) != FALSE;
    ASSERT_TRUE(WriteText("C:\\rc\\string.bin", "[English]\nSTR_11=from the root\nSTR_10=from the root\n"));
    for (const Case& c : cases) {
        if (c.language)
            SetString(HKEY_CURRENT_USER, kDtv3Key, "Language", c.language);
        else
            DeleteValue(HKEY_CURRENT_USER, kDtv3Key, "Language");
        if (!c.path)
            DeleteValue(HKEY_CURRENT_USER, kDtv3Key, "Path");
        else
            SetString(HKEY_CURRENT_USER, kDtv3Key, "Path", *c.path ? c.path : program + "\\TelvixDTV.exe");
        ShellMenu shell;
        // The settings are read at each query, so one handler serves all cases. Without a language
        // file the eleven commands are still added, with empty texts.
        ASSERT_EQ(Query(shell.menu), 11) << c.what;
        const HMENU popup = ItemAt(shell.menu, 1).sub;
        EXPECT_EQ(ItemAt(popup, 0).text, c.text0) << c.what;
        EXPECT_EQ(ItemAt(popup, 1).text, c.text1) << c.what;
        EXPECT_EQ(ItemAt(ItemAt(popup, 3).sub, 0).text, c.text4) << c.what;
    }
    DeleteFileA("C:\\rc\\string.bin");
    if (madeRoot)
        RemoveDirectoryA("C:\\rc");
    SetCurrentDirectoryA(cwd);
}

namespace {
// WM_KEYDOWN as the test window program logs it for window n.
std::string KeyLine(int window, UINT vk, unsigned long long lparam)
{
    // Numbers after the message are decimal: VK_NEXT with 0x01510001 gives "msg 0 0x100 34
    // 22085633".
    return "msg " + std::to_string(window) + " 0x100 " + std::to_string(vk) + " " + std::to_string(lparam);
}
} // namespace

TEST_F(ShellMenuWindowTest, CommandsPostTheirKeysAndChangeTheWindow)
{
    std::string log;
    ASSERT_TRUE(StartTvInDesktopMode(false, &log));
    HWND panel = FindWindowA(TVX_CLASS_MAIN_PANEL, nullptr);
    ASSERT_NE(panel, nullptr);
    // Keys with the keyboard's scan codes, repeat count 1; the page keys
    // are extended keys.
    struct Case {
        UINT command;
        UINT vk;
        unsigned long long lparam;
    };
    // The low 16 bits hold the repeat count, the next 8 the scan code, and bit 24 marks an
    // extended key: 0x01510001 is count 1, scan code 0x51, extended.
    const Case cases[] = {
        {0, VK_NEXT, 0x01510001}, {1, VK_PRIOR, 0x01490001}, {2, 'N', 0x00310001},
        {3, 'M', 0x00320001},     {4, VK_ADD, 0x004E0001},   {5, VK_SUBTRACT, 0x004A0001},
        {6, VK_F8, 0x00420001},   {7, 'Z', 0x002C0001},      {8, VK_F7, 0x00410001},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(Invoke(c.command), S_OK);
        expected.push_back(KeyLine(0, c.vk, c.lparam));
    }
    // Invoke posts the keys and returns before the other program has handled them, so the log is
    // polled until it holds nine lines.
    ASSERT_TRUE(WaitFor([&] { return LinesStarting(log, "msg 0 0x100 ").size() >= expected.size(); }, 10000));
    EXPECT_EQ(LinesStarting(log, "msg 0 0x100 "), expected);
    // Window 1 of the same program gets no keys; they go to the panel alone.
    EXPECT_TRUE(LinesStarting(log, "msg 1 0x100 ").empty());

    // Command 9 turns the panel's visibility over: the first call hides it and the second shows it
    // again.
    EXPECT_EQ(Invoke(9u), S_OK);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(panel); }, 5000));
    EXPECT_EQ(Invoke(9u), S_OK);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(panel) != FALSE; }, 5000));

    // Command 10 posts WM_CLOSE (0x10), and the program must then end by itself with exit code 0.
    EXPECT_EQ(Invoke(10u), S_OK);
    EXPECT_EQ(windows.back().Wait(10000), 0);
    EXPECT_EQ(LinesStarting(log, "msg 0 0x10 "), std::vector<std::string>{"msg 0 0x10 0 0"});
    EXPECT_TRUE(LinesStarting(log, "msg 1 0x10 ").empty());
    // Nothing else was posted as a key.
    EXPECT_EQ(LinesStarting(log, "msg 0 0x100 ").size(), expected.size());
}

TEST_F(ShellMenuWindowTest, CommandsDoNothingWithoutDesktopModeOrAsText)
{
    std::string log;
    // Two programs run but no display window, so there is no desktop mode.
    ASSERT_TRUE(StartWindows({{"Class of TelvixPVR", "PVR"}, {TVX_CLASS_MAIN_PANEL, ""}}, &log));
    HWND pvr = FindWindowA("Class of TelvixPVR", nullptr);
    ASSERT_NE(pvr, nullptr);
    // Not in desktop mode: no key, no hiding, no closing.
    for (UINT command = 0; command <= 10; ++command)
        EXPECT_EQ(Invoke(command), S_OK);
    EXPECT_TRUE(IsWindowVisible(pvr));
    std::string displayLog;
    // The title for muted desktop mode counts as desktop mode too, so from here on a valid command
    // has an effect.
    ASSERT_TRUE(StartWindows({{TVX_CLASS_DISPLAY_WINDOW, TVX_CLASS_DESKTOP_MUTE}}, &displayLog));
    // Verbs given as text, and numbers past the last command.
    for (const char* verb : {"Operation1", "Operation2", "TelvixDTVMenu", "open"})
        EXPECT_EQ(Invoke(verb), S_OK);
    // Commands end at 10, so 11 is the first number past them. 0xFFFF is the largest value a verb
    // can have and still be a number instead of a pointer to text.
    EXPECT_EQ(Invoke(11u), S_OK);
    EXPECT_EQ(Invoke(0xFFFFu), S_OK);
    EXPECT_EQ(handler->InvokeCommand(nullptr), E_INVALIDARG);
    // The PVR program is the target; the posts of one thread arrive in
    // order, so this key coming alone shows that none came before it.
    EXPECT_EQ(Invoke(1u), S_OK);
    ASSERT_TRUE(WaitFor([&] { return !LinesStarting(log, "msg 0 0x100 ").empty(); }, 10000));
    // The loop above included command 1 as well, so a key posted outside desktop mode would show
    // up here as an additional line.
    EXPECT_EQ(LinesStarting(log, "msg 0 0x100 "), std::vector<std::string>{KeyLine(0, VK_PRIOR, 0x01490001)});
    EXPECT_TRUE(LinesStarting(log, "msg 1 0x100 ").empty());
    // No WM_CLOSE came from command 10 either.
    EXPECT_TRUE(LinesStarting(log, "msg 0 0x10 ").empty());
    EXPECT_TRUE(LinesStarting(displayLog, "msg 0 0x100 ").empty());
    EXPECT_TRUE(IsWindowVisible(pvr));
}
