// Header stripping and the decoding loop on arbitrary samples. The first
// input byte picks the subtype and the sample flags; the rest is split into
// samples at "SAMP" markers so that one input exercises a sample sequence.
//
// One engine decodes every input of the process, reset before each as the
// filter resets it between streams: a fresh engine per input cost a decoder
// set-up and frame buffers each time (3 inputs a second). Sequence headers
// wider than 180 or taller than 144 are halved until they are not, so an
// input costs what a small picture costs while sizes still differ where the
// input's differ; full-size pictures are the unit tests' part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "SampleParser.h"
#if __has_include("Mpeg2Engine.h")
#include "Mpeg2Engine.h"
#include "OutputConvert.h"
extern "C" {
#include <inttypes.h>
#include "mpeg2.h"
}
#define FUZZ_ENGINE 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#define FUZZ_POISON(p, n)   ASAN_POISON_MEMORY_REGION(p, n)
#define FUZZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#ifndef FUZZ_POISON
#define FUZZ_POISON(p, n)   ((void)(p), (void)(n))
#define FUZZ_UNPOISON(p, n) ((void)(p), (void)(n))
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

tvxdec::CMpeg2Engine* g_engine = nullptr;

// libmpeg2's blocks, zeroed and 64-byte aligned as the engine's own
// allocator makes them, with the blocks it frees kept for the next request
// they fit: a decoder restarts at every changed or broken sequence header,
// and fresh blocks from the sanitizer's allocator (mapped, faulted in,
// quarantined; the chunk buffer alone is 1.2 MB) cost most of each input. A
// kept block is poisoned, and a reused one only as far as it was asked for,
// so a use after its free or past its size is still caught.
constexpr size_t kAlign = 64, kHeader = kAlign + 2 * sizeof(void*);
constexpr size_t kKept = 16;
std::vector<void*> g_kept;

size_t Capacity(void* block)
{
    return static_cast<size_t*>(block)[-2];
}

void* FuzzAlloc(unsigned size, mpeg2_alloc_t reason)
{
    if (size == 0)
        return nullptr;
    uint8_t* block = nullptr;
    size_t best = g_kept.size();
    for (size_t i = 0; i < g_kept.size(); ++i)
        if (Capacity(g_kept[i]) >= size && Capacity(g_kept[i]) <= 2 * size_t(size) &&
            (best == g_kept.size() || Capacity(g_kept[i]) < Capacity(g_kept[best])))
            best = i;
    if (best < g_kept.size()) {
        block = static_cast<uint8_t*>(g_kept[best]);
        g_kept.erase(g_kept.begin() + ptrdiff_t(best));
        FUZZ_UNPOISON(block, size);
        std::memset(block, 0, size);
    } else {
        uint8_t* raw = static_cast<uint8_t*>(std::calloc(1, size_t(size) + kHeader));
        if (!raw)
            return nullptr;
        block = raw + 2 * sizeof(void*);
        block += (kAlign - (reinterpret_cast<uintptr_t>(block) & (kAlign - 1))) & (kAlign - 1);
        reinterpret_cast<void**>(block)[-1] = raw;
        reinterpret_cast<size_t*>(block)[-2] = size;
    }
    if (reason == MPEG2_ALLOC_YUV && g_engine)
        g_engine->OnYuvBlock(block, size);
    return block;
}

void Release(void* block)
{
    FUZZ_UNPOISON(block, Capacity(block));
    std::free(static_cast<void**>(block)[-1]);
}

int FuzzFree(void* block)
{
    if (!block)
        return 1;
    if (g_kept.size() >= kKept) {
        Release(g_kept.front());
        g_kept.erase(g_kept.begin());
    }
    FUZZ_POISON(block, Capacity(block));
    g_kept.push_back(block);
    return 1;
}

// The one engine of the process, its libmpeg2 blocks from the allocator above.
tvxdec::CMpeg2Engine* Engine(Sink* sink)
{
    static tvxdec::CMpeg2Engine engine(sink);
    if (!g_engine) {
        engine.Create(); // sets the engine's own allocator up, once
        engine.Destroy();
        mpeg2_malloc_hooks(FuzzAlloc, FuzzFree);
        g_engine = &engine;
        std::atexit([] { // before the leak check at the exit
            g_engine->Destroy();
            for (void* b : g_kept)
                Release(b);
            g_kept.clear();
        });
    }
    if (!engine.IsCreated() && !engine.Create())
        return nullptr;
    return &engine;
}

// Halves the size fields of every sequence header past 180 x 144.
void ShrinkSequenceSizes(uint8_t* s, size_t size)
{
    for (size_t i = 0; i + 7 <= size; ++i) {
        if (s[i] || s[i + 1] || s[i + 2] != 1 || s[i + 3] != 0xB3)
            continue;
        int w = (s[i + 4] << 4) | (s[i + 5] >> 4), h = ((s[i + 5] & 0x0F) << 8) | s[i + 6];
        while (w > 180)
            w /= 2;
        while (h > 144)
            h /= 2;
        s[i + 4] = uint8_t(w >> 4);
        s[i + 5] = uint8_t((w << 4) | (h >> 8));
        s[i + 6] = uint8_t(h);
    }
}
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
#ifdef FUZZ_ENGINE
    static Sink sink;
    tvxdec::CMpeg2Engine* engine = Engine(&sink);
    if (!engine)
        return 0;
    sink.mode = (control >> 2) & 7;
    sink.direct = (control & 0x80) != 0;
    engine->Reset(nullptr, 0);
#endif
    int64_t t = 0;
    for (size_t begin = 1; begin <= size;) {
        size_t end = begin;
        while (end < size && !(end + 4 <= size && std::memcmp(data + end, "SAMP", 4) == 0))
            ++end;
        const size_t n = end - begin;
        // An exact-size copy, so that the sanitizers see any read past the
        // sample (one byte for an empty one).
        std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
        if (n)
            std::memcpy(copy.get(), data + begin, n);
        const SamplePayload payload = StripSampleHeaders(copy.get(), n, subtype);
        for (const PayloadRange& r : payload.ranges)
            if (r.offset + r.length > n || r.length == 0)
                __builtin_trap();
#ifdef FUZZ_ENGINE
        ShrinkSequenceSizes(copy.get(), n);
        tvxdec::InputSample in{copy.get(), n, (control & 0x20) != 0, t, (control & 0x40) != 0};
        engine->Decode(in, subtype);
#endif
        t += 400000;
        begin = end + 4;
    }
    return 0;
}
