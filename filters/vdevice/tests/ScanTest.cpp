// The file scan and the time search of the virtual device on composed
// streams, with ffprobe as the outside oracle for durations.
#include "TsFileScan.h"
#include "StreamTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

using namespace tvx::vdev;
using namespace vdevtest;

namespace {

// Holes of zeros with pieces of data laid on them: a file of any size
// without the disk.
class SparseSource : public ByteSource {
public:
    explicit SparseSource(uint64_t size) : m_size(size) {}
    void Put(uint64_t at, const std::vector<uint8_t>* data) { m_pieces[at] = data; }
    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t offset, uint8_t* buf, size_t n) override
    {
        if (offset >= m_size)
            return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, m_size - offset));
        memset(buf, 0, n);
        for (auto& [at, data] : m_pieces) {
            uint64_t lo = std::max(at, offset), hi = std::min(at + data->size(), offset + n);
            if (lo < hi)
                memcpy(buf + (lo - offset), data->data() + (lo - at), hi - lo);
        }
        ++reads;
        return n;
    }
    int reads = 0;

private:
    uint64_t m_size;
    std::map<uint64_t, const std::vector<uint8_t>*> m_pieces;
};

TsScanResult Scan(const std::vector<uint8_t>& bytes)
{
    MemorySource src(bytes.data(), bytes.size());
    return ScanTransportStream(src);
}

const TsStreamEntry* Entry(const TsScanResult& r, int pid)
{
    for (const TsStreamEntry& e : r.streams)
        if (e.pid == pid)
            return &e;
    return nullptr;
}

TEST(VDevArithmetic, MulDivIsExactWhereTheProductPassesSixtyFourBits)
{
    struct Case {
        uint64_t a, b, c, q;
    } cases[] = {
        {0, 5, 7, 0},
        {10, 10, 3, 33},
        // A 6 GiB file, half a 30-minute duration.
        {9000000000ull, 6442450944ull, 18000000000ull, 3221225472ull},
        // 4 TiB at 26 hours: products near 2^90.
        {936000000000ull, 4398046511104ull, 936000000000ull, 4398046511104ull},
        {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX - 0},
        {UINT64_MAX, 2, 4, UINT64_MAX / 2},
        {1ull << 63, 1ull << 62, 1ull << 63, 1ull << 62},
        {1ull << 63, 1ull << 63, 1ull << 62, UINT64_MAX}, // 2^64: does not fit
    };
    for (const Case& k : cases) {
        EXPECT_EQ(MulDiv64(k.a, k.b, k.c), k.q) << k.a << " " << k.b << " " << k.c;
        EXPECT_EQ(MulDiv64Portable(k.a, k.b, k.c), k.q) << k.a << " " << k.b << " " << k.c;
    }
    // Quotients that do not fit and a zero divisor saturate.
    EXPECT_EQ(MulDiv64Portable(UINT64_MAX, UINT64_MAX, 1), UINT64_MAX);
    EXPECT_EQ(MulDiv64Portable(5, 5, 0), UINT64_MAX);
    EXPECT_EQ(MulDiv64(5, 5, 0), UINT64_MAX);
#if defined(__SIZEOF_INT128__)
    // The portable division against the compiler's 128-bit one.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        uint64_t a = x, b = x * 0x2545F4914F6CDD1Dull >> (i % 40), c = (x >> (i % 63)) | 1;
        unsigned __int128 q = static_cast<unsigned __int128>(a) * b / c;
        uint64_t want = q > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(q);
        ASSERT_EQ(MulDiv64Portable(a, b, c), want) << a << " " << b << " " << c;
    }
#endif
}

TEST(VDevArithmetic, PtsDifferenceFollowsTheThirtyThreeBitWrap)
{
    const int64_t M = kPtsModulus;
    struct Case {
        int64_t later, earlier, diff;
    } cases[] = {
        {900000, 0, 900000}, {0, 900000, -900000}, {100, M - 100, 200}, {M - 100, 100, -200}, {5, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PtsDiff(c.later, c.earlier), c.diff) << c.later << " " << c.earlier;
    EXPECT_EQ(TicksToRefTime(900000), 100000000); // 10 s
}

// One packet with an adaptation field of the given length and a video PES.
std::vector<uint8_t> PesPacket(int pid, int streamId, int afLength, bool pts = true)
{
    std::vector<uint8_t> p(188, 0xFF);
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>(0x40 | (pid >> 8));
    p[2] = static_cast<uint8_t>(pid);
    p[3] = afLength >= 0 ? 0x30 : 0x10;
    size_t o = 4;
    if (afLength >= 0) {
        p[4] = static_cast<uint8_t>(afLength);
        o = 5 + std::min(afLength, 183);
    }
    const uint8_t pes[] = {0,    0,    1,    static_cast<uint8_t>(streamId),
                           0,    0,    0x80, static_cast<uint8_t>(pts ? 0x80 : 0),
                           5,    0x21, 0x00, 0x37,
                           0x77, 0x41}; // PTS 900000
    for (size_t i = 0; i < sizeof(pes) && o + i < 188; ++i)
        p[o + i] = pes[i];
    return p;
}

TEST(VDevScan, PacketTestsBoundTheAdaptationFieldByThePacket)
{
    PesStart ps;
    ASSERT_TRUE(ParsePesStart(PesPacket(0x100, 0xE0, -1).data(), &ps));
    EXPECT_EQ(ps.pid, 0x100);
    EXPECT_EQ(ps.type, 1);
    int64_t pts = ps.pts;
    EXPECT_GT(pts, 0);
    ASSERT_TRUE(ParsePesStart(PesPacket(0x101, 0xC3, 10).data(), &ps));
    EXPECT_EQ(ps.type, 2);
    EXPECT_EQ(ps.pts, pts);
    // The PES header and its PTS fit exactly behind a 169-byte field.
    EXPECT_TRUE(ParsePesStart(PesPacket(0x100, 0xE0, 169).data(), &ps));
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
    } refused[] = {
        {"PTS cut by the packet end", PesPacket(0x100, 0xE0, 170)},
        {"field longer than the packet", PesPacket(0x100, 0xE0, 183)},
        {"field length 255", PesPacket(0x100, 0xE0, 255)},
        {"no PTS", PesPacket(0x100, 0xE0, -1, false)},
        {"private stream", PesPacket(0x100, 0xBD, -1)},
        {"PID 16", PesPacket(16, 0xE0, -1)},
        {"null PID", PesPacket(0x1FFF, 0xE0, -1)},
    };
    for (auto& c : refused)
        EXPECT_FALSE(ParsePesStart(c.packet.data(), &ps)) << c.what;
    std::vector<uint8_t> p = PesPacket(0x100, 0xE0, -1);
    p[1] |= 0x80; // transport error
    EXPECT_FALSE(ParsePesStart(p.data(), &ps));
    p = PesPacket(0x100, 0xE0, -1);
    p[3] = 0x20; // adaptation field only
    EXPECT_FALSE(ParsePesStart(p.data(), &ps));
}

struct Composed {
    const char* name;
    int packetSize, blockSize, prefix;
};

class VDevComposed : public ::testing::TestWithParam<Composed> {};

TEST_P(VDevComposed, ScanFindsPacketSizeStreamsAndFfprobesDuration)
{
    const Composed& c = GetParam();
    std::vector<uint8_t> ts = ReadBytes(StreamPath(c.name));
    ASSERT_GT(ts.size(), 100000u) << StreamPath(c.name);
    TsScanResult r = Scan(ts);
    ASSERT_EQ(r.status, ScanStatus::Ok);
    EXPECT_EQ(r.packetSize, c.packetSize);
    EXPECT_EQ(r.blockSize, c.blockSize);
    EXPECT_EQ(r.prefix, c.prefix);
    EXPECT_EQ(r.fileSize, ts.size());

    // Every video and audio PID, with the composer's first time stamps.
    int av = 0;
    for (const ManifestStream& m : ReadManifest(c.name)) {
        if (m.kind != "video" && m.kind != "audio")
            continue;
        ++av;
        const TsStreamEntry* e = Entry(r, m.pid);
        ASSERT_NE(e, nullptr) << m.pid;
        EXPECT_EQ(e->type, m.kind == "video" ? 1 : 2);
        EXPECT_EQ(e->firstPts, m.firstPts);
        EXPECT_EQ(e->lastPts, m.firstPts + (m.units - 1) * m.step) << m.pid;
    }
    EXPECT_EQ(static_cast<int>(r.streams.size()), av);
    EXPECT_TRUE(std::is_sorted(r.streams.begin(), r.streams.end(),
                               [](const TsStreamEntry& a, const TsStreamEntry& b) { return a.pid < b.pid; }));

    // ffprobe: the reference is a video stream; its first and highest PTS
    // give the duration, which is ffprobe's stream duration less the last
    // frame's.
    const TsStreamEntry* ref = r.Reference();
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->type, 1);
    EXPECT_EQ(ref->pid, 0x100); // the first of the two equal video spans
    bool probed = false;
    for (const ProbeStream& p : ReadProbe(c.name)) {
        if (p.pid != ref->pid)
            continue;
        probed = true;
        EXPECT_EQ(ref->firstPts, p.first);
        EXPECT_EQ(ref->lastPts, p.last);
        EXPECT_EQ(r.duration, TicksToRefTime(p.last - p.first));
        EXPECT_EQ(r.duration + TicksToRefTime(p.frameTicks), TicksToRefTime(p.durationTs));
    }
    EXPECT_TRUE(probed) << "no ffprobe record of " << c.name;
}

TEST_P(VDevComposed, SeeksReachTheFirstPictureOneSecondPastTheTarget)
{
    const Composed& c = GetParam();
    std::vector<uint8_t> ts = ReadBytes(StreamPath(c.name));
    TsScanResult r = Scan(ts);
    ASSERT_EQ(r.status, ScanStatus::Ok);
    const TsStreamEntry* ref = r.Reference();
    std::vector<PesAt> pes = PesStarts(ts, ref->pid);
    ASSERT_GT(pes.size(), 50u);
    MemorySource src(ts.data(), ts.size());
    std::vector<uint8_t> work;
    for (int64_t target : {int64_t(1), r.duration / 4, r.duration / 2, r.duration - 2 * kOneSecond}) {
        SeekPosition s = SeekSearch(src, r, target, work);
        ASSERT_EQ(s.outcome, SeekOutcome::Found) << target;
        EXPECT_EQ(s.position, ExpectedSeek(pes, ref->firstPts, target, r.prefix)) << target;
        EXPECT_EQ(s.position % c.packetSize, 0) << target;
    }
    // Targets whose aim lies past the last picture, the end itself
    // included, reach the end of the file.
    for (int64_t target : {r.duration - kOneSecond / 2, r.duration}) {
        SeekPosition s = SeekSearch(src, r, target, work);
        EXPECT_EQ(s.outcome, SeekOutcome::PastEnd) << target;
        EXPECT_EQ(s.position, static_cast<int64_t>(ts.size()));
    }
    EXPECT_EQ(SeekSearch(src, r, -1, work).outcome, SeekOutcome::Failed);
}

INSTANTIATE_TEST_SUITE_P(Packets, VDevComposed,
                         ::testing::Values(Composed{"basic188", 188, 32712, 0}, Composed{"basic192", 192, 32640, 4},
                                           Composed{"basic204", 204, 32640, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VDevScan, PtsWrapInsideTheFileKeepsDurationAndSeeks)
{
    std::vector<uint8_t> ts = ReadBytes(StreamPath("basic188"));
    TsScanResult plain = Scan(ts);
    ASSERT_EQ(plain.status, ScanStatus::Ok);
    // The clock wraps two seconds after the first picture.
    int64_t first = plain.Reference()->firstPts;
    ShiftTimestamps(ts, kPtsModulus - first - 2 * 90000);
    TsScanResult r = Scan(ts);
    ASSERT_EQ(r.status, ScanStatus::Ok);
    EXPECT_EQ(r.Reference()->firstPts, kPtsModulus - 2 * 90000);
    EXPECT_LT(r.Reference()->lastPts, 2 * 90000);
    EXPECT_EQ(r.duration, plain.duration);
    EXPECT_EQ(r.reference, plain.reference);

    // Seeks on both sides of the wrap.
    std::vector<PesAt> pes = PesStarts(ts, r.Reference()->pid);
    MemorySource src(ts.data(), ts.size());
    std::vector<uint8_t> work;
    for (int64_t target : {kOneSecond / 2, 2 * kOneSecond}) {
        SeekPosition s = SeekSearch(src, r, target, work);
        ASSERT_EQ(s.outcome, SeekOutcome::Found);
        EXPECT_EQ(s.position, ExpectedSeek(pes, r.Reference()->firstPts, target, 0));
    }
}

TEST(VDevScan, AudioOnlyStreamsUseTheLongestAudioSpan)
{
    std::vector<uint8_t> ts = ReadBytes(StreamPath("basic188"));
    DropPids(ts, {0x100, 0x200});
    // Stop one audio stream early: the other one has the longest span.
    std::vector<PesAt> pes101 = PesStarts(ts, 0x101);
    ASSERT_GT(pes101.size(), 10u);
    for (size_t i = pes101.size() - 10; i < pes101.size(); ++i)
        ts[pes101[i].offset + 1] &= ~0x40;
    TsScanResult r = Scan(ts);
    ASSERT_EQ(r.status, ScanStatus::Ok);
    ASSERT_NE(r.Reference(), nullptr);
    EXPECT_EQ(r.Reference()->type, 2);
    EXPECT_EQ(r.Reference()->pid, 0x102);
    for (const ManifestStream& m : ReadManifest("basic188"))
        if (m.pid == 0x102) {
            EXPECT_EQ(r.duration, TicksToRefTime((m.units - 1) * m.step));
        }
    MemorySource src(ts.data(), ts.size());
    std::vector<uint8_t> work;
    SeekPosition s = SeekSearch(src, r, r.duration / 2, work);
    ASSERT_EQ(s.outcome, SeekOutcome::Found);
    EXPECT_EQ(s.position, ExpectedSeek(PesStarts(ts, 0x102), r.Reference()->firstPts, r.duration / 2, 0));
}

TEST(VDevScan, DamagedShortAndForeignFilesGiveTheirStatus)
{
    std::vector<uint8_t> ts = ReadBytes(StreamPath("basic188"));
    ASSERT_FALSE(ts.empty());
    std::vector<uint8_t> garbage(300000);
    uint32_t x = 12345;
    for (auto& b : garbage)
        b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    std::vector<uint8_t> nulls;
    for (int i = 0; i < 1000; ++i) {
        std::vector<uint8_t> p(188, 0xFF);
        p[0] = 0x47, p[1] = 0x1F, p[2] = 0xFF, p[3] = 0x10;
        nulls.insert(nulls.end(), p.begin(), p.end());
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ScanStatus status;
    } cases[] = {
        {"empty", {}, ScanStatus::TooSmall},
        {"ten packets", std::vector<uint8_t>(ts.begin(), ts.begin() + 1880), ScanStatus::TooSmall},
        {"random bytes", garbage, ScanStatus::NotTransport},
        {"zeros", std::vector<uint8_t>(100000, 0), ScanStatus::NotTransport},
        {"null packets only", nulls, ScanStatus::NoTimestamps},
        {"cut inside a packet", std::vector<uint8_t>(ts.begin(), ts.begin() + ts.size() / 3 + 77), ScanStatus::Ok},
    };
    for (const Case& c : cases) {
        TsScanResult r = Scan(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.status != ScanStatus::Ok) {
            EXPECT_EQ(r.duration, 0) << c.what;
        }
    }
    // Garbage between packets: the scan regains the packet sync.
    std::vector<uint8_t> damaged = ReadBytes(StreamPath("damaged"));
    ASSERT_FALSE(damaged.empty());
    TsScanResult r = Scan(damaged);
    EXPECT_EQ(r.status, ScanStatus::Ok);
    EXPECT_EQ(r.packetSize, 192);
    EXPECT_EQ(r.duration, Scan(ReadBytes(StreamPath("basic192"))).duration);
}

TEST(VDevScan, TableKeepsTheFirstStreamsWhenFull)
{
    // 2100 video PIDs in the head half, each starting a PES: the table
    // keeps the first 2048 of them.
    std::vector<uint8_t> ts;
    for (int half = 0; half < 2; ++half)
        for (int pid = 0x20; pid < 0x20 + 2100; ++pid) {
            std::vector<uint8_t> p = PesPacket(pid, 0xE0, -1);
            ts.insert(ts.end(), p.begin(), p.end());
        }
    TsScanResult r = Scan(ts);
    EXPECT_TRUE(r.tableFull);
    ASSERT_EQ(r.streams.size(), static_cast<size_t>(kMaxStreams));
    EXPECT_EQ(r.streams.front().pid, 0x20);
    EXPECT_EQ(r.streams.back().pid, 0x20 + kMaxStreams - 1);
}

TEST(VDevScan, SparseSixGigabyteRecordingSeeksWithoutOverflow)
{
    // Four seconds at the start, four more at the end of a 6 GiB file that
    // spans 30 minutes, zeros between them.
    std::vector<uint8_t> head = ReadBytes(StreamPath("basic188"));
    ASSERT_FALSE(head.empty());
    const uint64_t S = 6ull << 30;
    TsScanResult h = Scan(head);
    const int64_t first = h.Reference()->firstPts;
    const int64_t tailTicks = 1796 * 90000ll; // the tail piece starts at 29:56
    std::vector<uint8_t> tail = head;
    ShiftTimestamps(tail, tailTicks);
    const uint64_t tailAt = (S - tail.size()) / 188 * 188;
    SparseSource src(tailAt + tail.size());
    src.Put(0, &head);
    src.Put(tailAt, &tail);

    TsScanResult r = ScanTransportStream(src);
    ASSERT_EQ(r.status, ScanStatus::Ok);
    const int64_t D = TicksToRefTime(tailTicks) + h.duration;
    EXPECT_EQ(r.duration, D);
    EXPECT_EQ(r.Reference()->firstPts, first);

    // The 64-bit products T x S would have wrapped for every target here.
    std::vector<PesAt> headPes = PesStarts(head, 0x100), tailPes = PesStarts(tail, 0x100);
    for (auto& p : tailPes)
        p.offset += static_cast<int64_t>(tailAt);
    std::vector<uint8_t> work;
    int64_t late = TicksToRefTime(tailTicks) + kOneSecond; // 29:57
    ASSERT_GT(static_cast<double>(late) * static_cast<double>(S), 1.9e19);
    SeekPosition s = SeekSearch(src, r, late, work);
    ASSERT_EQ(s.outcome, SeekOutcome::Found);
    EXPECT_EQ(s.position, ExpectedSeek(tailPes, first, late, 0));
    EXPECT_GT(s.position, static_cast<int64_t>(tailAt));
    // A target whose estimate lies early in the head piece: forwards to the
    // picture one second on.
    s = SeekSearch(src, r, kOneSecond / 10, work);
    ASSERT_EQ(s.outcome, SeekOutcome::Found);
    EXPECT_EQ(s.position, ExpectedSeek(headPes, first, kOneSecond / 10, 0));
    // One whose estimate lies too late (the byte rate of the whole file is
    // six times the head's): backwards, block by block, to the first block
    // that starts before the aim; its first picture is taken.
    const int64_t target = kOneSecond / 2, aim = target + kOneSecond;
    s = SeekSearch(src, r, target, work);
    ASSERT_EQ(s.outcome, SeekOutcome::Found);
    auto at = std::find_if(headPes.begin(), headPes.end(), [&](const PesAt& p) { return p.offset == s.position; });
    ASSERT_NE(at, headPes.end());
    EXPECT_LE(TicksToRefTime(PtsDiff(at->pts, first)), aim);
    const int64_t exact = ExpectedSeek(headPes, first, target, 0);
    EXPECT_LE(s.position, exact);
    EXPECT_GT(s.position + r.blockSize, exact);
}

} // namespace
