/*
 * Tests the tuner that turns channel numbers into frequencies from a two-list table file, running
 * it over a real CTunerChip on the in-memory bus. A case builds its lists with Plan, writes and
 * loads them through Tuner::Load, then calls SetChannel and reads the public channel and frequency
 * fields. The status byte on the fake bus decides whether a tune counts as locked and which way
 * the AFC step goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CardTestSupport.h"
#include "FreqTableTuner.h"
#include "TunerChip.h"

namespace {

// Entry k belongs to channel k + 1 whatever the lowest channel is, so count is also the highest
// channel. With 69 entries from 2, channel 69 reads entry 68.
ChannelFreqList Plan(uint16_t count, uint16_t lowest, double first)
{
    ChannelFreqList l;
    l.count = count;
    l.lowest = lowest;
    for (uint16_t k = 0; k < count; ++k)
        l.mhz.push_back(first + 8.0 * k);
    return l;
}

// The members are built in the order bus, chip, tuner, as each takes the address of the one
// before. The EEPROM must be filled before Init, which detects the module from it.
struct Tuner {
    Tuner()
    {
        bus.eeprom = {{0x5F, 0xCB}, {0x5C, 0x04}, {0x5E, 0x05}};
        chip.SetPause(NoPause);
        EXPECT_EQ(chip.Init(WriteTempFile("tvx_freq_test.tsf", BuildTunerTable(TestModules())).c_str()), 1);
    }
    int Load(const ChannelFreqList& antenna, const ChannelFreqList& cable)
    {
        return tuner.LoadTable(WriteTempFile("tvx_freq_test.ccf", BuildChannelFreqFile(antenna, cable)).c_str());
    }
    FakeI2C bus;
    CTunerChip chip{&bus, TVX_STD_PAL_B};
    CFreqTableTuner tuner{&chip};
};

TEST(FreqTableTuner, RangeAndChannelsOfTheSelectedList)
{
    Tuner t;
    ASSERT_EQ(t.Load(Plan(69, 2, 48.25), Plan(40, 1, 112.25)), 1);
    int lowest = 0, highest = 0;
    ASSERT_EQ(t.tuner.GetChannelRange(&lowest, &highest), 1);
    EXPECT_EQ(lowest, 2);
    EXPECT_EQ(highest, 69);
    EXPECT_EQ(t.tuner.GetChannelRange(nullptr, nullptr), 0);

    EXPECT_EQ(t.tuner.SetChannel(69), 1);
    EXPECT_EQ(t.tuner.m_nChannel, 69);
    EXPECT_EQ(t.tuner.m_nFrequencyHz, static_cast<int>((48.25 + 8.0 * 68) * 1e6));
    EXPECT_EQ(t.tuner.SetChannel(70), 0);
    EXPECT_EQ(t.tuner.SetChannel(0), 0);
    // The two refused channels leave the last good one in place.
    EXPECT_EQ(t.tuner.m_nChannel, 69);

    // The selector switches to the second list of the loaded file with no new load.
    t.tuner.m_nSelector = 1;
    ASSERT_EQ(t.tuner.GetChannelRange(&lowest, &highest), 1);
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 40);
    EXPECT_EQ(t.tuner.SetChannel(41), 0);
    EXPECT_EQ(t.tuner.SetChannel(3), 1);
    EXPECT_EQ(t.tuner.m_nFrequencyHz, 128250000);
}

TEST(FreqTableTuner, RejectsEmptyListsAndDamagedEntries)
{
    Tuner t;
    // One empty list is enough to refuse the whole file, whichever of the two it is.
    EXPECT_EQ(t.Load(Plan(69, 2, 48.25), Plan(0, 1, 0)), 0);
    EXPECT_EQ(t.Load(Plan(0, 1, 0), Plan(3, 1, 48.25)), 0);
    int lowest = 0;
    EXPECT_EQ(t.tuner.GetChannelRange(&lowest, nullptr), 0);
    EXPECT_EQ(t.tuner.SetChannel(1), 0);
    EXPECT_EQ(t.tuner.LoadTable("/nonexistent/1.ccf"), 0);

    // A non-finite frequency fails only its channel.
    ChannelFreqList antenna = Plan(3, 1, 175.25);
    antenna.mhz[1] = std::numeric_limits<double>::infinity();
    ASSERT_EQ(t.Load(antenna, Plan(3, 1, 175.25)), 1);
    EXPECT_EQ(t.tuner.SetChannel(2), 0);
    EXPECT_EQ(t.tuner.SetChannel(3), 1);

    // A short file: the missing frequencies read as 0, their channels fail.
    std::vector<uint8_t> bytes = BuildChannelFreqFile(Plan(4, 1, 175.25), Plan(4, 1, 175.25));
    // A 20-byte header and two 8-byte frequencies make 36 bytes, so channel 2 is the last with a
    // value.
    bytes.resize(20 + 8 * 2);
    ASSERT_EQ(t.tuner.LoadTable(WriteTempFile("tvx_freq_short.ccf", bytes).c_str()), 1);
    EXPECT_EQ(t.tuner.SetChannel(2), 1);
    EXPECT_EQ(t.tuner.SetChannel(3), 0);
}

TEST(FreqTableTuner, StatusAndAfcStep)
{
    Tuner t;
    ASSERT_EQ(t.Load(Plan(10, 1, 175.25), Plan(10, 1, 175.25)), 1);
    // Not locked: the answer is 0, yet the tuner sits on the channel.
    t.bus.tunerStatus = 0x02;
    EXPECT_EQ(t.tuner.SetChannel(2), 0);
    EXPECT_EQ(t.tuner.m_nChannel, 2);
    EXPECT_EQ(t.tuner.m_nFrequencyHz, 183250000);

    // The correction is one divider step, 1/16 MHz or 62500 Hz. Status 0x43 steps up and 0x41
    // down, while centred and unlocked stay put. A tune takes two bus writes, so a corrected one
    // shows four.
    struct Case {
        uint8_t status;
        int correction;
    } cases[] = {{0x43, 62500}, {0x41, -62500}, {0x42, 0}, {0x02, 0}};
    for (const Case& c : cases) {
        t.bus.tunerStatus = c.status;
        t.bus.writes.clear();
        EXPECT_EQ(t.tuner.SetChannelWithAfc(1), 1) << int(c.status);
        EXPECT_EQ(t.tuner.m_nFrequencyHz, 175250000 + c.correction) << int(c.status);
        EXPECT_EQ(t.bus.writes.size(), c.correction ? 4u : 2u) << int(c.status);
        EXPECT_EQ(t.tuner.m_nChannel, 1);
    }
}

} // namespace
