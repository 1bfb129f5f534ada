// The program-stream writer fuzzer's reading of its input, shared with the
// tests that replay real-shaped inputs through it: a first byte picks the
// stream and whether the sample is timed, the next four its time, then a
// sample of a varying length. Answers what went wrong, empty when the output
// is a sound program stream of packs no larger than 2,048 bytes whose clock
// never goes back and every Write ends between packs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ProgramStreamWriter.h"
#include "PsWalk.h"

namespace tvx::ps::test {

inline std::string FeedFuzzInput(const uint8_t* data, size_t size)
{
    ProgramStreamWriter w;
    w.AddStream(EsKind::Video);
    w.AddStream(EsKind::Audio);
    std::vector<uint8_t> out;
    size_t pos = 0, step = 11;
    while (pos + 5 <= size) {
        uint8_t sel = data[pos];
        int64_t t = int32_t(uint32_t(data[pos + 1]) << 24 | uint32_t(data[pos + 2]) << 16 |
                            uint32_t(data[pos + 3]) << 8 | data[pos + 4]);
        pos += 5;
        size_t n = size - pos < step ? size - pos : step;
        size_t before = out.size();
        w.Write(sel & 1, data + pos, n, (sel & 2) != 0, t * 64, out);
        if (out.size() != before && (out.size() - before < 4 || out[before + 3] != 0xBA))
            return "a Write not ending between packs at input " + std::to_string(pos);
        pos += n;
        step = step * 7 % 4099 + 1;
    }
    w.End(out);
    Walk walk = WalkProgramStream(out.data(), out.size());
    if (!walk.error.empty())
        return walk.error;
    if (!walk.ended)
        return "no end code";
    if (walk.largestPack > ProgramStreamWriter::kMaxPack)
        return "a pack of " + std::to_string(walk.largestPack) + " bytes";
    return "";
}

} // namespace tvx::ps::test
