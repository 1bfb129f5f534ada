#include "Mpeg2Engine.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

extern "C" {
#include <inttypes.h>
#include "mpeg2.h"
}

#include "CpuFeatures.h"
#include "PictureRoutines.h"

namespace tvxdec {

namespace {

// The engine whose libmpeg2 runs on this thread: it hears of the blocks
// libmpeg2 allocates for its pictures.
thread_local CMpeg2Engine* t_parsing = nullptr;

uint32_t g_forcedAccel = 0;
bool g_accelForced = false;
std::once_flag g_accelOnce;
uint32_t g_accel = 0;

uint32_t AccelFromFlags(uint8_t flags)
{
    uint32_t accel = 0;
#if defined(__i386__) || defined(__x86_64__)
    if (flags & CPU_MMX)
        accel |= MPEG2_ACCEL_X86_MMX;
    if (flags & CPU_MMXEXT)
        accel |= MPEG2_ACCEL_X86_MMXEXT;
    if (flags & CPU_3DNOW)
        accel |= MPEG2_ACCEL_X86_3DNOW;
#if !defined(_WIN64) || defined(TVX_MPEG2_FIXED_XMM)
    // On 64-bit Windows only a library that keeps nothing in xmm6-xmm15,
    // called through Mpeg2Parse, may run the SSE2 IDCT, which
    // overwrites those registers.
    if (flags & CPU_SSE2)
        accel |= MPEG2_ACCEL_X86_SSE2;
#endif
#endif
    return accel;
}

// libmpeg2 leaves most of its decoder state uninitialised until the stream
// sets it, and damaged streams skip the headers that would: its blocks come
// zeroed from here, 64-byte aligned as its own allocator makes them.
constexpr size_t kAllocAlign = 64;

void* ZeroedAlloc(unsigned size, mpeg2_alloc_t reason)
{
    if (size == 0)
        return nullptr;
    void* raw = std::calloc(1, size_t(size) + kAllocAlign + sizeof(void*));
    if (!raw)
        return nullptr;
    uintptr_t aligned = reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + kAllocAlign - 1;
    aligned &= ~uintptr_t(kAllocAlign - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    if (reason == MPEG2_ALLOC_YUV && t_parsing)
        t_parsing->OnYuvBlock(reinterpret_cast<void*>(aligned), size);
    return reinterpret_cast<void*>(aligned);
}

int ZeroedFree(void* block)
{
    if (block)
        std::free(static_cast<void**>(block)[-1]);
    return 1;
}

void InitAccelerationOnce()
{
    std::call_once(g_accelOnce, [] {
        mpeg2_malloc_hooks(ZeroedAlloc, ZeroedFree);
        g_accel = mpeg2_accel(g_accelForced ? g_forcedAccel : AccelFromFlags(CpuFeatureFlags));
    });
}

// libmpeg2's conversion interface, used for its strip decoding of B
// pictures: the "converted" frame buffers are mere tokens, the rows go to
// the engine.
void StripStart(void* id, const mpeg2_fbuf_t* fbuf, const mpeg2_picture_t* picture, const mpeg2_gop_t*)
{
    (*static_cast<CMpeg2Engine**>(id))->OnPictureStart(picture, fbuf);
}

void StripRows(void* id, uint8_t* const* rows, unsigned int firstRow)
{
    (*static_cast<CMpeg2Engine**>(id))->OnPictureRows(rows, firstRow);
}

int StripConvert(int stage, void* id, const mpeg2_sequence_t*, int stride, uint32_t, void* arg,
                 mpeg2_convert_init_t* result)
{
    if (result) {
        result->id_size = sizeof(CMpeg2Engine*);
        result->buf_size[0] = result->buf_size[1] = result->buf_size[2] = 16;
        result->start = StripStart;
        result->copy = StripRows;
    }
    if (stage == MPEG2_CONVERT_START && id)
        *static_cast<CMpeg2Engine**>(id) = static_cast<CMpeg2Engine*>(arg);
    return stage == MPEG2_CONVERT_STRIDE ? stride : 0;
}

bool IsBPicture(const mpeg2_picture_t* pic)
{
    return (pic->flags & PIC_MASK_CODING_TYPE) == PIC_FLAG_CODING_TYPE_B;
}

class ParsingScope {
public:
    explicit ParsingScope(CMpeg2Engine* engine) : m_previous(t_parsing) { t_parsing = engine; }
    ~ParsingScope() { t_parsing = m_previous; }
    ParsingScope(const ParsingScope&) = delete;
    ParsingScope& operator=(const ParsingScope&) = delete;

private:
    CMpeg2Engine* m_previous;
};

} // namespace

// On 64-bit Windows xmm6-xmm15 belong to the caller, and libmpeg2's SSE2
// IDCT overwrites them: the empty statement that claims them makes this
// function save them on entry and restore them on return.
#if defined(_WIN64) && defined(__GNUC__)
__attribute__((noinline)) int Mpeg2Parse(mpeg2dec_s* dec)
{
    const mpeg2_state_t state = mpeg2_parse(dec);
    __asm__ volatile("" ::: "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    return state;
}
#else
int Mpeg2Parse(mpeg2dec_s* dec)
{
    return mpeg2_parse(dec);
}
#endif

void CMpeg2Engine::ForceAcceleration(uint32_t mask)
{
    g_forcedAccel = mask;
    g_accelForced = true;
}

uint32_t CMpeg2Engine::Acceleration()
{
    InitAccelerationOnce();
    return g_accel;
}

const char* CMpeg2Engine::AccelerationTrace()
{
    if (CpuFeatureFlags & CPU_SSE2)
        return "Use SSE2\n";
    if (CpuFeatureFlags & CPU_SSE)
        return "Use SSE\n";
    if (CpuFeatureFlags & CPU_MMX)
        return "Use MMX\n";
    return nullptr;
}

CMpeg2Engine::CMpeg2Engine(IPictureSink* sink) : m_sink(sink) {}

CMpeg2Engine::~CMpeg2Engine()
{
    m_writer = nullptr; // the sink may be gone: it releases its own buffer
    Destroy();
}

bool CMpeg2Engine::Create()
{
    Destroy();
    InitAccelerationOnce();
    m_es.clear();
    m_haveSequence = false;
    m_dec = mpeg2_init();
    return m_dec != nullptr;
}

void CMpeg2Engine::Destroy()
{
    LeaveStripMode();
    if (m_dec)
        mpeg2_close(m_dec);
    m_dec = nullptr;
}

void CMpeg2Engine::Reset(const uint8_t* sequenceHeader, size_t length)
{
    for (Slot& s : m_slots)
        s = Slot();
    m_nextSlot = 0;
    m_pendingStamp = false;
    m_predicted = kNoTime;
    m_waitForI = true;
    m_es.clear();
    m_haveSequence = false;
    LeaveStripMode();
    if (!m_dec)
        return;
    mpeg2_reset(m_dec, 1);
    if (sequenceHeader && length) {
        m_es.assign(sequenceHeader, sequenceHeader + length);
        FeedScreened();
    }
}

CMpeg2Engine::Slot* CMpeg2Engine::SlotFor(const void* picture, bool assign)
{
    for (Slot& s : m_slots)
        if (s.picture == picture)
            return &s;
    if (!assign)
        return nullptr;
    Slot& s = m_slots[m_nextSlot];
    m_nextSlot = (m_nextSlot + 1) % int(m_slots.size());
    s = Slot();
    s.picture = picture;
    return &s;
}

bool CMpeg2Engine::SetGeometry(int width, int height, ptrdiff_t stride)
{
    if (width == m_width && height == m_height && stride == m_stride && m_storage)
        return true;
    if (width <= 0 || height <= 0 || stride < width)
        return false;
    const size_t plane = (size_t(height) * size_t(stride) + 15) & ~size_t(15);
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[plane * 3 + 16]);
    if (!storage)
        return false;
    uint8_t* base = storage.get();
    base += (16 - (reinterpret_cast<uintptr_t>(base) & 15)) & 15;
    m_storage = std::move(storage);
    for (int i = 0; i < 3; ++i)
        m_planes[i] = base + plane * i;
    m_width = width;
    m_height = height;
    m_stride = stride;
    return true;
}

long CMpeg2Engine::Decode(const InputSample& sample, VideoSubtype subtype)
{
    if (!m_dec)
        return 0;
    const SamplePayload payload = StripSampleHeaders(sample.data, sample.size, subtype);
    if (payload.TotalLength() == 0)
        return 0;
    if (sample.discontinuity)
        BreakStream();
    m_pendingStamp = sample.hasTime;
    m_pendingTime = sample.time;
    for (const PayloadRange& r : payload.ranges)
        m_es.insert(m_es.end(), sample.data + r.offset, sample.data + r.offset + r.length);
    const long result = FeedScreened();
    m_pendingStamp = false; // a stamp does not outlive its sample
    return result;
}

void CMpeg2Engine::BreakStream()
{
    // Forgetting the pictures parsed so far keeps them from the screen: the
    // reference libmpeg2 holds back, and the P and B pictures decoded against
    // references of the old stream, which show its blocks.
    for (Slot& s : m_slots)
        s = Slot();
    m_waitForI = true;
}

// Gives libmpeg2 the gathered data up to what must wait for more, screening
// every sequence header on the way.
long CMpeg2Engine::FeedScreened()
{
    const uint8_t* data = m_es.data();
    const size_t size = m_es.size();
    long result = 0;
    const auto keep = [&result](long hr) {
        if (result >= 0 && hr < 0)
            result = hr;
    };
    size_t fed = 0;
    for (size_t scan = 0;;) {
        const size_t at = FindSequenceHeader(data, size, scan);
        if (at == size) {
            const size_t tail = PartialStartCodeTail(data, size, fed);
            keep(Parse(data + fed, data + tail));
            fed = tail;
            break;
        }
        SequenceKey key;
        const SequenceVerdict verdict = ScreenSequenceHeader(data + at, size - at, &key);
        keep(Parse(data + fed, data + at));
        fed = at;
        if (verdict == SequenceVerdict::NeedMore)
            break;
        if (verdict == SequenceVerdict::Reject) {
            // A fresh decoder skips all up to the next sequence header: the
            // pictures of this one are dropped with it.
            keep(Restart());
            fed = at + 4;
        } else {
            if (m_haveSequence && key != m_sequence)
                keep(Restart());
            m_haveSequence = true;
            m_sequence = key;
        }
        scan = at + 4;
    }
    m_es.erase(m_es.begin(), m_es.begin() + ptrdiff_t(fed));
    return result;
}

// Ends the running sequence, so that the pictures libmpeg2 still holds come
// out, and starts a new decoder.
long CMpeg2Engine::Restart()
{
    static const uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};
    const long result = m_haveSequence ? Parse(kSequenceEnd, kSequenceEnd + 4) : 0;
    m_haveSequence = false;
    LeaveStripMode();
    mpeg2_close(m_dec);
    m_dec = mpeg2_init();
    for (Slot& s : m_slots)
        s = Slot();
    m_waitForI = true;
    return result;
}

// Runs libmpeg2 over one buffer until it asks for more, so that it keeps no
// pointer into the buffer.
long CMpeg2Engine::Parse(const uint8_t* begin, const uint8_t* end)
{
    if (begin == end || !m_dec)
        return 0;
    mpeg2_buffer(m_dec, const_cast<uint8_t*>(begin), const_cast<uint8_t*>(end));
    const mpeg2_info_t* info = mpeg2_info(m_dec);
    const ParsingScope scope(this);
    long result = 0;
    for (;;) {
        const auto state = static_cast<mpeg2_state_t>(Mpeg2Parse(m_dec));
        switch (state) {
        case STATE_BUFFER: return result;
        case STATE_SEQUENCE:
            // A new sequence starts libmpeg2 afresh and frees its old frame
            // buffers: pictures parsed before it are never to be shown, and
            // its end-of-sequence state can still point at the freed buffers.
            for (Slot& s : m_slots)
                s = Slot();
            EnterStripMode();
            [[fallthrough]];
        case STATE_SEQUENCE_MODIFIED:
            m_framePeriod = FramePeriodFrom27MHz(info->sequence->frame_period, m_avgTimePerFrame);
            m_progressiveSequence = (info->sequence->flags & SEQ_FLAG_PROGRESSIVE_SEQUENCE) != 0;
            m_sink->OnSequence();
            break;
        case STATE_GOP:
            if (info->user_data && info->user_data_len > 0)
                m_sink->OnGopUserData(info->user_data, info->user_data_len);
            break;
        case STATE_PICTURE:
            m_current = Current::None; // until its first slice
            if (Slot* s = SlotFor(info->current_picture, true)) {
                s->hasStamp = m_pendingStamp;
                s->time = m_pendingStamp ? m_pendingTime : kNoTime;
                s->delivered = false;
                m_pendingStamp = false;
            }
            break;
        case STATE_SLICE:
        case STATE_END:
        case STATE_INVALID_END:
            if (info->display_picture && info->display_fbuf && !(info->display_picture->flags & PIC_FLAG_SKIP)) {
                // The first error is what the sample returns; parsing goes on so
                // that libmpeg2 keeps no pointer into the data.
                const long hr = ProcessDisplayPicture();
                if (result >= 0 && hr < 0)
                    result = hr;
            }
            break;
        case STATE_INVALID: m_sink->OnInvalidData(); break;
        default: break;
        }
    }
}

long CMpeg2Engine::ProcessDisplayPicture()
{
    const mpeg2_info_t* info = mpeg2_info(m_dec);
    const mpeg2_picture_t* pic = info->display_picture;
    const mpeg2_sequence_t* seq = info->sequence;
    // Only pictures whose headers were parsed in this sequence are shown.
    Slot* slot = SlotFor(pic, false);
    // A B picture written strip by strip ends here, delivered or dropped.
    const bool written = m_writer && m_writerPicture == pic;
    if (m_writer && !written)
        DropStripPicture(); // its buffer may be the one this picture needs
    const auto drop = [&] {
        if (written)
            DropStripPicture();
        return 0L;
    };
    if (!slot || slot->delivered)
        return drop();
    const bool fieldPair = info->display_picture_2nd != nullptr;
    const PictureTimes times =
        TimePicture(slot->hasStamp, slot->time, m_predicted, pic->nb_fields, m_framePeriod, fieldPair);
    m_predicted = times.next;
    slot->delivered = true;

    if ((pic->flags & PIC_MASK_CODING_TYPE) == PIC_FLAG_CODING_TYPE_I)
        m_waitForI = false;
    if (m_waitForI || times.start < 0)
        return drop();
    if (!seq || seq->chroma_width * 2 != seq->width || seq->chroma_height * 2 != seq->height)
        return drop(); // only 4:2:0 is carried through the planar routines
    if (!SetGeometry(int(seq->picture_width), int(seq->picture_height), ptrdiff_t(seq->width)))
        return drop(); // no memory for the new size: drop the picture
    if (written) {
        m_writer = nullptr;
        m_writerPicture = nullptr;
        const DecodedPicture out{nullptr,     nullptr,    nullptr,    m_stride, m_width, m_height,
                                 times.start, times.next, pic->flags, false,    false};
        return m_sink->EndStripPicture(&out);
    }

    const uint8_t* const* src =
        m_stripMode ? DisplayPlanes(pic, info->display_fbuf, IsBPicture(pic)) : info->display_fbuf->buf;
    if (!src)
        return 0; // a picture whose rows never came
    int mode = m_sink->DeinterlaceMode();
    if (mode == 3)
        return DeliverFieldDoubled(src, times, pic->flags);
    const bool copy = mode == 1 || mode == 4 || (mode != 2 && m_progressiveSequence);
    if (m_sink->TakesDecoderBuffers(!copy)) {
        DecodedPicture out{src[0],      src[1],     src[2],     m_stride,  m_width, m_height,
                           times.start, times.next, pic->flags, mode == 4, !copy};
        return m_sink->DeliverPicture(out);
    }
    if (copy) {
        // Same geometry on both sides: one block per plane. The conversion reads
        // the planes straight after, so they go through the cache rather than
        // FastCopy's streaming stores.
        std::memcpy(m_planes[0], src[0], size_t(m_stride) * m_height);
        std::memcpy(m_planes[1], src[1], size_t(m_stride / 2) * ((m_height + 1) / 2));
        std::memcpy(m_planes[2], src[2], size_t(m_stride / 2) * ((m_height + 1) / 2));
    } else {
        BlendDeinterlacePlane(m_planes[0], src[0], nullptr, m_width, m_height, m_stride);
        BlendDeinterlacePlane(m_planes[1], src[1], nullptr, m_width / 2, m_height / 2, m_stride / 2);
        BlendDeinterlacePlane(m_planes[2], src[2], nullptr, m_width / 2, m_height / 2, m_stride / 2);
    }
    m_sink->AdjustPicture(m_planes[0], m_planes[1], m_planes[2], m_stride, m_height);
    DecodedPicture out{m_planes[0], m_planes[1], m_planes[2], m_stride,  m_width, m_height,
                       times.start, times.next,  pic->flags,  mode == 4, false};
    return m_sink->DeliverPicture(out);
}

// ---- strip mode -------------------------------------------------------------

void CMpeg2Engine::EnterStripMode()
{
    LeaveStripMode();
    const mpeg2_sequence_t* seq = mpeg2_info(m_dec)->sequence;
    if (!seq || seq->chroma_width * 2 != seq->width || seq->chroma_height * 2 != seq->height)
        return;
    if (m_sink->WritesStripPictures() && mpeg2_convert(m_dec, StripConvert, this) == 0)
        m_stripMode = true;
}

void CMpeg2Engine::LeaveStripMode()
{
    DropStripPicture();
    m_stripMode = false;
    m_yuvCount = 0;
    m_refs = {};
    m_current = Current::None;
    m_currentPicture = m_currentFbuf = m_assembledPicture = nullptr;
}

void CMpeg2Engine::DropStripPicture()
{
    if (!m_writer)
        return;
    m_writer = nullptr;
    m_writerPicture = nullptr;
    m_sink->EndStripPicture(nullptr);
}

void CMpeg2Engine::OnYuvBlock(void* block, unsigned size)
{
    // Two frames (Y, U, V each), then the strip, in this order.
    if (m_stripMode && m_yuvCount < int(m_yuv.size()))
        m_yuv[size_t(m_yuvCount++)] = {static_cast<uint8_t*>(block), size};
}

bool CMpeg2Engine::AssemblyPlanes()
{
    const mpeg2_sequence_t* seq = mpeg2_info(m_dec)->sequence;
    if (!seq)
        return false;
    const size_t luma = size_t(seq->width) * seq->height, chroma = luma / 4;
    if (m_assemblySize < luma + 2 * chroma) {
        m_assemblyStorage.reset(new (std::nothrow) uint8_t[luma + 2 * chroma]);
        m_assemblySize = m_assemblyStorage ? luma + 2 * chroma : 0;
        if (!m_assemblyStorage)
            return false;
    }
    m_assembly[0] = m_assemblyStorage.get();
    m_assembly[1] = m_assembly[0] + luma;
    m_assembly[2] = m_assembly[1] + chroma;
    return true;
}

void CMpeg2Engine::OnPictureStart(const void* picture, const void* fbuf)
{
    const mpeg2_picture_t* pic = static_cast<const mpeg2_picture_t*>(picture);
    const bool field = pic->nb_fields == 1;
    // The second field of a pair goes where the first went.
    if (field && fbuf == m_currentFbuf && pic == static_cast<const mpeg2_picture_t*>(m_currentPicture) + 1 &&
        (m_current == Current::Assembled || m_current == Current::Ignored || m_current == Current::Reference)) {
        m_currentFound = false;
        return;
    }
    DropStripPicture(); // a B picture that never ended
    m_currentPicture = picture;
    m_currentFbuf = fbuf;
    m_currentFound = false;
    m_currentField = field;
    if (!IsBPicture(pic)) {
        m_current = Current::Reference;
        return;
    }
    const Slot* slot = SlotFor(picture, false);
    const mpeg2_sequence_t* seq = mpeg2_info(m_dec)->sequence;
    // A field's parity is told by where in libmpeg2's strip its rows start.
    if (m_waitForI || !slot || slot->delivered || !seq || (field && m_yuvCount < int(m_yuv.size()))) {
        m_current = Current::Ignored; // never shown
        return;
    }
    if (!field) {
        const int mode = m_sink->DeinterlaceMode();
        const bool copy = mode == 1 || mode == 4 || (mode != 2 && m_progressiveSequence);
        if (mode != 3) {
            m_writer = m_sink->BeginStripPicture(int(seq->picture_width), int(seq->picture_height),
                                                 ptrdiff_t(seq->width), int(seq->height), !copy, mode == 4);
            if (m_writer) {
                m_writerPicture = picture;
                m_current = Current::Written;
                return;
            }
        }
    }
    m_current = AssemblyPlanes() ? Current::Assembled : Current::Ignored;
    m_assembledPicture = picture;
}

void CMpeg2Engine::OnPictureRows(uint8_t* const* rows, unsigned firstRow)
{
    const mpeg2_sequence_t* seq = mpeg2_info(m_dec)->sequence;
    if (!seq)
        return;
    const ptrdiff_t stride = ptrdiff_t(seq->width);
    switch (m_current) {
    case Current::Reference:
        if (m_currentFound)
            return;
        // Which of libmpeg2's two frames the picture is decoded into.
        for (int k = 0; k < 2 && k * 3 + 2 < m_yuvCount; ++k) {
            const YuvBlock& y = m_yuv[size_t(k * 3)];
            if (rows[0] < y.data || rows[0] >= y.data + y.size)
                continue;
            RefPlanes* entry = nullptr;
            for (RefPlanes& r : m_refs)
                if (r.fbuf == m_currentFbuf)
                    entry = &r;
            if (!entry) {
                entry = &m_refs[size_t(m_nextRef)];
                m_nextRef = (m_nextRef + 1) % int(m_refs.size());
            }
            entry->fbuf = m_currentFbuf;
            for (int p = 0; p < 3; ++p)
                entry->planes[p] = m_yuv[size_t(k * 3 + p)].data;
            m_currentFound = true;
            break;
        }
        return;
    case Current::Written:
        if (m_writer)
            m_writer->Strip(rows[0], rows[1], rows[2], int(firstRow));
        return;
    case Current::Assembled: {
        const int codedRows = int(seq->height);
        if (!m_currentField) {
            for (int i = 0; i < 16 && int(firstRow) + i < codedRows; ++i)
                std::memcpy(m_assembly[0] + (firstRow + i) * stride, rows[0] + i * stride, size_t(stride));
            for (int p = 1; p < 3; ++p)
                for (int i = 0; i < 8 && int(firstRow) / 2 + i < codedRows / 2; ++i)
                    std::memcpy(m_assembly[p] + (firstRow / 2 + i) * (stride / 2), rows[p] + i * (stride / 2),
                                size_t(stride / 2));
            return;
        }
        // A field: its rows every other row of the frame, from its own
        // parity on (libmpeg2 puts the bottom field one row into the strip).
        const int parity = rows[0] != m_yuv[6].data ? 1 : 0;
        for (int i = 0; i < 16; ++i) {
            const int r = 2 * (int(firstRow) + i) + parity;
            if (r < codedRows)
                std::memcpy(m_assembly[0] + r * stride, rows[0] + i * 2 * stride, size_t(stride));
        }
        for (int p = 1; p < 3; ++p)
            for (int i = 0; i < 8; ++i) {
                const int r = 2 * (int(firstRow) / 2 + i) + parity;
                if (r < codedRows / 2)
                    std::memcpy(m_assembly[p] + r * (stride / 2), rows[p] + i * stride, size_t(stride / 2));
            }
        return;
    }
    default: return;
    }
}

const uint8_t* const* CMpeg2Engine::DisplayPlanes(const void* picture, const void* fbuf, bool bPicture)
{
    if (bPicture)
        return m_current == Current::Assembled && picture == m_assembledPicture ? m_assembly : nullptr;
    for (RefPlanes& r : m_refs)
        if (r.fbuf == fbuf && r.planes[0])
            return r.planes;
    return nullptr;
}

void CMpeg2Engine::BuildField(const uint8_t* const* src, ptrdiff_t srcStride, int field)
{
    const int rows[3] = {m_height, m_height / 2, m_height / 2};
    const ptrdiff_t strides[3] = {m_stride, m_stride / 2, m_stride / 2};
    const ptrdiff_t srcStrides[3] = {srcStride, srcStride / 2, srcStride / 2};
    for (int p = 0; p < 3; ++p) {
        const int n = rows[p];
        const ptrdiff_t s = strides[p];
        uint8_t* dst = m_planes[p];
        if (n < 2)
            continue;
        // The field's own lines, then the lines between them interpolated.
        CopyRowsConvert(int(s), (n - field + 1) / 2, dst + field * s, 2 * s, 8, src[p] + field * srcStrides[p],
                        2 * srcStrides[p], 8);
        if (field == 0) {
            InterpolateOddRows(dst, n, s);
        } else {
            InterpolateOddRows(dst + s, n - 1, s);
            std::memcpy(dst, dst + s, size_t(s));
        }
    }
}

long CMpeg2Engine::DeliverFieldDoubled(const uint8_t* const* src, const PictureTimes& t, uint32_t flags)
{
    const int first = (flags & PIC_FLAG_TOP_FIELD_FIRST) ? 0 : 1;
    const int64_t mid = HalfPoint(t);
    for (int half = 0; half < 2; ++half) {
        BuildField(src, m_stride, half == 0 ? first : 1 - first);
        m_sink->AdjustPicture(m_planes[0], m_planes[1], m_planes[2], m_stride, m_height);
        DecodedPicture out{m_planes[0],
                           m_planes[1],
                           m_planes[2],
                           m_stride,
                           m_width,
                           m_height,
                           half == 0 ? t.start : mid,
                           half == 0 ? mid : t.next,
                           flags,
                           false,
                           false};
        const long hr = m_sink->DeliverPicture(out);
        if (hr < 0)
            return hr;
    }
    return 0;
}

} // namespace tvxdec
