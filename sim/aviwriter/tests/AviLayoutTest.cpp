// The AVI layout: a file put together from Header(), the chunks and Index()
// must hold together the way readers walk it (RIFF and list sizes, the index
// pointing at each chunk, the counts in the headers), and what does not fit
// is refused rather than written wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AviLayout.h"

using tvx::avi::AviLayout;
using tvx::avi::StreamFormat;

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string Id(const std::vector<uint8_t>& b, size_t at)
{
    return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

StreamFormat Video()
{
    StreamFormat f;
    f.video = true;
    f.format.assign(40, 0);
    f.format[0] = 40;
    memcpy(&f.format[16], "YUY2", 4);
    f.handler = 0x32595559;
    f.scale = 400000;
    f.rate = 10000000;
    f.width = 320;
    f.height = 240;
    return f;
}

StreamFormat Sound()
{
    StreamFormat f;
    f.format.assign(18, 0);
    f.format[0] = 1; // PCM
    f.scale = 4;
    f.rate = 192000;
    f.sampleSize = 4;
    return f;
}

// Puts the chunks in a file image the way the multiplexer sends them.
struct Image {
    std::vector<uint8_t> bytes;
    void Put(uint64_t at, const uint8_t* p, size_t n)
    {
        if (bytes.size() < at + n)
            bytes.resize(at + n);
        memcpy(&bytes[at], p, n);
    }
};

TEST(AviLayout, AFileOfPicturesAndSoundHoldsTogether)
{
    AviLayout layout;
    ASSERT_EQ(layout.AddStream(Video()), 0);
    ASSERT_EQ(layout.AddStream(Sound()), 1);
    Image file;
    const auto first = layout.Header();
    ASSERT_EQ(first.size(), AviLayout::kHeaderBytes);
    file.Put(0, first.data(), first.size());
    // Odd sizes get a pad byte; chunks follow each other.
    const struct {
        int stream;
        uint32_t size;
    } chunks[] = {{0, 153600}, {1, 7681}, {0, 153600}, {1, 7680}, {0, 153600}};
    std::vector<uint64_t> offsets;
    for (const auto& c : chunks) {
        uint8_t head[8];
        uint32_t pad = 9;
        const int64_t at = layout.AddChunk(c.stream, c.size, true, head, &pad);
        ASSERT_GE(at, int64_t(AviLayout::kHeaderBytes));
        EXPECT_EQ(pad, c.size & 1);
        std::vector<uint8_t> chunk(head, head + 8);
        chunk.resize(8 + c.size + pad, 0x5A);
        file.Put(uint64_t(at), chunk.data(), chunk.size());
        offsets.push_back(uint64_t(at));
    }
    EXPECT_EQ(layout.End(), file.bytes.size());
    const auto index = layout.Index();
    file.Put(layout.End(), index.data(), index.size());
    const auto header = layout.Header();
    file.Put(0, header.data(), header.size());
    const std::vector<uint8_t>& b = file.bytes;

    EXPECT_EQ(Id(b, 0), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(Id(b, 8), "AVI ");
    // Walk the top-level chunks: hdrl, JUNK, movi, idx1, ending at the end.
    size_t at = 12;
    std::vector<std::string> top;
    while (at + 8 <= b.size()) {
        top.push_back(Id(b, at) == "LIST" ? Id(b, at + 8) : Id(b, at));
        at += 8 + ((U32(b, at + 4) + 1) & ~1u);
    }
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(top, (std::vector<std::string>{"hdrl", "JUNK", "movi", "idx1"}));
    // Main header: frames, streams, size.
    ASSERT_EQ(Id(b, 24), "avih");
    EXPECT_EQ(U32(b, 32), 40000u); // microseconds per frame
    EXPECT_EQ(U32(b, 48), 3u);     // frames
    EXPECT_EQ(U32(b, 56), 2u);     // streams
    EXPECT_EQ(U32(b, 64), 320u);
    EXPECT_EQ(U32(b, 68), 240u);
    // Stream headers: the picture stream counts chunks, the sound one blocks.
    size_t strh = 88 + 12;
    ASSERT_EQ(Id(b, strh), "strh");
    EXPECT_EQ(Id(b, strh + 8), "vids");
    EXPECT_EQ(Id(b, strh + 12), "YUY2");
    EXPECT_EQ(U32(b, strh + 8 + 32), 3u);
    strh += 8 + 56 + 8 + 40 + 12;
    ASSERT_EQ(Id(b, strh), "strh");
    EXPECT_EQ(Id(b, strh + 8), "auds");
    EXPECT_EQ(U32(b, strh + 8 + 32), (7681u + 7680u) / 4);
    EXPECT_EQ(U32(b, strh + 8 + 44), 4u);
    // Each index entry names the chunk that stands where it points.
    const size_t movi = AviLayout::kHeaderBytes - 4;
    ASSERT_EQ(Id(b, movi), "movi");
    const size_t idx = layout.End();
    ASSERT_EQ(U32(b, idx + 4), 16u * offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        const size_t e = idx + 8 + 16 * i;
        EXPECT_EQ(movi + U32(b, e + 8), offsets[i]) << i;
        EXPECT_EQ(Id(b, e), Id(b, size_t(offsets[i]))) << i;
        EXPECT_EQ(U32(b, e + 12), chunks[i].size) << i;
        EXPECT_EQ(Id(b, e), chunks[i].stream == 0 ? "00dc" : "01wb") << i;
    }
}

TEST(AviLayout, WhatDoesNotFitIsRefused)
{
    AviLayout layout;
    StreamFormat bad = Video();
    bad.rate = 0;
    EXPECT_EQ(layout.AddStream(bad), -1);
    // A format larger than the header's room.
    StreamFormat huge = Video();
    huge.format.resize(AviLayout::kHeaderBytes - 100);
    EXPECT_EQ(layout.AddStream(huge), -1);
    for (int i = 0; i < AviLayout::kMaxStreams; ++i)
        ASSERT_EQ(layout.AddStream(Sound()), i);
    EXPECT_EQ(layout.AddStream(Sound()), -1);
    uint8_t head[8];
    uint32_t pad = 0;
    EXPECT_EQ(layout.AddChunk(-1, 4, true, head, &pad), -1);
    EXPECT_EQ(layout.AddChunk(AviLayout::kMaxStreams, 4, true, head, &pad), -1);
    // Chunks up to the size limit are placed, the one past it is not and
    // changes nothing.
    const uint32_t big = 0x40000000;
    EXPECT_EQ(layout.AddChunk(0, big, true, head, &pad), int64_t(AviLayout::kHeaderBytes));
    const uint64_t end = layout.End();
    EXPECT_EQ(layout.AddChunk(0, big, true, head, &pad), -1);
    EXPECT_EQ(layout.End(), end);
    EXPECT_EQ(layout.Chunks(0), 1u);
    // No stream is added once chunks are placed.
    AviLayout started;
    ASSERT_EQ(started.AddStream(Sound()), 0);
    ASSERT_GE(started.AddChunk(0, 4, true, head, &pad), 0);
    EXPECT_EQ(started.AddStream(Sound()), -1);
}

} // namespace
