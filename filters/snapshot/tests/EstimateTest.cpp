// UpdateNoiseEstimate against the Python transcription of its rules
// (noise_estimate.py), and its edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NoiseKernels.h"

namespace {
using namespace tvxsnap;

bool Near(double a, double b)
{
    // The tolerance is relative for large expected values and absolute below 1: for b = 100 it is
    // 1e-7, for b = 0.001 it is 1e-9.
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

TEST(NoiseEstimate, MatchesThePythonTranscription)
{
    // A case takes four lines: the inputs tagged "in", the 1,024 bins, the expected estimate
    // tagged "out", and the bins as they must be after the call.
    std::ifstream in(TVXSNAP_ESTIMATE_CASES);
    ASSERT_TRUE(in.good()) << TVXSNAP_ESTIMATE_CASES;
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string tag;
        int cap, reset, b, width, s;
        NoiseEstimate e;
        head >> tag >> cap >> reset >> b >> width >> s >> e.peakMean >> e.peakMeanSquare >> e.kneePosition >>
            e.noisePosition >> e.confidence;
        ASSERT_EQ("in", tag);
        // Exactly 1024 bins on the heap: a read past them is caught.
        std::unique_ptr<uint32_t[]> hist(new uint32_t[1024]);
        std::getline(in, line);
        std::istringstream bins(line);
        for (int i = 0; i < 1024; ++i)
            bins >> hist[i];
        // The call updates both `e` and the histogram in place, so the two are compared with the
        // file afterwards.
        UpdateNoiseEstimate(hist.get(), cap, reset != 0, b, width, s, e);
        std::getline(in, line);
        std::istringstream out(line);
        NoiseEstimate want;
        out >> tag >> want.peakMean >> want.peakMeanSquare >> want.kneePosition >> want.noisePosition >>
            want.confidence;
        ASSERT_EQ("out", tag);
        EXPECT_TRUE(Near(e.peakMean, want.peakMean)) << cases << ": " << e.peakMean << " " << want.peakMean;
        EXPECT_TRUE(Near(e.peakMeanSquare, want.peakMeanSquare)) << cases;
        EXPECT_TRUE(Near(e.kneePosition, want.kneePosition)) << cases;
        EXPECT_TRUE(Near(e.noisePosition, want.noisePosition)) << cases;
        EXPECT_TRUE(Near(e.confidence, want.confidence)) << cases;
        std::getline(in, line);
        std::istringstream smoothed(line);
        for (int i = 0; i < 1024; ++i) {
            uint32_t v;
            smoothed >> v;
            // Bins are integers and must match exactly; only the estimate's doubles get a
            // tolerance.
            ASSERT_EQ(v, hist[i]) << cases << " bin " << i;
        }
        ++cases;
    }
    // An empty or shortened case file would otherwise pass without comparing enough.
    EXPECT_GE(cases, 50);
}

TEST(NoiseEstimate, EmptyHistogramKeepsPositionsAndConfidence)
{
    std::vector<uint32_t> hist(1024, 0);
    NoiseEstimate e;
    e.kneePosition = 40;
    e.noisePosition = 90;
    e.confidence = 0.25;
    // No reset is asked for, so the three values set above must come through a histogram with no
    // counts.
    UpdateNoiseEstimate(hist.data(), 2000, false, 1440, 720, 83, e);
    EXPECT_DOUBLE_EQ(40, e.kneePosition);
    EXPECT_DOUBLE_EQ(90, e.noisePosition);
    EXPECT_DOUBLE_EQ(0.25, e.confidence);
}

TEST(NoiseEstimate, ResetRestartsFromTheFixedValues)
{
    std::vector<uint32_t> hist(1024, 0);
    NoiseEstimate e;
    e.kneePosition = 3;
    e.noisePosition = 4;
    e.peakMean = 5;
    // The values set above differ from the expected ones, so the checks show that the reset
    // replaced them and that the empty histogram did not move them afterwards.
    UpdateNoiseEstimate(hist.data(), 2000, true, 1440, 720, 83, e);
    EXPECT_DOUBLE_EQ(75, e.kneePosition);
    EXPECT_DOUBLE_EQ(100, e.noisePosition);
    EXPECT_DOUBLE_EQ(100, e.peakMean);
    EXPECT_DOUBLE_EQ(0.001, e.confidence);
}

TEST(NoiseEstimate, PeakSearchStaysInsideTheHistogram)
{
    // A falling slope only near the top: the bins it would compare lie past
    // the 1,024; the search stops at bin 1,007 and finds nothing there.
    std::unique_ptr<uint32_t[]> hist(new uint32_t[1024]());
    // The top sixteen bins fall from 16 to 1 and the rest are zero.
    for (int i = 1008; i < 1024; ++i)
        hist[i] = 1024 - i;
    NoiseEstimate e;
    const NoiseEstimate before = e;
    UpdateNoiseEstimate(hist.get(), 32767, false, 1 << 30, 720, 83, e);
    EXPECT_DOUBLE_EQ(before.noisePosition, e.noisePosition);
    // One ending exactly at the last bin is still found.
    std::unique_ptr<uint32_t[]> edge(new uint32_t[1024]());
    // Level at 300 up to bin 1,007, then falling by 10 a bin to 140 at bin 1,023.
    for (int i = 1000; i < 1024; ++i)
        edge[i] = i <= 1007 ? 300 : 300 - (i - 1007) * 10;
    NoiseEstimate f;
    f.confidence = 0.5;
    UpdateNoiseEstimate(edge.get(), 100, false, 1 << 30, 720, 83, f);
    // 100 is the starting noise position; the check proves that the search moved it, not where to.
    EXPECT_NE(100.0, f.noisePosition);
}

} // namespace
