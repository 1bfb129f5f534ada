// Channel change to the first decoded picture on the simulated hybrid card,
// inside a multiplex and across multiplexes, against the I-picture interval
// of the stream and the card's lock delay, both measured in the same run.
// Each change starts from a radio service (no pictures), so that the first
// picture the video decoder delivers afterwards is the new channel's.
// Run by run_bench.sh; prints RESULT lines.
#include "HybridDigitalFixture.h"

#include <algorithm>
#include <numeric>

namespace {

::testing::Environment* const g_prefix = ::testing::AddGlobalTestEnvironment(new Prefix);

const int kFirstHz = 474000000, kSecondHz = 522000000, kEmptyHz = 600000000;
const int kRounds = 8;

double NowMs()
{
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The mean distance of the I-pictures of one video PID, in milliseconds:
// the pictures of the looped stream over its I-pictures.
double IPictureIntervalMs(const std::string& stream, int videoPid, double frameMs)
{
    const std::vector<uint8_t> ts = tvx::ts::test::ReadStream(stream);
    std::vector<uint8_t> es;
    for (size_t p = 0; p + 188 <= ts.size(); p += 188) {
        const uint8_t* k = &ts[p];
        if (k[0] != 0x47 || (((k[1] & 0x1F) << 8) | k[2]) != videoPid)
            continue;
        const int field = (k[3] >> 4) & 3;
        size_t at = 4;
        if (field == 2)
            continue;
        if (field == 3)
            at += 1 + k[4];
        if (at < 188)
            es.insert(es.end(), k + at, k + 188);
    }
    int pictures = 0, intra = 0;
    for (size_t i = 0; i + 6 < es.size(); ++i) {
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0) {
            intra += ((es[i + 5] >> 3) & 7) == 1;
            ++pictures;
        }
    }
    return intra ? double(pictures) / intra * frameMs : 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Mean(const std::vector<double>& v)
{
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

void Print(const char* what, const std::vector<double>& v)
{
    printf("%-34s median %7.1f ms  mean %7.1f ms  min %7.1f  max %7.1f  (%zu)\n", what, Median(v), Mean(v),
           v.empty() ? 0 : *std::min_element(v.begin(), v.end()), v.empty() ? 0 : *std::max_element(v.begin(), v.end()),
           v.size());
}

class ChannelChangeBench : public HybridDigital {
protected:
    int Frames()
    {
        int n = 0;
        status->GetDeliveredFrames(&n); // read and reset
        return n;
    }
    // No picture for 300 ms (at most 4 s).
    bool Drained()
    {
        Frames();
        const double end = NowMs() + 4000;
        double quietSince = NowMs();
        while (NowMs() < end) {
            Sleep(10);
            if (Frames())
                quietSince = NowMs();
            else if (NowMs() - quietSince >= 300)
                return true;
        }
        return false;
    }
    // From the channel order to the first picture, in ms; -1 without one in 5 s.
    double ChangeToPicture(int hz, const Manifest::Service& s)
    {
        Frames();
        const double start = NowMs();
        SetService(s, hz);
        while (NowMs() - start < 5000) {
            if (Frames())
                return NowMs() - start;
            Sleep(1);
        }
        return -1;
    }
    // From the tune request to the lock, in ms, starting from an empty channel.
    double LockDelay(int hz)
    {
        capture->ScanTune(kEmptyHz);
        Sleep(200);
        const double start = NowMs();
        capture->ScanTune(hz);
        while (NowMs() - start < 5000) {
            if (capture->IsSignalLocked())
                return NowMs() - start;
            Sleep(1);
        }
        return -1;
    }
    TvxComPtr<ITvixDecStatus> status;
};

} // namespace

TEST_F(ChannelChangeBench, FirstPictureAfterAChannelChange)
{
    Build();
    Preview();
    ASSERT_EQ(status.QueryFrom(capture->m_pbfVideoDecoder, TVX_IID_ITvixDecStatus), S_OK);
    const Manifest second = ReadManifest("bdamux2");
    ASSERT_EQ(manifest.services.size(), 3u);
    ASSERT_EQ(second.services.size(), 3u);
    const Manifest::Service &tv1 = manifest.services[0], &tv2 = manifest.services[1], &radio = manifest.services[2];
    const Manifest::Service &otherTv = second.services[0], &otherRadio = second.services[2];
    ASSERT_EQ(radio.video, 0);
    ASSERT_EQ(otherRadio.video, 0);

    // The first channel plays.
    SetService(tv1, kFirstHz);
    ASSERT_TRUE(tvx::guitest::WaitFor([&] { return Frames() > 0; }, 10000));

    std::vector<double> inside, across, lock;
    for (int round = 0; round < kRounds; ++round) {
        // Inside the multiplex: from the radio service to a TV service.
        SetService(radio, kFirstHz);
        ASSERT_TRUE(Drained()) << "round " << round;
        const double in = ChangeToPicture(kFirstHz, round % 2 ? tv2 : tv1);
        ASSERT_GE(in, 0) << "round " << round;
        inside.push_back(in);

        // Across: from the radio service of the other multiplex.
        const bool toSecond = round % 2 == 1;
        SetService(toSecond ? radio : otherRadio, toSecond ? kFirstHz : kSecondHz);
        ASSERT_TRUE(Drained()) << "round " << round;
        const double out = ChangeToPicture(toSecond ? kSecondHz : kFirstHz, toSecond ? otherTv : tv1);
        ASSERT_GE(out, 0) << "round " << round;
        across.push_back(out);

        const double locked = LockDelay(toSecond ? kSecondHz : kFirstHz);
        ASSERT_GE(locked, 0) << "round " << round;
        lock.push_back(locked);
    }

    const double frameMs = 3600.0 / 90.0; // the streams' picture step, 90 kHz
    const double gopFirst = IPictureIntervalMs("basic188", tv1.video, frameMs);
    const double gopSecond = IPictureIntervalMs("bdamux2", otherTv.video, frameMs);
    const double gop = (gopFirst + gopSecond) / 2;
    printf("I-picture interval: basic188 %.1f ms, bdamux2 %.1f ms\n", gopFirst, gopSecond);
    Print("lock delay (tune request to lock)", lock);
    Print("change inside a multiplex", inside);
    Print("change across multiplexes", across);
    const double l = Median(lock), i = Median(inside), a = Median(across);
    printf("RESULT gop_ms=%.1f lock_ms=%.1f inside_ms=%.1f across_ms=%.1f inside_per_gop=%.2f inside_per_lock=%.2f "
           "across_per_gop=%.2f across_per_lock=%.2f\n",
           gop, l, i, a, i / gop, i / l, a / gop, a / l);
}
