// The key mapper's built-in tables over the remote's button numbers
// (RemoteKeyCode, 0-46): the default key table (button names, default
// key-map assignment, the remotes that carry each button), the key strings
// of the players it drives when no TV program runs, and the key names that
// the "HID Key" operation synthesises. Platform-free: message and key codes
// are the system's numbers, spelled out here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

namespace keys {
// Window messages.
constexpr uint32_t kWmClose = 0x0010, kWmKeyDown = 0x0100, kWmKeyUp = 0x0101, kWmChar = 0x0102;
constexpr uint32_t kWmCommand = 0x0111, kWmSysCommand = 0x0112, kScClose = 0xF060;
// Virtual keys.
constexpr uint8_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kShift = 0x10, kControl = 0x11, kMenu = 0x12;
constexpr uint8_t kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24;
constexpr uint8_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kLWin = 0x5B, kSleep = 0x5F;
constexpr uint8_t kAdd = 0x6B, kSubtract = 0x6D, kF1 = 0x70;
constexpr uint8_t kBrowserBack = 0xA6, kBrowserForward = 0xA7, kBrowserRefresh = 0xA8, kBrowserStop = 0xA9;
constexpr uint8_t kBrowserHome = 0xAC, kVolumeMute = 0xAD, kVolumeDown = 0xAE, kVolumeUp = 0xAF;
constexpr uint8_t kMediaNextTrack = 0xB0, kMediaPrevTrack = 0xB1, kMediaStop = 0xB2, kMediaPlayPause = 0xB3;
constexpr uint8_t kLaunchMail = 0xB4, kLaunchMediaSelect = 0xB5;
} // namespace keys

// Buttons with a fixed meaning in the key dispatch.
enum RemoteKeyCode : uint32_t {
    RKC_DVR_TV = 0,
    RKC_DVD_VCD = 1,
    RKC_OK = 17,
    RKC_SLEEP = 33,
    RKC_FM = 35,
    RKC_POWER = 42,
};

constexpr int kDefaultKeyRows = 53; // rows 47-52 are empty
constexpr int kPlayerKeyEntries = 53;
constexpr uint32_t kEmptyKeyCode = 65535;

struct DefaultKeyRecord {
    uint32_t Code; // the button's number; kEmptyKeyCode for an empty row
    const char* Button;
    const char* Operation; // "HID Key", "Run .exe" or ""
    const char* Argument;
    uint32_t Mask; // 1, 2, 4: remote types 1, 2, 3 carry the button
};
extern const DefaultKeyRecord g_DefaultKeyTable[kDefaultKeyRows];

// One message for a player: Message 0 means no key for this player.
struct PlayerKeyMessage {
    uint32_t Message;
    uint32_t WParam;
    uint32_t LParam;
};

// Key strings of the maker's DVD player, PowerDVD and WinDVR, by button
// number (null: none).
extern const char* const kDvdPlayerKeyStrings[kPlayerKeyEntries];
extern const char* const kPowerDvdKeyStrings[kPlayerKeyEntries];
extern const char* const kWinDvrKeyStrings[kPlayerKeyEntries];

// The scan code of a virtual key (the system's MapVirtualKey on Windows).
using ScanCodeFn = uint32_t (*)(uint32_t virtualKey);
// The message of one key string.
PlayerKeyMessage PlayerKeyFromString(const char* keyString, ScanCodeFn scan);
// Entries 0..count-1 of table from key strings 0..count-1.
void BuildPlayerKeyTable(const char* const* keyStrings, int count, PlayerKeyMessage* table, ScanCodeFn scan);

// One synthesised keyboard event.
struct HidKeyEvent {
    uint8_t VirtualKey;
    bool KeyUp;
};
// The 73 key names of the "HID Key" operation; the same names in the order
// the key operation dialog offers them.
extern const char* const kHidKeyNames[73];
extern const char* const kHidKeyDialogNames[73];
// The events of a key name (case-sensitive; the refresh key also answers to
// its dialog spelling "Browser Refresh"); false, and no events, for any other
// name.
bool HidKeyEvents(const std::string& name, std::vector<HidKeyEvent>& events);

} // namespace tvx
