// The DVB-T frequency table "\table\DVBTTable.bin": per country and area the
// frequencies the DVB-T scan tries. Read-only; TelvixDTV loads it with the
// channel database and the scheduler reads it too.
//
// File: country blocks up to the end of the file, each a DVBTCountryRecord
// followed by its areas, each area a DVBTAreaRecord followed by its entries.
// The 4-byte array fields of the country and area records hold pointers in
// the original layout; their file content is ignored and written as 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DataFile.h"

namespace tvx {

#pragma pack(push, 1)
struct DVBTCountryRecord {
    int32_t CountryCode; // international dialling code
    char Name[36];
    int32_t AreaCount;
    uint32_t AreaArray; // ignored
};
struct DVBTAreaRecord {
    char Name[52];
    int32_t EntryCount;
    uint32_t EntryArray; // ignored
};
struct DVBTFrequencyEntry {
    char Label[32];
    int32_t Frequency; // centre frequency, kHz
    uint8_t Unused1[8];
    uint16_t BandWidth; // MHz
    uint8_t Unused2[2];
};
#pragma pack(pop)

static_assert(sizeof(DVBTCountryRecord) == 48 && offsetof(DVBTCountryRecord, AreaCount) == 40, "DVBTCountryRecord");
static_assert(sizeof(DVBTAreaRecord) == 60 && offsetof(DVBTAreaRecord, EntryCount) == 52, "DVBTAreaRecord");
static_assert(sizeof(DVBTFrequencyEntry) == 48 && offsetof(DVBTFrequencyEntry, Frequency) == 32 &&
                  offsetof(DVBTFrequencyEntry, BandWidth) == 44,
              "DVBTFrequencyEntry");

struct DVBTArea {
    DVBTAreaRecord Record; // EntryCount = Entries.size() once loaded
    std::vector<DVBTFrequencyEntry> Entries;
};
struct DVBTCountry {
    DVBTCountryRecord Record; // AreaCount = Areas.size() once loaded
    std::vector<DVBTArea> Areas;
};

class CDVBTTable {
public:
    static constexpr int kMaxCountries = 100;

    // Replaces the table with the file's content: a missing or short file
    // leaves the table empty or shorter. Counts that the file cannot hold are
    // cut to what it holds, so the counts in memory always match the arrays.
    void Load(const std::string& path);
    void LoadBytes(const uint8_t* data, size_t size);

    int GetCountryCount() const { return static_cast<int>(m_countries.size()); }
    const std::vector<DVBTCountry>& Countries() const { return m_countries; }
    // Index of the first country with that dialling code, -1 when none.
    int FindCountry(int32_t code) const;

    // Writes a table in the file's layout (default tables are authored so).
    static void BuildFile(const std::vector<DVBTCountry>& countries, std::vector<uint8_t>& out);

private:
    std::vector<DVBTCountry> m_countries;
};

} // namespace tvx
