/*
 * Reads and writes the satellite list file and answers lookups by satellite and transponder index.
 * The bytes hold an 8-byte header with a magic number and the satellite count, then each satellite
 * record followed directly by its transponders, then an 8-byte trailer with "SATF" and the
 * transponder total. Loading puts the transponders of all satellites into one array and notes
 * where each satellite's run starts, which Transponder() adds to its index. BuildFile produces the
 * layout that LoadBytes reads.
 */
#include "FrequencyTables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tvx {

namespace {
constexpr size_t kMaxSatelliteFileBytes = 16u << 20;
constexpr size_t kHeaderBytes = 8, kTrailerBytes = 8;
} // namespace

void CSatelliteTable::Load(const std::string& path, const std::string& selSat, const std::string& tpSat,
                           const std::string& selTP)
{
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(path, bytes, kMaxSatelliteFileBytes) == FileRead::Missing)
        bytes.clear();
    LoadBytes(bytes.data(), bytes.size(), selSat, tpSat, selTP);
}

std::string CSatelliteTable::TransponderText(int32_t frequencyKHz)
{
    char text[32];
    // The fraction of a MHz is dropped and the number padded to five digits: 3840500 gives "03840
    // MHz". LoadBytes compares this text with the saved selection, so a changed format would no
    // longer match it.
    snprintf(text, sizeof(text), "%.5li MHz", static_cast<long>(frequencyKHz / 1000));
    return text;
}

void CSatelliteTable::LoadBytes(const uint8_t* data, size_t size, const std::string& selSat, const std::string& tpSat,
                                const std::string& selTP)
{
    // Cleared before the checks, so a rejected file leaves an empty table with the selections at
    // 0.
    m_pSatellites.clear();
    m_pTransponders.clear();
    m_pSatFirstTP.clear();
    m_nSatellites = m_nSelSat = m_nTPSat = m_nSelTP = 0;
    if (!data || size < kHeaderBytes + kTrailerBytes)
        return;
    const uint8_t* trailer = data + size - kTrailerBytes;
    if (std::memcmp(trailer, "SATF", 4) != 0)
        return;
    if (static_cast<uint32_t>(GetLE32(data)) != kSatelliteFileMagic)
        return;
    // The satellite blocks lie between header and trailer; counts beyond what
    // that space holds are cut, so no count in memory exceeds its array.
    const uint8_t* p = data + kHeaderBytes;
    const uint8_t* end = trailer;
    const size_t body = static_cast<size_t>(end - p);
    const int32_t declaredSatellites = GetLE32(data + 4);
    const int32_t declaredTransponders = GetLE32(trailer + 4);
    // Each limit assumes that the whole body holds one kind of record, so it is an upper bound
    // that keeps a wild count from causing a huge allocation.
    const size_t satellites =
        declaredSatellites > 0 ? std::min<size_t>(declaredSatellites, body / sizeof(SatelliteRecord)) : 0;
    const size_t transponders =
        declaredTransponders > 0 ? std::min<size_t>(declaredTransponders, body / sizeof(TransponderRecord)) : 0;
    m_pSatellites.assign(satellites, SatelliteRecord{});
    m_pTransponders.assign(transponders, TransponderRecord{});
    m_pSatFirstTP.assign(satellites, 0);
    m_nSatellites = static_cast<int>(satellites);

    bool selSatFound = false, tpSatFound = false, tpSearchDone = false;
    size_t held = 0;
    for (size_t i = 0; i < satellites; ++i) {
        if (static_cast<size_t>(end - p) < sizeof(SatelliteRecord))
            break;
        SatelliteRecord& sat = m_pSatellites[i];
        std::memcpy(&sat, p, sizeof(sat));
        p += sizeof(sat);
        const std::string name = FieldText(sat.Name, sizeof(sat.Name));
        if (!selSatFound && name == selSat) {
            selSatFound = true;
            m_nSelSat = static_cast<int>(i);
        }
        bool isTPSat = false;
        if (!tpSatFound && name == tpSat) {
            tpSatFound = isTPSat = true;
            m_nTPSat = static_cast<int>(i);
        }
        const int32_t declared = sat.TransponderCount;
        const size_t first = held;
        for (int32_t t = 0; t < declared; ++t) {
            if (static_cast<size_t>(end - p) < sizeof(TransponderRecord))
                break;
            // Transponders beyond the declared total are not stored but still stepped over, or the
            // next satellite record would be read from the wrong place.
            if (held < transponders)
                std::memcpy(&m_pTransponders[held++], p, sizeof(TransponderRecord));
            p += sizeof(TransponderRecord);
        }
        // The count from the file is replaced by the number stored, so Transponder() stays inside
        // the satellite's run. Satellites with 3 and 2 transponders start at 0 and 3.
        const size_t own = held - first;
        sat.TransponderCount = static_cast<int32_t>(own);
        m_pSatFirstTP[i] = own > 0 ? static_cast<int>(first) : -1;
        if (isTPSat && !tpSearchDone) {
            tpSearchDone = true;
            // This index counts within the satellite, not in the shared array, and stays 0 when no
            // text matches.
            m_nSelTP = 0;
            for (size_t k = 0; k < own; ++k)
                if (TransponderText(m_pTransponders[first + k].Frequency) == selTP) {
                    m_nSelTP = static_cast<int>(k);
                    break;
                }
        }
    }
}

const SatelliteRecord* CSatelliteTable::Satellite(int s) const
{
    return s >= 0 && s < m_nSatellites ? &m_pSatellites[s] : nullptr;
}

const TransponderRecord* CSatelliteTable::Transponder(int s, int t) const
{
    const SatelliteRecord* sat = Satellite(s);
    if (!sat || t < 0 || t >= sat->TransponderCount || m_pSatFirstTP[s] < 0)
        return nullptr;
    return &m_pTransponders[m_pSatFirstTP[s] + t];
}

void CSatelliteTable::BuildFile(const std::vector<SatelliteSource>& satellites, std::vector<uint8_t>& out)
{
    out.assign(kHeaderBytes, 0);
    PutLE32(out.data(), static_cast<int32_t>(kSatelliteFileMagic));
    PutLE32(out.data() + 4, static_cast<int32_t>(satellites.size()));
    int32_t total = 0;
    for (const SatelliteSource& s : satellites) {
        SatelliteRecord rec{};
        // The record is zeroed and one byte is held back, so a long name is cut and still
        // terminated.
        std::strncpy(rec.Name, s.Name.c_str(), sizeof(rec.Name) - 1);
        rec.TransponderCount = static_cast<int32_t>(s.Transponders.size());
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&rec);
        out.insert(out.end(), b, b + sizeof(rec));
        for (const TransponderRecord& t : s.Transponders) {
            b = reinterpret_cast<const uint8_t*>(&t);
            out.insert(out.end(), b, b + sizeof(t));
        }
        total += rec.TransponderCount;
    }
    // The total is known only after the loop. Without satellites the result is 16 bytes, the
    // shortest input LoadBytes accepts.
    uint8_t trailer[kTrailerBytes] = {'S', 'A', 'T', 'F'};
    PutLE32(trailer + 4, total);
    out.insert(out.end(), trailer, trailer + kTrailerBytes);
}

} // namespace tvx
