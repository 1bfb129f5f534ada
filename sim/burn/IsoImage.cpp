/*
 * Builds, in memory, the 32 blocks that stand before a recording on an ISO 9660 image.
 * BuildFileSystem needs the recording's final size, because ImageBlocks turns it into the volume's
 * total and the loop over extents turns it into directory records. It fills one zeroed buffer,
 * each structure at its own block number, through the small field writers at the top. No state is
 * kept between calls and nothing is written to disk, so the caller has to place the result; an
 * empty vector means no file system was built.
 */
#include "IsoImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tvx::iso {

namespace {
constexpr uint32_t kPvd = 16, kTerminator = 17, kPathL = 18, kPathM = 19, kRoot = 20;

// Stores the value twice, little-endian and then big-endian, as ISO 9660 wants: 0x01020304 becomes
// 04 03 02 01 01 02 03 04.
void Both32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
        p[7 - i] = uint8_t(v >> (8 * i));
    }
}
void Both16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void Text(uint8_t* p, size_t n, const std::string& s)
{
    memset(p, ' ', n);
    memcpy(p, s.data(), std::min(n, s.size()));
}
void LongDate(uint8_t* p, const Stamp& t)
{
    char buf[40];
    snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d00", t.year % 10000, t.month % 100, t.day % 100, t.hour % 100,
             t.minute % 100, t.second % 100);
    memcpy(p, buf, 16);
    p[16] = 0; // GMT
}
// A directory record; returns its length.
size_t Record(uint8_t* p, uint32_t block, uint32_t length, uint8_t flags, const Stamp& t, const uint8_t* name,
              size_t nameLen)
{
    // A record must have an even length, so a name of even length gets a pad byte: the 12
    // characters of kRecordName give 33 + 12 + 1 = 46, the one-byte "." gives 34.
    const size_t len = 33 + nameLen + ((nameLen & 1) ? 0 : 1);
    memset(p, 0, len);
    p[0] = uint8_t(len);
    Both32(p + 2, block);
    Both32(p + 10, length);
    p[18] = uint8_t(t.year - 1900);
    p[19] = uint8_t(t.month);
    p[20] = uint8_t(t.day);
    p[21] = uint8_t(t.hour);
    p[22] = uint8_t(t.minute);
    p[23] = uint8_t(t.second);
    p[25] = flags;
    Both16(p + 28, 1);
    p[32] = uint8_t(nameLen);
    memcpy(p + 33, name, nameLen);
    return len;
}
} // namespace

std::string VolumeLabel(const char* text, size_t maxChars)
{
    std::string out;
    for (size_t i = 0; text && i < maxChars && text[i] && out.size() < 32; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            c = '_';
        out += c;
    }
    return out.empty() ? "TELVIX" : out;
}

uint32_t ImageBlocks(uint64_t size, uint32_t firstBlock)
{
    const uint64_t blocks = uint64_t(firstBlock) + (size + kBlock - 1) / kBlock;
    return blocks > 0xFFFFFFFFu ? 0 : uint32_t(blocks);
}

std::vector<uint8_t> BuildFileSystem(const std::string& label, uint64_t size, uint32_t firstBlock, const Stamp& when)
{
    if (firstBlock < kDataStart)
        firstBlock = kDataStart;
    const uint32_t total = ImageBlocks(size, firstBlock);
    if (!total)
        return {};
    std::vector<uint8_t> fs(size_t(kDataStart) * kBlock, 0);

    // The root directory: ".", "..", then one record per extent of the file.
    uint8_t* root = &fs[size_t(kRoot) * kBlock];
    size_t at = 0;
    const uint8_t self = 0, parent = 1;
    at += Record(root + at, kRoot, kBlock, 2, when, &self, 1);
    at += Record(root + at, kRoot, kBlock, 2, when, &parent, 1);
    uint64_t left = size;
    uint32_t block = firstBlock;
    // The body runs once even for size 0, so an empty recording still gets its directory entry.
    do {
        // kMaxExtent is a whole number of blocks, so the next extent starts exactly where this one
        // ends. 5 GiB gives 4294965248 bytes flagged 0x80, then 1073743872 bytes with flag 0.
        const uint64_t n = left > kMaxExtent ? kMaxExtent : left;
        left -= n;
        const uint8_t flags = left ? 0x80 : 0; // more extents follow
        // The root directory has a single block. After the 68 bytes of "." and "..", 43 records of
        // 46 bytes fit; a recording needing more is refused.
        if (at + 33 + strlen(kRecordName) + 1 > kBlock)
            return {};
        at += Record(root + at, block, uint32_t(n), flags, when, reinterpret_cast<const uint8_t*>(kRecordName),
                     strlen(kRecordName));
        block += uint32_t(n / kBlock);
    } while (left);

    // Path tables: the root alone.
    uint8_t* pl = &fs[size_t(kPathL) * kBlock];
    pl[0] = 1;
    pl[2] = uint8_t(kRoot);
    pl[6] = 1;
    uint8_t* pm = &fs[size_t(kPathM) * kBlock];
    pm[0] = 1;
    // This table is big-endian, so the low byte of the four-byte block number at offset 2 lands at
    // 5, not at 2 as above.
    pm[5] = uint8_t(kRoot);
    pm[7] = 1;

    uint8_t* pvd = &fs[size_t(kPvd) * kBlock];
    pvd[0] = 1;
    memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    Text(pvd + 8, 32, "");
    Text(pvd + 40, 32, VolumeLabel(label.c_str()));
    Both32(pvd + 80, total);
    Both16(pvd + 120, 1);
    Both16(pvd + 124, 1);
    Both16(pvd + 128, uint16_t(kBlock));
    Both32(pvd + 132, 10);
    pvd[140] = uint8_t(kPathL);
    pvd[151] = uint8_t(kPathM);
    Record(pvd + 156, kRoot, kBlock, 2, when, &self, 1);
    Text(pvd + 190, 128, "");
    Text(pvd + 318, 128, "");
    Text(pvd + 446, 128, "");
    Text(pvd + 574, 128, "ZORIR BURNING ENGINE");
    Text(pvd + 702, 37, "");
    Text(pvd + 739, 37, "");
    Text(pvd + 776, 37, "");
    LongDate(pvd + 813, when);
    LongDate(pvd + 830, when);
    memcpy(pvd + 847, "0000000000000000", 16);
    LongDate(pvd + 864, when);
    pvd[881] = 1;

    uint8_t* term = &fs[size_t(kTerminator) * kBlock];
    term[0] = 255;
    memcpy(term + 1, "CD001", 5);
    term[6] = 1;
    return fs;
}

} // namespace tvx::iso
