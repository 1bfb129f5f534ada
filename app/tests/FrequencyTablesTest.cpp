/*
 * Checks the satellite and DVB-T frequency tables: counts, first indexes, transponder lookups and
 * selections by name. Four small satellites are turned into file bytes by
 * CSatelliteTable::BuildFile and read back by LoadBytes; some tests first alter single bytes or
 * counts to see how damaged input is treated. The last test instead loads rc/satedit.bin and
 * table/DVBTTable.bin by relative path, so it has to run in a folder that holds both.
 */
#include "FrequencyTables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DVBTTable.h"

using namespace tvx;

namespace {
// Frequencies are in kHz. The other fields are the same in each record, so a lookup that lands on
// the wrong record shows only in its frequency.
TransponderRecord TP(int frequency)
{
    TransponderRecord t{};
    t.Frequency = frequency;
    t.Polarisation = 1;
    t.InnerFEC = 3;
    t.SymbolRate = 27500;
    t.Modulation = 20;
    return t;
}

std::vector<uint8_t> File(const std::vector<CSatelliteTable::SatelliteSource>& sats)
{
    std::vector<uint8_t> out;
    CSatelliteTable::BuildFile(sats, out);
    return out;
}

// With 2, 0, 3 and 1 transponders the first indexes are 0, none, 2 and 5. One name occurs twice,
// and one frequency repeats within Eutelsat.
const std::vector<CSatelliteTable::SatelliteSource> kSats = {
    {"Astra", {TP(11362000), TP(12278000)}},
    {"Empty", {}},
    {"Eutelsat", {TP(3840000), TP(4000000), TP(3840000)}},
    {"Astra", {TP(10714000)}},
};
} // namespace

TEST(SatelliteTable, TranspondersAndFirstIndexes)
{
    const std::vector<uint8_t> file = File(kSats);
    CSatelliteTable t;
    t.LoadBytes(file.data(), file.size(), "Eutelsat", "Eutelsat", "03840 MHz");
    ASSERT_EQ(t.GetSatelliteCount(), 4);
    EXPECT_EQ(t.GetTransponderCount(), 6);
    EXPECT_STREQ(t.Satellite(2)->Name, "Eutelsat");
    EXPECT_EQ(t.FirstTransponder(0), 0);
    EXPECT_EQ(t.FirstTransponder(1), -1); // no transponders, no shift of the next
    EXPECT_EQ(t.FirstTransponder(2), 2);
    EXPECT_EQ(t.FirstTransponder(3), 5);
    EXPECT_EQ(t.Transponder(2, 1)->Frequency, 4000000);
    EXPECT_EQ(t.Transponder(3, 0)->Frequency, 10714000);
    EXPECT_EQ(t.Transponder(1, 0), nullptr);
    EXPECT_EQ(t.Transponder(2, 3), nullptr);
    EXPECT_EQ(t.Transponder(4, 0), nullptr);
    EXPECT_EQ(t.m_nSelSat, 2);
    EXPECT_EQ(t.m_nTPSat, 2);
    // 3840000 stands at indexes 0 and 2 of Eutelsat; the first match is selected.
    EXPECT_EQ(t.m_nSelTP, 0);
    EXPECT_EQ(CSatelliteTable::TransponderText(12278000), "12278 MHz");
    EXPECT_EQ(CSatelliteTable::TransponderText(3840000), "03840 MHz");
}

TEST(SatelliteTable, SelectionsByName)
{
    const std::vector<uint8_t> file = File(kSats);
    struct Case {
        const char* sel;
        const char* tp;
        const char* tpText;
        int selSat, tpSat, selTP;
    };
    // An unknown satellite or transponder text falls back to index 0, so 0 does not prove a match.
    // For "Empty" it does not even mean that a transponder exists.
    const Case cases[] = {
        {"Astra", "Astra", "12278 MHz", 0, 0, 1}, // two of the same name: the first
        {"Nowhere", "Eutelsat", "04000 MHz", 0, 2, 1},
        {"astra", "Eutelsat", "03840 MHz", 0, 2, 0}, // names are case-sensitive
        {"Empty", "Empty", "11362 MHz", 1, 1, 0},
        {"Astra", "Astra", "99999 MHz", 0, 0, 0},
    };
    for (const Case& c : cases) {
        CSatelliteTable t;
        t.LoadBytes(file.data(), file.size(), c.sel, c.tp, c.tpText);
        EXPECT_EQ(t.m_nSelSat, c.selSat) << c.sel;
        EXPECT_EQ(t.m_nTPSat, c.tpSat) << c.tp;
        EXPECT_EQ(t.m_nSelTP, c.selTP) << c.tpText;
    }
}

TEST(SatelliteTable, BadHeaderOrTrailerLoadsNothing)
{
    std::vector<uint8_t> badMagic = File(kSats), badTrailer = File(kSats);
    badMagic[0] ^= 1;
    // The trailer's last eight bytes are a marker and then the total; this breaks the marker and
    // leaves the total intact.
    badTrailer[badTrailer.size() - 8] = 'X';
    for (const auto* file : {&badMagic, &badTrailer}) {
        CSatelliteTable t;
        t.LoadBytes(file->data(), file->size(), "Astra", "Astra", "");
        EXPECT_EQ(t.GetSatelliteCount(), 0);
        EXPECT_EQ(t.GetTransponderCount(), 0);
    }
}

TEST(SatelliteTable, CountsBeyondTheTotalOrTheFileAreCut)
{
    std::vector<uint8_t> file = File(kSats);
    // The total is used up in file order: Astra takes 2 of the 3, Eutelsat the last one, the
    // fourth satellite none.
    PutLE32(file.data() + file.size() - 4, 3); // trailer total below the satellites' sum
    CSatelliteTable t;
    t.LoadBytes(file.data(), file.size(), "", "", "");
    ASSERT_EQ(t.GetSatelliteCount(), 4);
    EXPECT_EQ(t.GetTransponderCount(), 3);
    EXPECT_EQ(t.Satellite(2)->TransponderCount, 1); // one of its three still fitted
    EXPECT_EQ(t.Satellite(3)->TransponderCount, 0);
    EXPECT_EQ(t.FirstTransponder(3), -1);
    EXPECT_EQ(t.Transponder(3, 0), nullptr);
    // The file's records stay in step: the fourth satellite is read at its place.
    EXPECT_STREQ(t.Satellite(3)->Name, "Astra");

    // The satellite count at offset 4 and the total both claim the largest signed 32-bit value, so
    // only the file's size can limit the load. Since t is reused, the fourth satellite having its
    // transponder again also shows that the earlier cut left nothing behind.
    std::vector<uint8_t> huge = File(kSats);
    PutLE32(huge.data() + 4, 0x7FFFFFFF);
    PutLE32(huge.data() + huge.size() - 4, 0x7FFFFFFF);
    t.LoadBytes(huge.data(), huge.size(), "", "", "");
    EXPECT_LE(t.GetSatelliteCount(), static_cast<int>(huge.size() / 156));
    EXPECT_EQ(t.Satellite(3)->TransponderCount, 1);
}

TEST(ShippedTables, DefaultFrequencyTablesLoad)
{
    CSatelliteTable sat;
    sat.Load("rc/satedit.bin", "", "", "");
    ASSERT_GT(sat.GetSatelliteCount(), 0);
    int total = 0;
    for (int s = 0; s < sat.GetSatelliteCount(); ++s) {
        EXPECT_GT(sat.Satellite(s)->TransponderCount, 0);
        for (int t = 0; t < sat.Satellite(s)->TransponderCount; ++t) {
            const TransponderRecord* tp = sat.Transponder(s, t);
            ASSERT_NE(tp, nullptr);
            EXPECT_GT(tp->Frequency, 3000000);
            EXPECT_GE(tp->Polarisation, 1);
            EXPECT_LE(tp->Polarisation, 2);
            ++total;
        }
    }
    // The satellites' own counts must add up to the table's total.
    EXPECT_EQ(total, sat.GetTransponderCount());

    CDVBTTable dvbt;
    dvbt.Load("table/DVBTTable.bin");
    ASSERT_GT(dvbt.GetCountryCount(), 0);
    EXPECT_GE(dvbt.FindCountry(49), 0);
    for (const DVBTCountry& c : dvbt.Countries()) {
        ASSERT_FALSE(c.Areas.empty()) << c.Record.Name;
        for (const DVBTArea& a : c.Areas)
            for (const DVBTFrequencyEntry& e : a.Entries) {
                EXPECT_GE(e.Frequency, 170000) << c.Record.Name;
                EXPECT_LE(e.Frequency, 862000) << c.Record.Name;
                EXPECT_TRUE(e.BandWidth >= 6 && e.BandWidth <= 8) << c.Record.Name;
            }
    }
}
