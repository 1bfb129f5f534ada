/*
 * Reads and writes the tuner module table, a little-endian file with a 12-byte head and 64-byte
 * records. LoadTunerTable reads the whole file through ReadSmallFile and passes the bytes to
 * ParseTunerTable. BuildTunerTable produces the same layout, so a field moved in one must move in
 * the other.
 */
#include "TunerTable.h"

#include <cstdio>
#include <cstring>

namespace {

// Little-endian fields; bytes past the end read as 0.
struct Reader {
    const uint8_t* bytes;
    size_t size;
    uint64_t Get(size_t offset, int width) const
    {
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            if (offset + i < size)
                v |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
        return v;
    }
    double Double(size_t offset) const
    {
        // The eight bytes are the double's bit pattern; memcpy moves them over without an aliasing
        // violation.
        const uint64_t bits = Get(offset, 8);
        double d;
        memcpy(&d, &bits, sizeof d);
        return d;
    }
};

void Put(std::vector<uint8_t>* out, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutDouble(std::vector<uint8_t>* out, double d)
{
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    Put(out, bits, 8);
}

} // namespace

bool ParseTunerTable(const uint8_t* bytes, size_t size, std::vector<TunerRecord>* records)
{
    records->clear();
    // Null bytes become size 0, so the count reads as 0 and parsing fails.
    const Reader r{bytes, bytes ? size : 0};
    // Read as signed, so 0xFFFFFFFF becomes -1 and is refused before the resize.
    const int32_t count = static_cast<int32_t>(r.Get(8, 4));
    if (count <= 0 || count > kTunerTableMaxRecords)
        return false;
    records->resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Record 2, for example, starts at 12 + 64 * 2 = 140.
        const size_t at = kTunerTableHead + kTunerRecordSize * static_cast<size_t>(i);
        TunerRecord& t = (*records)[static_cast<size_t>(i)];
        t.variant = static_cast<int32_t>(r.Get(at, 4));
        t.type = static_cast<int32_t>(r.Get(at + 4, 4));
        t.lowStart = r.Double(at + 8);
        t.midStart = r.Double(at + 16);
        t.highStart = r.Double(at + 24);
        t.highEnd = r.Double(at + 32);
        t.intermediate = r.Double(at + 40);
        t.intermediateSecamL = r.Double(at + 48);
        t.bandLow = static_cast<uint16_t>(r.Get(at + 56, 2));
        t.bandMid = static_cast<uint16_t>(r.Get(at + 58, 2));
        t.bandHigh = static_cast<uint16_t>(r.Get(at + 60, 2));
    }
    return true;
}

bool ReadSmallFile(const char* path, size_t maxSize, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    if (!path || !*path)
        return false;
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    uint8_t chunk[4096];
    bool ok = true;
    for (;;) {
        const size_t n = fread(chunk, 1, sizeof chunk, f);
        bytes->insert(bytes->end(), chunk, chunk + n);
        // Checked after each chunk, so an oversized file is abandoned at most one chunk past the
        // limit. The bytes read so far stay in the vector.
        if (bytes->size() > maxSize) {
            ok = false;
            break;
        }
        // A short chunk marks the end; a file of exactly 4096 bytes takes a second, empty read.
        if (n < sizeof chunk)
            break;
    }
    fclose(f);
    return ok;
}

bool LoadTunerTable(const char* path, std::vector<TunerRecord>* records)
{
    std::vector<uint8_t> bytes;
    records->clear();
    // Head, the largest allowed number of records and the four closing bytes: 12 + 262144 + 4 =
    // 262160.
    const size_t most = kTunerTableHead + kTunerRecordSize * kTunerTableMaxRecords + 4;
    return ReadSmallFile(path, most, &bytes) && ParseTunerTable(bytes.data(), bytes.size(), records);
}

std::vector<uint8_t> BuildTunerTable(const std::vector<TunerRecord>& records)
{
    std::vector<uint8_t> out;
    Put(&out, 0xCB00, 2);
    Put(&out, 0, 2);
    out.insert(out.end(), {'T', 'N', 'S', 'P'});
    // The count is not bounded here; above kTunerTableMaxRecords, ParseTunerTable refuses the
    // result.
    Put(&out, records.size(), 4);
    for (const TunerRecord& t : records) {
        Put(&out, static_cast<uint32_t>(t.variant), 4);
        Put(&out, static_cast<uint32_t>(t.type), 4);
        for (double d : {t.lowStart, t.midStart, t.highStart, t.highEnd, t.intermediate, t.intermediateSecamL})
            PutDouble(&out, d);
        Put(&out, t.bandLow, 2);
        Put(&out, t.bandMid, 2);
        Put(&out, t.bandHigh, 2);
        // Pads the record: 8 bytes of keys, 48 of doubles and 6 of band words make 62, and
        // kTunerRecordSize is 64.
        Put(&out, 0, 2);
    }
    // Four closing bytes that the parser does not read but LoadTunerTable's size limit allows for.
    Put(&out, 0, 4);
    return out;
}
