/*
 * Drives the I2C bus of a simulated card from two texts held here, one listing TV stations and one
 * listing the chips on the card. A Card parses both once, and each test then makes one or more
 * short-lived SimCardBus objects over that state, each with its own time in milliseconds and host
 * seconds. Tuning on one bus and reading on a later one shows the lock delay and the running clock
 * without sleeping. This works because what a bus writes stays in the shared state for the next
 * bus to see.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SimCardBus.h"

namespace {

// A station line gives the carrier in Hz, the standard, the sound and the name; lock-delay is in
// milliseconds.
const char kStations[] = "lock-delay 100\n"
                         "station 175250000 PAL_B stereo \"Sim One\"\n"
                         "station 182250000 SECAM_D mono \"Sim Two\"\n";

// The words eeprom and rtc name no address: the tests reach them at 0xA0 and 0xD0. The demod word
// adds a demodulator, read at 0x87, beside the PLL at 0xC6.
const char kBusFile[] = "# a W350-like card\n"
                        "eeprom 5f=cb 5c=07 5e=17 59=01\n"
                        "pll c6 38.9 demod\n"
                        "rtc\n"
                        "chip 24 ff=02\n"
                        "audio-decoder\n"
                        "gpio 0-15 23\n";

// 2026-12-17 06:00:00, a Thursday.
const int64_t kHostTime = SimDaysFromCivil(2026, 12, 17) * 86400 + 6 * 3600;

// Holds what outlives the buses. At hands each new SimCardBus pointers to the same state and
// reception, so the Card must live longer than the buses made from it.
struct Card {
    Card(const char* busFile = kBusFile)
    {
        // Both members are built before this body runs, though they are declared below it. The
        // checks are EXPECT because gtest's ASSERT returns from the function, which does not
        // compile in a constructor.
        std::string error;
        EXPECT_TRUE(ParseSimReception(kStations, &reception, &error)) << error;
        EXPECT_TRUE(ParseSimBusFile(busFile, "test", state.get(), &error)) << error;
    }
    SimCardBus At(uint64_t ms, int64_t host = kHostTime) { return SimCardBus(state.get(), &reception, ms, host); }
    SimReception reception;
    std::unique_ptr<SimBusState> state = std::make_unique<SimBusState>();
};

uint8_t ReadByte(SimCardBus& bus, uint8_t address, uint8_t reg)
{
    // Starts at 0xEE so that a read which leaves v alone is not taken for a zero byte.
    uint8_t v = 0xEE;
    EXPECT_EQ(bus.ReadAt(address, &reg, 1, &v, 1), SIM_BUS_OK);
    return v;
}

TEST(SimCardBus, EepromAnswersTheDetectionBytes)
{
    Card card;
    SimCardBus bus = card.At(0);
    EXPECT_EQ(ReadByte(bus, 0xA0, 0x5F), 0xCB);
    EXPECT_EQ(ReadByte(bus, 0xA0, 0x5C), 0x07);
    EXPECT_EQ(ReadByte(bus, 0xA0, 0x5E), 0x17);
    // A block read runs on from the sub-address.
    uint8_t sub = 0x5C, bytes[4] = {};
    // Four bytes from 0x5C are registers 5C to 5F, so bytes[2] is 5E and bytes[3] is 5F. bytes[1]
    // is 5D, which the bus file does not set, so it is not checked.
    ASSERT_EQ(bus.ReadAt(0xA0, &sub, 1, bytes, 4), SIM_BUS_OK);
    EXPECT_EQ(bytes[0], 0x07);
    EXPECT_EQ(bytes[2], 0x17);
    EXPECT_EQ(bytes[3], 0xCB);
    EXPECT_EQ(ReadByte(bus, 0x24, 0xFF), 0x02);
    // Nothing at 0x42.
    EXPECT_EQ(bus.Write(0x42, &sub, 1), SIM_BUS_NO_ACK);
}

TEST(SimCardBus, PllDividerGivesLockAndAfc)
{
    // The IF is 38.9 MHz: divider 3426 lands 25 kHz below "Sim One".
    struct {
        uint16_t divider;
        int afc;
    } const cases[] = {{3426, kSimAfcCentred}, {3427, 1}, {3425, 3}, {3428, kSimAfcNoLock}};
    // Divider 3427 tunes to 175287500 Hz, 37.5 kHz above the station, and 3425 to 175162500 Hz,
    // 87.5 kHz below it. Both still lock, at AFC positions 1 and 3. Divider 3428 lands 100 kHz
    // above and finds no lock.
    for (const auto& c : cases) {
        Card card;
        SimCardBus bus = card.At(1000);
        // The divider goes out high byte first: 3426 is sent as 0x0D, 0x62.
        const uint8_t pll[5] = {static_cast<uint8_t>(c.divider >> 8), static_cast<uint8_t>(c.divider), 0x86, 0x01,
                                0x30};
        ASSERT_EQ(bus.Write(0xC6, pll, 5), SIM_BUS_OK);
        EXPECT_EQ(bus.TunedHz(), c.divider * 62500u - 38900000u);
        uint8_t status = 0xEE;
        ASSERT_EQ(bus.Read(0xC6, &status, 1), SIM_BUS_OK);
        EXPECT_EQ(status, 0) << "locked before the lock delay";

        // The tuning was written at 1000 ms and the delay is 100 ms, so lock is already due at
        // exactly 1100.
        SimCardBus later = card.At(1100);
        ASSERT_EQ(later.Read(0xC6, &status, 1), SIM_BUS_OK);
        uint8_t demod = 0xEE;
        ASSERT_EQ(later.Read(0x87, &demod, 1), SIM_BUS_OK);
        if (c.afc == kSimAfcNoLock) {
            EXPECT_EQ(status, 0) << c.divider;
            EXPECT_EQ(demod & 0x40, 0) << c.divider;
            continue;
        }
        EXPECT_EQ(status, 0x40 | c.afc) << c.divider;
        // The demodulator's AFC word maps back to the same position.
        ASSERT_NE(demod & 0x40, 0) << c.divider;
        // The four bits read like a signed offset in which 15 lies next to 0. So 0 and 15 both map
        // to position 2, while 1 to 3 and 12 to 14 are the near steps on either side, 3 and 1.
        const unsigned v = (demod >> 1) & 0x0F;
        const int mapped = v == 0 || v == 15 ? 2 : v <= 3 ? 3 : v <= 7 ? 4 : v <= 11 ? 0 : 1;
        EXPECT_EQ(mapped, c.afc) << c.divider;
    }
}

TEST(SimCardBus, PlainModuleTakesDividerAndBandApart)
{
    Card card("pll c0 38.9\n");
    SimCardBus bus = card.At(0);
    // 0x0D62 is divider 3426 again, this time in a transfer of its own with the band bytes
    // following in another.
    const uint8_t divider[2] = {0x0D, 0x62}, band[2] = {0x8E, 0x02};
    ASSERT_EQ(bus.Write(0xC0, divider, 2), SIM_BUS_OK);
    ASSERT_EQ(bus.Write(0xC0, band, 2), SIM_BUS_OK);
    EXPECT_EQ(bus.TunedHz(), 0x0D62u * 62500u - 38900000u);
    // The band write on its own must not count as a second tuning.
    EXPECT_EQ(card.state->tuneCount, 1u);
    SimCardBus later = card.At(200);
    int afc = 0;
    // 200 ms is past the lock delay, so the station must be found. The next line dereferences the
    // result, hence ASSERT.
    ASSERT_NE(later.Station(&afc), nullptr);
    EXPECT_EQ(later.Station(&afc)->number, 1u);
}

TEST(SimCardBus, AudioDecoderIsCleanOnlyUnderTheStationsStandard)
{
    Card card;
    SimCardBus bus = card.At(0);
    bus.Tune(182250000); // SECAM_D
    SimCardBus later = card.At(500);
    uint32_t status = 0, noise = 0;
    // The tuned station is SECAM_D. The decoder answers for the standard last set on the bus, so
    // both registers are read again after each SetStandard.
    later.SetStandard(SIM_STD_PAL_B);
    ASSERT_TRUE(later.ReadRegister(kSimAudioStatusRegister, &status));
    ASSERT_TRUE(later.ReadRegister(kSimAudioNoiseRegister, &noise));
    EXPECT_EQ(status & 2, 0u);
    EXPECT_GE(noise, 0xFFFu);
    later.SetStandard(SIM_STD_SECAM_D);
    ASSERT_TRUE(later.ReadRegister(kSimAudioStatusRegister, &status));
    ASSERT_TRUE(later.ReadRegister(kSimAudioNoiseRegister, &noise));
    EXPECT_EQ(status & 2, 2u);
    EXPECT_LT(noise, 0xFFFu);
    EXPECT_FALSE(later.ReadRegister(0x123456, &status));
}

TEST(SimCardBus, ClockRunsAndAlarmOneSetsItsFlag)
{
    Card card;
    {
        // Set 2026-12-17 (Thursday) 10:00:00 and alarm 1 for the 17th at 10:05.
        SimCardBus bus = card.At(0);
        // The first byte is the register to start at. BCD seconds, minutes, hours, weekday, date,
        // month and year follow; the month byte 0x92 is 12 with the top bit set. The host says
        // 06:00, so the card's clock keeps its own distance from the host's.
        const uint8_t clock[8] = {0x00, 0x00, 0x00, 0x10, 0x05, 0x17, 0x92, 0x26};
        ASSERT_EQ(bus.Write(0xD0, clock, 8), SIM_BUS_OK);
        // Registers 07 to 0A take the alarm's seconds, minutes, hours and date.
        const uint8_t alarm[5] = {0x07, 0x00, 0x05, 0x10, 0x17};
        ASSERT_EQ(bus.Write(0xD0, alarm, 5), SIM_BUS_OK);
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x02), 0x10);
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x0F) & 1, 0);
    }
    {
        // 90 seconds later the clock has run on, the alarm not yet.
        SimCardBus bus = card.At(0, kHostTime + 90);
        // The millisecond time is still 0 and the host seconds alone have moved, so the clock
        // follows host time: 10:00:00 plus 90 seconds is 10:01:30.
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x00), 0x30);
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x01), 0x01);
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x03), 5); // Thursday
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x0F) & 1, 0);
        // Moving the clock past 10:05 raises the flag; it stays until cleared.
        bus.MoveClock(240);
        // 10:01:30 plus 240 seconds is 10:05:30, half a minute past the alarm.
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x0F) & 1, 1);
        const uint8_t clear[2] = {0x0F, 0x00};
        ASSERT_EQ(bus.Write(0xD0, clear, 2), SIM_BUS_OK);
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x0F) & 1, 0);
    }
    {
        // A day later the alarm (date 17) does not fire again.
        SimCardBus bus = card.At(0, kHostTime + 86400);
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x0F) & 1, 0);
        EXPECT_EQ(ReadByte(bus, 0xD0, 0x04), 0x18);
    }
}

TEST(SimCardBus, LinesAndM630Registers)
{
    Card card("m630-registers\ngpio 0-15 23\n");
    SimCardBus bus = card.At(0);
    uint8_t level = 9;
    EXPECT_TRUE(bus.GetLine(23, &level));
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(bus.GetLine(16, &level));
    EXPECT_FALSE(bus.SetLine(24, 1));
    // Line 23 through the registers: the enable write, then the level.
    ASSERT_TRUE(bus.WriteRegister(kSimM630EnableRegister, 0x20000));
    ASSERT_TRUE(bus.WriteRegister(kSimM630SetRegister, 0x20002));
    ASSERT_TRUE(bus.GetLine(23, &level));
    EXPECT_EQ(level, 1);
    uint32_t lines = 0;
    ASSERT_TRUE(bus.ReadRegister(kSimM630LinesRegister, &lines));
    EXPECT_EQ(lines & 2, 2u);
    ASSERT_TRUE(bus.SetLine(23, 0));
    ASSERT_TRUE(bus.SetLine(5, 1));
    ASSERT_TRUE(bus.ReadRegister(kSimM630LinesRegister, &lines));
    EXPECT_EQ(lines, 0x20u);
}

TEST(SimCardBus, FaultsAndCommands)
{
    Card card;
    SimCardBus bus = card.At(0);
    std::string out;
    ASSERT_TRUE(bus.Command({"fault", "silent", "a0"}, &out)) << out;
    uint8_t sub = 0x5F, v = 0;
    EXPECT_EQ(bus.ReadAt(0xA0, &sub, 1, &v, 1), SIM_BUS_NO_ACK);
    // The fault belongs to the chip, so naming its write address a0 silences the read address 0xA1
    // too.
    EXPECT_EQ(bus.ReadAt(0xA1, &sub, 1, &v, 1), SIM_BUS_NO_ACK);
    ASSERT_TRUE(bus.Command({"fault", "clear"}, &out));
    ASSERT_TRUE(bus.Command({"fault", "fail", "2"}, &out));
    // The next two transfers use the count up, and the third is served again.
    EXPECT_EQ(bus.Read(0xA0, &v, 1), SIM_BUS_FAILED);
    EXPECT_EQ(bus.Read(0xA0, &v, 1), SIM_BUS_FAILED);
    EXPECT_EQ(bus.Read(0xA0, &v, 1), SIM_BUS_OK);
    ASSERT_TRUE(bus.Command({"set", "a0", "5f=00"}, &out)) << out;
    EXPECT_EQ(ReadByte(bus, 0xA0, 0x5F), 0x00);
    ASSERT_TRUE(bus.Command({"tune", "175250000"}, &out));
    EXPECT_EQ(bus.TunedHz(), 175250000u);
    ASSERT_TRUE(bus.Command({"line", "23", "1"}, &out));
    ASSERT_TRUE(bus.Command({"fault", "not-ready"}, &out));
    EXPECT_EQ(card.state->notReady, 1u);

    const std::string dump = bus.Dump();
    EXPECT_NE(dump.find("tuned 175250000 Hz"), std::string::npos) << dump;
    // 0x00800000 is bit 23, the line switched on by the line command above.
    EXPECT_NE(dump.find("gpio 0x00800000"), std::string::npos) << dump;
    // A transfer in the dump shows direction, address, length, bytes and result. Failed transfers
    // stay in it beside the good ones.
    EXPECT_NE(dump.find(" R a0 1: 00 ok"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" R a0 1: failed"), std::string::npos) << dump;
    EXPECT_NE(dump.find("not-ready"), std::string::npos) << dump;

    // The bad commands are a set on the PLL's address, a clock step without a sign, a line the
    // card does not have and an unknown word. Each has to leave a message in out.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"set", "c6", "00=01"}, {"clock", "5"}, {"line", "16", "1"}, {"fly"}}) {
        EXPECT_FALSE(bus.Command(bad, &out)) << bad[0];
        EXPECT_FALSE(out.empty());
    }
}

TEST(SimCardBus, RefusesBadBusFilesNamingTheLine)
{
    struct {
        const char* text;
        const char* message;
    } const cases[] = {
        {"rtc\nrtc\n", "line 2: two chips at one address"},
        {"eeprom 5f=1cb\n", "line 1: bad register setting 5f=1cb"},
        {"pll c6\n", "line 1: pll needs an address, the IF in MHz and optionally demod"},
        {"chip 25\n", "line 1: a chip address is even (write form)"},
        {"gpio 3-1\n", "line 1: bad line range 3-1"},
        {"gpio 32\n", "line 1: bad line 32"},
        {"\nbuzzer\n", "line 2: unknown word buzzer"},
        {"chip 10\nchip 12\nchip 14\nchip 16\nchip 18\nchip 1a\nchip 1c\nchip 1e\nchip 20\n", "line 9: too many chips"},
    };
    for (const auto& c : cases) {
        auto state = std::make_unique<SimBusState>();
        std::string error;
        EXPECT_FALSE(ParseSimBusFile(c.text, "x", state.get(), &error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(SimCardBus, CivilTimeRoundTrips)
{
    // The times are the epoch, 29 February 2000 (a leap day in a century year), the host time used
    // above and the last second of 2099.
    for (int64_t t : {int64_t{0}, int64_t{951782400}, kHostTime, int64_t{4102444799}}) {
        int y;
        unsigned mo, d, h, mi, s, wd;
        SimCivilFromSeconds(t, &y, &mo, &d, &h, &mi, &s, &wd);
        EXPECT_EQ(SimDaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s, t);
    }
}

} // namespace
