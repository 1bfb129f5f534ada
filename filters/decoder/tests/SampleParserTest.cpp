/*
 * Feeds StripSampleHeaders and PesHeaderLength with hand-built MPEG samples and checks which bytes
 * survive as video. Small builders make pack, system and PES headers, Cat joins them around
 * kVideo, and Head and Cut shorten them to make broken samples. Payload runs the parser and joins
 * the ranges it returns, so a table of cases can compare plain strings. The declared lengths are
 * passed in by hand, separate from the real sizes, which lets a case make the two disagree.
 */
#include "SampleParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Fill(size_t n, uint8_t v)
{
    return Bytes(n, v);
}
Bytes Head(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + n);
}
Bytes Cut(const Bytes& b, size_t drop)
{
    return Head(b, b.size() - drop);
}

// The fixed part is 14 bytes; the low three bits of its last byte hold the stuffing count, so
// stuffing must be 0 to 7. Pack2(3) ends in 0xFB and three 0xFF bytes, 17 in all.
Bytes Pack2(int stuffing)
{
    Bytes b = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, uint8_t(0xF8 | stuffing)};
    b.insert(b.end(), stuffing, 0xFF);
    return b;
}
Bytes Pack1()
{
    return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x83};
}
// The length, high byte first, counts what follows the 6-byte prefix: SystemHeader(12) is 18 bytes
// long.
Bytes SystemHeader(int length)
{
    Bytes b = {0, 0, 1, 0xBB, uint8_t(length >> 8), uint8_t(length)};
    b.insert(b.end(), length, 0x5A);
    return b;
}
// MPEG-2 PES: 9 bytes plus header data; `declared` is the PES_packet_length.
Bytes Pes2(uint8_t id, int headerData, int declared)
{
    // The declared length counts from byte 6, so a consistent packet has 3 + headerData + payload:
    // Pes2(0xE0, 5, 8 + 8) before the 8 bytes of kVideo is 3 + 5 + 8 = 16.
    Bytes b = {0, 0, 1, id, uint8_t(declared >> 8), uint8_t(declared), 0x80, 0x80, uint8_t(headerData)};
    b.insert(b.end(), headerData, 0x21);
    return b;
}
// MPEG-1 PES header pieces after the 6-byte prefix.
Bytes Pes1(uint8_t id, const Bytes& fields, int declared)
{
    return Cat({{0, 0, 1, id, uint8_t(declared >> 8), uint8_t(declared)}, fields});
}
const Bytes kPts = {0x21, 0, 1, 0, 1};
const Bytes kPtsDts = {0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1};
// The top bits 01 mark the two-byte STD buffer field, as 0010 and 0011 in the lead bytes above
// mark PTS alone and PTS with DTS.
const Bytes kStd = {0x40 | 0x20, 0x00};
const Bytes kVideo = {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13};

std::string Payload(const Bytes& sample, VideoSubtype t)
{
    const SamplePayload p = StripSampleHeaders(sample.data(), sample.size(), t);
    std::string out;
    for (const PayloadRange& r : p.ranges) {
        // A range must stay inside the sample even when the declared length does not.
        EXPECT_LE(r.offset + r.length, sample.size());
        out.append(reinterpret_cast<const char*>(sample.data() + r.offset), r.length);
    }
    return out;
}
std::string S(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

TEST(SampleParser, StripsPackSystemAndPesHeaders)
{
    struct Case {
        const char* what;
        Bytes sample;
        VideoSubtype type;
        Bytes expected;
    } cases[] = {
        {"elementary data", kVideo, VideoSubtype::Mpeg2Video, kVideo},
        {"MPEG-2 PES", Cat({Pes2(0xE0, 5, 8 + 8), kVideo}), VideoSubtype::Mpeg2Video, kVideo},
        {"PES length 0 runs to the end", Cat({Pes2(0xE0, 0, 0), kVideo, kVideo}), VideoSubtype::Mpeg2Video,
         Cat({kVideo, kVideo})},
        {"pack with stuffing, system header, PES", Cat({Pack2(3), SystemHeader(12), Pes2(0xE2, 10, 13 + 8), kVideo}),
         VideoSubtype::Mpeg2Video, kVideo},
        {"padding after the video packet is dropped",
         Cat({Pack2(0), Pes2(0xE0, 0, 3 + 8), kVideo, Pes2(0xBE, 0, 3 + 6), Fill(6, 0xFF)}), VideoSubtype::Mpeg2Video,
         kVideo},
        {"two video packets in one pack", Cat({Pack2(0), Pes2(0xE0, 2, 5 + 8), kVideo, Pes2(0xE0, 0, 3 + 8), kVideo}),
         VideoSubtype::Mpeg2Video, Cat({kVideo, kVideo})},
        {"audio-only pack", Cat({Pack2(0), Pes2(0xC0, 0, 3 + 8), kVideo}), VideoSubtype::Mpeg2Video, {}},
        {"pack and system header only", Cat({Pack2(1), SystemHeader(6)}), VideoSubtype::Mpeg2Video, {}},
        {"MPEG-1 pack, PTS", Cat({Pack1(), Pes1(0xE0, kPts, 5 + 8), kVideo}), VideoSubtype::Mpeg1Packet, kVideo},
        {"MPEG-1 PTS and DTS", Cat({Pes1(0xE0, kPtsDts, 10 + 8), kVideo}), VideoSubtype::Mpeg1Packet, kVideo},
        {"MPEG-1 stuffing, STD buffer, PTS", Cat({Pes1(0xE0, Cat({Fill(4, 0xFF), kStd, kPts}), 11 + 8), kVideo}),
         VideoSubtype::Mpeg1Packet, kVideo},
        {"MPEG-1 no time stamps", Cat({Pes1(0xE0, {0x0F}, 1 + 8), kVideo}), VideoSubtype::Mpeg1Packet, kVideo},
        {"MPEG-2 syntax under the MPEG-1 subtype", Cat({Pes2(0xE0, 5, 8 + 8), kVideo}), VideoSubtype::Mpeg1Packet,
         kVideo},
        {"payload subtype keeps the PES", Cat({Pes2(0xE0, 0, 3 + 8), kVideo}), VideoSubtype::Mpeg1Payload,
         Cat({Pes2(0xE0, 0, 3 + 8), kVideo})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(c.expected), Payload(c.sample, c.type)) << c.what;
}

TEST(SampleParser, DropsHeadersThatDoNotFitTheSample)
{
    // A header that cannot be read whole yields no payload: Pack2(7) is 21 bytes, and with one cut
    // its last stuffing byte is missing. A declared length of 103 with only 11 bytes there is
    // treated differently; it is cut to the sample and kVideo survives.
    struct Case {
        const char* what;
        Bytes sample;
        VideoSubtype type;
        Bytes expected;
    } cases[] = {
        {"pack cut before its stuffing byte", Head(Pack2(0), 13), VideoSubtype::Mpeg2Video, {}},
        {"pack stuffing past the end", Cut(Pack2(7), 1), VideoSubtype::Mpeg2Video, {}},
        {"system header longer than the sample",
         Cut(Cat({Pack2(0), SystemHeader(40)}), 1),
         VideoSubtype::Mpeg2Video,
         {}},
        {"PES header data length past the end", Head(Pes2(0xE0, 200, 0), 50), VideoSubtype::Mpeg2Video, {}},
        {"PES cut inside its fixed part", {0, 0, 1, 0xE0, 0, 0, 0x80}, VideoSubtype::Mpeg2Video, {}},
        {"declared length shorter than the header", Cat({Pes2(0xE0, 8, 4), kVideo}), VideoSubtype::Mpeg2Video, {}},
        {"declared length past the end keeps what is there", Cat({Pes2(0xE0, 0, 3 + 100), kVideo}),
         VideoSubtype::Mpeg2Video, kVideo},
        {"MPEG-1 endless stuffing", Cat({Pes1(0xE0, Fill(20, 0xFF), 0), kVideo}), VideoSubtype::Mpeg1Packet, {}},
        {"MPEG-1 bad marker", Cat({Pes1(0xE0, {0x55}, 0), kVideo}), VideoSubtype::Mpeg1Packet, {}},
        {"MPEG-1 PTS cut", Pes1(0xE0, {0x21, 0, 1}, 0), VideoSubtype::Mpeg1Packet, {}},
        {"garbage after a pack", Cat({Pack2(0), {1, 2, 3, 4, 5}}), VideoSubtype::Mpeg2Video, {}},
        {"empty", {}, VideoSubtype::Mpeg2Video, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(c.expected), Payload(c.sample, c.type)) << c.what;
}

TEST(SampleParser, PesHeaderLengthFollowsBothSyntaxes)
{
    // The second argument is the number of bytes available. 14 just holds the 9 fixed and 5 header
    // data bytes; with 13 the result is 0, which means no usable header.
    EXPECT_EQ(9u + 5, PesHeaderLength(Pes2(0xE0, 5, 0).data(), 14));
    EXPECT_EQ(0u, PesHeaderLength(Pes2(0xE0, 5, 0).data(), 13));
    // MPEG-1: 6 + 2 stuffing + 2 STD + 10 PTS/DTS.
    const Bytes h = Pes1(0xE0, Cat({Fill(2, 0xFF), kStd, kPtsDts}), 0);
    EXPECT_EQ(20u, PesHeaderLength(h.data(), h.size()));
    EXPECT_EQ(0u, PesHeaderLength(h.data(), h.size() - 1));
    // Sixteen stuffing bytes are allowed, seventeen are not.
    EXPECT_EQ(23u, PesHeaderLength(Pes1(0xE0, Cat({Fill(16, 0xFF), {0x0F}}), 0).data(), 23));
    // 6 + 17 + 1 = 24 bytes are all present, so the 0 comes from the stuffing limit, not from a
    // short buffer.
    EXPECT_EQ(0u, PesHeaderLength(Pes1(0xE0, Cat({Fill(17, 0xFF), {0x0F}}), 0).data(), 24));
}

} // namespace
