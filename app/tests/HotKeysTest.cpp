/*
 * Checks that the hot key table turns key numbers into the window messages they post. UsScanCodes
 * supplies fixed scan codes, so the expected lParam values do not depend on the machine's
 * keyboard. AddBuiltInKeys fills the table with its help; Lookup then finds a row and decodes its
 * stored text for comparison.
 */
#include "HotKeys.h"

#include <gtest/gtest.h>

using namespace tvx;

namespace {
// Scan codes of a US keyboard.
struct UsScanCodes : IKeyScanCodes {
    uint32_t CharScanCode(char c) override
    {
        switch (c) {
        case 'w': return 0x11;
        case 'n': return 0x31;
        case 'e': return 0x12;
        case 'm': return 0x32;
        case '+': return 0x0D;
        case '-': return 0x0C;
        case '1': return 0x02;
        case '0': return 0x0B;
        case 'z': return 0x2C;
        // An unlisted character gives 0x7F and an unlisted virtual key 0x7E, so an unexpected
        // query shows in lParam.
        default: return 0x7F;
        }
    }
    uint32_t VirtualKeyScanCode(uint32_t vk) override
    {
        switch (vk) {
        case HK_VK_RETURN: return 0x1C;
        case HK_VK_PRIOR: return 0x49;
        case HK_VK_SPACE: return 0x39;
        case HK_VK_LEFT: return 0x4B;
        default: return 0x7E;
        }
    }
};

struct Posted {
    uint32_t message, wParam, lParam;
};
Posted Lookup(const CHotKeyTable& table, int key)
{
    const CHotKey* k = table.Find(key);
    Posted p{0, 0, 0};
    EXPECT_NE(k, nullptr) << key;
    if (k) {
        EXPECT_TRUE(k->Decode(&p.message, &p.wParam, &p.lParam)) << key;
    }
    return p;
}
} // namespace

TEST(HotKeys, BuiltInRowsPostTheirKeystrokes)
{
    CHotKeyTable table;
    UsScanCodes scan;
    table.AddBuiltInKeys(scan);
    struct Case {
        int key;
        uint32_t message, wParam, lParam;
    };
    // lParam holds the repeat count 1, the scan code from bit 16 and the extended flag at bit 24:
    // Page Up gives 1 + (0x49 << 16) + (1 << 24) = 0x01490001. The wheel's wParam has the delta
    // 0x78 = 120 in its high word.
    const Case cases[] = {
        {0, HK_WM_KEYDOWN, 0x17, 0x00110001},
        {16, HK_WM_KEYDOWN, HK_VK_PRIOR, 0x01490001},  // extended key
        {17, HK_WM_KEYDOWN, HK_VK_RETURN, 0x001C0001}, // Enter: no extended bit
        {18, HK_WM_KEYDOWN, HK_VK_OEM_PLUS, 0x000D0001},
        {21, HK_WM_KEYDOWN, HK_VK_OEM_MINUS, 0x000C0001},
        {22, HK_WM_KEYDOWN, '1', 0x00020001},
        {31, HK_WM_KEYDOWN, '0', 0x000B0001},
        {36, HK_WM_KEYDOWN, 'Z', 0x002C0001},
        {39, HK_WM_MOUSEWHEEL, 0x00780008, 0}, // Ctrl + wheel up, no lParam
        {47, HK_WM_KEYDOWN, HK_VK_SPACE, 0x01390001},
    };
    for (const Case& c : cases) {
        const Posted p = Lookup(table, c.key);
        EXPECT_EQ(p.message, c.message) << c.key;
        EXPECT_EQ(p.wParam, c.wParam) << c.key;
        EXPECT_EQ(p.lParam, c.lParam) << c.key;
    }
    // Rows that share a keystroke.
    for (auto pair : {std::make_pair(2, 37), std::make_pair(10, 11), std::make_pair(0, 42), std::make_pair(43, 47)}) {
        const Posted a = Lookup(table, pair.first), b = Lookup(table, pair.second);
        EXPECT_EQ(a.wParam, b.wParam);
        EXPECT_EQ(a.lParam, b.lParam);
    }
    for (int missing : {1, 35, 44, 45, 46, 48, -1})
        EXPECT_EQ(table.Find(missing), nullptr) << missing;
    // Numbers 0 to 47 without the gaps 1, 35, 44, 45 and 46 leave 43 rows.
    EXPECT_EQ(table.m_aHotKeys.size(), 43u);
    EXPECT_EQ(table.m_aHotKeys.front().KeyNumber, 0);
    EXPECT_EQ(table.m_aHotKeys.back().KeyNumber, 47);
}

TEST(HotKeys, KeyTextIsThreeTenDigitNumbers)
{
    CHotKeyTable table;
    table.AddHotKey(5, 0x100, 'V', 0x002F0001);
    table.AddHotKey(5, 0x101, 'X', 0);
    // Of two rows numbered 5 the first is found. Its text joins 256, 86 ('V') and 3080193
    // (0x002F0001), each padded with zeros.
    EXPECT_STREQ(table.Find(5)->KeyText, "000000025600000000860003080193");
    uint32_t m = 0, w = 0, l = 0;
    CHotKey damaged = table.m_aHotKeys[0];
    // Index 12 lies in the second number, which spans 10 to 19; one non-digit there makes Decode
    // fail.
    damaged.KeyText[12] = 'x';
    EXPECT_FALSE(damaged.Decode(&m, &w, &l));
}
