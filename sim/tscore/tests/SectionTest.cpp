// Section reassembly and the checks on broadcast input: CRC, lengths,
// pointer fields and lost packets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Crc32.h"
#include "Section.h"

using namespace tvx::ts;

namespace {

// Builds a long-form section whose body is one repeated byte, so tests can choose its size freely.
// The total is bodySize + 12: a body of 20 bytes gives a length field of 29 and a section of 32
// bytes.
std::vector<uint8_t> MakeSection(uint8_t tid, uint16_t ext, size_t bodySize, uint8_t fill)
{
    size_t len = 5 + bodySize + 4;
    std::vector<uint8_t> s = {tid,
                              static_cast<uint8_t>(0xB0 | (len >> 8)),
                              static_cast<uint8_t>(len & 0xFF),
                              static_cast<uint8_t>(ext >> 8),
                              static_cast<uint8_t>(ext),
                              0xC1,
                              0,
                              0};
    s.insert(s.end(), bodySize, fill);
    uint32_t crc = Crc32Mpeg(s.data(), s.size());
    for (int k = 3; k >= 0; --k)
        s.push_back(static_cast<uint8_t>(crc >> (8 * k)));
    return s;
}

// Cuts sections into 184-byte payloads: a pointer field in the first, the
// rest of a packet after the last section filled with stuffing.
std::vector<std::vector<uint8_t>> Payloads(const std::vector<uint8_t>& sections)
{
    // Pointer field 0: the first section starts right behind it. Later payloads carry no pointer,
    // so only the first may be pushed as a unit start.
    std::vector<uint8_t> d = {0x00};
    d.insert(d.end(), sections.begin(), sections.end());
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < d.size(); i += 184) {
        std::vector<uint8_t> p(d.begin() + i, d.begin() + std::min(d.size(), i + 184));
        // 0xFF where a table id would stand marks the rest of the payload as stuffing.
        p.resize(184, 0xFF);
        out.push_back(p);
    }
    return out;
}

struct Collector {
    std::vector<std::vector<uint8_t>> got;
    SectionAssembler a;
    // Passing cc as true reports that packets were lost before this one.
    void Push(const std::vector<uint8_t>& p, bool pusi, bool cc = false)
    {
        a.Push(p.data(), p.size(), pusi, cc, [&](const uint8_t* s, size_t n) { got.emplace_back(s, s + n); });
    }
};

} // namespace

TEST(Sections, ReassemblesAcrossAndWithinPackets)
{
    auto s1 = MakeSection(0x42, 1, 20, 0x11);
    auto s2 = MakeSection(0x42, 2, 400, 0x22); // spans three packets
    auto s3 = MakeSection(0x4E, 3, 10, 0x33);
    std::vector<uint8_t> all = s1;
    all.insert(all.end(), s2.begin(), s2.end());
    all.insert(all.end(), s3.begin(), s3.end());
    Collector c;
    auto ps = Payloads(all);
    // A start flag on a later payload would make its first byte, which is section data, count as a
    // pointer.
    for (size_t i = 0; i < ps.size(); ++i)
        c.Push(ps[i], i == 0);
    ASSERT_EQ(c.got.size(), 3u);
    EXPECT_EQ(c.got[0], s1);
    EXPECT_EQ(c.got[1], s2);
    EXPECT_EQ(c.got[2], s3);
    // Stuffing after the last section must not count as a dropped section.
    EXPECT_EQ(c.a.Dropped(), 0u);
}

TEST(Sections, PointerFieldEndsThePreviousSection)
{
    auto s1 = MakeSection(0x40, 1, 250, 0x44);
    auto s2 = MakeSection(0x40, 2, 30, 0x55);
    // Packet 1: start of s1. Packet 2: pointer to s2 after the tail of s1.
    std::vector<uint8_t> p1 = {0x00};
    // s1 has 262 bytes, of which 183 fit behind the pointer field. The tail of 79 bytes opens the
    // second packet, so its pointer is 79 and s2 starts at offset 80.
    p1.insert(p1.end(), s1.begin(), s1.begin() + 183);
    std::vector<uint8_t> tail(s1.begin() + 183, s1.end());
    std::vector<uint8_t> p2 = {static_cast<uint8_t>(tail.size())};
    p2.insert(p2.end(), tail.begin(), tail.end());
    p2.insert(p2.end(), s2.begin(), s2.end());
    p2.resize(184, 0xFF);
    Collector c;
    c.Push(p1, true);
    c.Push(p2, true);
    ASSERT_EQ(c.got.size(), 2u);
    EXPECT_EQ(c.got[0], s1);
    EXPECT_EQ(c.got[1], s2);
}

TEST(Sections, BadInputIsDroppedAndCounted)
{
    struct Case {
        std::string what;
        std::vector<std::vector<uint8_t>> packets;
        // One loss flag per packet; packets beyond the end of the list count as not preceded by a
        // loss.
        std::vector<bool> cc;
        size_t good;
    };
    auto good = MakeSection(0x42, 7, 40, 0x66);
    auto badCrc = good;
    // Byte 20 lies in the body, so the lengths stay right and only the CRC no longer fits.
    badCrc[20] ^= 1;
    auto tooLong = good;
    tooLong[1] = 0xBF; // section length 0xF.. > 4093
    tooLong[2] = 0xFF;
    // 612 bytes and the pointer field fill four payloads. All four are pushed intact, so the flag
    // on the third alone has to discard the section.
    auto longSec = MakeSection(0x50, 9, 600, 0x77);
    auto longPs = Payloads(longSec);
    std::vector<uint8_t> pointerPast(184, 0xFF);
    // Only 183 bytes follow the pointer field, so 200 points outside the payload.
    pointerPast[0] = 200;

    std::vector<Case> cases = {
        {"bad CRC", Payloads(badCrc), {false}, 0},
        {"length past the limit", Payloads(tooLong), {false}, 0},
        {"pointer past the packet", {pointerPast}, {false}, 0},
        {"lost packet inside a section", longPs, {false, false, true, false}, 0},
        {"good after bad", {Payloads(badCrc)[0], Payloads(good)[0]}, {false, false}, 1},
    };
    for (const Case& k : cases) {
        Collector c;
        for (size_t i = 0; i < k.packets.size(); ++i) {
            // Only "good after bad" has a second packet with a pointer field of its own; the later
            // payloads of the long section are continuations.
            bool pusi = k.packets[i][0] != 0xFF && (i == 0 || k.what == "good after bad");
            c.Push(k.packets[i], pusi, i < k.cc.size() && k.cc[i]);
        }
        EXPECT_EQ(c.got.size(), k.good) << k.what;
        // With the pointer outside the packet no section was begun, so a drop count is not
        // demanded there.
        if (k.good == 0 && k.what != "pointer past the packet") {
            EXPECT_GE(c.a.Dropped(), 1u) << k.what;
        }
    }
}

TEST(Sections, Crc32MatchesTheMpegCheckValue)
{
    // The usual check string for CRC algorithms; the length 9 leaves out the terminating zero.
    const char* s = "123456789";
    EXPECT_EQ(Crc32Mpeg(reinterpret_cast<const uint8_t*>(s), 9), 0x0376E6E7u);
}
