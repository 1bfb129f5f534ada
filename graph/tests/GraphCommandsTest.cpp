// The command table: one name per number, ranges, and the other names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GraphCommands.h"

namespace {

// Pairs the spelling of a command with its number. The text comes from the preprocessor's #
// operator, so it is exactly the name used in the list macro.
struct Entry {
    const char* name;
    int32_t code;
};

// The list macro expands the helper once per command, so a command added to the list joins the
// checks below without an edit here.
const Entry kTable[] = {
#define TVX_GMC_ENTRY(name, number) {#name, number},
    TVX_GRAPH_COMMANDS(TVX_GMC_ENTRY)
#undef TVX_GMC_ENTRY
};

TEST(GraphCommands, NumbersAscendAndNameThemselves)
{
    for (size_t i = 0; i < sizeof(kTable) / sizeof(kTable[0]); ++i) {
        // The first entry has no predecessor. Strictly ascending numbers also rule out a
        // duplicate, since two equal neighbours would fail the comparison.
        if (i > 0) {
            EXPECT_LT(kTable[i - 1].code, kTable[i].code) << kTable[i].name;
        }
        ASSERT_NE(GraphCommandName(kTable[i].code), nullptr) << kTable[i].name;
        EXPECT_STREQ(GraphCommandName(kTable[i].code), kTable[i].name);
    }
}

TEST(GraphCommands, RangesAndUnknownNumbers)
{
    // Each of the three procamp commands answers to ten numbers, so both ends are tried: 200 and
    // 209 share a name, and 210 starts the next. The neighbours 199 and 230 show that the ranges
    // do not spill over. A null name means the number must have none.
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {
        {200, "GMC_GET_PROCAMP_RANGE"},
        {209, "GMC_GET_PROCAMP_RANGE"},
        {210, "GMC_GET_PROCAMP"},
        {219, "GMC_GET_PROCAMP"},
        {220, "GMC_SET_PROCAMP"},
        {229, "GMC_SET_PROCAMP"},
        {199, "GMC_GET_PROCAMP_SUPPORT"},
        {230, nullptr},
        {5000, nullptr},
        {0, nullptr},
        {-1, nullptr},
        {146, nullptr},
        {1101, nullptr},
        {1622, nullptr},
    };
    for (const auto& c : cases) {
        const char* got = GraphCommandName(c.code);
        if (c.name) {
            EXPECT_STREQ(got, c.name) << c.code;
        } else {
            EXPECT_EQ(got, nullptr) << c.code;
        }
    }
}

TEST(GraphCommands, OtherNamesShareTheNumber)
{
    // The expected numbers are written as literals, so renumbering a command shows up here.
    // Several names may share one number: 166 has three in this table, 1500 has two.
    const struct {
        int32_t alias;
        int32_t code;
    } cases[] = {
        {GMC_GET_PSI_STATUS, 155},        {GMC_GET_SIGNAL_LEVEL, 157},       {GMC_RESET_TUNING, 166},
        {GMC_RESET_SIGNAL_STATS, 166},    {GMC_RESET_TUNER_STATE, 166},      {GMC_SET_MPEG_ENCODER, 520},
        {GMC_GET_MPEG_ENCODER, 521},      {GMC_REC_SET_PROFILE_FILE, 435},   {GMC_BURN_HAS_CONTROL, 1500},
        {GMC_BURN_CHECK_AVAILABLE, 1500}, {GMC_REC_SET_STREAM_TYPE, 490},    {GMC_REC_APPLY_STREAM_SETTINGS, 504},
        {GMC_SELECT_INPUT_BY_TYPE, 133},  {GMC_DVBS_MAP_IP_PID, 1624},       {GMC_SET_TUNER_CHIP_ID, 704},
        {GMC_REC_PAUSE_ENCODER, 491},     {GMC_RESUME_RECORDING, 492},       {GMC_VBI_PAUSE, 151},
        {GMC_REC_ADD_MPEG_ENCODER, 523},  {GMC_REC_GET_PSEUDO_ENCODER, 527}, {GMC_CARD_REGISTER_READ, 1102},
        {GMC_CARD_GPIO_WRITE, 1107},      {GMC_DVBS_TUNE_CHECK_LOCK, 156},   {GMC_QUERY_USB_CHIP, 103},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.alias, c.code);
}

} // namespace
