#include "ProgramStreamWriter.h"

#include <algorithm>

#include "MpegAudioFrames.h"

namespace tvx::ps {

namespace {
constexpr uint64_t kMask33 = (uint64_t(1) << 33) - 1;
constexpr int64_t kStart = 90000;              // first output time: 1 s
constexpr uint64_t kScrLead = 45000;           // the clock runs 0.5 s ahead of the times
constexpr uint64_t kSystemHeaderEvery = 90000; // a system header a second, for readers joining late
constexpr size_t kPackHeader = 14;
constexpr size_t kPesHeader = 9;
constexpr int64_t kMaxBack = 10 * 90000; // how far one stream's times may trail another's
constexpr int64_t kMaxStep = 10 * 90000; // the longest gap taken as time passing
constexpr int64_t kRejoinStep = 3600;    // one frame past the latest time after a discontinuity
constexpr int64_t kTimeLimit = int64_t(1) << 60;

size_t SystemHeaderSize(size_t streams)
{
    return 12 + 3 * streams;
}
} // namespace

void PutPts(uint8_t* p, uint64_t pts, uint8_t prefix)
{
    p[0] = uint8_t((prefix & 0xF1) | ((pts >> 29) & 0x0E));
    p[1] = uint8_t(pts >> 22);
    p[2] = uint8_t(((pts >> 14) & 0xFE) | 1);
    p[3] = uint8_t(pts >> 7);
    p[4] = uint8_t(((pts << 1) & 0xFE) | 1);
}

int ProgramStreamWriter::AddStream(EsKind kind)
{
    if (m_streams.size() >= size_t(kMaxStreams))
        return -1;
    int sameKind = 0;
    for (const Stream& s : m_streams)
        sameKind += s.kind == kind;
    Stream s;
    s.kind = kind;
    s.id = uint8_t((kind == EsKind::Video ? 0xE0 : 0xC0) + sameKind);
    m_streams.push_back(s);
    m_systemHeaderDue = true;
    return int(m_streams.size()) - 1;
}

uint8_t ProgramStreamWriter::StreamId(int stream) const
{
    return stream >= 0 && size_t(stream) < m_streams.size() ? m_streams[size_t(stream)].id : 0;
}

bool ProgramStreamWriter::Synced(int stream) const
{
    return stream >= 0 && size_t(stream) < m_streams.size() && m_streams[size_t(stream)].synced;
}

void ProgramStreamWriter::Reset()
{
    for (Stream& s : m_streams)
        s.synced = false;
    m_haveOrigin = false;
    m_latest = 0;
    m_haveScr = false;
    m_systemHeaderDue = true;
}

size_t ProgramStreamWriter::FindSync(const Stream& s, const uint8_t* d, size_t n) const
{
    if (s.kind == EsKind::Video) {
        for (size_t i = 0; i + 4 <= n; ++i)
            if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0xB3)
                return i;
        return n;
    }
    // Audio: a header whose frame is followed by another header, or whose
    // frame ends the sample.
    for (size_t i = 0; i + 4 <= n; ++i) {
        tvx::audio::MpegAudioHeader h;
        if (!tvx::audio::ParseMpegAudioHeader(d + i, h) || h.frameBytes < 4)
            continue;
        size_t next = i + h.frameBytes;
        tvx::audio::MpegAudioHeader h2;
        if (next == n || (next + 4 <= n && tvx::audio::ParseMpegAudioHeader(d + next, h2)))
            return i;
        if (next > n)
            return i; // a frame cut by the sample's end: take it
    }
    return n;
}

uint64_t ProgramStreamWriter::OutTime(int64_t t)
{
    // Far enough from the int64 limits that differences cannot overflow.
    t = std::clamp<int64_t>(t, -kTimeLimit, kTimeLimit);
    if (!m_haveOrigin) {
        m_haveOrigin = true;
        m_origin = t - kStart;
        m_latest = kStart;
        return kStart;
    }
    int64_t out = t - m_origin;
    if (out < m_latest - kMaxBack || out > m_latest + kMaxStep) {
        // Across the 33-bit wrap of broadcast time stamps the step is small
        // modulo 2^33; any other step this large is a clock discontinuity (a
        // PCR jump, a new program), after which the output goes on from the
        // latest time instead of leaping or running back.
        const int64_t wrap = int64_t(kMask33) + 1;
        const int64_t step = ((out - m_latest) % wrap + wrap + wrap / 2) % wrap - wrap / 2;
        if (step < -kMaxBack || step > kMaxStep) {
            m_origin = t - (m_latest + kRejoinStep);
            ++m_stats.discontinuities;
        } else {
            m_origin = t - (m_latest + step);
        }
        out = t - m_origin;
    }
    m_latest = std::max(m_latest, out);
    return uint64_t(std::max<int64_t>(out, 0));
}

void ProgramStreamWriter::PutPack(uint64_t scr, std::vector<uint8_t>& out)
{
    scr &= kMask33;
    uint8_t b[kPackHeader] = {0, 0, 1, 0xBA};
    b[4] = uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03));
    b[5] = uint8_t(scr >> 20);
    b[6] = uint8_t(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03));
    b[7] = uint8_t(scr >> 5);
    b[8] = uint8_t(((scr << 3) & 0xF8) | 0x04); // extension 0
    b[9] = 0x01;
    b[10] = uint8_t(kMuxRate >> 14);
    b[11] = uint8_t(kMuxRate >> 6);
    b[12] = uint8_t(((kMuxRate << 2) & 0xFC) | 0x03);
    b[13] = 0xF8; // no stuffing
    out.insert(out.end(), b, b + kPackHeader);
    ++m_stats.packs;
}

void ProgramStreamWriter::PutSystemHeader(std::vector<uint8_t>& out) const
{
    int audio = 0, video = 0;
    for (const Stream& s : m_streams)
        (s.kind == EsKind::Video ? video : audio)++;
    size_t len = SystemHeaderSize(m_streams.size()) - 6;
    uint8_t b[12] = {0, 0, 1, 0xBB, uint8_t(len >> 8), uint8_t(len)};
    b[6] = uint8_t(0x80 | ((kMuxRate >> 15) & 0x7F));
    b[7] = uint8_t(kMuxRate >> 7);
    b[8] = uint8_t(((kMuxRate << 1) & 0xFE) | 1);
    b[9] = uint8_t(audio << 2);             // not fixed rate, not constrained
    b[10] = uint8_t(0xE0 | (video & 0x1F)); // audio and video locked, marker
    b[11] = 0x7F;
    out.insert(out.end(), b, b + 12);
    for (const Stream& s : m_streams) {
        if (s.kind == EsKind::Video) { // 232 KB of 1,024-byte units
            uint8_t e[3] = {s.id, 0xE0, 0xE8};
            out.insert(out.end(), e, e + 3);
        } else { // 4 KB of 128-byte units
            uint8_t e[3] = {s.id, 0xC0, 0x20};
            out.insert(out.end(), e, e + 3);
        }
    }
}

void ProgramStreamWriter::Write(int stream, const uint8_t* data, size_t size, bool hasTime, int64_t time90k,
                                std::vector<uint8_t>& out)
{
    if (stream < 0 || size_t(stream) >= m_streams.size() || !data || !size) {
        ++m_stats.droppedSamples;
        return;
    }
    Stream& s = m_streams[size_t(stream)];
    m_stats.bytesIn += size;
    if (!s.synced) {
        if (!hasTime) {
            ++m_stats.droppedSamples;
            m_stats.droppedBytes += size;
            return;
        }
        size_t at = FindSync(s, data, size);
        m_stats.droppedBytes += at;
        if (at == size)
            return;
        if (at > 0)
            hasTime = false;
        data += at;
        size -= at;
        s.synced = true;
    }
    const size_t before = out.size();
    uint64_t pts = hasTime ? OutTime(time90k) : 0;
    const uint64_t packTicks = uint64_t(kMaxPack) * 90000 / (uint64_t(kMuxRate) * 50);
    bool first = true;
    while (size) {
        uint64_t scr = m_haveScr ? m_scr + packTicks : 0;
        if (first && hasTime)
            scr = std::max(scr, pts > kScrLead ? pts - kScrLead : 0);
        if (m_haveScr && scr < m_scr)
            scr = m_scr;
        m_haveScr = true;
        m_scr = scr;
        size_t room = kMaxPack - kPackHeader;
        PutPack(scr, out);
        if (m_systemHeaderDue || scr >= m_lastSystemHeader + kSystemHeaderEvery) {
            PutSystemHeader(out);
            room -= SystemHeaderSize(m_streams.size());
            m_lastSystemHeader = scr;
            m_systemHeaderDue = false;
        }
        const bool withPts = first && hasTime;
        room -= kPesHeader + (withPts ? 5 : 0);
        size_t n = std::min(size, room);
        size_t len = 3 + (withPts ? 5 : 0) + n;
        uint8_t h[kPesHeader + 5] = {0,
                                     0,
                                     1,
                                     s.id,
                                     uint8_t(len >> 8),
                                     uint8_t(len),
                                     uint8_t(withPts ? 0x85 : 0x81), // data alignment with a time, original
                                     uint8_t(withPts ? 0x80 : 0),
                                     uint8_t(withPts ? 5 : 0)};
        if (withPts)
            PutPts(h + kPesHeader, pts & kMask33);
        out.insert(out.end(), h, h + kPesHeader + (withPts ? 5 : 0));
        out.insert(out.end(), data, data + n);
        ++m_stats.pesPackets;
        data += n;
        size -= n;
        first = false;
    }
    m_stats.bytesOut += out.size() - before;
}

void ProgramStreamWriter::End(std::vector<uint8_t>& out)
{
    const uint8_t end[4] = {0, 0, 1, 0xB9};
    out.insert(out.end(), end, end + 4);
    m_stats.bytesOut += 4;
}

} // namespace tvx::ps
