/*
 * Builds and destroys the application context over a temporary program folder and the current
 * user's registry keys, then checks what it read and what it left behind. The fixture lays out the
 * folder and fills the environment structure; a test opens a scope, constructs the context, looks
 * at its members, and checks the written files, values and posted messages once the scope has
 * ended. Questions about the scheduler go to a fake that records start requests and launches
 * nothing. Folder and keys are shared by the tests, so two copies of this program must not run at
 * the same time.
 */
#include "AppContext.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "ContextTestSupport.h"
#include "RegSettings.h"
#include "TvxMessages.h"

namespace {
// GetTempPathA returns a path that ends in a backslash, so the folder name is appended directly.
// The blanks in the name make the tests cover paths with spaces.
std::string TestFolder()
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "telvix context test";
}

bool Exists(const std::string& path)
{
    // True for folders as well as files, since both have attributes.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The start value is a number no test expects, so a v left untouched cannot pass for a stored one.
int StoredDword(const std::string& sub, const char* name)
{
    CRegSettings key(HKEY_CURRENT_USER, sub.c_str(), false);
    int v = -12345;
    key.TryReadDword(name, &v);
    return v;
}

// Answers from memory: window is what the next lookup of the scheduler returns, and started keeps
// growing over several contexts until a test clears it.
class FakePeers : public IContextPeers {
public:
    HWND FindSchedulerWindow() override { return window; }
    bool StartProgram(const std::string& path) override
    {
        // The path is recorded and success reported, so the context goes on as after a real start.
        started.push_back(path);
        return true;
    }
    HWND window = nullptr;
    std::vector<std::string> started;
};

// A program folder of its own (program in "...\TelvixDTV", scheduler beside
// it) with the shipped data files, and an empty registry.
class AppContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WipeTelvixKeys();
        root = TestFolder();
        program = root + "\\TelvixDTV";
        Remove();
        // CreateDirectoryA makes one level at a time, so parents stand before their subfolders;
        // the empty string is the root itself.
        for (const char* d : {"", "\\TelvixDTV", "\\TelvixDTV\\rc", "\\TelvixDTV\\table", "\\TelvixScheduler"})
            CreateDirectoryA((root + d).c_str(), nullptr);
        // The sources are relative, so the tests must run in the folder that holds rc and table. A
        // failed copy ends SetUp, and the test body is then skipped.
        for (const char* f : {"rc\\string.bin", "rc\\satedit.bin", "table\\DVBTTable.bin"})
            ASSERT_TRUE(CopyFileA(f, (program + "\\" + f).c_str(), FALSE)) << f;
        env.localeCountryCode = 61;
        env.documentsFolder = "C:\\docs";
        env.picturesFolder = "C:\\pics";
        env.tempFolder = "C:\\temp";
        env.workArea = {0, 0, 1024, 738};
        env.programFolder = program;
    }
    void TearDown() override
    {
        WipeTelvixKeys();
        Remove();
    }
    void Remove()
    {
        // RemoveDirectoryA takes empty folders only, so files go first, then subfolders, then the
        // root. A file the context newly learns to write must be added here, or its folder
        // survives into the next test.
        for (const char* f : {"\\TelvixDTV\\rc\\string.bin", "\\TelvixDTV\\rc\\satedit.bin",
                              "\\TelvixDTV\\rc\\channel.bin", "\\TelvixDTV\\rc\\chnprop.bin",
                              "\\TelvixDTV\\table\\DVBTTable.bin", "\\TelvixScheduler\\scheduleDTV.bin"})
            DeleteFileA((root + f).c_str());
        for (const char* d : {"\\TelvixDTV\\rc", "\\TelvixDTV\\table", "\\TelvixDTV", "\\TelvixScheduler", ""})
            RemoveDirectoryA((root + d).c_str());
    }

    std::string root, program;
    SettingsEnvironment env;
    FakePeers peers;
};
} // namespace

TEST_F(AppContextTest, FirstRunReadsTheDataFilesAndWritesThemBack)
{
    {
        CAppContext ctx(env, &peers);
        EXPECT_EQ(ctx.m_bFirstRun, 1); // no channel.bin yet
        // DTVCountry indexes the DVB-T table of the program folder: the
        // locale's country (Australia) there.
        const std::vector<tvx::DVBTCountry>& countries = ctx.m_dvbt.Countries();
        // Both bounds are asserted before the list is indexed below; a failure stops the test
        // instead of reading past the end.
        ASSERT_GT(ctx.m_dvbt.GetCountryCount(), 0);
        ASSERT_LT(ctx.DTVCountry, ctx.m_dvbt.GetCountryCount());
        EXPECT_EQ(countries[ctx.DTVCountry].Record.CountryCode, 61);
        EXPECT_GT(ctx.m_satellites.GetSatelliteCount(), 0);
        EXPECT_FALSE(ctx.m_language.Text(1).empty());
        EXPECT_EQ(ctx.Language, "English");
        EXPECT_FALSE(ctx.m_hotKeys.m_aHotKeys.empty());
        EXPECT_EQ(ctx.m_strSchedulerPath, root + "\\TelvixScheduler\\TelvixScheduler.exe");
        EXPECT_EQ(ctx.m_schedules.m_strScheduleFile, root + "\\TelvixScheduler\\scheduleDTV.bin");
        // The teletext filter finds the main window through these.
        CRegSettings key(HKEY_CURRENT_USER, kMainKey, false);
        std::string text;
        EXPECT_TRUE(key.TryReadString("ClassName", &text));
        EXPECT_EQ(text, "Class of Telvix Display Window");
        EXPECT_TRUE(key.TryReadString("WindowName", &text));
        EXPECT_EQ(text, "TelvixDTV");
        // A first run without a device prepares the live sub-key too.
        EXPECT_EQ(StoredDword(std::string(kMainKey) + "\\Zentavo Live", "EncMode"), 21);
        EXPECT_EQ(StoredDword(std::string(kMainKey) + "\\Zentavo TV Capture", "EncMode"), 20);
        EXPECT_EQ(StoredDword(kYCSKey, "Aperture"), 98);
        // The device list comes with the control panel's enumeration.
        EXPECT_EQ(ctx.GetDeviceCount(), 0);
        // Nothing is started without schedules.
        EXPECT_TRUE(peers.started.empty());
        ctx.TrimWnd = 100;
    }
    EXPECT_TRUE(Exists(program + "\\rc\\channel.bin"));
    EXPECT_TRUE(Exists(program + "\\rc\\chnprop.bin"));
    // The low half follows the TrimWnd set just before the context ended: 100 / 20 + 8 = 13.
    EXPECT_EQ(StoredDword(kCommonKey, "Trim"), (8 << 16) | 13);
    // The folder is unchanged since the first context, so its channel.bin alone turns this into a
    // later run.
    CAppContext again(env, &peers);
    EXPECT_EQ(again.m_bFirstRun, 0);
    EXPECT_EQ(again.TrimWnd, 100);
}

TEST_F(AppContextTest, PictureValuesResetOnlyWithoutTheChannelSettingsFile)
{
    const std::string device = std::string(kMainKey) + "\\Zentavo TV Capture";
    int table[25];
    for (int i = 0; i < 25; ++i)
        table[i] = 40 + i;
    for (int pass = 0; pass < 2; ++pass) {
        // Stored per device; the first pass has no chnprop.bin, the second
        // has the one the first pass wrote at its end.
        CRegSettings(HKEY_CURRENT_USER, device.c_str()).WriteBinary("VideoProperty_V2", table, sizeof(table));
        // The table was stored again just before this, so the second pass does not depend on what
        // the first context left in the registry. Its entries are 40 to 64.
        CAppContext ctx(env, &peers);
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(ctx.VideoProperty_V2[i], pass == 0 ? PICTURE_NOT_SET : 40 + i) << "pass " << pass << " i " << i;
    }
}

TEST_F(AppContextTest, SchedulerStartedOnlyWithSchedulesAndNoWindow)
{
    // A real window of this thread is needed because the context posts a message to it, which then
    // waits in this thread's queue.
    HWND someWindow = CreateWindowA("STATIC", "", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const struct {
        bool schedules, window;
        size_t starts;
    } cases[] = {
        {false, false, 0},
        {false, true, 0},
        {true, false, 1},
        {true, true, 0},
    };
    for (const auto& c : cases) {
        // Removes what an earlier case wrote, so a case without schedules really starts without
        // the file.
        DeleteFileA((root + "\\TelvixScheduler\\scheduleDTV.bin").c_str());
        if (c.schedules) {
            ASSERT_TRUE(WriteOneSchedule(root + "\\TelvixScheduler\\scheduleDTV.bin"));
        }
        peers.started.clear();
        peers.window = c.window ? someWindow : nullptr;
        {
            CAppContext ctx(env, &peers);
            ASSERT_EQ(peers.started.size(), c.starts) << c.schedules << c.window;
            if (c.starts) {
                EXPECT_EQ(peers.started[0], root + "\\TelvixScheduler\\TelvixScheduler.exe");
            }
            EXPECT_EQ(ctx.m_schedules.HasSchedules(), c.schedules);
        }
        // At the end a running scheduler is told to read the file again.
        MSG msg;
        // With equal lower and upper bounds just this message is fetched, and PM_REMOVE takes it
        // off the queue so that it cannot count for the next case.
        const bool told = PeekMessageA(&msg, someWindow, WM_TVX_SCHEDULE_CHANGED, WM_TVX_SCHEDULE_CHANGED, PM_REMOVE);
        EXPECT_EQ(told, c.window);
        if (told) {
            EXPECT_EQ(msg.wParam, 0u);
        }
    }
    // The registry's scheduler location wins over the one beside the program.
    CRegSettings(HKEY_CURRENT_USER, kSchedulerKey).WriteString("Path", "D:\\Sched\\TelvixScheduler.exe");
    peers.window = nullptr;
    peers.started.clear();
    CAppContext ctx(env, &peers);
    // The schedule file is looked for in the folder of the stored program path. The last case
    // wrote a schedule beside the program, so the empty start list below also shows that this one
    // is not consulted.
    EXPECT_EQ(ctx.m_strScheduleFile, "D:\\Sched\\scheduleDTV.bin");
    EXPECT_TRUE(peers.started.empty()); // no schedule file there
    DestroyWindow(someWindow);
}
