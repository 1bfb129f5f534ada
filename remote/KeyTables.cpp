/*
 * Holds the default assignments and player key strings by button number, and translates two kinds
 * of key name. PlayerKeyFromString turns a player's string into one window message, and
 * BuildPlayerKeyTable applies it to a whole string table so that a button number can index the
 * result. HidKeyEvents turns a "HID Key" name into a sequence of key presses and releases. Nothing
 * is sent from here: callers get plain values, and scan codes come from the function they pass in.
 */
#include "KeyTables.h"

#include <cstring>

namespace tvx {

namespace {
// Must stay equal to kOperationHidKey and kOperationRunProgram in KeyMap.cpp, because
// IsValidKeyMapRow accepts only these exact spellings besides an empty or missing operation.
const char* const HID = "HID Key";
const char* const RUN = "Run .exe";
} // namespace

// Rows 0 to 46 carry their own index as Code, so keep the order when editing. Mask is a sum of
// bits: 6 is 2 + 4, so "Recall" is on remote types 2 and 3, while 7 means all three.
const DefaultKeyRecord g_DefaultKeyTable[kDefaultKeyRows] = {
    {0, "DVR/TV", "", "", 0},
    {1, "DVD/VCD", "", "", 0},
    {2, "Last Chan/Previous Chapter", HID, "Prev Track", 7},
    {3, "Guide/Menu", HID, "Browser Back", 7},
    {4, "Record", HID, "Close", 7},
    {5, "TV / Video", HID, "All Minimize", 7},
    {6, "Next Chapter", HID, "Next Track", 7},
    {7, "Stop / LIVE", HID, "Media Stop", 7},
    {8, "Play/Pause/Timeshift", HID, "Play/Pause", 7},
    {9, "Setup", HID, "Select All", 3},
    {10, "Backward", HID, "Back Space", 7},
    {11, "LEFT", HID, "Left", 3},
    {12, "UP", HID, "Up", 3},
    {13, "RIGHT", HID, "Right", 3},
    {14, "DOWN", HID, "Down", 7},
    {15, "Forward", HID, "Space", 7},
    {16, "Chn Up/Angle", HID, "Mail", 7},
    {17, "OK", HID, "Enter", 3},
    {18, "Volume Up", HID, "Volume Up", 7},
    {19, "Chn Down/Subtitle", HID, "Browser Home", 7},
    {20, "Mute", HID, "Mute", 7},
    {21, "Volume Down", HID, "Volume Down", 7},
    {22, "1", HID, "1", 7},
    {23, "2", HID, "2", 7},
    {24, "3", HID, "3", 7},
    {25, "4", HID, "4", 7},
    {26, "5", HID, "5", 7},
    {27, "6", HID, "6", 7},
    {28, "7", HID, "7", 7},
    {29, "8", HID, "8", 7},
    {30, "9", HID, "9", 7},
    {31, "0", HID, "0", 7},
    {32, "CC/Lanuage", RUN, "C:\\Windows\\ehome\\ehshell.exe", 3},
    {33, "Sleep", HID, "System Sleep", 7},
    {34, "Chn Surf", HID, "Copy", 3},
    {35, "FM", "", "", 3},
    {36, "Zoom", HID, "Media Player", 0},
    {37, "Recall", "", "", 6},
    {38, "CC/SubTitle", "", "", 6},
    {39, "MTS/Lanuage", "", "", 6},
    {40, "EPG/Menu", "", "", 2},
    {41, "Chn Surf/Angle", "", "", 6},
    {42, "Power", "", "", 2},
    {43, "A", "", "", 6},
    {44, "B", "", "", 6},
    {45, "C", "", "", 2},
    {46, "D", "", "", 2},
    {kEmptyKeyCode, "", "", "", 0},
    {kEmptyKeyCode, "", "", "", 0},
    {kEmptyKeyCode, "", "", "", 0},
    {kEmptyKeyCode, "", "", "", 0},
    {kEmptyKeyCode, "", "", "", 0},
    {kEmptyKeyCode, "", "", "", 0},
};

// clang-format off
const char* const kDvdPlayerKeyStrings[kPlayerKeyEntries] = {
    nullptr, "SYS_CLOSE", "P", "T", "G", "F5", "N", "S", "SPACE", "E",
    "B", "LEFT_", "UP_", "RIGHT_", "DOWN_", "F", "A", "ENTER", "+", "U",
    "ULEADMUTE", "-", "1_", "2_", "3_", "4_", "5_", "6_", "7_", "8_",
    "9_", "0_", "L", "F4", "F6", nullptr, "W", nullptr, "U", "L",
    "M", "A"};
// The index is the button number, so inserting a string shifts those after it. Only 42 of the 53
// entries are spelled out; the language makes the rest null, which gives Message 0. Entry 11 is
// "LEFT", a key-down, where the table above has "LEFT_", a key-up.
const char* const kPowerDvdKeyStrings[kPlayerKeyEntries] = {
    nullptr, "CTRL_X", "P", "L", nullptr, nullptr, "N", "S", "SPACE", "CTRL_C",
    "B", "LEFT", "UP", "RIGHT", "DOWN", "F", "A", "ENTER", "+", "U",
    "Q", "-", "1", "2", "3", "4", "5", "6", "7", "8",
    "9", "0", "H", nullptr, nullptr, nullptr, "Z", nullptr, "U", "H",
    "L", "A"};
// The up and down arrows serve the volume buttons here: entries 18 and 21 are "UP" and "DOWN",
// while the direction buttons 11 to 14 have no key.
const char* const kWinDvrKeyStrings[kPlayerKeyEntries] = {
    "X", nullptr, "L", "E", "HOME", "I", nullptr, "END", "T", "O",
    "R", nullptr, nullptr, nullptr, nullptr, "S", "PAGEUP", "SPACE", "UP", "PAGEDOWN",
    "M", "DOWN", "1", "2", "3", "4", "5", "6", "7", "8",
    "9", "0", "C", nullptr, "K", nullptr, "Z", "L", "C", nullptr,
    "E", "K"};
// clang-format on

namespace {
// Folds only ASCII letters, so the result does not depend on the locale. Both pointers must be
// valid strings.
bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    // The loop stops at the shorter string, so this is true only when both have ended: "UP" does
    // not match "UP_".
    return *a == *b;
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

struct NamedKey {
    const char* Name;
    uint8_t Key;
};

// Bit 24 of a key message's LParam marks an extended key, such as an arrow of the separate cursor
// block.
constexpr uint32_t kExtended = 1u << 24;

// Builds the LParam of a key message: repeat count 1 in the low word, scan code from bit 16. Scan
// code 0x48 with the extended flag gives 0x01480001. Without a scan function the scan code is 0.
uint32_t KeyLParam(ScanCodeFn scan, uint32_t vk, bool extended)
{
    return ((scan ? scan(vk) : 0) << 16) + 1 + (extended ? kExtended : 0);
}

const NamedKey kArrows[] = {{"UP", keys::kUp}, {"DOWN", keys::kDown}, {"LEFT", keys::kLeft}, {"RIGHT", keys::kRight}};
// The trailing underscore selects a key-up message for the same virtual keys.
const NamedKey kArrowsUp[] = {
    {"UP_", keys::kUp}, {"DOWN_", keys::kDown}, {"LEFT_", keys::kLeft}, {"RIGHT_", keys::kRight}};
const NamedKey kPaging[] = {
    {"PAGEDOWN", keys::kNext}, {"PAGEUP", keys::kPrior}, {"END", keys::kEnd}, {"HOME", keys::kHome}};
const NamedKey kPlain[] = {{"SPACE", keys::kSpace},
                           {"ENTER", keys::kReturn},
                           {"ESC", keys::kEscape},
                           {"+", keys::kAdd},
                           {"-", keys::kSubtract}};

// The result points into the static table and stays valid. The callers pass the table sizes as
// literals, so a row added to a table is found only after its count is raised too.
const NamedKey* FindNamed(const NamedKey* table, size_t n, const char* s)
{
    for (size_t i = 0; i < n; ++i)
        if (EqualsNoCase(table[i].Name, s))
            return &table[i];
    return nullptr;
}
} // namespace

// Tries the special spellings first and falls back to the first character. That order is needed:
// "SPACE" would otherwise end up as the letter S. Names are matched without regard to case.
PlayerKeyMessage PlayerKeyFromString(const char* s, ScanCodeFn scan)
{
    if (!s || !*s)
        return PlayerKeyMessage{0, 0, 0};
    // The length test guarantees that a character follows the prefix, so s[5] is not the
    // terminator.
    if (std::strlen(s) > 5 && EqualsNoCase(std::string(s, 5).c_str(), "CTRL_")) {
        // The control character of a letter is the same for either case.
        const char c = Upper(s[5]);
        const uint32_t code = static_cast<uint8_t>(c);
        // A control character lies 0x40 below its capital letter: "CTRL_X" gives 0x58 - 0x40 =
        // 0x18. The scan code is still looked up for the letter itself.
        return PlayerKeyMessage{keys::kWmChar, code - 0x40, KeyLParam(scan, code, false)};
    }
    if (const NamedKey* k = FindNamed(kArrows, 4, s))
        return {keys::kWmKeyDown, k->Key, KeyLParam(scan, k->Key, true)};
    if (const NamedKey* k = FindNamed(kArrowsUp, 4, s))
        return {keys::kWmKeyUp, k->Key, KeyLParam(scan, k->Key, true)};
    if (const NamedKey* k = FindNamed(kPaging, 4, s))
        return {keys::kWmKeyDown, k->Key, KeyLParam(scan, k->Key, true)};
    if (const NamedKey* k = FindNamed(kPlain, 5, s))
        return {keys::kWmKeyDown, k->Key, KeyLParam(scan, k->Key, false)};
    if (EqualsNoCase(s, "SYS_CLOSE"))
        return {keys::kWmSysCommand, keys::kScClose, 0};
    // "5_" gives a key-up with WParam 0x35, since a digit's virtual key equals its ASCII code. A
    // plain "5" goes to the fallback and gives a key-down.
    if (s[0] >= '0' && s[0] <= '9' && s[1] == '_' && !s[2]) {
        const uint32_t digit = static_cast<uint8_t>(s[0]);
        return {keys::kWmKeyUp, digit, KeyLParam(scan, digit, false)};
    }
    // Takes F1 to F9 only: "F5" gives 0x70 + 4 = 0x74. A lone "F" has no digit and goes on to the
    // fallback as the letter.
    if (Upper(s[0]) == 'F' && s[1] >= '1' && s[1] <= '9' && !s[2]) {
        const uint32_t vk = keys::kF1 + static_cast<uint32_t>(s[1] - '1');
        return {keys::kWmKeyDown, vk, KeyLParam(scan, vk, false)};
    }
    // Must come before the fallback, which would read this name as the letter U.
    if (EqualsNoCase(s, "ULEADMUTE"))
        return {keys::kWmCommand, 32799, 0};
    // Anything left counts by its first character alone. Virtual keys of letters are the ASCII
    // capitals, so "p" and "P" both give 0x50.
    const uint32_t code = static_cast<uint8_t>(Upper(s[0]));
    return {keys::kWmKeyDown, code, KeyLParam(scan, code, false)};
}

// The table needs room for count entries. A null keyStrings fills them all with Message 0, so no
// button has a key.
void BuildPlayerKeyTable(const char* const* keyStrings, int count, PlayerKeyMessage* table, ScanCodeFn scan)
{
    for (int i = 0; i < count; ++i)
        table[i] = PlayerKeyFromString(keyStrings ? keyStrings[i] : nullptr, scan);
}

namespace {
struct HidKeyRow {
    // Matched with case, unlike the player strings, so the spelling here must equal the one in
    // kHidKeyNames.
    const char* Name;
    uint8_t Keys[3]; // pressed left to right, released in reverse; 0 ends
};

// The lettered and numbered keys are built from the name itself.
const HidKeyRow kHidRows[] = {
    {"Up", {keys::kUp}},
    {"Down", {keys::kDown}},
    {"Left", {keys::kLeft}},
    {"Right", {keys::kRight}},
    {"Space", {keys::kSpace}},
    {"Enter", {keys::kReturn}},
    {"Back Space", {keys::kBack}},
    {"Home", {keys::kHome}},
    {"End", {keys::kEnd}},
    {"Page Up", {keys::kPrior}},
    {"Page Down", {keys::kNext}},
    {"Play/Pause", {keys::kMediaPlayPause}},
    {"Media Stop", {keys::kMediaStop}},
    {"Next Track", {keys::kMediaNextTrack}},
    {"Prev Track", {keys::kMediaPrevTrack}},
    {"Volume Up", {keys::kVolumeUp}},
    {"Volume Down", {keys::kVolumeDown}},
    {"Mute", {keys::kVolumeMute}},
    {"Media Player", {keys::kLaunchMediaSelect}},
    {"Mail", {keys::kLaunchMail}},
    {"Browser Back", {keys::kBrowserBack}},
    {"Browser Forward", {keys::kBrowserForward}},
    {"Browser Rereash", {keys::kBrowserRefresh}},
    {"Browser Stop", {keys::kBrowserStop}},
    {"Browser Home", {keys::kBrowserHome}},
    {"System Sleep", {keys::kSleep}},
    {"All Minimize", {keys::kLWin, 'D'}},
    {"Select Windows", {keys::kLWin, keys::kTab}},
    {"Close", {keys::kMenu, 0x73 /* F4 */}},
    {"Zoom", {keys::kMenu, keys::kReturn}},
    {"Select All", {keys::kControl, 'A'}},
    {"Copy", {keys::kControl, 'C'}},
    {"Paste", {keys::kControl, 'V'}},
    {"Undo", {keys::kControl, 'Z'}},
    {"Redo", {keys::kControl, 'Y'}},
    {"Forward", {keys::kControl, keys::kShift, 'F'}},
    {"Rewind", {keys::kControl, keys::kShift, 'B'}},
};
} // namespace

// clang-format off
const char* const kHidKeyNames[73] = {
    "Up", "Down", "Left", "Right", "Space", "Enter", "Back Space",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Home", "End", "Page Up", "Page Down",
    "Play/Pause", "Media Stop", "Next Track", "Prev Track",
    "Volume Up", "Volume Down", "Mute", "Media Player", "Mail",
    "Browser Back", "Browser Forward", "Browser Rereash", "Browser Stop", "Browser Home",
    "System Sleep", "All Minimize", "Select Windows", "Close", "Zoom",
    "Select All", "Copy", "Paste", "Undo", "Redo", "Forward", "Rewind"};
// The order differs from kHidKeyNames ("Enter" comes before "Space" here), so an index into one
// list must not be used in the other; pass the name instead.
const char* const kHidKeyDialogNames[73] = {
    "Up", "Down", "Left", "Right", "Enter", "Space", "Back Space",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Media Player", "Play/Pause", "Media Stop", "Prev Track", "Next Track",
    "Volume Up", "Volume Down", "Mute",
    "Browser Refresh", "Browser Back", "Browser Forward", "Browser Stop", "Browser Home",
    "All Minimize", "Close", "Mail", "Select All", "Copy", "Paste", "Undo", "Redo",
    "Select Windows", "System Sleep", "Zoom", "Home", "End", "Page Up", "Page Down",
    "Forward", "Rewind"};
// clang-format on

bool HidKeyEvents(const std::string& name, std::vector<HidKeyEvent>& events)
{
    // Cleared first, so an unknown name leaves no events of an earlier call behind.
    events.clear();
    uint8_t pressed[3] = {};
    int n = 0;
    // Digits and capital letters have their ASCII code as virtual key, so they need no row. A
    // small "a" fails this test and matches no row either.
    if (name.size() == 1 && ((name[0] >= '0' && name[0] <= '9') || (name[0] >= 'A' && name[0] <= 'Z'))) {
        pressed[n++] = static_cast<uint8_t>(name[0]);
    } else {
        // The dialog offers a spelling that the rows do not have, so it is mapped to theirs before
        // the search.
        const std::string lookup = name == "Browser Refresh" ? std::string("Browser Rereash") : name;
        for (const HidKeyRow& row : kHidRows) {
            if (lookup != row.Name)
                continue;
            // Unused places in a row are zero and end the list. The bound is needed for rows with
            // three keys, such as "Forward", which have no zero.
            while (n < 3 && row.Keys[n]) {
                pressed[n] = row.Keys[n];
                ++n;
            }
            break;
        }
    }
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i)
        events.push_back(HidKeyEvent{pressed[i], false});
    // Releasing in reverse keeps the modifier down around the other key: "Copy" gives Control
    // down, C down, C up, Control up.
    for (int i = n - 1; i >= 0; --i)
        events.push_back(HidKeyEvent{pressed[i], true});
    return true;
}

} // namespace tvx
