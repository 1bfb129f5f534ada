// Packet framing: the three packet sizes, chunking, garbage and lost sync.
#include <gtest/gtest.h>

#include <vector>

#include "TsPacket.h"

using namespace tvx::ts;

namespace {

// The PID goes into bytes 1 and 2 with no mask, so it must stay below 0x2000 to leave the three
// flag bits above it clear; 0x105 becomes 0x01, 0x05. Byte 3 says payload only with continuity
// counter 0. The rest is `fill`, which lets FrameAll compare the first and last payload bytes.
std::vector<uint8_t> Packet(uint16_t pid, uint8_t fill)
{
    std::vector<uint8_t> p(188, fill);
    p[0] = 0x47;
    p[1] = pid >> 8;
    p[2] = pid & 0xFF;
    p[3] = 0x10;
    return p;
}

// Packets 0..n-1 on PIDs 0x100+i, each record of `stride` bytes.
std::vector<uint8_t> Stream(size_t stride, int n)
{
    std::vector<uint8_t> s;
    for (int i = 0; i < n; ++i) {
        // The extra bytes lead the packet at stride 192 and follow it at 204, so the first sync
        // byte is at offset 4 or 0.
        if (stride == 192)
            s.insert(s.end(), {0x12, 0x34, 0x56, static_cast<uint8_t>(i)}); // time code
        auto p = Packet(static_cast<uint16_t>(0x100 + i), static_cast<uint8_t>(i));
        s.insert(s.end(), p.begin(), p.end());
        if (stride == 204)
            s.insert(s.end(), 16, static_cast<uint8_t>(0x80 + i)); // parity
    }
    return s;
}

std::vector<int> FrameAll(const std::vector<uint8_t>& data, size_t chunk)
{
    std::vector<int> pids;
    TsFramer f([&](const uint8_t* p) {
        EXPECT_EQ(p[0], 0x47);
        EXPECT_EQ(p[187], p[4]); // the whole packet, not shifted
        pids.push_back(((p[1] & 0x1F) << 8) | p[2]);
    });
    for (size_t i = 0; i < data.size(); i += chunk)
        f.Feed(data.data() + i, std::min(chunk, data.size() - i));
    // Flush comes before the count is taken, so packets still held at the end of the data are
    // included.
    f.Flush();
    return pids;
}

} // namespace

TEST(TsFramer, FindsEverySizeInAnyChunking)
{
    for (size_t stride : {188, 192, 204}) {
        std::vector<uint8_t> s = Stream(stride, 20);
        // The false sync is at offset 1. One packet size further on, at 189, 193 or 205, there is
        // a fill or parity byte, so a framer that trusts a single 0x47 would lock wrongly.
        s.insert(s.begin(), {0x00, 0x47, 0x99, 0x01, 0x02}); // leading garbage with a false sync
        // Size 1 splits the stream at every byte, 189 moves the cut by one byte per packet, and
        // 5000 passes even the longest stream (5 + 20 * 204 = 4085 bytes) in one call.
        for (size_t chunk : {size_t(1), size_t(7), size_t(189), size_t(5000)}) {
            std::vector<int> pids = FrameAll(s, chunk);
            // This has to be an ASSERT, because the loop below indexes pids up to 19.
            ASSERT_EQ(pids.size(), 20u) << "stride " << stride << " chunk " << chunk;
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(pids[i], 0x100 + i);
        }
    }
}

TEST(TsFramer, RegainsSyncAfterGarbageBetweenPackets)
{
    for (size_t stride : {188, 192, 204}) {
        std::vector<uint8_t> s = Stream(stride, 10);
        std::vector<uint8_t> tail = Stream(stride, 10);
        // 77 bytes of garbage (one of them a sync byte) after packet 10.
        std::vector<uint8_t> garbage(77, 0xA5);
        // 77 is no multiple of a stride, so the tail starts out of step with the first ten packets
        // and the framer must search again.
        garbage[30] = 0x47;
        s.insert(s.end(), garbage.begin(), garbage.end());
        s.insert(s.end(), tail.begin(), tail.end());
        std::vector<int> pids;
        TsFramer f([&](const uint8_t* p) { pids.push_back(((p[1] & 0x1F) << 8) | p[2]); });
        for (size_t i = 0; i < s.size(); i += 100)
            f.Feed(s.data() + i, std::min<size_t>(100, s.size() - i));
        f.Flush();
        ASSERT_EQ(pids.size(), 20u) << stride;
        // The tail repeats PIDs 0x100 to 0x109, so these two entries are the last packet before
        // the garbage and the first one after it.
        EXPECT_EQ(pids[9], 0x109);
        EXPECT_EQ(pids[10], 0x100);
        EXPECT_GE(f.SyncLosses(), 1u);
        EXPECT_EQ(f.PacketSize(), stride);
    }
}

TEST(TsFramer, NoiseGivesNoPackets)
{
    std::vector<uint8_t> noise(10000);
    uint32_t x = 12345;
    for (auto& b : noise) {
        // The fixed seed gives the same noise on every run. The high byte is used because the low
        // bits of such a generator repeat quickly. About one byte in 256 is 0x47 by chance, some
        // 39 false syncs.
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 24);
    }
    int n = 0;
    TsFramer f([&](const uint8_t*) { ++n; });
    f.Feed(noise.data(), noise.size());
    f.Flush();
    EXPECT_EQ(n, 0);
}

TEST(TsPacketParse, AdaptationFieldBounds)
{
    auto p = Packet(0x44, 0);
    p[3] = 0x30; // adaptation and payload
    // Four header bytes, the length byte and 183 more make exactly 188.
    p[4] = 183;  // leaves no payload byte: invalid with a payload flag
    TsPacket pkt;
    EXPECT_FALSE(ParseTsPacket(p.data(), pkt));
    p[3] = 0x20; // adaptation only
    EXPECT_TRUE(ParseTsPacket(p.data(), pkt));
    EXPECT_FALSE(pkt.hasPayload);
    p[3] = 0x30;
    // One flags byte and six PCR bytes make 7, so the payload starts at 4 + 1 + 7 = 12.
    p[4] = 7;
    p[5] = 0x10; // PCR
    // The 33-bit base is the first four bytes plus the top bit of 0xFF. The lowest bit of 0xFF is
    // bit 8 of the extension, giving 0x100 + 0x2B; the six bits between are reserved.
    const uint8_t pcr[6] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0x2B};
    std::copy(pcr, pcr + 6, p.begin() + 6);
    ASSERT_TRUE(ParseTsPacket(p.data(), pkt));
    EXPECT_TRUE(pkt.hasPcr);
    EXPECT_EQ(pkt.pcrBase, (uint64_t(0x12345678) << 1) | 1);
    EXPECT_EQ(pkt.pcrExt, 0x12B);
    EXPECT_EQ(pkt.payloadSize, 188u - 12u);
}
