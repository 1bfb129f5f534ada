// The subtitle parsers on arbitrary input. The first byte picks the path:
// 0 transport packets into PES reassembly and the DVB decoder, 1 one DVB
// subtitle PES, 2 a DVD subpicture unit, 3 a bitmap index record, 4 DVD
// samples into the entry list (split at "SAMP", highlights at "HLIT"), 5
// index text lines; each ends by drawing what came out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DvbSubtitle.h"
#include "DvdSubpicture.h"
#include "SubtitleEntries.h"
#include "SubtitleIndex.h"
#include "TsSubtitleAssembler.h"

namespace {

// A 720 x 576 frame with quarter-size chroma planes, all samples at mid grey 128. P() hands out
// pointers into the vectors, so the Picture has to outlive the planes it returns.
struct Picture {
    static constexpr int kW = 720, kH = 576;
    std::vector<uint8_t> y = std::vector<uint8_t>(kW * kH, 128);
    std::vector<uint8_t> u = std::vector<uint8_t>(kW * kH / 4, 128);
    std::vector<uint8_t> v = std::vector<uint8_t>(kW * kH / 4, 128);
    tvxsub::Planes P() { return {y.data(), u.data(), v.data(), kW, kW, kH}; }
};

// The sets are drawn one over the other on a single picture, with one latch carried from set to
// set, so state left by one set reaches the next.
void Draw(const std::vector<tvxsub::DisplaySet>& sets)
{
    Picture pic;
    bool latch = false;
    for (const auto& s : sets)
        tvxsub::DrawItems(s.items, pic.P(), &latch);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The remainder keeps the mode within 0 to 5, so every first byte is usable: 7 picks mode 1.
    // What follows the byte may be empty.
    const uint8_t mode = data[0] % 6;
    ++data, --size;
    std::vector<tvxsub::DisplaySet> sets;
    tvxsub::CDvbSubtitleDecoder dec;
    auto sink = [&](tvxsub::DisplaySet&& s) { sets.push_back(std::move(s)); };
    if (mode == 0) {
        tvxsub::CTsSubtitleAssembler ts;
        ts.Allocate();
        ts.Reset();
        tvxsub::CTsSubtitleAssembler::Sinks sinks;
        // The pcr callback writes this and the pes callback reads it, both by reference, so a PES
        // is timed against the last clock reported before it.
        int64_t clock = 0;
        sinks.pcr = [&](int64_t ms) { clock = ms; };
        sinks.pes = [&](const uint8_t* p, size_t n) { return dec.ParseSubtitlePes(p, n, clock, 2700, sink) != 0; };
        // Samples of varying length, as a demultiplexer hands them on.
        size_t at = 0, step = 188 * 3;
        while (at < size) {
            const size_t n = std::min(step, size - at);
            ts.Walk(data + at, n, 0x100, 0x200, sinks);
            at += n;
            // The step runs 564, 576, 575 and again 564. The first is three whole packets; the
            // others leave 12 and 11 bytes over, so packets come to straddle two Walk calls.
            step = step == 188 * 3 ? 576 : step == 576 ? 575 : 188 * 3;
        }
        Draw(sets);
    } else if (mode == 1) {
        dec.ParseSubtitlePes(data, size, 0, 2700, sink);
        Draw(sets);
    } else if (mode == 2) {
        tvxsub::DvdUnitInfo info;
        if (tvxsub::ParseDvdUnit(data, size, 0, &info)) {
            Picture pic;
            std::vector<uint8_t> palette(tvxsub::kDvdPaletteBytes, 0x80);
            tvxsub::DvdHighlight hl;
            hl.startX = 100, hl.stopX = 600, hl.startY = 0, hl.stopY = 576, hl.colCon[2] = hl.colCon[3] = 0xFF;
            // One pass without a highlight and one with it go onto the same picture, so both ways
            // through the drawing run for each unit that parses.
            tvxsub::DrawDvdUnit(data, size, info, palette.data(), nullptr, pic.P());
            tvxsub::DrawDvdUnit(data, size, info, palette.data(), &hl, pic.P());
        }
    } else if (mode == 4) {
        tvxsub::CSubtitleEntries list;
        Picture pic;
        std::vector<uint8_t> palette(tvxsub::kDvdPaletteBytes, 0x60);
        const tvxsub::Planes planes = pic.P();
        size_t at = 0;
        int64_t t = 0;
        while (at < size) {
            size_t next = at;
            while (next + 4 <= size && std::memcmp(data + next, "SAMP", 4) != 0 &&
                   std::memcmp(data + next, "HLIT", 4) != 0)
                ++next;
            // The search stops when fewer than four bytes are left. Those last bytes cannot hold a
            // marker and belong to the final sample.
            if (next + 4 > size)
                next = size;
            // The marker just before a piece decides its kind. The first piece has none before it
            // and counts as a sample.
            const bool highlight = at >= 4 && std::memcmp(data + at - 4, "HLIT", 4) == 0;
            // A highlight piece too short to fill the structure is fed in as a sample instead. The
            // copy avoids reading the structure from an unaligned address.
            if (highlight && next - at >= sizeof(tvxsub::DvdHighlight)) {
                tvxsub::DvdHighlight hl;
                std::memcpy(&hl, data + at, sizeof hl);
                list.SetHighlight(hl);
            } else {
                list.AddDvdSample(data + at, next - at, (t & 1) == 0, t * 100000);
            }
            tvxsub::ComposeState s;
            s.time = t * 100000 + 5;
            // The sample flag above flips with every piece and this one with every second, so four
            // pieces in a row go through all pairings of the two.
            s.composition = (t & 2) != 0;
            list.Due(s);
            list.Compose(s, &planes, palette.data());
            ++t;
            at = next + 4;
        }
    } else if (mode == 5) {
        std::string text(reinterpret_cast<const char*>(data), size);
        size_t at = 0;
        // The comparison includes the end, so empty text, or what follows a final newline, is
        // still parsed once as an empty line. After that, at is one past the size and the loop
        // ends.
        while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            tvxsub::IndexLine line;
            tvxsub::ParseIndexLine(text.substr(at, end - at).c_str(), &line);
            at = end + 1;
        }
    } else {
        std::vector<tvxsub::DisplayItem> items;
        if (tvxsub::ParseIndexRecord(data, size, &items)) {
            Picture pic;
            bool latch = false;
            tvxsub::DrawItems(items, pic.P(), &latch);
        }
    }
    return 0;
}
