// The decoding loop of the video decoder around libmpeg2: header stripping,
// time stamps carried from samples to pictures, the wait for an I picture,
// deinterlacing into aligned working planes, and picture delivery through a
// sink. Platform-free; the filter supplies the sink and its locks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <vector>

#include "PictureRoutines.h"
#include "PictureTiming.h"
#include "SampleParser.h"
#include "SequenceScreen.h"

struct mpeg2dec_s;

namespace tvxdec {

struct DecodedPicture {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    ptrdiff_t stride;    // luma bytes per row; chroma is half
    int width, height;   // picture size (the stride is the coded width)
    int64_t start, stop; // 100 ns
    uint32_t flags;      // libmpeg2 picture flags
    bool fieldWise;      // mode 4: convert each field with its own chroma
    bool blend;          // libmpeg2's own planes, to be blended while converting
};

class IPictureSink {
public:
    virtual ~IPictureSink() = default;
    virtual int DeinterlaceMode() = 0;
    virtual void AdjustPicture(uint8_t* y, uint8_t* u, uint8_t* v, ptrdiff_t stride, int height) {}
    // Whether the sink takes pictures straight from libmpeg2's frame buffers,
    // which saves a pass over every picture: it only reads them within
    // DeliverPicture, adjusts nothing, and, when `blend`, blends while
    // converting (DecodedPicture::blend).
    virtual bool TakesDecoderBuffers(bool blend) { return false; }
    // HRESULT-style: negative is an error that ends the sample.
    virtual long DeliverPicture(const DecodedPicture& picture) = 0;

    // B frame pictures written into the output while libmpeg2 decodes them,
    // strip by strip: libmpeg2 then keeps them in one strip, never whole,
    // and the picture never leaves the cache. Asked at each new sequence;
    // when true, BeginStripPicture is asked at each B frame picture.
    virtual bool WritesStripPictures() { return false; }
    // A writer over an output buffer the sink holds for this picture, begun
    // for its geometry and mode (DecodedPicture::blend, fieldWise), or null:
    // the picture then comes to DeliverPicture whole. The sink may abandon the
    // writer (and its buffer) before the picture ends.
    virtual CStripYuy2Writer* BeginStripPicture(int width, int height, ptrdiff_t stride, int codedRows, bool blend,
                                                bool fieldWise)
    {
        return nullptr;
    }
    // The strip picture ends: delivered with the times and flags of
    // `picture` (whose planes are null), or, with null, dropped.
    virtual long EndStripPicture(const DecodedPicture* picture) { return 0; }
    virtual void OnSequence() {}
    virtual void OnInvalidData() {}
    virtual void OnGopUserData(const uint8_t* data, size_t length) {}
};

// mpeg2_parse as every caller of libmpeg2 must make it: on 64-bit Windows
// the registers the convention keeps across calls are kept across it too.
int Mpeg2Parse(mpeg2dec_s* dec);

struct InputSample {
    const uint8_t* data;
    size_t size;
    bool hasTime;
    int64_t time;
    bool discontinuity;
};

class CMpeg2Engine {
public:
    explicit CMpeg2Engine(IPictureSink* sink);
    ~CMpeg2Engine();
    CMpeg2Engine(const CMpeg2Engine&) = delete;
    CMpeg2Engine& operator=(const CMpeg2Engine&) = delete;

    // libmpeg2's acceleration is chosen once per process, before the first
    // decoder: from CpuFeatureFlags, or from an explicit mask for tests.
    static void ForceAcceleration(uint32_t mpeg2AccelMask);
    static uint32_t Acceleration();
    // "Use SSE2", "Use SSE", "Use MMX" or null, by CpuFeatureFlags.
    static const char* AccelerationTrace();

    bool Create();
    void Destroy();
    bool IsCreated() const { return m_dec != nullptr; }

    // Fresh decoder state, primed with the sequence header of the input format.
    void Reset(const uint8_t* sequenceHeader, size_t length);
    long Decode(const InputSample& sample, VideoSubtype subtype);

    // A break in the stream (a discontinuity, a flush, a black frame): the
    // pictures libmpeg2 still holds from before it are never shown, and
    // nothing is shown until an I picture whose header comes after it.
    void BreakStream();
    bool WaitingForIPicture() const { return m_waitForI; }
    void SetAvgTimePerFrame(int64_t t) { m_avgTimePerFrame = t; }
    int64_t FramePeriod() const { return m_framePeriod; }
    int64_t PredictedStart() const { return m_predicted; }

    // Working planes: picture geometry and storage.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    ptrdiff_t Stride() const { return m_stride; }
    uint8_t* PlaneY() { return m_planes[0]; }
    uint8_t* PlaneU() { return m_planes[1]; }
    uint8_t* PlaneV() { return m_planes[2]; }
    // Sets the geometry (reallocating when it changes); false when memory is short.
    bool SetGeometry(int width, int height, ptrdiff_t stride);

    // libmpeg2's allocations and strip callbacks (strip mode).
    void OnYuvBlock(void* block, unsigned size);
    void OnPictureStart(const void* picture, const void* fbuf);
    void OnPictureRows(uint8_t* const* rows, unsigned firstRow);

private:
    struct Slot {
        const void* picture = nullptr;
        int64_t time = kNoTime;
        bool hasStamp = false;
        bool delivered = false;
    };
    Slot* SlotFor(const void* picture, bool assign);
    long FeedScreened();
    long Parse(const uint8_t* begin, const uint8_t* end);
    long Restart();
    long ProcessDisplayPicture();
    long DeliverFieldDoubled(const uint8_t* const* src, const PictureTimes& t, uint32_t flags);
    void BuildField(const uint8_t* const* src, ptrdiff_t srcStride, int field);
    const uint8_t* const* DisplayPlanes(const void* picture, const void* fbuf, bool bPicture);
    void EnterStripMode();
    void LeaveStripMode();
    void DropStripPicture();
    bool AssemblyPlanes();

    // Strip mode: libmpeg2 decodes B pictures into a strip and I and P
    // pictures into two frames of its own, both found among its blocks.
    enum class Current {
        None,
        Reference, // I or P: rows in one of libmpeg2's two frames
        Written,   // B, through the sink's writer
        Assembled, // B, its rows copied into m_assembly
        Ignored    // B never shown
    };
    bool m_stripMode = false;
    struct YuvBlock {
        uint8_t* data;
        size_t size;
    };
    std::array<YuvBlock, 9> m_yuv{};
    int m_yuvCount = 0;
    Current m_current = Current::None;
    const void* m_currentPicture = nullptr;
    const void* m_currentFbuf = nullptr;
    bool m_currentField = false;
    bool m_currentFound = false;
    struct RefPlanes {
        const void* fbuf = nullptr;
        uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    };
    std::array<RefPlanes, 3> m_refs{};
    int m_nextRef = 0;
    CStripYuy2Writer* m_writer = nullptr;
    const void* m_writerPicture = nullptr;
    std::unique_ptr<uint8_t[]> m_assemblyStorage;
    size_t m_assemblySize = 0;
    uint8_t* m_assembly[3] = {nullptr, nullptr, nullptr};
    const void* m_assembledPicture = nullptr;

    IPictureSink* m_sink;
    mpeg2dec_s* m_dec = nullptr;
    std::array<Slot, 4> m_slots;
    int m_nextSlot = 0;
    bool m_waitForI = true;
    bool m_pendingStamp = false;
    int64_t m_pendingTime = 0;
    int64_t m_predicted = kNoTime;
    int64_t m_framePeriod = 0;
    int64_t m_avgTimePerFrame = 0;
    bool m_progressiveSequence = false;

    // Elementary data not yet given to libmpeg2: a start code split by the end
    // of a sample, or a sequence header waiting for its extension.
    std::vector<uint8_t> m_es;
    bool m_haveSequence = false; // libmpeg2 runs the sequence of m_sequence
    SequenceKey m_sequence;

    int m_width = 640, m_height = 240;
    ptrdiff_t m_stride = 0;
    std::unique_ptr<uint8_t[]> m_storage;
    uint8_t* m_planes[3] = {nullptr, nullptr, nullptr};
};

} // namespace tvxdec
