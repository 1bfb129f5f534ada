/*
 * Measures the playing time of an MPEG transport stream file from its time stamps and turns a time
 * into a file position. The scan detects the packet framing, notes the first PTS per PID at the
 * head and the furthest one near the tail, and picks a reference stream. The seek needs that
 * result: it guesses a position in proportion to the time, then steps block by block in one
 * direction until the stamps fit. Both use the same packet walk, which can find sync again, and
 * the same PES parser.
 */
#include "TsFileScan.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tvx::vdev {
namespace {

constexpr uint8_t kSync = 0x47;
constexpr int kPacket = 188;

// Counts sync bytes spaced p apart. One wrong byte fails the run; running out of data does not,
// provided three were seen: 1000 bytes at p = 188 hold six.
bool SyncRun(const uint8_t* data, size_t n, size_t at, int p, int want)
{
    int seen = 0;
    for (size_t o = at; o < n && seen < want; o += p, ++seen)
        if (data[o] != kSync)
            return false;
    return seen >= 3;
}

// Sync phase of the packets: the offset of the first sync byte, and how many
// bytes of each packet unit come before it (the 4-byte time code of 192-byte
// packets written in that order).
struct Framing {
    int packetSize = 0;
    size_t syncOffset = 0;
    int prefix = 0;
};

Framing DetectFraming(const uint8_t* data, size_t n)
{
    static const int kSizes[] = {188, 192, 204};
    // Eight sync bytes in a row where the data has them, three at least.
    for (size_t k = 0; k < 1024 && k < n; ++k) {
        if (data[k] != kSync)
            continue;
        for (int p : kSizes) {
            if (SyncRun(data, n, k, p, 8)) {
                Framing f;
                f.packetSize = p;
                f.syncOffset = k;
                int phase = static_cast<int>(k % p);
                // Bytes ahead of the sync byte count as a prefix only if they fit in what a unit
                // has beyond 188: for 192-byte units, sync at 4 gives 4 and sync at 100 gives 0.
                f.prefix = phase <= p - kPacket ? phase : 0;
                return f;
            }
        }
    }
    return {};
}

// 8192 PIDs to table indices, -1 for none.
struct PidIndex {
    std::vector<int16_t> index = std::vector<int16_t>(8192, -1);
};

void ScanHead(const uint8_t* buf, size_t n, int p, TsScanResult& r, PidIndex& map)
{
    for (int64_t o = NextPacket(buf, n, 0, p); o >= 0; o = NextPacket(buf, n, o + p, p)) {
        PesStart ps;
        if (!ParsePesStart(buf + o, &ps) || map.index[ps.pid] >= 0)
            continue;
        if (static_cast<int>(r.streams.size()) >= kMaxStreams) {
            r.tableFull = true;
            continue;
        }
        map.index[ps.pid] = static_cast<int16_t>(r.streams.size());
        r.streams.push_back({ps.pid, ps.type, ps.pts, 0, 0});
    }
}

bool ScanTail(const uint8_t* buf, size_t n, int p, TsScanResult& r, const PidIndex& map)
{
    bool raised = false;
    for (int64_t o = NextPacket(buf, n, 0, p); o >= 0; o = NextPacket(buf, n, o + p, p)) {
        PesStart ps;
        if (!ParsePesStart(buf + o, &ps))
            continue;
        int i = map.index[ps.pid];
        if (i < 0)
            continue;
        TsStreamEntry& e = r.streams[i];
        if (e.type != ps.type)
            continue;
        int64_t d = PtsDiff(ps.pts, e.firstPts);
        // Keeps the largest distance from the first stamp, as stamps need not rise in file order.
        // The span starts at 0, so a stamp at or before the first raises nothing.
        if (d > e.span) {
            e.span = d;
            e.lastPts = ps.pts;
            raised = true;
        }
    }
    return raised;
}

void ChooseReference(TsScanResult& r)
{
    for (int type : {1, 2}) {
        int best = -1;
        for (size_t i = 0; i < r.streams.size(); ++i) {
            const TsStreamEntry& e = r.streams[i];
            // Video (type 1) wins with any span above zero; audio is looked at only when no video
            // has one. The strict comparison leaves ties with the earlier entry.
            if (e.type == type && e.span > 0 && (best < 0 || e.span > r.streams[best].span))
                best = static_cast<int>(i);
        }
        if (best >= 0) {
            r.reference = best;
            r.hasReference = true;
            r.duration = TicksToRefTime(r.streams[best].span);
            return;
        }
    }
}

} // namespace

uint64_t MulDiv64Portable(uint64_t a, uint64_t b, uint64_t c)
{
    if (c == 0)
        return UINT64_MAX;
    // 64 x 64 -> 128 bits from 32-bit halves.
    uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Three values below 2^32 cannot overflow 64 bits; what goes beyond 32 bits is carried into
    // hi.
    uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    uint64_t lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
    uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    // A high half of c or more means a quotient of at least 2^64, so the result saturates.
    if (hi >= c)
        return UINT64_MAX;
    // 128 / 64 long division; the remainder stays below c.
    uint64_t q = 0, rem = hi;
    for (int i = 63; i >= 0; --i) {
        // When the top bit is shifted out, the true remainder is 2^64 or more and so above c; the
        // subtraction then wraps around to the right value.
        bool carry = (rem >> 63) != 0;
        rem = (rem << 1) | ((lo >> i) & 1);
        q <<= 1;
        if (carry || rem >= c) {
            rem -= c;
            q |= 1;
        }
    }
    return q;
}

uint64_t MulDiv64(uint64_t a, uint64_t b, uint64_t c)
{
#if defined(__SIZEOF_INT128__)
    if (c == 0)
        return UINT64_MAX;
    unsigned __int128 q = static_cast<unsigned __int128>(a) * b / c;
    return q > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(q);
#else
    return MulDiv64Portable(a, b, c);
#endif
}

int64_t PtsDiff(int64_t later, int64_t earlier)
{
    // The mask needs a modulus that is a power of two. Across the wrap, 100 minus (modulus - 100)
    // gives 200; 0 minus 100 gives modulus - 100, which is over half and becomes -100.
    int64_t d = (later - earlier) & (kPtsModulus - 1);
    return d > kPtsModulus / 2 ? d - kPtsModulus : d;
}

size_t MemorySource::ReadAt(uint64_t offset, uint8_t* buf, size_t n)
{
    if (offset >= m_size)
        return 0;
    size_t k = std::min<uint64_t>(n, m_size - offset);
    memcpy(buf, m_data + offset, k);
    return k;
}

// Needs 188 readable bytes at p. The result is written only when true is returned.
bool ParsePesStart(const uint8_t* p, PesStart* out)
{
    if (p[0] != kSync || (p[1] & 0xC0) != 0x40)
        return false;
    int afc = (p[3] >> 4) & 3;
    if (afc != 1 && afc != 3)
        return false;
    int pid = ((p[1] & 0x1F) << 8) | p[2];
    if (pid < 17 || pid > 8190)
        return false;
    size_t o = 4;
    // The length byte can say up to 255, which would put o past the packet; the check below
    // catches that before anything is read there.
    if (afc == 3)
        o += 1 + p[4];
    // The PES start code, stream id, length, two flag bytes, header length
    // and the five PTS bytes must lie inside the packet.
    if (o + 14 > kPacket)
        return false;
    const uint8_t* h = p + o;
    if (h[0] != 0 || h[1] != 0 || h[2] != 1)
        return false;
    int type;
    if (h[3] >= 0xE0 && h[3] <= 0xEF)
        type = 1;
    else if (h[3] >= 0xC0 && h[3] <= 0xDF)
        type = 2;
    else
        return false;
    if (!(h[7] & 0x80))
        return false;
    const uint8_t* t = h + 9;
    out->pid = pid;
    out->type = type;
    // Drops the marker bits and joins the 33 bits: 21 00 05 BF 21 gives 65536 + 24448 + 16 =
    // 90000.
    out->pts = (int64_t((t[0] >> 1) & 7) << 30) | (int64_t(t[1]) << 22) | (int64_t(t[2] >> 1) << 15) |
               (int64_t(t[3]) << 7) | (t[4] >> 1);
    return true;
}

int64_t NextPacket(const uint8_t* data, size_t n, int64_t o, int p)
{
    if (p < kPacket)
        return -1;
    while (o >= 0 && static_cast<uint64_t>(o) + kPacket <= n) {
        if (data[o] == kSync)
            return o;
        // Sync is lost: the next p - 1 offsets are tried for three sync bytes p apart, and this
        // bound keeps those reads inside the data. Near the end, or when none fits, the walk goes
        // on by one packet length.
        if (static_cast<uint64_t>(o) + 3 * static_cast<uint64_t>(p) < n) {
            for (int i = 1; i < p; ++i)
                if (data[o + i] == kSync && data[o + i + p] == kSync && data[o + i + 2 * p] == kSync)
                    return o + i;
        }
        o += p;
    }
    return -1;
}

int DetectPacketSize(const uint8_t* data, size_t n)
{
    return DetectFraming(data, n).packetSize;
}

// Moves o to the packet found and leaves it alone when there is none. A PTS has 33 bits and cannot
// be negative, so -1 is unambiguous.
int64_t FindNextPts(const uint8_t* data, size_t n, int64_t& o, int p, int pid)
{
    for (int64_t q = NextPacket(data, n, o, p); q >= 0; q = NextPacket(data, n, q + p, p)) {
        PesStart ps;
        if (ParsePesStart(data + q, &ps) && ps.pid == pid) {
            o = q;
            return ps.pts;
        }
    }
    return -1;
}

TsScanResult ScanTransportStream(ByteSource& src)
{
    TsScanResult r;
    const uint64_t S = src.Size();
    r.fileSize = S;
    if (S <= kMinScanSize)
        return r;
    const size_t R = S < kSmallFileSize ? static_cast<size_t>(S / 2) : kScanReadSize;
    std::vector<uint8_t> buf;
    try {
        buf.resize(R);
    } catch (const std::bad_alloc&) {
        r.status = ScanStatus::NoMemory;
        return r;
    }
    size_t got = src.ReadAt(0, buf.data(), R);
    if (got == 0) {
        r.status = ScanStatus::ReadFailed;
        return r;
    }
    Framing f = DetectFraming(buf.data(), got);
    if (f.packetSize == 0) {
        r.status = ScanStatus::NotTransport;
        return r;
    }
    const int P = f.packetSize;
    r.packetSize = P;
    r.prefix = f.prefix;
    r.blockSize = BlockSizeFor(P);

    PidIndex map;
    // Head: the first block that holds a time-stamped PES, in whole packets.
    uint64_t offset = 0;
    for (;;) {
        ScanHead(buf.data(), got, P, r, map);
        if (!r.streams.empty())
            break;
        // Advances by whole packets to keep the phase, so a packet cut off by the block's end is
        // read again: 1000 bytes at 188 advance by 940. A step of 0 would loop for ever.
        uint64_t step = got - got % P;
        if (step == 0)
            break;
        offset += step;
        if (offset >= S)
            break;
        got = src.ReadAt(offset, buf.data(), R);
        if (got == 0)
            break;
    }
    if (r.streams.empty()) {
        r.status = ScanStatus::NoTimestamps;
        return r;
    }

    // Tail: blocks from the end backwards until one raises a last time stamp.
    const uint64_t C = R / P * P;
    // The first block tried ends on the last whole packet, and k stops short of the file's start:
    // with C = 1880, P = 188 and S = 10000 the blocks begin at 8084, 6204, 4324 and 2444.
    for (uint64_t k = 1; C > 0 && k < S / C; ++k) {
        uint64_t at = (S - k * C) / P * P;
        got = src.ReadAt(at, buf.data(), C);
        if (got == 0)
            break;
        if (ScanTail(buf.data(), got, P, r, map))
            break;
    }

    // Must wait until the tail is done, because map holds indices into the unsorted table, and
    // must precede the choice of reference, which is an index into the sorted one.
    std::stable_sort(r.streams.begin(), r.streams.end(),
                     [](const TsStreamEntry& a, const TsStreamEntry& b) { return a.pid < b.pid; });
    ChooseReference(r);
    r.status = r.duration > 0 ? ScanStatus::Ok : ScanStatus::NoTimestamps;
    return r;
}

SeekPosition SeekSearch(ByteSource& src, const TsScanResult& scan, int64_t target, std::vector<uint8_t>& work)
{
    SeekPosition res;
    const TsStreamEntry* e = scan.Reference();
    const int64_t S = static_cast<int64_t>(scan.fileSize);
    const int64_t D = scan.duration;
    const int P = scan.packetSize;
    const int B = scan.blockSize;
    if (!e || D <= 0 || S <= 0 || target < 0 || P < kPacket || B < P)
        return res;
    work.resize(B);

    const int64_t late = target + kOneSecond;      // where the search aims
    const int64_t early = target - kOneSecond / 2; // a block this early: read on
    auto timeOf = [&](int64_t pts) { return pts < 0 ? -1 : TicksToRefTime(PtsDiff(pts, e->firstPts)); };
    auto found = [&](int64_t at) {
        res.outcome = SeekOutcome::Found;
        // Backs up over the bytes ahead of the sync byte so that reading starts with a whole unit.
        res.position = std::max<int64_t>(0, at - scan.prefix);
        return res;
    };
    auto pastEnd = [&] {
        res.outcome = SeekOutcome::PastEnd;
        res.position = S;
        return res;
    };

    enum {
        None,
        Forward,
        Backward
    } dir = None;
    // First guess in proportion, rounded down to a packet: a quarter of the duration in 1000000
    // bytes at 188 gives 249852. The product can exceed 64 bits, hence MulDiv64.
    int64_t pos = static_cast<int64_t>(
                      MulDiv64(static_cast<uint64_t>(target), static_cast<uint64_t>(S), static_cast<uint64_t>(D)) / P) *
                  P;
    if (pos >= S)
        return pastEnd();
    // Once dir is set it never turns, so pos moves one way and the loop ends at a match, at either
    // end of the file or when a read gives nothing.
    for (;;) {
        size_t n = src.ReadAt(static_cast<uint64_t>(pos), work.data(), B);
        if (n == 0)
            return res;
        int64_t o = 0;
        int64_t v = 0;
        bool none = false;
        int64_t t = timeOf(FindNextPts(work.data(), n, o, P, e->pid));
        if (t < 0) {
            none = true;
        } else {
            // Walks on in the block to the first stamp at or after late: aiming at 11 s, stamps of
            // 10.2, 10.6 and 11.1 stop at 11.1. Going backward, the block's first stamp decides
            // instead.
            while (t < late && dir != Backward) {
                dir = Forward;
                o += P;
                t = timeOf(FindNextPts(work.data(), n, o, P, e->pid));
                if (t < 0)
                    break;
            }
            if (t >= 0) {
                if (t <= late || dir == Forward)
                    return found(pos + o);
                dir = Backward;
                v = t;
            } else {
                none = true;
            }
        }
        // A block without a (later) time stamp while going forward: on to the
        // next one.
        if ((v < early || none) && dir != Backward) {
            pos += B;
            dir = Forward;
        } else if (v <= late || dir == Forward) {
            // Going backward, a block without a stamp ends the search here: v and o are still 0,
            // so the answer is the start of that block.
            return found(pos + o);
        } else {
            // The file's first block has been read, and even its first stamp is later than late.
            if (pos <= 0) {
                res.outcome = SeekOutcome::BeforeStart;
                res.position = 0;
                return res;
            }
            pos = std::max<int64_t>(0, pos - B);
        }
        if (pos >= S)
            return pastEnd();
    }
}

} // namespace tvx::vdev
