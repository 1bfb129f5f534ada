// The multiplex table, what a tune receives (terrestrial, ATSC, satellite
// through the LNB and the DiSEqC switch), lock timing, and the looping
// real-time packet source.
#include "SimMuxTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Satellite tests identify entries by their line in this text, counted from 1 with the comment
// line included, so the dvbs lines are 7, 8 and 9. Adding a line above them breaks those
// expectations.
const char kTable[] = "# test multiplexes\n"
                      "lockdelay 200\n"
                      "dvbt 474000 8 a.ts 80\n"
                      "dvbt 498000 7 b.ts 130/55   # strength above 100, quality given\n"
                      "atsc 473000 /abs/c.ts 70\n"
                      "dish 9750000 10600000\n"
                      "dvbs 11778000 V 27500 1 s1.ts -3500/75\n"
                      "dvbs 11778000 H 27500 2 s2.ts 60\n"
                      "dvbs 12551500 V 22000 0 s3.ts 65\n";

SimMuxTable Table()
{
    SimMuxTable t;
    std::string error;
    EXPECT_TRUE(ParseSimMuxTable(kTable, "/streams", &t, &error)) << error;
    return t;
}

TEST(SimMuxTable, ReadsEntriesSettingsAndLevels)
{
    const SimMuxTable t = Table();
    ASSERT_EQ(t.entries.size(), 6u);
    EXPECT_EQ(t.lockDelayMs, 200u);
    EXPECT_EQ(t.entries[0].file, "/streams/a.ts");
    // A single level serves as both strength and quality: "80" gives 80 and 80, while "130/55"
    // sets them apart.
    EXPECT_EQ(t.entries[0].quality, 80);
    EXPECT_EQ(t.entries[1].strength, 130);
    EXPECT_EQ(t.entries[1].quality, 55);
    EXPECT_EQ(t.entries[2].file, "/abs/c.ts"); // absolute paths stay
    EXPECT_EQ(t.entries[3].strength, -3500);
    EXPECT_EQ(t.entries[3].quality, 75);
    EXPECT_EQ(t.entries[3].port, 1u);
    EXPECT_EQ(t.entries[4].polarisation, 'H');
    EXPECT_EQ(t.entries[5].line, 9u);
}

TEST(SimMuxTable, RefusesBadLinesNamingThem)
{
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"dvbt 474000 8 a.ts\n", "line 1"},              // no level
        {"\n\ndvbt 474000 eight a.ts 80\n", "line 3"},   // bad bandwidth
        {"dvbs 11778000 X 27500 1 s.ts 60\n", "line 1"}, // bad polarisation
        {"dvbs 11778000 V 27500 5 s.ts 60\n", "line 1"}, // port above 4
        {"dvbt 0 8 a.ts 80\n", "line 1"},                // frequency 0
        {"dvbt 474000 8 a.ts 80/101\n", "line 1"},       // quality above 100
        {"cable 474000 8 a.ts 80\n", "line 1"},          // unknown kind
        {"lockdelay -5\n", "line 1"},
        {"dvbt 99999999999 8 a.ts 80\n", "line 1"}, // does not fit
    };
    for (const auto& c : cases) {
        SimMuxTable t;
        std::string error;
        EXPECT_FALSE(ParseSimMuxTable(c.text, "", &t, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.text << " -> " << error;
    }
}

SimTuning Terrestrial(uint32_t kHz, uint32_t bw)
{
    SimTuning t;
    t.frequencyKHz = kHz;
    t.bandwidthMHz = bw;
    return t;
}

TEST(SimFrontEnd, ListedFrequencyLocksAfterTheDelayUnlistedNever)
{
    auto table = std::make_shared<SimMuxTable>(Table());
    SimFrontEnd fe(SimSystem::Terrestrial);
    fe.SetTable(table);
    fe.Tune(Terrestrial(474100, 8), 1000); // 100 kHz off: still the multiplex
    // The lock comes at tune time plus lockdelay, 1000 + 200 = 1200. One millisecond earlier the
    // signal is present, but quality still reads 0.
    auto s = fe.Read(1199);
    EXPECT_TRUE(s.present);
    EXPECT_FALSE(s.locked);
    EXPECT_EQ(s.quality, 0);
    s = fe.Read(1200);
    EXPECT_TRUE(s.locked);
    EXPECT_EQ(s.strength, 80);
    EXPECT_EQ(s.quality, 80);
    ASSERT_NE(s.entry, nullptr);
    EXPECT_EQ(s.entry->file, "/streams/a.ts");

    fe.Tune(Terrestrial(482000, 8), 2000);
    s = fe.Read(100000);
    EXPECT_FALSE(s.present);
    EXPECT_FALSE(s.locked);
    EXPECT_EQ(s.entry, nullptr);
}

TEST(SimFrontEnd, BandwidthMustMatchAndAnotherMultiplexRelocks)
{
    auto table = std::make_shared<SimMuxTable>(Table());
    SimFrontEnd fe(SimSystem::Terrestrial);
    fe.SetTable(table);
    fe.Tune(Terrestrial(498000, 8), 0);
    EXPECT_FALSE(fe.Read(10000).present); // sent at 7 MHz
    fe.Tune(Terrestrial(498000, 7), 0);
    const auto first = fe.Read(10000);
    EXPECT_TRUE(first.locked);
    // The same multiplex again keeps the lock and the stream.
    fe.Tune(Terrestrial(498000, 7), 10000);
    EXPECT_TRUE(fe.Read(10001).locked);
    // An unchanged generation means the stream goes on without a break; tuning to a different
    // multiplex has to change it.
    EXPECT_EQ(fe.Read(10001).generation, first.generation);
    // Another one starts over.
    fe.Tune(Terrestrial(474000, 8), 20000);
    EXPECT_FALSE(fe.Read(20001).locked);
    EXPECT_NE(fe.Read(20001).generation, first.generation);
    // An ATSC front end sees only ATSC entries.
    SimFrontEnd atsc(SimSystem::Atsc);
    atsc.SetTable(table);
    atsc.Tune(Terrestrial(474000, 6), 0);
    // The table has 474000 only as dvbt, and the atsc entry lies 1000 kHz away. That is too far to
    // match, unlike the 100 kHz offset accepted for a terrestrial tune.
    EXPECT_FALSE(atsc.Read(5000).present);
    atsc.Tune(Terrestrial(473000, 6), 0);
    EXPECT_TRUE(atsc.Read(5000).locked);
}

// pol takes a SIM_POL_ constant, where the table writes V or H. With sw at 0 the low oscillator
// applies whatever the frequency.
SimTuning Satellite(uint32_t kHz, long pol, uint32_t sr, uint32_t low, uint32_t high, uint32_t sw)
{
    SimTuning t;
    t.frequencyKHz = kHz;
    t.polarisation = pol;
    t.symbolRate = sr;
    t.lowOscillatorKHz = low;
    t.highOscillatorKHz = high;
    t.switchKHz = sw;
    return t;
}

TEST(SimFrontEnd, SatelliteGoesThroughTheLnbAndTheSwitch)
{
    const SimMuxTable table = Table();
    // The intermediate frequency is the tuned frequency less the oscillator in use. Without a
    // switch, 12551500 - 9750000 gives 2801500 kHz, which is too high. With the switch at
    // 11788000, 11778000 stays below it and 11778000 - 9750000 gives 2028000 kHz.
    const struct {
        SimTuning tuning;
        unsigned port;
        int line; // 0: nothing
        const char* why;
    } cases[] = {
        {Satellite(11778000, SIM_POL_LINEAR_V, 27500, 9750000, 10600000, 11700000), 1, 7, "universal LNB, low band"},
        {Satellite(11778000, SIM_POL_LINEAR_V, 0, 9750000, 10600000, 11700000), 1, 7, "automatic symbol rate"},
        {Satellite(11778000, SIM_POL_CIRCULAR_R, 27500, 9750000, 10600000, 11700000), 1, 7, "right-hand is 13 V"},
        {Satellite(11778000, SIM_POL_LINEAR_H, 27500, 9750000, 10600000, 11700000), 1, 0, "horizontal is on port 2"},
        {Satellite(11778000, SIM_POL_LINEAR_H, 27500, 9750000, 10600000, 11700000), 2, 8, "port 2"},
        {Satellite(11778000, SIM_POL_LINEAR_V, 27500, 9750000, 10600000, 11700000), 2, 0, "vertical is on port 1"},
        {Satellite(11778000, SIM_POL_LINEAR_V, 22000, 9750000, 10600000, 11700000), 1, 0, "wrong symbol rate"},
        {Satellite(11778000, SIM_POL_LINEAR_V, 27500, 10600000, 0, 0), 1, 0, "wrong oscillator: IF 1178 MHz"},
        {Satellite(12551500, SIM_POL_LINEAR_V, 22000, 9750000, 10600000, 11700000), 3, 9, "high band, any port"},
        {Satellite(12551500, SIM_POL_LINEAR_V, 22000, 9750000, 10600000, 0), 1, 0, "no switch: low band, IF too high"},
        // The scan's trick: the switch just above the frequency keeps the
        // low band, the oscillators pulled around it.
        {Satellite(11778000, SIM_POL_LINEAR_V, 27500, 9750000, 9770000, 11788000), 1, 7,
         "switch above: low oscillator"},
    };
    for (const auto& c : cases) {
        // Find gets the table and port directly, so neither lock delay nor an earlier tune plays a
        // part. Entry lines start at 1, which leaves 0 free to mean no entry.
        const SimMuxEntry* e = SimFrontEnd::Find(table, SimSystem::Satellite, c.tuning, c.port);
        EXPECT_EQ(e ? static_cast<int>(e->line) : 0, c.line) << c.why;
    }
}

TEST(SimFrontEnd, DiseqcSwitchCommandsMoveThePort)
{
    auto table = std::make_shared<SimMuxTable>(Table());
    SimFrontEnd fe(SimSystem::Satellite);
    fe.SetTable(table);
    EXPECT_EQ(fe.Port(), 1u);
    const SimTuning h = Satellite(11778000, SIM_POL_LINEAR_H, 27500, 9750000, 10600000, 11700000);
    fe.Tune(h, 0);
    EXPECT_FALSE(fe.Read(5000).present);
    // Port 2 as the panel selects it: option A, then position B.
    EXPECT_TRUE(fe.Diseqc(35, 0, 5000));
    EXPECT_TRUE(fe.Diseqc(38, 0, 5000));
    EXPECT_EQ(fe.Port(), 2u);
    EXPECT_TRUE(fe.Read(5100).present);
    // Moving the port restarts the lock as a new tune would: the commands came at 5000, so the
    // lock is due at 5200 although the tune was made at 0.
    EXPECT_FALSE(fe.Read(5100).locked);
    EXPECT_TRUE(fe.Read(5200).locked);
    // The front end remembers the switch between commands. This one changes the option and leaves
    // position B, so port 2 becomes 4, where no horizontal entry is listed.
    EXPECT_TRUE(fe.Diseqc(39, 0, 6000));
    EXPECT_EQ(fe.Port(), 4u);
    EXPECT_FALSE(fe.Read(7000).present);
    EXPECT_TRUE(fe.Diseqc(107, 1, 7000)); // positioner: accepted, the dish stays
    EXPECT_EQ(fe.Port(), 4u);
    EXPECT_FALSE(fe.Diseqc(77, 0, 7000));
}

// A stream of n packets with a clock reference every 10 packets, at rate
// bytes a second.
std::vector<uint8_t> PcrStream(size_t n, double rate)
{
    std::vector<uint8_t> s(n * 188, 0xFF);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &s[i * 188];
        p[0] = 0x47;
        p[1] = 0x01;
        p[2] = 0x00;
        p[3] = static_cast<uint8_t>(0x20 | (i & 15)); // adaptation field only
        // The adaptation field fills what remains after the four header bytes and this length
        // byte: 188 - 5 = 183.
        p[4] = 183;
        p[5] = (i % 10 == 0) ? 0x10 : 0x00;
        if (i % 10 == 0) {
            // The clock runs at 27 MHz and starts at one second. At 188000 bytes a second, packet
            // 10 is 0.01 s in: 27000000 + 270000 = 27270000, which gives base 90900 and ext 0.
            const uint64_t pcr27 = static_cast<uint64_t>(static_cast<double>(i) * 188.0 / rate * 27e6) + 27000000;
            const uint64_t base = pcr27 / 300, ext = pcr27 % 300;
            p[6] = static_cast<uint8_t>(base >> 25);
            p[7] = static_cast<uint8_t>(base >> 17);
            p[8] = static_cast<uint8_t>(base >> 9);
            p[9] = static_cast<uint8_t>(base >> 1);
            // base has 33 bits, so its lowest one shares this byte with six reserved bits (0x7E)
            // and the top bit of the nine-bit ext.
            p[10] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8));
            p[11] = static_cast<uint8_t>(ext);
        }
        // Byte 12 is the first after the clock reference in bytes 6 to 11, so writing it cannot
        // damage the clock. The value wraps after 255, so it is unique only in streams of up to
        // 256 packets.
        p[12] = static_cast<uint8_t>(i); // tells packets apart
    }
    return s;
}

TEST(SimTsSource, PacesByTheClockReferencesAndLoops)
{
    SimTsSource src;
    // With 101 packets the last one, index 100, also carries a reference, so the references span
    // 100 packets in 0.1 s.
    ASSERT_TRUE(src.LoadBytes(PcrStream(101, 188000.0))); // 1,000 packets a second
    EXPECT_NEAR(src.BytesPerSecond(), 188000.0, 200.0);
    src.Start(5000);
    // The first packet is due at once and another each millisecond, so 51 are due after 50 ms.
    // Taking 20 of them leaves 31.
    EXPECT_EQ(src.Due(5000), 1u);
    EXPECT_EQ(src.Due(5050), 51u);
    std::vector<uint8_t> out(200 * 188);
    EXPECT_EQ(src.Take(5050, out.data(), 20), 20u); // the buffer limits
    EXPECT_EQ(src.Due(5050), 31u);
    EXPECT_EQ(src.Take(5050, out.data(), 200), 31u);
    EXPECT_EQ(src.WaitMs(5050), 1u);
    EXPECT_FALSE(src.Wrapped());
    // 101 packets in all, then the first again.
    EXPECT_EQ(src.Take(5120, out.data(), 200), 70u);
    EXPECT_TRUE(src.Wrapped());
    // By 5120, 121 packets have fallen due and 51 were taken earlier, so the last Take wrote 70
    // from the start of out. The first 50 are packets 51 to 100, and the next is packet 0 again.
    EXPECT_EQ(out[50 * 188 + 12], 0); // packet 101 of the run is packet 0
    EXPECT_EQ(out[49 * 188 + 12], 100);
    // After a pause the stream goes on from now instead of catching up.
    src.Resync(60000);
    // At one packet a millisecond, some 55,000 would have fallen due since 5000. Resync drops that
    // backlog and leaves one, as after Start.
    EXPECT_EQ(src.Due(60000), 1u);
}

TEST(SimTsSource, FramesOtherPacketSizesAndDefaultsTheRate)
{
    std::vector<uint8_t> s = PcrStream(20, 188000.0);
    std::vector<uint8_t> s192;
    for (size_t i = 0; i < 20; ++i) {
        // Four bytes ahead of each packet put the sync bytes 192 apart, the first at offset 4, so
        // loading has to detect both the spacing and the offset.
        s192.insert(s192.end(), 4, 0);
        s192.insert(s192.end(), s.begin() + i * 188, s.begin() + (i + 1) * 188);
    }
    SimTsSource src;
    ASSERT_TRUE(src.LoadBytes(s192));
    EXPECT_EQ(src.PacketCount(), 20u);
    SimTsSource none;
    // Without a single 0x47 there is nothing to frame. The source stays empty and Take returns 0;
    // s only lends it a buffer.
    EXPECT_FALSE(none.LoadBytes(std::vector<uint8_t>(1000, 0x11)));
    EXPECT_EQ(none.Take(0, s.data(), 1), 0u);
    std::string error;
    EXPECT_FALSE(none.Load("/no/such/file.ts", &error));
    EXPECT_NE(error.find("/no/such/file.ts"), std::string::npos);
}

TEST(SimTsSource, ComposedStreamPlaysAtItsMuxRate)
{
    SimTsSource src;
    std::string error;
    ASSERT_TRUE(src.Load(std::string(TVX_TESTSTREAM_DIR) + "/basic188.ts", &error)) << error;
    std::ifstream manifest(std::string(TVX_TESTSTREAM_DIR) + "/basic188.ts.manifest");
    double muxRate = 0;
    for (std::string line; std::getline(manifest, line);)
        if (line.rfind("mux_rate ", 0) == 0)
            muxRate = std::stod(line.substr(9));
    // muxRate is still 0 if the manifest cannot be opened or has no mux_rate line, so the test
    // stops here. The manifest counts bits, hence the factor 8 below.
    ASSERT_GT(muxRate, 0);
    EXPECT_NEAR(src.BytesPerSecond() * 8, muxRate, muxRate * 0.02);
}

TEST(SimBdaFamilies, NamesFindTheirFamily)
{
    const SimBdaFamily* f = FindSimBdaFamily("zentavo dvb-s dvbs tuner");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->system, SimSystem::Satellite);
    f = FindSimBdaFamily("Zentavo TV Q120");
    ASSERT_NE(f, nullptr);
    // A family can be found and still have a null tuner, so callers must check that field as well
    // as the returned pointer.
    EXPECT_EQ(f->tuner, nullptr);
    f = FindSimBdaFamily("Zentavo Q5040 DTV Tuner");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->system, SimSystem::Atsc);
    EXPECT_TRUE(FindSimBdaFamily("Telvix Zentavo R410 DVB-T Video Capture 1")->dvbtCommands);
    EXPECT_EQ(FindSimBdaFamily("Zentavo DVB-T"), nullptr);
}

} // namespace
