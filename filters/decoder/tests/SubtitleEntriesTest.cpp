// The entry list of the subtitle pin: DVD units over several samples, the
// pending highlight, who is due under which switches, expiry.
#include "SubtitleEntries.h"

#include <gtest/gtest.h>

#include "SubtitleStreams.h"

using namespace tvxsub;
using namespace subtest;

namespace {

Bytes Unit(bool forced, int stopDate = 90)
{
    NibbleWriter w;
    w.Line({{4, 1}, {0, 0}});
    return DvdUnit(w.bytes, w.bytes, {0, 0, 15, 1}, 0xFE, 0xDC, 0xFF, 0xFF, forced, stopDate);
}

TEST(SubtitleEntries, DvdUnitOverThreeSamples)
{
    const Bytes unit = Unit(false);
    CSubtitleEntries list;
    const size_t a = unit.size() / 3, b = 2 * unit.size() / 3;
    list.AddDvdSample(unit.data(), a, true, 1000);
    ComposeState s;
    s.time = 2000;
    s.composition = true;
    EXPECT_EQ(kOpenTime, list.Entries().back().stop);
    list.AddDvdSample(unit.data() + a, b - a, false, 0);
    EXPECT_EQ(kOpenTime, list.Entries().back().stop) << "not whole yet";
    Bytes tail(unit.begin() + long(b), unit.end());
    tail.insert(tail.end(), 50, 0xAA); // bytes past its size are not taken
    list.AddDvdSample(tail.data(), tail.size(), false, 0);
    EXPECT_EQ(unit.size(), list.Entries().back().data.size());
    EXPECT_EQ(1000 + 10240000, list.Entries().back().stop);
    EXPECT_TRUE(list.Due(s));
}

TEST(SubtitleEntries, WhoIsDrawnWithCompositionOff)
{
    const Bytes plain = Unit(false), forced = Unit(true);
    ComposeState s;
    s.time = 100;
    s.composition = false;
    s.bitmapShown = false;
    for (const auto& [unit, due] : {std::make_pair(plain, false), std::make_pair(forced, true)}) {
        CSubtitleEntries list;
        list.AddDvdSample(unit.data(), unit.size(), true, 0);
        EXPECT_EQ(due, list.Due(s));
    }
    // A highlight makes a plain unit drawn; one for no queued unit waits for
    // the unit that starts at its time exactly.
    CSubtitleEntries list;
    DvdHighlight hl;
    hl.hliss = 1;
    hl.startPtm = 900; // 100000 units
    EXPECT_FALSE(list.SetHighlight(hl));
    list.AddDvdSample(plain.data(), plain.size(), true, 0);
    EXPECT_FALSE(list.Entries().back().highlight);
    EXPECT_TRUE(list.AddDvdSample(plain.data(), plain.size(), true, 100000));
    EXPECT_TRUE(list.Entries().back().highlight);
    s.time = 100000 + 5;
    EXPECT_TRUE(list.Due(s));
    hl.hliss = 0;
    EXPECT_TRUE(list.SetHighlight(hl));
    EXPECT_FALSE(list.Due(s));
}

TEST(SubtitleEntries, DvbSetsCloseAndExpire)
{
    CSubtitleEntries list;
    DisplaySet a, b;
    a.start = 1000, a.stop = 6000;
    b.start = 3000, b.stop = 8000;
    list.AddDvbSet(std::move(a));
    list.AddDvbSet(std::move(b));
    EXPECT_EQ(3000, list.Entries().front().stop);
    ComposeState s;
    s.pcrSelected = true;
    s.clockMs = 4000;
    list.Compose(s, nullptr, nullptr);
    EXPECT_EQ(1u, list.Size());
    EXPECT_TRUE(list.Due(s));
    s.pcrSelected = false; // without a PCR PID every DVB entry goes
    list.Compose(s, nullptr, nullptr);
    EXPECT_EQ(0u, list.Size());
}

} // namespace
