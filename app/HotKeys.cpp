/*
 * Builds the list of key numbers with their window messages and looks entries up again.
 * AddBuiltInKeys walks kRows, asks the caller's IKeyScanCodes for scan codes and packs them into
 * lParam. AddHotKey stores the three message numbers as one text, which CHotKey::Decode splits
 * back into numbers. Find returns a pointer into m_aHotKeys, so it holds only until the list next
 * changes.
 */
#include "HotKeys.h"

#include <cstdio>

namespace tvx {

namespace {
// Chooses how AddBuiltInKeys forms lParam. Extended sets bit 24, the extended-key flag of
// WM_KEYDOWN; Enter leaves it clear, which means the main Enter key rather than the keypad's.
enum class Scan {
    Char,
    Extended,
    Enter,
    Wheel
};
struct Row {
    int32_t key;
    uint32_t wParam;
    Scan scan;
    char ch; // the character whose scan code goes into lParam
};
// The key numbers have gaps (1, 35, 44 to 46), so a row's position is not its key number.
// Different numbers may send the same message, as 10 and 11 do.
const Row kRows[] = {
    {0, 0x17, Scan::Char, 'w'},
    {2, 'N', Scan::Char, 'n'},
    {3, 'E', Scan::Char, 'e'},
    {4, 'R', Scan::Char, 'r'},
    {5, 'V', Scan::Char, 'v'},
    {6, HK_VK_TAB, Scan::Extended, 0},
    {7, 'S', Scan::Char, 's'},
    {8, 'T', Scan::Char, 't'},
    {9, 'J', Scan::Char, 'j'},
    {10, HK_VK_LEFT, Scan::Extended, 0},
    {11, HK_VK_LEFT, Scan::Extended, 0},
    {12, HK_VK_UP, Scan::Extended, 0},
    {13, HK_VK_RIGHT, Scan::Extended, 0},
    {14, HK_VK_DOWN, Scan::Extended, 0},
    {15, HK_VK_RIGHT, Scan::Extended, 0},
    {16, HK_VK_PRIOR, Scan::Extended, 0},
    {17, HK_VK_RETURN, Scan::Enter, 0},
    {18, HK_VK_OEM_PLUS, Scan::Char, '+'},
    {19, HK_VK_NEXT, Scan::Extended, 0},
    {20, 'M', Scan::Char, 'm'},
    {21, HK_VK_OEM_MINUS, Scan::Char, '-'},
    {22, '1', Scan::Char, '1'},
    {23, '2', Scan::Char, '2'},
    {24, '3', Scan::Char, '3'},
    {25, '4', Scan::Char, '4'},
    {26, '5', Scan::Char, '5'},
    {27, '6', Scan::Char, '6'},
    {28, '7', Scan::Char, '7'},
    {29, '8', Scan::Char, '8'},
    {30, '9', Scan::Char, '9'},
    {31, '0', Scan::Char, '0'},
    {32, 'C', Scan::Char, 'c'},
    {33, 'L', Scan::Char, 'l'},
    {34, 'F', Scan::Char, 'f'},
    {36, 'Z', Scan::Char, 'z'},
    {37, 'N', Scan::Char, 'n'},
    {38, 'C', Scan::Char, 'c'},
    {39, 0x00780008, Scan::Wheel, 0}, // wheel turned by +120 with Ctrl held
    {40, 'E', Scan::Char, 'e'},
    {41, 'F', Scan::Char, 'f'},
    {42, 0x17, Scan::Char, 'w'},
    {43, HK_VK_SPACE, Scan::Extended, 0},
    {47, HK_VK_SPACE, Scan::Extended, 0},
};

// Needs exactly ten digits; a terminating zero fails the digit test, so a short text is not read
// past its end. *out is written only on success.
bool ParseTen(const char* p, uint32_t* out)
{
    uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(p[i] - '0');
    }
    // Ten digits reach 9999999999, which fits the 64-bit sum but not the 32-bit result.
    if (v > 0xFFFFFFFFu)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}
} // namespace

bool CHotKey::Decode(uint32_t* message, uint32_t* wParam, uint32_t* lParam) const
{
    return ParseTen(KeyText, message) && ParseTen(KeyText + 10, wParam) && ParseTen(KeyText + 20, lParam);
}

void CHotKeyTable::AddHotKey(int32_t keyNumber, uint32_t message, uint32_t wParam, uint32_t lParam)
{
    CHotKey key;
    key.KeyNumber = keyNumber;
    // Unsigned digits: the same text as "%.10d" for every value of the table.
    snprintf(key.KeyText, sizeof(key.KeyText), "%.10u%.10u%.10u", message, wParam, lParam);
    m_aHotKeys.push_back(key);
}

void CHotKeyTable::AddBuiltInKeys(IKeyScanCodes& scanCodes)
{
    for (const Row& r : kRows) {
        uint32_t message = HK_WM_KEYDOWN, lParam = 0;
        switch (r.scan) {
        // A scan code of 0x11 gives 0x00110001: repeat count 1 in the low word, the code in bits
        // 16 to 23.
        case Scan::Char: lParam = (scanCodes.CharScanCode(r.ch) & 0xFF) << 16 | 1; break;
        case Scan::Extended: lParam = (scanCodes.VirtualKeyScanCode(r.wParam) & 0xFF) << 16 | 0x01000001; break;
        case Scan::Enter: lParam = (scanCodes.VirtualKeyScanCode(HK_VK_RETURN) & 0xFF) << 16 | 1; break;
        case Scan::Wheel: message = HK_WM_MOUSEWHEEL; break;
        }
        AddHotKey(r.key, message, r.wParam, lParam);
    }
}

const CHotKey* CHotKeyTable::Find(int32_t keyNumber) const
{
    for (const CHotKey& k : m_aHotKeys)
        if (k.KeyNumber == keyNumber)
            return &k;
    return nullptr;
}

} // namespace tvx
