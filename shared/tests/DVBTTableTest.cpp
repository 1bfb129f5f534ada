/*
 * Checks the reader of the country, area and frequency table against files made by its own
 * BuildFile, so both sides must agree on the layout. The tests then damage such a file, by cutting
 * it short or raising its counts, and expect the reader to keep the whole records that are present
 * and to correct the stored counts.
 */
#include "DVBTTable.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tvx;

namespace {
// Frequencies rise by 8000 from 474000 and run on across the areas, so each value tells its place
// in the country. With {3, 0, 2} the second entry of the third area is the fifth in all: 474000 +
// 4 * 8000 = 506000.
DVBTCountry Country(int code, const char* name, std::vector<int> entriesPerArea)
{
    DVBTCountry c{};
    c.Record.CountryCode = code;
    std::strncpy(c.Record.Name, name, sizeof(c.Record.Name) - 1);
    int frequency = 474000;
    for (int entries : entriesPerArea) {
        DVBTArea a{};
        std::snprintf(a.Record.Name, sizeof(a.Record.Name), "Area %zu", c.Areas.size() + 1);
        for (int e = 0; e < entries; ++e) {
            DVBTFrequencyEntry f{};
            f.Frequency = frequency;
            f.BandWidth = 8;
            frequency += 8000;
            a.Entries.push_back(f);
        }
        c.Areas.push_back(a);
    }
    return c;
}
} // namespace

TEST(DVBTTable, ReadsCountriesAreasAndEntries)
{
    std::vector<uint8_t> file;
    CDVBTTable::BuildFile({Country(49, "Germany", {3, 0, 2}), Country(44, "United Kingdom", {1})}, file);
    // The pointer fields of the file are ignored.
    PutLE32(file.data() + 44, 0x7FFFFFFF);
    CDVBTTable t;
    t.LoadBytes(file.data(), file.size());
    ASSERT_EQ(t.GetCountryCount(), 2);
    const DVBTCountry& de = t.Countries()[0];
    EXPECT_STREQ(de.Record.Name, "Germany");
    ASSERT_EQ(de.Areas.size(), 3u);
    EXPECT_EQ(de.Areas[0].Entries.size(), 3u);
    EXPECT_EQ(de.Areas[1].Entries.size(), 0u);
    EXPECT_EQ(de.Areas[2].Entries[1].Frequency, 474000 + 4 * 8000);
    EXPECT_EQ(de.Areas[2].Entries[1].BandWidth, 8);
    EXPECT_EQ(t.FindCountry(44), 1);
    EXPECT_EQ(t.FindCountry(33), -1);
}

TEST(DVBTTable, ShortFileKeepsWhatWasRead)
{
    std::vector<uint8_t> file;
    CDVBTTable::BuildFile({Country(49, "Germany", {2, 5})}, file);
    // An entry takes 48 bytes. Cutting 24 spoils one of the five in the last area and leaves 4;
    // cutting 120 spoils three and leaves 2. The last row keeps 78 bytes, the country's 48 and 30
    // of the area record, so no area is left.
    struct Case {
        size_t cut;
        size_t areas;
        size_t lastAreaEntries;
    };
    // Whole file less: half an entry, two and a half entries, everything but
    // the country's first area record.
    const Case cases[] = {{24, 2, 4}, {48 * 2 + 24, 2, 2}, {file.size() - 48 - 30, 0, 0}};
    for (const Case& c : cases) {
        CDVBTTable t;
        t.LoadBytes(file.data(), file.size() - c.cut);
        ASSERT_EQ(t.GetCountryCount(), 1) << c.cut;
        const DVBTCountry& de = t.Countries()[0];
        ASSERT_EQ(de.Areas.size(), c.areas) << c.cut;
        // The counts in the records must follow the cut, or code that loops by them would run past
        // the vectors.
        EXPECT_EQ(de.Record.AreaCount, static_cast<int32_t>(c.areas));
        if (c.areas) {
            EXPECT_EQ(de.Areas.back().Entries.size(), c.lastAreaEntries) << c.cut;
            EXPECT_EQ(de.Areas.back().Record.EntryCount, static_cast<int32_t>(c.lastAreaEntries));
        }
    }
}

TEST(DVBTTable, AtMostOneHundredCountries)
{
    std::vector<DVBTCountry> countries;
    for (int i = 0; i < 101; ++i)
        countries.push_back(Country(i + 1, "C", {1}));
    std::vector<uint8_t> file;
    CDVBTTable::BuildFile(countries, file);
    CDVBTTable t;
    t.LoadBytes(file.data(), file.size());
    EXPECT_EQ(t.GetCountryCount(), 100);
    EXPECT_EQ(t.Countries().back().Record.CountryCode, 100);
}

TEST(DVBTTable, HugeCountsAreCutToTheFile)
{
    std::vector<uint8_t> file;
    CDVBTTable::BuildFile({Country(49, "Germany", {1})}, file);
    // The counts are far beyond the file, so the reader has to stop at the bytes present: one area
    // with one entry.
    PutLE32(file.data() + 40, 0x7FFFFFFF);      // areas
    PutLE32(file.data() + 48 + 52, 0x40000000); // entries of the first area
    CDVBTTable t;
    t.LoadBytes(file.data(), file.size());
    ASSERT_EQ(t.GetCountryCount(), 1);
    ASSERT_EQ(t.Countries()[0].Areas.size(), 1u);
    EXPECT_EQ(t.Countries()[0].Areas[0].Entries.size(), 1u);
    // Loading a missing file empties a table that was filled before.
    t.Load("no-such-dir/DVBTTable.bin");
    EXPECT_EQ(t.GetCountryCount(), 0);
}
