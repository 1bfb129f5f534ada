// The hot-key table: turns the key numbers that the remote-control key mapper
// sends (WM_TVX_REMOTE_KEY) into keyboard messages for the main control
// panel. Built in; the scan codes come from the current keyboard layout.
#pragma once
#include <cstdint>
#include <vector>

namespace tvx {

// Message numbers and virtual keys of the table (the system's values).
enum : uint32_t {
    HK_WM_KEYDOWN = 0x0100,
    HK_WM_MOUSEWHEEL = 0x020A,
    HK_VK_TAB = 0x09,
    HK_VK_RETURN = 0x0D,
    HK_VK_SPACE = 0x20,
    HK_VK_PRIOR = 0x21,
    HK_VK_NEXT = 0x22,
    HK_VK_LEFT = 0x25,
    HK_VK_UP = 0x26,
    HK_VK_RIGHT = 0x27,
    HK_VK_DOWN = 0x28,
    HK_VK_OEM_PLUS = 0xBB,
    HK_VK_OEM_MINUS = 0xBD,
};

struct CHotKey {
    int32_t KeyNumber = 0;
    // Message, wParam and lParam as three ten-digit decimals ("%.10d%.10d%.10d").
    char KeyText[31] = {};

    // The three numbers read back from the key text; false when it is damaged.
    bool Decode(uint32_t* message, uint32_t* wParam, uint32_t* lParam) const;
};

// Scan codes of the current keyboard layout.
class IKeyScanCodes {
public:
    virtual ~IKeyScanCodes() = default;
    // Scan code of a (lower-case) character key.
    virtual uint32_t CharScanCode(char c) = 0;
    // Scan code of a virtual key.
    virtual uint32_t VirtualKeyScanCode(uint32_t vk) = 0;
};

class CHotKeyTable {
public:
    void AddHotKey(int32_t keyNumber, uint32_t message, uint32_t wParam, uint32_t lParam);
    // Appends the built-in rows in table order.
    void AddBuiltInKeys(IKeyScanCodes& scanCodes);
    // The first entry with that key number, null when it has none.
    const CHotKey* Find(int32_t keyNumber) const;

    std::vector<CHotKey> m_aHotKeys;
};

} // namespace tvx
