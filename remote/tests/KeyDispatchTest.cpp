// The key dispatch decision over windows, paths, flags, HID mode and ticks,
// against a host that records what the management window would do.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "KeyDispatch.h"

using namespace tvx;

namespace {

// Window handles of the fake desktop: one per target, and windows by title.
constexpr WindowRef kWindowOf[] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
// The enumerator's value is the index into kWindowOf, so the order of DispatchTarget, the handles
// and the names in Name() must stay in step: a target inserted in the middle shifts every expected
// string after it.
WindowRef Ref(DispatchTarget t)
{
    return kWindowOf[static_cast<int>(t)];
}
// Turns a handle back into the word used in the expected calls: 14 gives index 3, "DISPANY".
// Handles outside 11 to 19, such as 0 or the foreground window 99, give "?", so a message posted
// to the wrong window shows up in the comparison instead of reading past the table.
const char* Name(WindowRef w)
{
    static const char* const names[] = {"PVR", "DTV", "DISP", "DISPANY", "DTVTITLE", "WDVR", "FM", "DVD", "PDVD"};
    return (w >= 11 && w <= 19) ? names[w - 11] : "?";
}

// Stands in for the management window: queries answer from the fields a test sets, actions append
// one line to calls. Tests compare the whole vector, so an extra action or a changed order fails
// just as a missing one does.
class FakeHost : public IDispatchHost {
public:
    std::set<DispatchTarget> windows;
    WindowRef foreground = 0;
    std::string foregroundTitle;
    std::map<std::string, std::vector<KeyMapEntry>> files; // key-map files beside the program
    std::set<std::string> existing;                        // files that exist
    bool runSucceeds = true;
    bool countdown = false;
    uint32_t tick = 1000;
    // The dispatcher reads this same array through DispatchState::KeyMap, so what LoadKeyMap puts
    // here is what the next lookup sees.
    KeyMapEntry keyMap[kKeyMapEntries];
    std::vector<std::string> calls;
    int signal = 0;

    uint32_t TickCount() override { return tick; }
    WindowRef FindTarget(DispatchTarget t) override { return windows.count(t) ? Ref(t) : 0; }
    WindowRef ForegroundWindow() override { return foreground; }
    std::string WindowTitle(WindowRef w) override { return w == foreground ? foregroundTitle : ""; }
    // Message in hex, parameters in decimal: "post DISP 0x464 8 0". The casts give the variadic
    // call the widths that %llu and %lld expect, since uintptr_t and intptr_t are narrower in a
    // 32-bit build.
    void Post(WindowRef w, uint32_t msg, uintptr_t wp, intptr_t lp) override
    {
        char line[96];
        snprintf(line, sizeof(line), "post %s 0x%X %llu %lld", Name(w), msg, static_cast<unsigned long long>(wp),
                 static_cast<long long>(lp));
        calls.push_back(line);
    }
    // Recorded before the result is returned, so a start that fails is still in the list, ahead of
    // the "Launch Error" it leads to. A null folder leaves out the " in ..." part, which keeps "no
    // folder" distinct from an empty one.
    bool RunProgram(const std::string& cmd, const std::string* folder) override
    {
        calls.push_back("run " + cmd + (folder ? " in " + *folder : ""));
        return runSucceeds;
    }
    bool FileExists(const std::string& path) override { return existing.count(path) != 0; }
    bool LoadKeyMap(const std::string& file) override
    {
        calls.push_back("load " + file);
        // Cleared before the file is looked up: neither a short map nor a failed load may leave
        // rows of the map loaded before it.
        for (KeyMapEntry& e : keyMap)
            e = KeyMapEntry();
        auto it = files.find(file);
        if (it == files.end())
            return false;
        for (size_t i = 0; i < it->second.size() && i < kKeyMapEntries; ++i)
            keyMap[i] = it->second[i];
        return true;
    }
    void SendHidKey(const std::string& name) override { calls.push_back("hid " + name); }
    void ShowLaunchError() override { calls.push_back("Launch Error"); }
    bool CountdownOpen() override { return countdown; }
    // This and OpenCountdown also change the flag that CountdownOpen reports, so a second press of
    // the same key meets the state the first one left.
    void CloseCountdown() override
    {
        calls.push_back("close countdown");
        countdown = false;
    }
    void OpenCountdown() override
    {
        calls.push_back("open countdown");
        countdown = true;
    }
    void PowerOff() override { calls.push_back("poweroff"); }
    // Each switch-on adds one and each switch-off takes one away; zero after a dispatch means they
    // were paired. It is kept out of calls so that the expected lists need not mention the icon.
    void SetSignalIcon(bool on) override { signal += on ? 1 : -1; }
    // The text is dropped on purpose: tests check that something was traced, and at which point,
    // without depending on its wording.
    void Trace(const std::string& line) override { calls.push_back("trace"); }
};

// The state holds pointers to the other members and to the host's key map, so a Fixture must stay
// where it was built; a copy would still point into the original.
struct Fixture {
    FakeHost host;
    std::atomic<uint32_t> last{0};
    std::vector<WindowKeyMap> windowMaps;
    PlayerKeyMessage dvd[kPlayerKeyEntries], pdvd[kPlayerKeyEntries], wdvr[kPlayerKeyEntries];
    DispatchState state;

    Fixture()
    {
        BuildPlayerKeyTable(kDvdPlayerKeyStrings, kPlayerKeyEntries, dvd, nullptr);
        BuildPlayerKeyTable(kPowerDvdKeyStrings, kPlayerKeyEntries, pdvd, nullptr);
        BuildPlayerKeyTable(kWinDvrKeyStrings, kPlayerKeyEntries, wdvr, nullptr);
        state.IrDelay = 100;
        state.LastKeyTick = &last;
        state.WindowKeyMaps = &windowMaps;
        state.KeyMap = host.keyMap;
        state.DvdPlayerKeys = dvd;
        state.PowerDvdKeys = pdvd;
        state.WinDvrKeys = wdvr;
    }
    // One press, far enough from the last to pass the repeat filter: the clock moves 1000 ms
    // against a delay of 100. Only the call list is cleared; windows, countdown flag and time
    // stamp carry over, which lets a test press several keys in a row.
    std::vector<std::string> Key(uint64_t code)
    {
        host.calls.clear();
        host.tick += 1000;
        DispatchKey(code, state, host);
        EXPECT_EQ(host.signal, 0);
        return host.calls;
    }
};

using Calls = std::vector<std::string>;
using T = DispatchTarget;

} // namespace

TEST(KeyDispatch, NormalModeTable)
{
    const uint32_t X = 'X';
    // The messages other than 0x464 are Windows' own: 0x100 is WM_KEYDOWN with a virtual key code
    // (88 is 'X'), 0x102 is WM_CHAR (24 is Ctrl+X), and 0x112 with 61536 (0xF060) is WM_SYSCOMMAND
    // with SC_CLOSE. The code 0x100000011 is chosen because its low 32 bits are 17, an ordinary
    // key: cutting the code to 32 bits before the range check would make it act as that key.
    const struct {
        const char* what;
        std::set<DispatchTarget> windows;
        uint64_t code;
        Calls expected;
    } cases[] = {
        {"TV program, key 42: only WM_CLOSE", {T::DisplayTitled}, 42, {"post DISP 0x10 0 0"}},
        {"every TV program closes, in order",
         {T::Pvr, T::OlderDtv, T::DisplayTitled},
         0,
         {"post PVR 0x10 0 0", "post DTV 0x10 0 0", "post DISP 0x10 0 0"}},
        {"TV program gets the key", {T::DisplayTitled}, 8, {"post DISP 0x464 8 0"}},
        {"PVR without a titled display: no display fallback", {T::Pvr, T::DisplayAnyTitle}, 8, {"post PVR 0x464 8 0"}},
        {"display of any title", {T::DisplayAnyTitle}, 8, {"post DISPANY 0x464 8 0"}},
        {"any window titled TelvixDTV 3", {T::DtvTitleAnyClass}, 8, {"post DTVTITLE 0x464 8 0"}},
        {"TV and FM, key 35", {T::DisplayTitled, T::Fm}, 35, {"post DISP 0x464 35 0", "post FM 0x10 0 0"}},
        {"TV and FM, another key", {T::DisplayTitled, T::Fm}, 20, {"post DISP 0x464 20 0", "post FM 0x464 20 0"}},
        {"TV and the DVD player get the same key",
         {T::DisplayTitled, T::DvdPlayer},
         2,
         {"post DISP 0x464 2 0", "post DVD 0x100 80 1"}},
        {"WinDVR, key 0: 'X', no TV program started", {T::WinDvr}, 0, {"post WDVR 0x100 88 1"}},
        {"WinDVR without an entry for the key", {T::WinDvr}, 6, {}},
        {"WinDVR does not hold back the DVD player's start",
         {T::WinDvr},
         1,
         {"run \"C:\\Pro gram\\DVD.exe\" in C:\\Pro gram"}},
        {"WinDVR then FM", {T::WinDvr, T::Fm}, 2, {"post WDVR 0x100 76 1", "post FM 0x464 2 0"}},
        {"maker's DVD player before PowerDVD", {T::DvdPlayer, T::PowerDvd}, 1, {"post DVD 0x112 61536 0"}},
        {"PowerDVD, key 1: Ctrl+X", {T::PowerDvd}, 1, {"post PDVD 0x102 24 1"}},
        {"no FM program, key 35 starts it, a DVD player or not",
         {T::DvdPlayer},
         35,
         {"run \"C:\\FM\\TelvixFM.exe\" in C:\\FM"}},
        {"sleep key with a player running: no countdown", {T::PowerDvd}, 33, {}},
        {"no window, key 35 starts FM", {}, 35, {"run \"C:\\FM\\TelvixFM.exe\" in C:\\FM"}},
        {"no window, key 1 starts the DVD player", {}, 1, {"run \"C:\\Pro gram\\DVD.exe\" in C:\\Pro gram"}},
        {"no window, other key: nothing", {}, 5, {}},
        {"codes past the tables find nothing", {T::WinDvr, T::DvdPlayer}, 53, {}},
        {"huge codes too", {T::PowerDvd}, 0x100000011ull, {}},
        {"codes past the tables still reach the TV program", {T::DisplayTitled}, 60, {"post DISP 0x464 60 0"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // FM and DVD paths are set in every case, so an expected empty list means that the
        // dispatcher chose not to start them, not that it had nothing to start.
        f.state.FmPath = "C:\\FM\\TelvixFM.exe";
        f.state.DvdPath = "C:\\Pro gram\\DVD.exe";
        f.host.windows = c.windows;
        EXPECT_EQ(f.Key(c.code), c.expected) << c.what;
        (void)X;
    }
}

TEST(KeyDispatch, PowerKeyStartsATvProgram)
{
    // The rows fix the order of choice. With both pvr and dtv25 set, dtv25 wins while the family
    // flag is false and pvr wins when it is true; if only one of the two is set, that one is
    // started. dtv3 comes last: it is started only in the rows where both others are empty.
    const struct {
        const char* pvr;
        const char* dtv25;
        const char* dtv3;
        bool family;
        const char* started;
    } cases[] = {
        {"", "", "C:\\TV 3\\TelvixDTV.exe", false, "run \"C:\\TV 3\\TelvixDTV.exe\" in C:\\TV 3"},
        {"C:\\PVR\\PVR.exe", "C:\\TV25\\DTV.exe", "C:\\TV3\\DTV.exe", false, "run \"C:\\TV25\\DTV.exe\" in C:\\TV25"},
        {"C:\\PVR\\PVR.exe", "C:\\TV25\\DTV.exe", "", true, "run \"C:\\PVR\\PVR.exe\" in C:\\PVR"},
        {"C:\\PVR\\PVR.exe", "", "C:\\TV3\\DTV.exe", false, "run \"C:\\PVR\\PVR.exe\" in C:\\PVR"},
        {"", "C:\\TV25\\DTV.exe", "C:\\TV3\\DTV.exe", false, "run \"C:\\TV25\\DTV.exe\" in C:\\TV25"},
        {"", "", "NoFolder.exe", false, "run \"NoFolder.exe\""},
        {"", "", "", false, nullptr},
    };
    for (const auto& c : cases) {
        // No window is open in the fixture, so both power codes have nothing to close and must
        // give the same start.
        for (uint64_t key : {0u, 42u}) {
            Fixture f;
            f.state.PvrPath = c.pvr;
            f.state.Dtv25Path = c.dtv25;
            f.state.Dtv3Path = c.dtv3;
            f.state.PvrFamilyPresent = c.family;
            f.state.HidMode = true; // a power key starts the TV program in HID mode too
            // The exact comparison also shows that the key map is not loaded, although HID mode is
            // on, even in the last row where no path is set and nothing can start.
            EXPECT_EQ(f.Key(key), c.started ? Calls{c.started} : Calls{}) << c.pvr << c.dtv25 << c.dtv3;
        }
    }
}

TEST(KeyDispatch, RepeatFilterInUnsignedTicks)
{
    Fixture f;
    f.host.windows = {T::DisplayTitled};
    // Sets the clock itself instead of using Key(), which would step over the delay. Key 8 with a
    // titled display open posts a message whenever it gets through, so an empty list can only mean
    // that it was dropped.
    auto at = [&](uint32_t tick) {
        f.host.calls.clear();
        f.host.tick = tick;
        DispatchKey(8, f.state, f.host);
        return !f.host.calls.empty();
    };
    f.last = 5000;
    EXPECT_TRUE(at(5100));  // exactly the delay apart
    EXPECT_FALSE(at(5150)); // 50 ms later: dropped, the time stamp stays
    // Had the dropped key moved the stamp to 5150, the next one at 5220 would be only 70 ms away
    // and would be dropped too; a held key would then never repeat.
    EXPECT_EQ(f.last.load(), 5100u);
    EXPECT_TRUE(at(5220)); // 120 ms after the first
    // Across the wrap of the tick count.
    f.last = 0xFFFFFFC0u;
    // 0xFFFFFFC0 is 64 ticks before the wrap, so 0x10 is 64 + 16 = 80 ms later and 0x30 is 64 + 48
    // = 112 ms later. The difference is right only if it is taken in 32-bit unsigned arithmetic.
    EXPECT_FALSE(at(0x00000010u)); // 80 ms later
    EXPECT_TRUE(at(0x00000030u));  // 112 ms later
    EXPECT_EQ(f.last.load(), 0x30u);
    // Every key alike, also keys that do nothing.
    f.last = 9000;
    f.host.tick = 9050;
    DispatchKey(5, f.state, f.host);
    EXPECT_EQ(f.last.load(), 9000u);
    f.state.IrDelay = 0;
    // With a delay of 0 even a key in the same tick as the stamp passes, since a difference equal
    // to the delay is enough.
    EXPECT_TRUE(at(9000));
}

TEST(KeyDispatch, CountdownKeysOnlyForTheOwnCountdown)
{
    // One fixture for the whole test: each step relies on the countdown flag that the previous one
    // left.
    Fixture f;
    EXPECT_EQ(f.Key(33), Calls{"open countdown"});
    EXPECT_EQ(f.Key(33), Calls{"close countdown"});
    EXPECT_EQ(f.Key(17), Calls{}); // no countdown: OK does nothing
    f.Key(33);
    // The order matters here: the countdown is closed before the power goes off.
    EXPECT_EQ(f.Key(17), (Calls{"close countdown", "poweroff"}));
    // A TV program running: the keys go there instead.
    f.host.countdown = true;
    f.host.windows = {T::DisplayTitled};
    EXPECT_EQ(f.Key(17), Calls{"post DISP 0x464 17 0"});
    f.host.windows = {T::WinDvr};
    EXPECT_EQ(f.Key(17), Calls{"post WDVR 0x100 32 1"});
    // The countdown is still marked open at this point, yet key 33 does not close it while a
    // player window is there.
    EXPECT_EQ(f.Key(33), Calls{});
}

TEST(KeyDispatch, HidModeKeyMaps)
{
    // The key code is the row number: code 1 finds "Media Stop" here and "Page Down" in notes, so
    // the key sent tells which map was used. notes ends before row 2, which the case about
    // inheriting relies on.
    const KeyMapEntry general[] = {
        {"DVR/TV", "", ""}, {"DVD", "HID Key", "Media Stop"}, {"Prev", "HID Key", "Prev Track"}};
    const KeyMapEntry notes[] = {{"a", "", ""}, {"b", "HID Key", "Page Down"}};
    // The "load" lines show which files were tried and in what order. Codes 33, 42 and 52 have no
    // row in the three-row general map, so those cases end with the load and show only what the
    // dispatcher does besides the lookup.
    const struct {
        const char* what;
        std::set<DispatchTarget> windows;
        const char* foreground;
        std::vector<WindowKeyMap> maps;
        uint64_t code;
        Calls expected;
    } cases[] = {
        {"no entry for the foreground title: the general map",
         {},
         "Other",
         {{"Notes", "Notes.inf"}},
         1,
         {"load generalirconfig.inf", "hid Media Stop"}},
        {"the foreground title's map decides",
         {},
         "Notes",
         {{"Player", "Player.inf"}, {"Notes", "Notes.inf"}},
         1,
         {"load Notes.inf", "hid Page Down"}},
        {"first matching entry wins",
         {},
         "Notes",
         {{"Notes", "Notes.inf"}, {"Notes", "Player.inf"}},
         1,
         {"load Notes.inf", "hid Page Down"}},
        {"a short window map inherits nothing", {}, "Notes", {{"Notes", "Notes.inf"}}, 2, {"load Notes.inf"}},
        {"a window map that does not open: the general map",
         {},
         "Notes",
         {{"Notes", "Missing.inf"}},
         2,
         {"load Missing.inf", "load generalirconfig.inf", "hid Prev Track"}},
        {"FileName missing from the window list",
         {},
         "Notes",
         {{"Notes", "No Find Key"}},
         1,
         {"load No Find Key", "load generalirconfig.inf", "hid Media Stop"}},
        {"file names leading out of the folder are ignored",
         {},
         "Notes",
         {{"Notes", "..\\evil.inf"}, {"Notes", "C:\\x.inf"}, {"Notes", "sub/x.inf"}, {"Notes", "Notes.inf"}},
         1,
         {"trace", "trace", "trace", "load Notes.inf", "hid Page Down"}},
        {"title matching is exact",
         {},
         "notes",
         {{"Notes", "Notes.inf"}},
         1,
         {"load generalirconfig.inf", "hid Media Stop"}},
        {"TV program running: nothing goes there",
         {T::DisplayTitled, T::Fm},
         "Other",
         {},
         2,
         {"load generalirconfig.inf", "hid Prev Track"}},
        {"TV program, power key: closed, then the key map",
         {T::DisplayTitled},
         "Other",
         {},
         42,
         {"post DISP 0x10 0 0", "load generalirconfig.inf"}},
        {"WinDVR gets its key, then the key map; FM and players nothing",
         {T::WinDvr, T::Fm, T::DvdPlayer},
         "Other",
         {},
         2,
         {"post WDVR 0x100 76 1", "load generalirconfig.inf", "hid Prev Track"}},
        {"no countdown in HID mode", {}, "Other", {}, 33, {"load generalirconfig.inf"}},
        {"codes past the key map find nothing", {}, "Other", {}, 52, {"load generalirconfig.inf"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.state.HidMode = true;
        f.host.files["generalirconfig.inf"] = std::vector<KeyMapEntry>(std::begin(general), std::end(general));
        f.host.files["Notes.inf"] = std::vector<KeyMapEntry>(std::begin(notes), std::end(notes));
        // Present but empty: loading it succeeds and sends nothing, so picking it by mistake gives
        // a different list from falling back to the general map.
        f.host.files["Player.inf"] = {};
        f.host.windows = c.windows;
        // 99 lies outside the handles of the targets, so the foreground window is never mistaken
        // for a TV program or player.
        f.host.foreground = 99;
        f.host.foregroundTitle = c.foreground;
        // The state already points to this vector; assigning new contents keeps its address, so
        // the pointer needs no update.
        f.windowMaps = c.maps;
        EXPECT_EQ(f.Key(c.code), c.expected) << c.what;
    }
}

TEST(KeyDispatch, HidModeOperations)
{
    const struct {
        const char* what;
        KeyMapEntry entry;
        bool exists;
        bool starts;
        Calls expected;
    } cases[] = {
        {"a program path with blanks that exists is quoted",
         {"k", "Run .exe", "C:\\Program Files\\Player.exe"},
         true,
         true,
         {"run \"C:\\Program Files\\Player.exe\""}},
        {"a command line with arguments goes as it is",
         {"k", "Run .exe", "notepad.exe C:\\a.txt"},
         false,
         true,
         {"run notepad.exe C:\\a.txt"}},
        {"a program that does not start: one Launch Error",
         {"k", "Run .exe", "C:\\none.exe"},
         false,
         false,
         {"run C:\\none.exe", "Launch Error"}},
        {"operation names are exact", {"k", "run .exe", "C:\\x.exe"}, true, true, {}},
        {"HID key", {"k", "HID Key", "Close"}, false, true, {"hid Close"}},
        {"the dialog's spelling of the refresh key",
         {"k", "HID Key", "Browser Refresh"},
         false,
         true,
         {"hid Browser Refresh"}},
        {"unknown key name: traced, nothing sent", {"k", "HID Key", "close"}, false, true, {"trace"}},
        {"no operation", {"k", "No Find Key", "Up"}, false, true, {}},
        {"HID key operation, other case", {"k", "hid key", "Up"}, false, true, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.state.HidMode = true;
        // Three blank rows put the entry under test at row 3, the code pressed below. With no
        // foreground title or window maps set, the general map is the one loaded.
        f.host.files["generalirconfig.inf"] = {KeyMapEntry(), KeyMapEntry(), KeyMapEntry(), c.entry};
        // The whole argument is registered as a file name, which is what separates a path with
        // blanks from a command line with arguments.
        if (c.exists)
            f.host.existing.insert(c.entry.Argument);
        f.host.runSucceeds = c.starts;
        Calls expected = {"load generalirconfig.inf"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(f.Key(3), expected) << c.what;
    }
}

TEST(KeyDispatch, StoredPathsToCommandLines)
{
    std::string folder;
    EXPECT_EQ(QuotedCommandLine("C:\\Program Files\\TV\\TelvixDTV.exe"), "\"C:\\Program Files\\TV\\TelvixDTV.exe\"");
    EXPECT_TRUE(ProgramFolder("C:\\Program Files\\TV\\TelvixDTV.exe", folder));
    // The folder comes without its last backslash. A name without any folder makes the call return
    // false, in line with the "NoFolder.exe" start that names no folder.
    EXPECT_EQ(folder, "C:\\Program Files\\TV");
    EXPECT_FALSE(ProgramFolder("TelvixDTV.exe", folder));
}
