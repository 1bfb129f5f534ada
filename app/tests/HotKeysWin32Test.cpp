/*
 * Decodes four entries of the table into WM_KEYDOWN messages and compares each scan code with the
 * one MapVirtualKeyA gives for the running layout.
 */
#include "HotKeysWin32.h"

#include <gtest/gtest.h>

using namespace tvx;

// The table built from the running system's keyboard layout.
TEST(SystemHotKeys, ScanCodesComeFromTheKeyboardLayout)
{
    CHotKeyTable table;
    BuildSystemHotKeyTable(table, nullptr);
    ASSERT_EQ(table.m_aHotKeys.size(), 43u);
    struct Case {
        int key;
        UINT vk;
        bool extended;
    };
    for (const Case& c :
         {Case{2, 'N', false}, Case{22, '1', false}, Case{16, VK_PRIOR, true}, Case{17, VK_RETURN, false}}) {
        uint32_t message = 0, wParam = 0, lParam = 0;
        ASSERT_TRUE(table.Find(c.key)->Decode(&message, &wParam, &lParam));
        EXPECT_EQ(message, static_cast<uint32_t>(WM_KEYDOWN));
        EXPECT_EQ(wParam, c.vk);
        const UINT scan = MapVirtualKeyA(c.vk, MAPVK_VK_TO_VSC);
        EXPECT_NE(scan, 0u) << c.key;
        // The scan code starts at bit 16, the repeat count is 1 and 0x01000000 is the extended-key
        // flag, set here for Page Up.
        EXPECT_EQ(lParam, (scan << 16) | (c.extended ? 0x01000001u : 1u)) << c.key;
    }
}
