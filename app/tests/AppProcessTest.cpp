// Tests that start TelvixDTV.exe itself, from a program folder of their own
// with the real scheduler beside it. Some runs go under this process as
// their debugger: the program's "DTV: " trace lines then arrive here, and the
// program stands still at a chosen line while the test looks at it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "ContextTestSupport.h"
#include "ProcessDebugger.h"
#include "RegSettings.h"
#include "ScheduleBlock.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

namespace {
using apptest::CloseMainWindow;
using apptest::Debugger;
using apptest::HasTrace;
using apptest::kMainWindowUpTrace;
using apptest::kRunTimeoutMs;

// Folder of the test program, without a trailing backslash. Files are copied from here, so these
// tests do not depend on the current directory.
std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

// A file that cannot be opened gives an empty string, which the test without schedules relies on.
// Text mode turns line ends into a plain \n, so a search text may span two lines.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whole lines are compared, so counting "start" passes over "second start" and over a start line
// that carries a command.
int CountLines(const std::string& text, const std::string& line)
{
    int n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        n += l == line;
    return n;
}

// Top-level windows of a process.
std::vector<std::string> WindowClassesOf(DWORD pid)
{
    // The callback is a lambda without captures, as EnumWindows needs a plain function pointer;
    // the process id and the result list therefore travel through the LPARAM.
    struct Ctx {
        DWORD pid;
        std::vector<std::string> classes;
    } ctx{pid, {}};
    EnumWindows(
        [](HWND wnd, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(wnd, &owner);
            char cls[128] = {};
            if (owner == c->pid && GetClassNameA(wnd, cls, sizeof(cls)))
                c->classes.push_back(cls);
            // Returning TRUE keeps the enumeration going, also after a window of another process.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.classes;
}

// On a timeout exitCode stays as the caller set it, and the process is left running.
bool Waits(HANDLE process, DWORD ms, DWORD* exitCode)
{
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(process, exitCode);
    return true;
}

// A program folder of its own, with a blank in its path: the program in
// "<temp>\telvix start test\TelvixDTV" with its rc and table folders (no
// skin: the splash stays hidden, so no test draws over another's screen), the
// scheduler in "...\TelvixScheduler" beside it, logging what it does.
class AppProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WipeTelvixKeys();
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        root = std::string(dir) + "telvix start test";
        program = root + "\\TelvixDTV";
        scheduler = root + "\\TelvixScheduler";
        // Clears what an aborted earlier run may have left, so no old channel.bin or schedule file
        // changes the outcome.
        RemoveFolder();
        for (const std::string& d : {root, program, program + "\\rc", program + "\\table", scheduler})
            CreateDirectoryA(d.c_str(), nullptr);
        const std::string bin = BinFolder();
        const struct {
            const char* from;
            std::string to;
        } files[] = {
            {"TelvixDTV.exe", program + "\\TelvixDTV.exe"},
            {"rc\\string.bin", program + "\\rc\\string.bin"},
            {"rc\\satedit.bin", program + "\\rc\\satedit.bin"},
            {"table\\DVBTTable.bin", program + "\\table\\DVBTTable.bin"},
            {"..\\TelvixScheduler\\TelvixScheduler.exe", scheduler + "\\TelvixScheduler.exe"},
        };
        // The real programs are copied, so they must have been built into the places named above,
        // relative to the test program.
        for (const auto& f : files)
            ASSERT_TRUE(CopyFileA((bin + "\\" + f.from).c_str(), f.to.c_str(), FALSE)) << f.from;
        exe = program + "\\TelvixDTV.exe";
        schedLog = root + "\\scheduler.log";
        // Child processes inherit this environment, so the scheduler gets the log path whether the
        // test starts it or TelvixDTV does.
        SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", schedLog.c_str());
    }
    void TearDown() override
    {
        // The scheduler must be gone first: Windows does not delete the file of a running program,
        // and the folder would stay behind.
        CloseScheduler();
        WipeTelvixKeys();
        RemoveFolder();
        // The variables belong to the test process itself, so a clock set by one test would
        // otherwise reach the programs of the next.
        for (const char* v : {"TELVIX_SCHEDULER_LOG", "TELVIX_TEST_CLOCK"})
            SetEnvironmentVariableA(v, nullptr);
    }

    void RemoveFolder()
    {
        // A folder that still holds a file cannot be removed, so a file missing from this list
        // would keep its folder and the root in place for the next test.
        for (const char* f :
             {"\\TelvixDTV\\TelvixDTV.exe", "\\TelvixDTV\\rc\\skin.bin", "\\TelvixDTV\\rc\\string.bin",
              "\\TelvixDTV\\rc\\satedit.bin", "\\TelvixDTV\\rc\\channel.bin", "\\TelvixDTV\\rc\\chnprop.bin",
              "\\TelvixDTV\\table\\DVBTTable.bin", "\\TelvixScheduler\\TelvixScheduler.exe",
              "\\TelvixScheduler\\scheduleDTV.bin", "\\scheduler.log"})
            DeleteFileA((root + f).c_str());
        for (const char* d : {"\\TelvixDTV\\rc", "\\TelvixDTV\\table", "\\TelvixDTV", "\\TelvixScheduler", ""})
            RemoveDirectoryA((root + d).c_str());
    }

    // Runs TelvixDTV to its end (not debugged); its exit code, or -1 when it
    // did not end in time.
    long Run(const std::string& args = "")
    {
        // The program path is quoted because it contains blanks. The arguments follow after one
        // blank, exactly as given.
        std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        // CreateProcessA takes the command line as a writable buffer, hence &cmd[0]. A failed
        // start returns -2, which keeps it apart from the -1 of a timeout.
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return -2;
        CloseHandle(pi.hThread);
        DWORD code = 0;
        // Windows of this thread that the program sends to are served meanwhile.
        const ULONGLONG end = GetTickCount64() + kRunTimeoutMs;
        long result = -1;
        while (GetTickCount64() < end) {
            // Closed as the user does once its main window is up.
            CloseMainWindow(pi.dwProcessId);
            // Returns when the process ends, when a message arrives, or after 100 ms. The short
            // limit brings the loop back to ask for the close again, since the main window appears
            // at a moment the test does not know.
            const DWORD w = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT);
            if (w == WAIT_OBJECT_0) {
                GetExitCodeProcess(pi.hProcess, &code);
                result = static_cast<long>(code);
                break;
            }
            // PeekMessageA also runs the window procedures for messages sent from another thread.
            // Without this, a SendMessage from the program to a window of the test would block
            // until the timeout.
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        // A program that overran its time is killed, since it would keep its file locked and count
        // as the running instance in later tests.
        if (result == -1)
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        return result;
    }

    // Must be called before the program starts, which looks for schedules while it builds its
    // context.
    void WriteSchedule() { ASSERT_TRUE(WriteOneSchedule(scheduler + "\\scheduleDTV.bin")); }

    // Looks at least once, even with a limit of 0, and finds the window by class alone, so its
    // title does not matter. Returns null when the time is up.
    HWND WaitForScheduler(DWORD ms = 20000)
    {
        const ULONGLONG end = GetTickCount64() + ms;
        do {
            if (HWND w = FindWindowA(TVX_CLASS_SCHEDULER, nullptr))
                return w;
            Sleep(50);
        } while (GetTickCount64() < end);
        return nullptr;
    }
    // Ends a running scheduler and waits for its window to go.
    void CloseScheduler()
    {
        HWND w = FindWindowA(TVX_CLASS_SCHEDULER, nullptr);
        if (!w)
            return;
        // Posted, not sent, so the test does not hang on a busy scheduler. The loop below then
        // waits up to 200 * 50 ms = 10 s. The window can vanish before the process has ended; a
        // test that needs the end itself waits on the process handle.
        PostMessageA(w, WM_CLOSE, 0, 0);
        for (int i = 0; i < 200 && FindWindowA(TVX_CLASS_SCHEDULER, nullptr); ++i)
            Sleep(50);
    }

    // None of these paths ends in a backslash, so callers add one before a name.
    std::string root, program, scheduler, exe, schedLog;
};

// Every value of the main key, and those of the device and Y/C keys.
const char* const kMainValues[] = {
    "PIPSubWinNum",
    "PIPMode",
    "ASOT",
    "AudioCodec",
    "AudioCodecBitrate",
    "PlaybackPIP",
    "DualAudio",
    "VMRMode",
    "AudioDev",
    "AudioFormat",
    "AudioMode",
    "CC",
    "ChannelNumber2",
    "ChannelPrevNumber",
    "CustomCodec",
    "Interlace",
    "Country",
    "DeleteWarn",
    "DevIndex",
    "DisplayAspect",
    "Dock",
    "PanelDock",
    "EventNameFlag",
    "Format",
    "Language",
    "FrameRate",
    "FullScreen",
    "HideUSBAudio",
    "HwScale",
    "InvertMonitor",
    "JPGQuality",
    "OSDAlpha",
    "LCDAlpha",
    "MonitorRatio",
    "Mute",
    "NoDisplayFrame",
    "AudioMapping",
    "NumberPad",
    "PanelLock",
    "OSD",
    "OSDColor",
    "OSDMask",
    "OSDPos",
    "OSDSize",
    "Passwd",
    "Performance",
    "UsePCIAudio",
    "PreviewSize",
    "RecLeap",
    "RecLockChn",
    "ReorderChn",
    "SavePath",
    "ShowPanel",
    "SleepPowerOn",
    "SnapShotFile",
    "SnapShotPath",
    "SourceType",
    "Split",
    "SplitSw",
    "StandardSelect",
    "NoiseFilter",
    "DeinterlaceFilter",
    "SurfWnd",
    "Trim",
    "TrimWnd",
    "TSLeap",
    "TSPath",
    "TSReservedTime",
    "TSVideoPreprocessing",
    "SystemType",
    "StepFreq",
    "MaxRange",
    "DVBScanSpeedMode",
    "DualTunerScanMode",
    "MinFreq",
    "MaxFreq",
    "TunerType",
    "UseMSTable",
    "RangeScan",
    "WMVPath",
    "VideoCodec",
    "VideoCodecBitrate",
    "VideoCodecQuality",
    "VideoDev",
    "DirectBurnDev",
    "DisplayName",
    "VideoPreprocessing",
    "YCSMode",
    "WinDisplayPos",
    "WinDispalySize",
    "WinPanelPos",
    "DTVCountry",
    "DTVEPGAutoUpdate",
    "DTVScanMode",
    "DTVArea",
    "DTVFFTMode",
    "DTVIQMode",
    "DTVStartFreq",
    "DTVEndFreq",
    "DTVBandwidth",
    "DVBSfreq",
    "DVBSpolar",
    "DVBSinnerFECrate",
    "DVBSmodulation",
    "DVBSsymbolRate",
    "DVBSspecInversion",
    "DVBSLNBsel",
    "DVBSDiSEqCSwitchSelect",
    "DVBSSelSat",
    "DVBSTPSat",
    "DVBSSelTP",
    "DVBSDiSEqCSupport",
    "DVBSDiSEqCSwitchSupport",
    "TSPowerUp",
    "ClassName",
    "WindowName",
    "Path",
};
// Values expected in a device's sub-key. Just their presence is tested, so unlike with the main
// key an additional value there fails nothing.
const char* const kRecordValues[] = {
    "AudioBitrate",   "AudioFreq",        "AudioFreq2",     "MxlPrev",        "MxlPlay",         "MxlRec",
    "Quality",        "EncMode",          "Quality2",       "RecFormat",      "RecResX",         "RecResY",
    "TSAudioBitrate", "TSFormat",         "TSResX",         "TSResY",         "TSVideoBitrate",  "VBR",
    "VideoBitrate",   "VideoBitrate2",    "VideoProperty0", "VideoProperty1", "VideoProperty2",  "VideoProperty3",
    "VideoProperty4", "VideoProperty_V2", "VideoCodecResX", "VideoCodecResY", "VideoResolution", "VideoResolution2",
    "VolPrev",        "VolPlay",          "VolRec",
};
const char* const kYCSValues[] = {"YCSMode",  "DYDCLevel", "UseYCorrection", "Aperture",
                                  "YPeaking", "NRLevel",   "CDelay"};

// Holds a registry value as type and raw bytes, so a comparison also notices a changed type. The
// default, REG_NONE without data, is what the map's [] yields for a name that is not stored; it
// differs from the expected values, so a missing one shows as a mismatch.
struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const StoredValue& o) const { return type == o.type && data == o.data; }
};
// GoogleTest finds this by its name and argument type and uses it to show the bytes when a
// comparison fails.
void PrintTo(const StoredValue& v, std::ostream* os)
{
    *os << "type " << v.type << ":";
    // Cast to int because a BYTE would be printed as a character.
    for (BYTE b : v.data)
        *os << ' ' << static_cast<int>(b);
}
using KeyImage = std::map<std::string, StoredValue>;

// Takes the values of one key, not those of its sub-keys. A key that does not exist gives an empty
// image, so callers see missing names and no error.
KeyImage ReadKey(const std::string& sub)
{
    KeyImage image;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return image;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // RegEnumValueA overwrites both sizes with the lengths it found, so they are set anew for
        // each value. The enumeration ends at the first result other than success, which includes
        // a value larger than 4096 bytes.
        DWORD nameLen = sizeof(name), type = 0, size = 4096;
        std::vector<BYTE> data(size);
        if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        // Cuts the buffer to the stored length; otherwise the unused rest would take part in
        // comparisons.
        data.resize(size);
        image[name] = {type, data};
    }
    RegCloseKey(key);
    return image;
}

// Adds or overwrites values but deletes none, so a name that is absent from the image keeps what
// the registry already holds.
void WriteKey(const std::string& sub, const KeyImage& image)
{
    CRegSettings key(HKEY_CURRENT_USER, sub.c_str());
    for (const auto& v : image)
        RegSetValueExA(key.GetKey(), v.first.c_str(), 0, v.second.type, v.second.data.data(),
                       static_cast<DWORD>(v.second.data.size()));
}

StoredValue Dword(int v)
{
    // Copies the int's own bytes, which is the layout a REG_DWORD comes back in on Windows.
    StoredValue s{REG_DWORD, std::vector<BYTE>(4)};
    memcpy(s.data.data(), &v, 4);
    return s;
}
StoredValue String(const std::string& text)
{
    // The closing zero is part of the data, so a stored string compares equal only if it was
    // written with its terminator.
    return {REG_SZ, std::vector<BYTE>(text.c_str(), text.c_str() + text.size() + 1)};
}
StoredValue Binary(const void* p, size_t n)
{
    return {REG_BINARY, std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n)};
}
} // namespace

// Two runs: the first fills an empty registry with defaults, which show the set of names. The
// values are then changed and written back, and the second run has to read them at its start and
// store the same ones at its end.
TEST_F(AppProcessTest, FreshProfileGetsEveryValueAndARestartKeepsThem)
{
    ASSERT_EQ(Run(), 0);
    const std::string device = std::string(kMainKey) + "\\Zentavo TV Capture";
    KeyImage main = ReadKey(kMainKey);
    for (const char* name : kMainValues)
        EXPECT_EQ(main.count(name), 1u) << name;
    // With the name loop above this makes the list exact: a setting added to the program has to be
    // added to kMainValues too.
    EXPECT_EQ(main.size(), sizeof(kMainValues) / sizeof(kMainValues[0]));
    EXPECT_EQ(main["Path"], String(exe));
    KeyImage record = ReadKey(device);
    for (const char* name : kRecordValues)
        EXPECT_EQ(record.count(name), 1u) << name;
    for (const char* name : kYCSValues)
        EXPECT_EQ(ReadKey(kYCSKey).count(name), 1u) << name;
    // The low half is TrimWnd / 20 + 8, so the 8 means that the default TrimWnd divides to 0.
    EXPECT_EQ(ReadKey(kCommonKey)["Trim"], Dword((8 << 16) | 8));
    EXPECT_EQ(ReadKey(std::string(kMainKey) + "\\Zentavo Live")["EncMode"], Dword(21));
    EXPECT_NE(GetFileAttributesA((program + "\\rc\\channel.bin").c_str()), INVALID_FILE_ATTRIBUTES);

    // Every value changed to one the program keeps as it is, distinct where
    // the value allows, so that a value read into the wrong field shows.
    int next = 1000;
    // Numbers rise from 1000 in the map's name order and strings carry their own name. Binary
    // values pass unchanged and are replaced one by one below. The counter runs on through the
    // device and Y/C values, so a number is not used twice.
    for (auto& v : main) {
        const std::string& name = v.first;
        if (v.second.type == REG_DWORD)
            v.second = Dword(next++);
        else if (v.second.type == REG_SZ)
            v.second = String("v " + name);
    }
    // Settings for which the running number would not do, because the program corrects them or
    // reads two halves from them. WinDisplayPos, for example, packs 100 and 200 into 100 * 65536 +
    // 200 = 6553800.
    const std::map<std::string, int> fitting = {
        {"PIPSubWinNum", 5},
        {"SourceType", 3},
        {"SystemType", 2},
        {"LCDAlpha", 200},
        {"TunerType", 0x00050001},
        {"DTVCountry", 5},
        {"WinDisplayPos", (100 << 16) | 200},
        {"WinPanelPos", (300 << 16) | 400},
        {"WinDispalySize", (320 << 16) | 240},
        {"OSDPos", (7 << 16) | 9},
    };
    for (const auto& f : fitting)
        main[f.first] = Dword(f.second);
    main["Language"] = String("English");
    // Names the sub-key the device values are read from. They are written under this same name
    // below, so both must change together.
    main["VideoDev"] = String("Test Card 7");
    const int channels[5] = {11, 12, 13, 14, 15}, previous[5] = {21, 22, 23, 24, 25};
    main["ChannelNumber2"] = Binary(channels, sizeof(channels));
    main["ChannelPrevNumber"] = Binary(previous, sizeof(previous));
    std::string blob;
    // Stored in protected form, because a plain string would take the path for older values, which
    // another test covers.
    ASSERT_TRUE(ProtectPassword("4711", &blob));
    main["Passwd"] = Binary(blob.data(), blob.size());
    // Written anew at every start.
    for (const char* fixed : {"Path", "ClassName", "WindowName"})
        main.erase(fixed);
    // The names just erased remain in the registry from the first run, since WriteKey deletes
    // nothing. Erasing them takes them out of the comparison further down.
    WriteKey(kMainKey, main);

    const std::string card = std::string(kMainKey) + "\\Test Card 7";
    for (auto& v : record) {
        if (v.second.type == REG_DWORD)
            v.second = Dword(next++);
    }
    for (int i = 0; i < 5; ++i)
        record["VideoProperty" + std::to_string(i)] = Dword(PICTURE_NOT_SET);
    // The first run left a chnprop.bin, so the program keeps this table instead of resetting it to
    // PICTURE_NOT_SET.
    int table[25];
    for (int i = 0; i < 25; ++i)
        table[i] = next++;
    record["VideoProperty_V2"] = Binary(table, sizeof(table));
    WriteKey(card, record);
    KeyImage ycs = ReadKey(kYCSKey);
    for (auto& v : ycs)
        v.second = Dword(next++);
    WriteKey(kYCSKey, ycs);

    ASSERT_EQ(Run(), 0);
    KeyImage after = ReadKey(kMainKey);
    // The windows write their own state back when they close.
    const std::set<std::string> windowState = {"Dock",        "FullScreen",     "ShowPanel", "WinDisplayPos",
                                               "WinPanelPos", "WinDispalySize", "NumberPad"};
    // Goes through the values written before the run, so one that the program dropped is found as
    // well.
    for (const auto& v : main) {
        if (v.first == "Passwd" || windowState.count(v.first))
            continue; // protected anew at each exit
        EXPECT_EQ(after[v.first], v.second) << v.first;
    }
    ASSERT_EQ(after["Passwd"].type, static_cast<DWORD>(REG_BINARY));
    std::string clear;
    // The protected bytes may differ from those written, so the clear text is what has to match.
    ASSERT_TRUE(
        UnprotectPassword(after["Passwd"].data.data(), static_cast<DWORD>(after["Passwd"].data.size()), &clear));
    EXPECT_EQ(clear, "4711");
    KeyImage recordAfter = ReadKey(card);
    for (const auto& v : record)
        EXPECT_EQ(recordAfter[v.first], v.second) << v.first;
    KeyImage ycsAfter = ReadKey(kYCSKey);
    for (const auto& v : ycs)
        EXPECT_EQ(ycsAfter[v.first], v.second) << v.first;
    // The filters' trim value follows TrimWnd.
    int trimWnd = 0;
    memcpy(&trimWnd, main["TrimWnd"].data.data(), 4);
    // The division drops the remainder: a TrimWnd of 1090 would give 54 + 8 = 62 in the low half.
    EXPECT_EQ(ReadKey(kCommonKey)["Trim"], Dword((8 << 16) | (trimWnd / 20 + 8)));
}

TEST_F(AppProcessTest, StoredValuesAreCorrectedThroughARestart)
{
    // Longer than MAX_PATH, which is 260 characters.
    const std::string tooLong(300, 'x');
    const char* const password = "secret-word";
    {
        CRegSettings key(HKEY_CURRENT_USER, kMainKey);
        key.WriteDword("PIPSubWinNum", 20);
        key.WriteDword("TunerType", 3);
        key.WriteDword("SourceType", 9);
        key.WriteDword("LCDAlpha", 1);
        key.WriteString("SavePath", tooLong);
        key.WriteString("AudioCodec", tooLong);
        key.WriteString("Passwd", password); // an older plain value
    }
    ASSERT_EQ(Run(), 0);
    KeyImage main = ReadKey(kMainKey);
    // The program corrects a value when it reads it and stores the result at exit: 20 becomes 3
    // here, and below TunerType goes from 3 to 2, SourceType from 9 to 1 and LCDAlpha from 1 to 5.
    EXPECT_EQ(main["PIPSubWinNum"], Dword(3));
    EXPECT_EQ(main["TunerType"], Dword(2));
    EXPECT_EQ(main["SourceType"], Dword(1));
    EXPECT_EQ(main["LCDAlpha"], Dword(5));
    // The two over-long strings end differently: the codec name becomes empty, while the path is
    // replaced by a folder that fits and ends in a backslash.
    EXPECT_EQ(main["AudioCodec"], String(""));
    ASSERT_EQ(main["SavePath"].type, static_cast<DWORD>(REG_SZ));
    const std::string savePath(reinterpret_cast<const char*>(main["SavePath"].data.data()));
    EXPECT_LT(savePath.size(), 260u);
    EXPECT_EQ(savePath.back(), '\\');
    // The plain password now lies protected, and nowhere in the clear.
    ASSERT_EQ(main["Passwd"].type, static_cast<DWORD>(REG_BINARY));
    std::string clear;
    ASSERT_TRUE(UnprotectPassword(main["Passwd"].data.data(), static_cast<DWORD>(main["Passwd"].data.size()), &clear));
    EXPECT_EQ(clear, password);
    // Looks through the raw bytes of the key's values, whatever their type, so a copy under
    // another name or inside binary data would be found too.
    for (const auto& v : main) {
        const std::string bytes(v.second.data.begin(), v.second.data.end());
        EXPECT_EQ(bytes.find(password), std::string::npos) << v.first;
    }
    // An over-long password is no password.
    CRegSettings(HKEY_CURRENT_USER, kMainKey).WriteString("Passwd", std::string(20, 'p'));
    ASSERT_EQ(Run(), 0);
    main = ReadKey(kMainKey);
    // An empty password is stored in protected form as well, so the call must succeed and give
    // back an empty text.
    ASSERT_TRUE(UnprotectPassword(main["Passwd"].data.data(), static_cast<DWORD>(main["Passwd"].data.size()), &clear));
    EXPECT_EQ(clear, "");
}

TEST_F(AppProcessTest, SecondStartEndsAtOnceAndLeavesTheFirstAlone)
{
    // No block may exist beforehand, or finding one later would not prove that the first program
    // made it.
    ASSERT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, TVX_SCHEDULE_BLOCK_NAME), nullptr);
    Debugger dbg;
    Debugger::Program* first = dbg.Start(exe, "");
    ASSERT_NE(first, nullptr);
    // The first stands still holding the instance, before its context.
    ASSERT_TRUE(dbg.RunUntil(*first, "DTV: building the context"));
    // Collected while the first program stands still, as the splash may be gone later; the list is
    // checked near the end of the test.
    const std::vector<std::string> firstWindows = WindowClassesOf(first->pi.dwProcessId);
    HANDLE block = OpenFileMappingA(FILE_MAP_READ, FALSE, TVX_SCHEDULE_BLOCK_NAME);
    EXPECT_NE(block, nullptr) << "the first made the schedule block";
    // Closed at once, so the test does not keep the block alive beyond the programs that use it.
    if (block)
        CloseHandle(block);

    // Started while the first is still halted, so the second meets a holder that has stored no
    // settings yet.
    Debugger::Program* second = dbg.Start(exe, "");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(dbg.RunUntil(*second, "DTV: another instance is running"));
    // The second has not even a splash window when it finds the other instance.
    EXPECT_TRUE(WindowClassesOf(second->pi.dwProcessId).empty());
    ASSERT_TRUE(dbg.RunToEnd(*second));
    EXPECT_EQ(second->exitCode, 0u);
    EXPECT_FALSE(HasTrace(*second, "DTV: building the context"));
    // The second built no context: the settings are still unwritten.
    EXPECT_EQ(ReadKey(kMainKey).count("PIPSubWinNum"), 0u);

    // Now the first runs on to its end. Its settings appear after that, which shows that the
    // missing value above came from the halt and not from a wrong name.
    ASSERT_TRUE(dbg.RunToEnd(*first));
    EXPECT_EQ(first->exitCode, 0u);
    EXPECT_TRUE(HasTrace(*first, kMainWindowUpTrace));
    EXPECT_TRUE(HasTrace(*first, "DTV: exit"));
    EXPECT_EQ(ReadKey(kMainKey).count("PIPSubWinNum"), 1u);
    // The splash window exists while the context is built (hidden here: the
    // tests' program folder has no skin, so nothing shows on the screen).
    bool splash = false;
    for (const std::string& c : firstWindows)
        splash |= c == TVX_CLASS_SPLASH;
    EXPECT_TRUE(splash);
    // Once both ended, the mutex is free again: a new start is a first one.
    Debugger again;
    Debugger::Program* third = again.Start(exe, "");
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(again.RunToEnd(*third));
    // This trace lies beyond the instance check, so reaching it shows that the third start was
    // accepted.
    EXPECT_TRUE(HasTrace(*third, "DTV: building the context"));
}

TEST_F(AppProcessTest, OnlyExactlyRecordIsTheRecordingRequest)
{
    // The scheduler made the block and wrote the schedule at its offsets.
    HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, TVX_SCHEDULE_BLOCK_SIZE,
                                      TVX_SCHEDULE_BLOCK_NAME);
    // The handle stays open over all runs below. A mapping without a page file of its own vanishes
    // with its last handle, and the written schedule would go with it.
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<BYTE*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    const int32_t date = 20301231, start = 2145;
    // The date lies at offset 0 and the start time at 0x80. The trace expected below repeats both
    // numbers, so it also proves that the program reads them from these places.
    memcpy(bytes + 0, &date, 4);
    memcpy(bytes + 0x80, &start, 4);

    const std::string request = "DTV: started to record the schedule of 20301231 2145";
    // The argument text has to match as a whole: a trailing blank, a slash, capitals or a word in
    // front make it an ordinary start.
    const struct {
        const char* args;
        bool record;
    } cases[] = {
        {"-record", true},  {"-record ", false},  {"/record", false},
        {"-RECORD", false}, {"x -record", false}, {"", false},
    };
    // A fresh debugger per case keeps the trace lines of one run from counting for another.
    for (const auto& c : cases) {
        Debugger dbg;
        Debugger::Program* p = dbg.Start(exe, c.args);
        ASSERT_NE(p, nullptr) << '"' << c.args << "\" error " << GetLastError();
        ASSERT_TRUE(dbg.RunToEnd(*p)) << c.args;
        EXPECT_EQ(p->exitCode, 0u);
        EXPECT_EQ(HasTrace(*p, request), c.record) << '"' << c.args << '"';
    }
    // The program only reads the block.
    int32_t got = 0;
    // Read back through the test's own view, which shows the same memory the programs had mapped.
    memcpy(&got, bytes, 4);
    EXPECT_EQ(got, date);
    memcpy(&got, bytes + 0x80, 4);
    EXPECT_EQ(got, start);
    UnmapViewOfFile(bytes);
    CloseHandle(block);
}

TEST_F(AppProcessTest, SchedulerStartedOnceWhenSchedulesWaitAndItIsNotRunning)
{
    WriteSchedule();
    ASSERT_EQ(Run(), 0);
    // TelvixDTV has ended by now, so the scheduler must live on without the program that started
    // it.
    ASSERT_NE(WaitForScheduler(), nullptr) << "the scheduler was not started";
    // Closed before its log is read, so that a late second start would be in the text too.
    CloseScheduler();
    const std::string log = ReadText(schedLog);
    EXPECT_EQ(CountLines(log, "start"), 1) << log;
    EXPECT_EQ(log.find("second start"), std::string::npos) << log;
}

TEST_F(AppProcessTest, RunningSchedulerIsNotStartedAgainAndIsToldAtExit)
{
    WriteSchedule();
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::string schedExe = scheduler + "\\TelvixScheduler.exe", cmd = "\"" + schedExe + "\"";
    ASSERT_TRUE(CreateProcessA(schedExe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    // The program recognises a running scheduler by its window, so it must be up before the run
    // begins; otherwise a second start would be correct.
    ASSERT_NE(WaitForScheduler(), nullptr);
    ASSERT_EQ(Run(), 0);
    CloseScheduler();
    DWORD code = 0;
    // Waits for the process itself, not just its window, so the log is complete when it is read.
    EXPECT_TRUE(Waits(pi.hProcess, 20000, &code));
    CloseHandle(pi.hProcess);
    const std::string log = ReadText(schedLog);
    EXPECT_EQ(CountLines(log, "start"), 1) << log; // the test's own start
    EXPECT_EQ(log.find("second start"), std::string::npos) << log;
    // Its own first load, then the program's exit telling it to read its
    // schedules again.
    EXPECT_EQ(CountLines(log, "changed 0"), 2) << log;
}

TEST_F(AppProcessTest, WithoutSchedulesNoSchedulerIsStarted)
{
    ASSERT_EQ(Run(), 0);
    // A scheduler started by mistake would need a moment to show its window, and the program does
    // not wait for it.
    Sleep(500);
    EXPECT_EQ(FindWindowA(TVX_CLASS_SCHEDULER, nullptr), nullptr);
    // Also catches a scheduler that started and ended again before the window lookup. A log file
    // that was not created reads as empty.
    EXPECT_EQ(ReadText(schedLog), "");
}

// The scheduler, its clock set 22 s before a schedule's start, starts
// TelvixDTV with "-record" when the schedule is due; TelvixDTV takes the
// schedule from the block the scheduler wrote.
TEST_F(AppProcessTest, DueScheduleStartsTheProgramToRecordIt)
{
    tvx::CScheduleItem item;
    item.Date = 20261214;
    item.StartTime = 2145;
    item.Duration = 30;
    item.Source = tvx::SCHED_SOURCE_DIGITAL;
    uint8_t record[tvx::kScheduleRecordSize];
    // The file holds this one record and nothing else, in the form the scheduler loads.
    tvx::BuildScheduleRecord(item, record);
    ASSERT_TRUE(tvx::WriteFileBytes(scheduler + "\\scheduleDTV.bin", record, sizeof(record)));
    // The scheduler takes the program to start from here. TelvixDTV writes the value itself at its
    // start, but in this test it has not run yet.
    CRegSettings(HKEY_CURRENT_USER, kMainKey).WriteString("Path", exe);
    // 21:44:38 on the schedule's day, so 21:45 is near enough to be awaited in the test. It must
    // be set before the scheduler starts, because a process gets its environment at creation.
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", "20261214214438");
    Debugger dbg;
    Debugger::Program* sched = dbg.Start(scheduler + "\\TelvixScheduler.exe", "", true);
    ASSERT_NE(sched, nullptr);
    // The scheduler launches the program, so the test has no handle to it beforehand and waits for
    // the line from whichever debugged process writes it.
    Debugger::Program* tv = dbg.RunUntilAny("DTV: started to record the schedule of 20261214 2145");
    ASSERT_NE(tv, nullptr) << ReadText(schedLog);
    EXPECT_NE(tv, sched);
    dbg.RunToEnd(*tv);
    EXPECT_EQ(tv->exitCode, 0u);
    const std::string log = ReadText(schedLog);
    // Both lines are searched as one text, so the start has to follow the firing directly. The
    // path appears in quotes because of its blanks.
    EXPECT_NE(log.find("fire 20261214 2145\nstart \"" + exe + "\" -record\n"), std::string::npos) << log;
    // CloseScheduler would sleep until the window is gone; here the scheduler is debugged and is
    // run to its end by the debugger in the next step.
    PostMessageA(FindWindowA(TVX_CLASS_SCHEDULER, nullptr), WM_CLOSE, 0, 0);
    EXPECT_TRUE(dbg.RunToEnd(*sched));
}

TEST_F(AppProcessTest, ProgramsHoldingTheTunerAreAskedToClose)
{
    struct Got {
        std::vector<std::pair<UINT, WPARAM>> msgs;
    };
    // Static because the window procedure is a lambda without captures and can reach nothing
    // local. It therefore outlives the test and is cleared in case the test is repeated in one
    // process.
    static Got got;
    got.msgs.clear();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CLOSE || m == WM_SYSCOMMAND) {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof(cls));
            // The wParam is kept for the DVD player's window, where it tells which system command
            // came; for the other window a 0 is recorded.
            got.msgs.push_back({m, strcmp(cls, TVX_CLASS_DVD_PLAYER) == 0 ? wp : 0});
            // The request is swallowed, so both windows live on until the test destroys them and a
            // repeated request would be recorded as well.
            return 0;
        }
        return DefWindowProcA(w, m, wp, lp);
    };
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = TVX_CLASS_DVD_PLAYER;
    RegisterClassA(&wc);
    // The same structure is registered again under the second name, so one procedure serves both
    // classes.
    wc.lpszClassName = TVX_CLASS_FM_RADIO;
    RegisterClassA(&wc);
    // This window carries its exact title, while the radio's below has an arbitrary one and still
    // has to be found by its class.
    HWND dvd = CreateWindowA(TVX_CLASS_DVD_PLAYER, TVX_TITLE_DVD_PLAYER, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
    HWND fm = CreateWindowA(TVX_CLASS_FM_RADIO, "any title", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            wc.hInstance, nullptr);
    // Both windows belong to this thread, so they get their messages while Run serves the queue as
    // it waits.
    ASSERT_EQ(Run(), 0);
    // One message per window, the DVD player first. The two are asked in different ways: a system
    // command to close for the player, a plain WM_CLOSE for the radio.
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_SYSCOMMAND, SC_CLOSE}, {WM_CLOSE, 0}};
    EXPECT_EQ(got.msgs, expected);
    DestroyWindow(dvd);
    DestroyWindow(fm);
}
