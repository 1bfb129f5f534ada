// The default key table, the players' key strings and the HID key names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KeyTables.h"

using namespace tvx;

namespace {
// A made-up scan code, so that the tests see which key it was asked for.
uint32_t FakeScan(uint32_t vk)
{
    // The offset makes the scan code differ from the key it belongs to: 'X' is 0x58 and gives
    // 0x158. A table that put the virtual key itself in LParam, or asked for another key, fails
    // the comparison.
    return vk + 0x100;
}

// The expected LParam of a Windows key message: repeat count 1 in the low word, the scan code from
// bit 16, the extended-key flag at bit 24.
uint32_t Lp(uint32_t vk, bool extended)
{
    // The parts are added, not ORed. The fake scan code already reaches bit 24 after the shift, so
    // the extended flag carries into bit 25: for 'X' the sum is 0x01580001 without the flag and
    // 0x02580001 with it.
    return (FakeScan(vk) << 16) + 1 + (extended ? 1u << 24 : 0);
}

// Counts the codes that have a key. A message of 0 marks a slot without one, which is what null
// and empty key strings give.
int Entries(const char* const* strings)
{
    PlayerKeyMessage table[kPlayerKeyEntries];
    BuildPlayerKeyTable(strings, kPlayerKeyEntries, table, FakeScan);
    int n = 0;
    for (const PlayerKeyMessage& m : table)
        n += m.Message != 0;
    return n;
}
} // namespace

TEST(DefaultKeyTable, RowsCodesAndRemoteMasks)
{
    // The index is both row and code. The values use the low three bits, so 7 sets all of them, 6
    // the upper two and 3 the lower two; rows 0, 1 and 36 have none.
    const uint32_t masks[47] = {0, 0, 7, 7, 7, 7, 7, 7, 7, 3, 7, 3, 3, 3, 7, 7, 7, 3, 7, 7, 7, 7, 7, 7,
                                7, 7, 7, 7, 7, 7, 7, 7, 3, 7, 3, 3, 0, 6, 6, 6, 2, 6, 2, 6, 6, 2, 2};
    for (int i = 0; i < 47; ++i) {
        // Code equal to row number is what lets a caller index the table by code, as the checks of
        // rows 42 and 5 below do.
        EXPECT_EQ(g_DefaultKeyTable[i].Code, static_cast<uint32_t>(i));
        EXPECT_EQ(g_DefaultKeyTable[i].Mask, masks[i]) << i;
    }
    // Unused rows need a code of their own, because 0 is the code of the first row and would match
    // it.
    for (int i = 47; i < kDefaultKeyRows; ++i) {
        EXPECT_EQ(g_DefaultKeyTable[i].Code, kEmptyKeyCode);
        EXPECT_STREQ(g_DefaultKeyTable[i].Button, "");
        EXPECT_EQ(g_DefaultKeyTable[i].Mask, 0u);
    }
    // Every assignment is one the dispatch carries out.
    std::vector<HidKeyEvent> events;
    // The loop takes in the padding rows too, whose operation is empty. HidKeyEvents is asked only
    // for "HID Key" rows; the argument of a "Run .exe" row is a path and is not checked here.
    for (const DefaultKeyRecord& r : g_DefaultKeyTable) {
        const std::string op = r.Operation;
        EXPECT_TRUE(op.empty() || op == "Run .exe" || (op == "HID Key" && HidKeyEvents(r.Argument, events)))
            << r.Button;
    }
    EXPECT_STREQ(g_DefaultKeyTable[42].Button, "Power");
    EXPECT_STREQ(g_DefaultKeyTable[5].Argument, "All Minimize");
}

TEST(PlayerKeys, EveryKeyStringForm)
{
    using namespace keys;
    // Names match in either case, and a trailing underscore turns a press into a release. CTRL_
    // plus a letter gives a character message with the control code, 24 for X, the 24th letter. F1
    // to F9 count up from 0x70. Arrow and page keys carry the extended flag, and the two command
    // messages have LParam 0.
    const struct {
        const char* s;
        PlayerKeyMessage m;
    } cases[] = {
        {"CTRL_X", {kWmChar, 24, Lp('X', false)}},
        {"CTRL_C", {kWmChar, 3, Lp('C', false)}},
        {"ctrl_x", {kWmChar, 24, Lp('X', false)}},
        {"UP", {kWmKeyDown, kUp, Lp(kUp, true)}},
        {"down", {kWmKeyDown, kDown, Lp(kDown, true)}},
        {"LEFT", {kWmKeyDown, kLeft, Lp(kLeft, true)}},
        {"RIGHT", {kWmKeyDown, kRight, Lp(kRight, true)}},
        {"LEFT_", {kWmKeyUp, kLeft, Lp(kLeft, true)}},
        {"UP_", {kWmKeyUp, kUp, Lp(kUp, true)}},
        {"PAGEDOWN", {kWmKeyDown, kNext, Lp(kNext, true)}},
        {"PAGEUP", {kWmKeyDown, kPrior, Lp(kPrior, true)}},
        {"END", {kWmKeyDown, kEnd, Lp(kEnd, true)}},
        {"HOME", {kWmKeyDown, kHome, Lp(kHome, true)}},
        {"SPACE", {kWmKeyDown, kSpace, Lp(kSpace, false)}},
        {"ENTER", {kWmKeyDown, kReturn, Lp(kReturn, false)}},
        {"ESC", {kWmKeyDown, kEscape, Lp(kEscape, false)}},
        {"+", {kWmKeyDown, kAdd, Lp(kAdd, false)}},
        {"-", {kWmKeyDown, kSubtract, Lp(kSubtract, false)}},
        {"SYS_CLOSE", {kWmSysCommand, kScClose, 0}},
        {"0_", {kWmKeyUp, '0', Lp('0', false)}},
        {"9_", {kWmKeyUp, '9', Lp('9', false)}},
        {"F1", {kWmKeyDown, 0x70, Lp(0x70, false)}},
        {"f9", {kWmKeyDown, 0x78, Lp(0x78, false)}},
        {"ULEADMUTE", {kWmCommand, 32799, 0}},
        {"P", {kWmKeyDown, 'P', Lp('P', false)}},
        {"p", {kWmKeyDown, 'P', Lp('P', false)}},
        {"1", {kWmKeyDown, '1', Lp('1', false)}},
        // Not one of the forms: its first character.
        {"CTRL_", {kWmKeyDown, 'C', Lp('C', false)}},
        {"F10", {kWmKeyDown, 'F', Lp('F', false)}},
        {"10_", {kWmKeyDown, '1', Lp('1', false)}},
        {"UPX", {kWmKeyDown, 'U', Lp('U', false)}},
        {nullptr, {0, 0, 0}},
        {"", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The three fields are compared one by one, so a failure tells which part of the message
        // is wrong for which string.
        const PlayerKeyMessage m = PlayerKeyFromString(c.s, FakeScan);
        EXPECT_EQ(m.Message, c.m.Message) << (c.s ? c.s : "(null)");
        EXPECT_EQ(m.WParam, c.m.WParam) << (c.s ? c.s : "(null)");
        EXPECT_EQ(m.LParam, c.m.LParam) << (c.s ? c.s : "(null)");
    }
}

TEST(PlayerKeys, TheThreePlayersTables)
{
    PlayerKeyMessage dvd[kPlayerKeyEntries], pdvd[kPlayerKeyEntries], wdvr[kPlayerKeyEntries];
    BuildPlayerKeyTable(kDvdPlayerKeyStrings, kPlayerKeyEntries, dvd, FakeScan);
    BuildPlayerKeyTable(kPowerDvdKeyStrings, kPlayerKeyEntries, pdvd, FakeScan);
    BuildPlayerKeyTable(kWinDvrKeyStrings, kPlayerKeyEntries, wdvr, FakeScan);
    // Entries builds a table of its own on each call, so the three above stay as they are. The
    // totals notice a lost or added string; a string moved to another code shows only in the
    // single slots checked below.
    EXPECT_EQ(Entries(kDvdPlayerKeyStrings), 39);
    EXPECT_EQ(Entries(kPowerDvdKeyStrings), 35);
    EXPECT_EQ(Entries(kWinDvrKeyStrings), 33);
    // Key 1: the maker's player closes, PowerDVD gets Ctrl+X.
    EXPECT_EQ(dvd[1].Message, keys::kWmSysCommand);
    EXPECT_EQ(dvd[1].WParam, keys::kScClose);
    EXPECT_EQ(pdvd[1].Message, keys::kWmChar);
    EXPECT_EQ(pdvd[1].WParam, 24u);
    EXPECT_EQ(wdvr[1].Message, 0u);
    // Key 0 only for WinDVR: 'X'.
    EXPECT_EQ(wdvr[0].Message, keys::kWmKeyDown);
    EXPECT_EQ(wdvr[0].WParam, static_cast<uint32_t>('X'));
    EXPECT_EQ(dvd[0].Message, 0u);
    EXPECT_EQ(dvd[20].Message, keys::kWmCommand);  // mute of the maker's player
    // The same code differs by the underscore alone: the first player is sent the release of the
    // key, the second the press.
    EXPECT_EQ(dvd[11].Message, keys::kWmKeyUp);    // "LEFT_"
    EXPECT_EQ(pdvd[11].Message, keys::kWmKeyDown); // "LEFT"
    EXPECT_EQ(wdvr[19].WParam, keys::kNext);       // "PAGEDOWN"
    EXPECT_EQ(dvd[22].WParam, static_cast<uint32_t>('1'));
    EXPECT_EQ(dvd[22].Message, keys::kWmKeyUp); // "1_"
    EXPECT_EQ(dvd[33].WParam, 0x73u);           // "F4"
    // The default table has assignments up to code 46, but from 42, "Power", on the players are
    // sent nothing.
    for (int code = 42; code < kPlayerKeyEntries; ++code) {
        EXPECT_EQ(dvd[code].Message, 0u);
        EXPECT_EQ(pdvd[code].Message, 0u);
        EXPECT_EQ(wdvr[code].Message, 0u);
    }
}

TEST(HidKeys, NamesAndTheirEvents)
{
    // The set drops repeated names, so the size counts different names rather than array elements.
    std::set<std::string> names(std::begin(kHidKeyNames), std::end(kHidKeyNames));
    EXPECT_EQ(names.size(), 73u);
    std::vector<HidKeyEvent> ev;
    for (const std::string& n : names)
        EXPECT_TRUE(HidKeyEvents(n, ev)) << n;

    ASSERT_TRUE(HidKeyEvents("Close", ev));
    ASSERT_EQ(ev.size(), 4u);
    // Alt+F4: the modifier goes down first and comes up last, so that F4 is pressed and released
    // while Alt is held.
    EXPECT_TRUE(ev[0].VirtualKey == keys::kMenu && !ev[0].KeyUp);
    EXPECT_TRUE(ev[1].VirtualKey == 0x73 && !ev[1].KeyUp);
    EXPECT_TRUE(ev[2].VirtualKey == 0x73 && ev[2].KeyUp);
    EXPECT_TRUE(ev[3].VirtualKey == keys::kMenu && ev[3].KeyUp);

    ASSERT_TRUE(HidKeyEvents("Rewind", ev));
    // Six events are a press and a release for each of three keys. The presses fill 0 to 2, so 'B'
    // is the last key down, and Control is the last one up.
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[2].VirtualKey, 'B');
    EXPECT_EQ(ev[5].VirtualKey, keys::kControl);

    // Keys without a modifier give one press and one release. Both spellings of the browser
    // refresh name must lead to the same key.
    const struct {
        const char* name;
        uint8_t vk;
    } plain[] = {{"Up", keys::kUp},
                 {"Back Space", keys::kBack},
                 {"7", '7'},
                 {"Q", 'Q'},
                 {"Page Down", keys::kNext},
                 {"Play/Pause", keys::kMediaPlayPause},
                 {"Mute", keys::kVolumeMute},
                 {"Mail", keys::kLaunchMail},
                 {"System Sleep", keys::kSleep},
                 {"Browser Rereash", keys::kBrowserRefresh},
                 {"Browser Refresh", keys::kBrowserRefresh}};
    for (const auto& p : plain) {
        ASSERT_TRUE(HidKeyEvents(p.name, ev)) << p.name;
        ASSERT_EQ(ev.size(), 2u) << p.name;
        EXPECT_EQ(ev[0].VirtualKey, p.vk) << p.name;
        EXPECT_TRUE(!ev[0].KeyUp && ev[1].KeyUp && ev[1].VirtualKey == p.vk) << p.name;
    }
    // Names must match whole and in exact case: "Q" is a name but "a" is not, and a trailing blank
    // is enough to refuse "Up ". "No Find Key" is what a missing profile value reads as, so a row
    // without an argument sends nothing.
    for (const char* bad : {"close", "Browser Reresh", "", "a", "AB", "F1", "Up ", "No Find Key"}) {
        EXPECT_FALSE(HidKeyEvents(bad, ev)) << bad;
        // The vector still holds the two events of the last good name when the first bad one is
        // tried, so a refusal has to clear it.
        EXPECT_TRUE(ev.empty());
    }
}

// The names the key operation dialog offers: 73 different ones, each sent
// by the dispatch as the same keys as its dispatch spelling.
TEST(HidKeys, EveryNameTheDialogOffersIsSent)
{
    std::set<std::string> offered(std::begin(kHidKeyDialogNames), std::end(kHidKeyDialogNames));
    EXPECT_EQ(offered.size(), 73u);
    std::vector<HidKeyEvent> ev;
    for (const std::string& n : offered)
        EXPECT_TRUE(HidKeyEvents(n, ev)) << n;
    std::set<std::string> sent(std::begin(kHidKeyNames), std::end(kHidKeyNames));
    // The two lists spell this one name differently. With it taken out of both, the remaining 72
    // names must be identical.
    sent.erase("Browser Rereash");
    offered.erase("Browser Refresh");
    EXPECT_EQ(offered, sent);
    // The set has lost the order, so positions are checked on the array itself.
    EXPECT_STREQ(kHidKeyDialogNames[0], "Up");
    EXPECT_STREQ(kHidKeyDialogNames[4], "Enter");
    EXPECT_STREQ(kHidKeyDialogNames[43], "Media Player");
    EXPECT_STREQ(kHidKeyDialogNames[72], "Rewind");
}
