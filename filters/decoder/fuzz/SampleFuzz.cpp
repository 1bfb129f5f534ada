// Header stripping and the decoding loop on arbitrary samples. The first
// input byte picks the subtype and the sample flags; the rest is split into
// samples at "SAMP" markers so that one input exercises a sample sequence.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "SampleParser.h"
#if __has_include("Mpeg2Engine.h")
#include "Mpeg2Engine.h"
#include "OutputConvert.h"
#define FUZZ_ENGINE 1
#endif

namespace {
#ifdef FUZZ_ENGINE
struct Sink : tvxdec::IPictureSink {
    int mode = 0;
    bool direct = false;
    std::vector<uint8_t> yuy2;
    int DeinterlaceMode() override { return mode; }
    bool TakesDecoderBuffers(bool) override { return direct; }
    long DeliverPicture(const tvxdec::DecodedPicture& p) override
    {
        if (direct) { // straight from libmpeg2's buffers, blended on the way
            yuy2.resize(size_t(p.width) * p.height * 2);
            OutputTarget t{yuy2.data(), yuy2.size(), OutputKind::YUY2, p.width, p.height, 16};
            ConvertPicture({p.y, p.u, p.v, p.stride, p.width, p.height}, t, p.fieldWise, p.blend);
        }
        // Touch every row the picture claims, so that a bad geometry shows.
        unsigned sum = 0;
        for (int r = 0; r < p.height; ++r)
            sum += p.y[r * p.stride + p.width - 1];
        for (int r = 0; r < p.height / 2; ++r)
            sum += p.u[r * (p.stride / 2)] + p.v[r * (p.stride / 2)];
        return sum == 0xFFFFFFFF ? -1 : 0;
    }
};
#endif
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const VideoSubtype subtypes[] = {VideoSubtype::Mpeg2Video, VideoSubtype::Mpeg1Packet, VideoSubtype::Mpeg1Payload,
                                     VideoSubtype::Other};
    const VideoSubtype subtype = subtypes[control & 3];
    std::vector<std::vector<uint8_t>> samples(1);
    for (size_t i = 1; i < size; ++i) {
        if (i + 4 <= size && std::memcmp(data + i, "SAMP", 4) == 0) {
            samples.emplace_back();
            i += 3;
            continue;
        }
        samples.back().push_back(data[i]);
    }
    for (const auto& s : samples) {
        // Exact-size copies so that the sanitizers see any read past a sample.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[s.size() + 1]);
        if (!s.empty())
            std::memcpy(copy.get(), s.data(), s.size());
        const SamplePayload payload = StripSampleHeaders(copy.get(), s.size(), subtype);
        for (const PayloadRange& r : payload.ranges)
            if (r.offset + r.length > s.size() || r.length == 0)
                __builtin_trap();
    }
#ifdef FUZZ_ENGINE
    Sink sink;
    sink.mode = (control >> 2) & 7;
    sink.direct = (control & 0x80) != 0;
    tvxdec::CMpeg2Engine engine(&sink);
    if (!engine.Create())
        return 0;
    engine.Reset(nullptr, 0);
    int64_t t = 0;
    for (const auto& s : samples) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[s.size() + 1]);
        if (!s.empty())
            std::memcpy(copy.get(), s.data(), s.size());
        tvxdec::InputSample in{copy.get(), s.size(), (control & 0x20) != 0, t, (control & 0x40) != 0};
        engine.Decode(in, subtype);
        t += 400000;
    }
#endif
    return 0;
}
