/*
 * Tests the tuner chip driver from its table file up to the bytes it puts on the bus. Init reads
 * the module's identity from the EEPROM and picks the matching record from the table; SetFrequency
 * then derives the divider, band and demodulator bytes from that record, and GetTuneStatus maps
 * the status bytes back to a small code. The cases fill the fake EEPROM first, call Init, and
 * compare the recorded writes or set the status bytes by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CardTestSupport.h"
#include "FreqTableTuner.h"
#include "TunerChip.h"
#include "TunerTable.h"

namespace {

// The file is written anew at each call, under one name for the running case.
std::string TablePath(const std::vector<TunerRecord>& records = TestModules())
{
    return WriteTempFile("tvx_tuner_test.tsf", BuildTunerTable(records));
}

// The chip gets the bus's address at construction but reads the EEPROM no earlier than Init, so
// filling it in the body is soon enough. The empty pause keeps the cases from waiting.
struct Chip {
    explicit Chip(std::map<uint8_t, uint8_t> eeprom, long standard = TVX_STD_PAL_B) : chip(&bus, standard)
    {
        bus.eeprom = std::move(eeprom);
        chip.SetPause(NoPause);
    }
    FakeI2C bus;
    CTunerChip chip;
};

TEST(TunerTable, RoundTripsAndRejectsBadCounts)
{
    std::vector<uint8_t> bytes = BuildTunerTable(TestModules());
    std::vector<TunerRecord> read;
    ASSERT_TRUE(ParseTunerTable(bytes.data(), bytes.size(), &read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].type, 23);
    EXPECT_DOUBLE_EQ(read[1].intermediateSecamL, 33.95);
    EXPECT_EQ(read[0].bandHigh, 0x8E30);

    // Cut inside the second record: the rest reads as zeros.
    ASSERT_TRUE(ParseTunerTable(bytes.data(), 12 + 64 + 6, &read));
    // The 12 header bytes and the first 64-byte record leave 6 bytes of the second, enough for its
    // type but not for its later fields.
    EXPECT_EQ(read[1].type, 23);
    EXPECT_EQ(read[1].highEnd, 0.0);
    EXPECT_EQ(read[1].bandLow, 0);

    // The count sits in bytes 8 to 11, lowest byte first, so 0x80000000 is stored as 00 00 00 80.
    // Zero is refused as firmly as a count above the limit.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u, static_cast<uint32_t>(kTunerTableMaxRecords + 1)}) {
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = static_cast<uint8_t>(count >> (8 * i));
        EXPECT_FALSE(ParseTunerTable(bytes.data(), bytes.size(), &read)) << count;
        // On the first pass the vector still holds the two records of the cut file, so a refusal
        // must also clear old results.
        EXPECT_TRUE(read.empty());
    }
    EXPECT_FALSE(LoadTunerTable("/nonexistent/tuner.tsf", &read));
}

TEST(TunerChip, DetectionFromTheEeprom)
{
    // Byte 0x5F must be 0xCB, 0x5C selects the bus address, 0x5E gives the module code and 0x59
    // the variant of a demodulator module. The type 4 row leaves out 0x59, which the fake bus then
    // answers with 0xFF, so a plain module does not depend on it.
    struct Case {
        std::map<uint8_t, uint8_t> eeprom;
        int ok;
        int type;
        uint8_t address;
    } cases[] = {
        {{{0x5F, 0xCA}, {0x5C, 0x04}, {0x5E, 0x05}}, 0, 0, 0xC0}, // no 0xCB
        {{{0x5F, 0xCB}, {0x5C, 0x04}, {0x5E, 0x02}}, 0, 0, 0xC0}, // code 2 unmapped
        {{{0x5F, 0xCB}, {0x5C, 0x04}, {0x5E, 0x05}}, 1, 4, 0xC0}, // code 5 is type 4
        {{{0x5F, 0xCB}, {0x5C, 0x06}, {0x5E, 23}, {0x59, 0}}, 1, 23, 0x96},
        {{{0x5F, 0xCB}, {0x5C, 0x07}, {0x5E, 23}, {0x59, 0}}, 1, 23, 0xC6},
        {{{0x5F, 0xCB}, {0x5C, 0x05}, {0x5E, 23}, {0x59, 0}}, 1, 23, 0xC0},
        {{{0x5F, 0xCB}, {0x5C, 0x07}, {0x5E, 23}, {0x59, 1}}, 0, 0, 0xC6}, // no variant 1
    };
    const std::string path = TablePath();
    for (const Case& c : cases) {
        Chip t(c.eeprom);
        EXPECT_EQ(t.chip.Init(path.c_str()), c.ok);
        // The address is compared after failures too: in the last row 0x5C has already moved it to
        // 0xC6 when the variant is refused.
        EXPECT_EQ(t.chip.GetAddress(), c.address);
        if (c.ok) {
            ASSERT_NE(t.chip.GetRecord(), nullptr);
            EXPECT_EQ(t.chip.GetRecord()->type, c.type);
        } else {
            EXPECT_EQ(t.chip.GetRecord(), nullptr);
        }
    }
    // The wrong magic is read three times: one read per detection run.
    Chip wrong(std::map<uint8_t, uint8_t>{{0x5F, 0x00}});
    EXPECT_EQ(wrong.chip.Init(path.c_str()), 0);
    EXPECT_EQ(wrong.bus.reads, 3);
    EXPECT_EQ(wrong.chip.Init(nullptr), 0);
    // Detection would succeed here, so the failure comes from the missing table alone.
    Chip good({{0x5F, 0xCB}, {0x5C, 0x04}, {0x5E, 0x05}});
    EXPECT_EQ(good.chip.Init("/nonexistent/tuner.tsf"), 0);
}

TEST(TunerChip, PlainModuleWritesDividerThenBand)
{
    Chip t({{0x5F, 0xCB}, {0x5C, 0x04}, {0x5E, 0x05}});
    ASSERT_EQ(t.chip.Init(TablePath().c_str()), 1);
    // 1506.4 is cut to 1506, which is 0x05E2 and goes out high byte first.
    ASSERT_EQ(t.chip.SetFrequency(55.25), 1);
    ASSERT_EQ(t.bus.writes.size(), 2u);
    EXPECT_EQ(t.bus.writes[0].address, 0xC0);
    EXPECT_EQ(t.bus.writes[0].data, (std::vector<uint8_t>{0x05, 0xE2})); // (55.25 + 38.9) x 16 = 1506.4
    EXPECT_EQ(t.bus.writes[1].data, (std::vector<uint8_t>{0x8E, 0xA0}));

    // Band edges, in MHz and in Hz.
    struct Edge {
        double mhz;
        int ok;
        uint16_t band;
    } edges[] = {{48.25, 1, 0x8EA0}, {48.24, 0, 0},       {159.99, 1, 0x8EA0}, {160.0, 1, 0x8E90},
                 {442.0, 1, 0x8E30}, {863.25, 1, 0x8E30}, {863.26, 0, 0}};
    for (const Edge& e : edges) {
        for (int hz = 0; hz < 2; ++hz) {
            t.bus.writes.clear();
            // Rounding matters here, because a product such as 159.99 x 1e6 can land just under
            // the whole number and a plain cast would lose 1 Hz.
            const int r =
                hz ? t.chip.SetFrequencyHz(static_cast<int>(std::lround(e.mhz * 1e6))) : t.chip.SetFrequency(e.mhz);
            EXPECT_EQ(r, e.ok) << e.mhz << (hz ? " Hz" : " MHz");
            if (e.ok && t.bus.writes.size() == 2) {
                EXPECT_EQ(t.bus.writes[1].data[0], e.band >> 8) << e.mhz;
                EXPECT_EQ(t.bus.writes[1].data[1], e.band & 0xFF) << e.mhz;
            } else {
                // A refused frequency must not reach the bus at all.
                EXPECT_TRUE(t.bus.writes.empty()) << e.mhz;
            }
        }
    }
    // Comparisons with NaN are false, so a range check that merely rejects too low and too high
    // would let it pass.
    EXPECT_EQ(t.chip.SetFrequency(std::numeric_limits<double>::quiet_NaN()), 0);
}

// failWrite counts attempts since the bus was made. Init writes nothing, so 1 and 2 are the two
// writes of SetFrequency, tried first on a plain module and then on one with a demodulator.
TEST(TunerChip, FailedPllWriteFailsTheCall)
{
    for (int failAt : {1, 2}) {
        Chip t({{0x5F, 0xCB}, {0x5C, 0x04}, {0x5E, 0x05}});
        ASSERT_EQ(t.chip.Init(TablePath().c_str()), 1);
        t.bus.failWrite = failAt;
        EXPECT_EQ(t.chip.SetFrequency(175.25), 0) << failAt;
    }
    for (int failAt : {1, 2}) {
        Chip t({{0x5F, 0xCB}, {0x5C, 0x07}, {0x5E, 23}, {0x59, 0}});
        ASSERT_EQ(t.chip.Init(TablePath().c_str()), 1);
        t.bus.failWrite = failAt;
        EXPECT_EQ(t.chip.SetFrequency(175.25), 0) << failAt;
    }
}

TEST(TunerChip, DemodulatorModuleByStandard)
{
    // SECAM L1 alone takes the record's second intermediate frequency. PAL G has no byte group and
    // is refused before the first write, so the PLL is not left tuned with the demodulator unset.
    struct Case {
        long standard;
        double intermediate;
        uint8_t fifth;
        std::vector<uint8_t> demod; // empty: the standard has no group
    } cases[] = {
        {TVX_STD_SECAM_L1, 33.95, 0xC0, {0x86, 0x50, 0x53}},
        {TVX_STD_SECAM_L, 38.9, 0xC0, {0x06, 0x50, 0x4B}},
        {TVX_STD_PAL_B, 38.9, 0x30, {0x16, 0x70, 0x49}},
        {TVX_STD_NTSC_M, 38.9, 0x30, {0x16, 0x10, 0x44}},
        {TVX_STD_PAL_I, 38.9, 0x30, {0x16, 0x70, 0x4A}},
        {TVX_STD_SECAM_K1, 38.9, 0x30, {0x16, 0x70, 0x4B}},
        {TVX_STD_PAL_G, 38.9, 0, {}},
    };
    for (const Case& c : cases) {
        Chip t({{0x5F, 0xCB}, {0x5C, 0x07}, {0x5E, 23}, {0x59, 0}}, c.standard);
        ASSERT_EQ(t.chip.Init(TablePath().c_str()), 1);
        const int r = t.chip.SetFrequency(175.25);
        if (c.demod.empty()) {
            EXPECT_EQ(r, 0);
            EXPECT_TRUE(t.bus.writes.empty());
            continue;
        }
        ASSERT_EQ(r, 1) << c.standard;
        ASSERT_EQ(t.bus.writes.size(), 2u);
        // For SECAM L1, (175.25 + 33.95) x 16 = 3347.2 gives 3347, or 0x0D13; with 38.9 it is
        // 3426, or 0x0D62. Here divider, band and fifth byte travel in one write, unlike the plain
        // module's two.
        const uint16_t divider = static_cast<uint16_t>((175.25 + c.intermediate) * 16);
        EXPECT_EQ(t.bus.writes[0].address, 0xC6);
        EXPECT_EQ(t.bus.writes[0].data, (std::vector<uint8_t>{static_cast<uint8_t>(divider >> 8),
                                                              static_cast<uint8_t>(divider), 0x8E, 0x90, c.fifth}))
            << c.standard;
        EXPECT_EQ(t.bus.writes[1].address, 0x86);
        EXPECT_EQ(t.bus.writes[1].sub, std::vector<uint8_t>{0});
        EXPECT_EQ(t.bus.writes[1].data, c.demod) << c.standard;
    }
    // Variant 1 has its own NTSC bytes.
    uint8_t bytes[3];
    // The lookup is static and is asked directly, because detection refuses variant 1 and no chip
    // could get this far.
    ASSERT_TRUE(CTunerChip::GetDemodulatorBytes(1, 1, bytes));
    EXPECT_EQ(bytes[2], 0x45);
    EXPECT_FALSE(CTunerChip::GetDemodulatorBytes(0, 0, bytes));
    EXPECT_FALSE(CTunerChip::GetDemodulatorBytes(1, 2, bytes));
}

TEST(TunerChip, TuneStatusMapping)
{
    // Plain module: the PLL's own AFC bits while locked.
    Chip plain({{0x5F, 0xCB}, {0x5C, 0x04}, {0x5E, 0x05}});
    ASSERT_EQ(plain.chip.Init(TablePath().c_str()), 1);
    for (auto [s, status] : std::vector<std::pair<uint8_t, int>>{{0x42, 2}, {0x41, 1}, {0x44, 4}, {0x02, 5}}) {
        plain.bus.tunerStatus = s;
        EXPECT_EQ(plain.chip.GetTuneStatus(), status) << int(s);
    }
    // A failed read gives the same answer as a missing lock.
    plain.bus.failReads = true;
    EXPECT_EQ(plain.chip.GetTuneStatus(), 5);

    // Demodulator module: the AFC word of the demodulator's status.
    Chip demod({{0x5F, 0xCB}, {0x5C, 0x07}, {0x5E, 23}, {0x59, 0}});
    ASSERT_EQ(demod.chip.Init(TablePath().c_str()), 1);
    demod.bus.tunerStatus = 0; // type 23 reads the demodulator even unlocked
    // The word is bits 1 to 4 of the status, with 0x40 as the lock bit. Word 8 makes 0x50 and maps
    // to 0; words 0 and 15 both map to 2, centred.
    const int byWord[16] = {2, 3, 3, 3, 4, 4, 4, 4, 0, 0, 0, 0, 1, 1, 1, 2};
    for (int v = 0; v < 16; ++v) {
        demod.bus.demodStatus = static_cast<uint8_t>(0x40 | (v << 1));
        EXPECT_EQ(demod.chip.GetTuneStatus(), byWord[v]) << v;
    }
    demod.bus.demodStatus = 0x00;
    EXPECT_EQ(demod.chip.GetTuneStatus(), 5);

    // Without a bus both calls must answer with their failure values.
    CTunerChip none(nullptr, TVX_STD_PAL_B);
    EXPECT_EQ(none.GetTuneStatus(), 5);
    EXPECT_EQ(none.SetFrequency(175.25), 0);
}

} // namespace
