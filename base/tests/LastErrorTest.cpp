/*
 * Sets one code after another on the shared g_LastError and reads back the code and its family.
 * The first check expects 0, so no earlier test in the same process may leave an error set.
 */
#include "LastError.h"

#include <gtest/gtest.h>

TEST(LastError, FamiliesAndReset)
{
    EXPECT_EQ(g_LastError.GetError(), 0);
    const struct {
        int32_t code;
        int32_t family;
    } cases[] = {
        {LASTERR_NO_CAPTURE_DEVICE, LASTERR_FAMILY_DEVICE},
        {LASTERR_NO_GRAPH, LASTERR_FAMILY_DEVICE},
        {0x10010005, LASTERR_FAMILY_FILTER},
        {LASTERR_OUTPUT_FILE, LASTERR_FAMILY_FILE},
        {LASTERR_RECORD_START, LASTERR_FAMILY_RECSTART},
    };
    for (const auto& c : cases) {
        g_LastError.SetError(c.code);
        EXPECT_EQ(g_LastError.GetError(), c.code);
        EXPECT_EQ(g_LastError.GetFamily(), c.family);
    }
    g_LastError.Clear();
    EXPECT_EQ(g_LastError.GetFamily(), 0);
}
