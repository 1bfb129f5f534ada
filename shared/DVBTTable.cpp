/*
 * Parses the nested frequency table into vectors and writes such vectors back as file bytes. One
 * read position runs forward through country, area and entry records, and each count from the file
 * is limited by the bytes left before memory is sized from it. Damaged input therefore shortens
 * the table instead of failing the load. Both directions take the final counts from the vectors.
 */
#include "DVBTTable.h"

#include <algorithm>
#include <cstring>

namespace tvx {

namespace {
// A DVB-T table holds at most 100 countries of a few areas each: nothing
// near this size is a real table.
constexpr size_t kMaxFileBytes = 16u << 20;

// Moves p only on success, so after a false result p still marks the first unread byte.
template <typename T> bool Take(const uint8_t*& p, const uint8_t* end, T& out)
{
    if (static_cast<size_t>(end - p) < sizeof(T))
        return false;
    std::memcpy(&out, p, sizeof(T));
    p += sizeof(T);
    return true;
}

// A count from the file, cut to the number of records of that size the rest
// of the file could still hold.
size_t Bounded(int32_t count, const uint8_t* p, const uint8_t* end, size_t recordSize)
{
    // A negative count has to stop here, since the cast to size_t would make it huge. With 480
    // bytes left and 48-byte records, a count of 1000 becomes 10.
    if (count <= 0)
        return 0;
    return std::min(static_cast<size_t>(count), static_cast<size_t>(end - p) / recordSize);
}
} // namespace

void CDVBTTable::Load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // Other read failures leave bytes empty, so LoadBytes clears the table for them as well.
    if (ReadFileBytes(path, bytes, kMaxFileBytes) == FileRead::Missing) {
        m_countries.clear();
        return;
    }
    LoadBytes(bytes.data(), bytes.size());
}

void CDVBTTable::LoadBytes(const uint8_t* data, size_t size)
{
    m_countries.clear();
    if (!data)
        return;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    while (static_cast<int>(m_countries.size()) < kMaxCountries) {
        DVBTCountry country{};
        // A tail shorter than one country record ends the load and is dropped.
        if (!Take(p, end, country.Record))
            break;
        country.Record.AreaArray = 0;
        // Only an upper limit: the entries of each area use up the same bytes, so the loop below
        // can run out before all these areas are read.
        country.Areas.resize(Bounded(country.Record.AreaCount, p, end, sizeof(DVBTAreaRecord)));
        size_t areas = 0;
        for (; areas < country.Areas.size(); ++areas) {
            DVBTArea& area = country.Areas[areas];
            if (!Take(p, end, area.Record))
                break;
            area.Record.EntryArray = 0;
            area.Entries.resize(Bounded(area.Record.EntryCount, p, end, sizeof(DVBTFrequencyEntry)));
            // Bounded has already made sure that these reads fit.
            for (auto& e : area.Entries)
                Take(p, end, e);
            area.Record.EntryCount = static_cast<int32_t>(area.Entries.size());
        }
        // Drops the areas that were never read; the country itself is kept, even with none.
        country.Areas.resize(areas);
        country.Record.AreaCount = static_cast<int32_t>(areas);
        m_countries.push_back(std::move(country));
    }
}

int CDVBTTable::FindCountry(int32_t code) const
{
    for (size_t i = 0; i < m_countries.size(); ++i)
        if (m_countries[i].Record.CountryCode == code)
            return static_cast<int>(i);
    return -1;
}

void CDVBTTable::BuildFile(const std::vector<DVBTCountry>& countries, std::vector<uint8_t>& out)
{
    out.clear();
    auto put = [&out](const void* rec, size_t size) {
        const uint8_t* b = static_cast<const uint8_t*>(rec);
        out.insert(out.end(), b, b + size);
    };
    for (const DVBTCountry& c : countries) {
        // Works on a copy, so the caller's counts and array fields stay as they are.
        DVBTCountryRecord rec = c.Record;
        rec.AreaCount = static_cast<int32_t>(c.Areas.size());
        rec.AreaArray = 0;
        put(&rec, sizeof(rec));
        for (const DVBTArea& a : c.Areas) {
            DVBTAreaRecord arec = a.Record;
            arec.EntryCount = static_cast<int32_t>(a.Entries.size());
            arec.EntryArray = 0;
            put(&arec, sizeof(arec));
            for (const DVBTFrequencyEntry& e : a.Entries)
                put(&e, sizeof(e));
        }
    }
}

} // namespace tvx
