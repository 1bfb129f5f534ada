// The program-stream writer on arbitrary samples: a first byte picks the
// stream and whether the sample is timed, the next four its time; whatever
// comes in, the output is a sound program stream of packs no larger than
// 2,048 bytes, and every Write ends between packs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ProgramStreamWriter.h"
#include "PsWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvx::ps::ProgramStreamWriter w;
    w.AddStream(tvx::ps::EsKind::Video);
    w.AddStream(tvx::ps::EsKind::Audio);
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
            abort();
        pos += n;
        step = step * 7 % 4099 + 1;
    }
    w.End(out);
    tvx::ps::test::Walk walk = tvx::ps::test::WalkProgramStream(out.data(), out.size());
    if (!walk.error.empty() || !walk.ended || walk.largestPack > tvx::ps::ProgramStreamWriter::kMaxPack)
        abort();
    return 0;
}
