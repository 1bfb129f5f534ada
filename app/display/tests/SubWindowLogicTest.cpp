// The secondary display windows' rules: source kind and input, typed
// digits, sizing, the PiP layout with its stored form, and the dialog guard.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DisplayWindowRules.h"
#include "PiPLayout.h"

namespace {

DisplayRect Rect(int l, int t, int r, int b)
{
    DisplayRect x;
    x.left = l, x.top = t, x.right = r, x.bottom = b;
    return x;
}

std::string Str(const DisplayRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST(SubWindowRules, KindAndInputFromTheCapabilityWords)
{
    struct Row {
        int32_t caps0, caps1;
        int tunerKind, kind, input;
    } rows[] = {
        {0x58100160, 0x1FE03, 1, SUBKIND_SUBCHANNEL, 2}, // the sub-channel graph
        {0x70, 0, 1, SUBKIND_PLAYBACK, -1},
        {0x80, 0x80000, 1, SUBKIND_PLAYBACK, -1}, // class wins over connectors
        {0x200040 | 0x10000, 0x80000, 0, SUBKIND_ANALOG_TUNER, 1},
        {0x200040 | 0x20000, 0x80000, 1, SUBKIND_ANALOG_TUNER, 0},
        {0x200040, 0x80000, 1, SUBKIND_ANALOG_TUNER, -1},
        {0x200040, 0x100000, 1, SUBKIND_ANALOG_INPUT, 1}, // composite: the tuner kind
        {0x200040 | 0x20000, 0x180000, 1, SUBKIND_ANALOG_INPUT, 0},
        {0x300040, 0, 1, SUBKIND_DIGITAL, 2},
        {0x40, 0, 1, SUBKIND_NONE, -1},
    };
    for (const Row& r : rows) {
        const SubWindowSource s = SourceOfCaps(r.caps0, r.caps1, r.tunerKind);
        EXPECT_EQ(s.kind, r.kind) << std::hex << r.caps0 << " " << r.caps1;
        EXPECT_EQ(s.input, r.input) << std::hex << r.caps0 << " " << r.caps1;
    }
    EXPECT_EQ(SubWindowDigitLimit(0, 0, 1), 3);
    EXPECT_EQ(SubWindowDigitLimit(2, 0, 1), 3);
    EXPECT_EQ(SubWindowDigitLimit(2, 0, 2), 4);
    EXPECT_EQ(SubWindowDigitLimit(-1, 0x80, 1), 3);
    EXPECT_EQ(SubWindowDigitLimit(-1, 0x70, 1), 0);
}

TEST(SubWindowRules, TypedDigitsEndEarlyWhenNoLargerChannelExists)
{
    struct Row {
        int highest;
        const char* keys;
        std::vector<int> tuned; // value tuned after each key, -1 none
    } rows[] = {
        {99, "12", {-1, 12}},  // 99 < 120: no third digit can follow
        {125, "12", {-1, -1}}, // waits for a third digit or the timer
        {125, "123", {-1, -1, 123}},
        {125, "1234", {-1, -1, 123, -1}}, // the fourth restarts the entry
        {5, "7", {7}},                    // 5 < 70
    };
    for (const Row& r : rows) {
        CDigitEntry e;
        e.Reset(3);
        std::vector<int> tuned;
        bool firstRestart = false;
        for (const char* k = r.keys; *k; ++k) {
            const CDigitEntry::Result res = e.Type(*k, [&](int* h) {
                *h = r.highest;
                return true;
            });
            if (k == r.keys)
                firstRestart = res.restartTimer;
            tuned.push_back(res.tune ? res.value : -1);
        }
        EXPECT_EQ(tuned, r.tuned) << r.highest << " " << r.keys;
        EXPECT_TRUE(firstRestart);
    }
    CDigitEntry e;
    e.Reset(3);
    e.Type('1', [](int* h) {
        *h = 125;
        return true;
    });
    e.Type('2', nullptr);
    EXPECT_EQ(e.Text(), "12");
    const CDigitEntry::Result timeout = e.Expire();
    EXPECT_TRUE(timeout.tune);
    EXPECT_EQ(timeout.value, 12);
    EXPECT_FALSE(e.Type('x', nullptr).tune);
    CDigitEntry none;
    none.Reset(0);
    EXPECT_FALSE(none.Type('1', nullptr).tune);
}

TEST(SubWindowRules, SizingKeepsTheAspectOfTheWholeWindow)
{
    // Bottom edge: the width follows as height x 4 / 3.
    EXPECT_EQ(Str(SubWindowSizing(6, Rect(10, 10, 100, 310), 0)), "10,10,410,310");
    EXPECT_EQ(Str(SubWindowSizing(2, Rect(0, 0, 400, 10), 0)), "0,0,400,300");
    EXPECT_EQ(Str(SubWindowSizing(8, Rect(0, 0, 320, 10), 1)), "0,0,320,180");
    EXPECT_EQ(Str(SubWindowSizing(3, Rect(0, 0, 1, 100), 2)), "0,0,160,100");
    EXPECT_EQ(Str(SubWindowSizing(4, Rect(0, 0, 1, 90), 3)), "0,0,120,90");
    EXPECT_EQ(Str(SubWindowSizing(9, Rect(0, 0, 1, 90), 0)), "0,0,1,90");
}

TEST(PiPLayoutRules, DockedWindowsRunDownTheRightEdgeThenLeft)
{
    CPiPLayout layout;
    const auto* list = layout.ComputeLayout(4, true, Rect(0, 0, 640, 480));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> got;
    for (const DisplayRect& r : *list)
        got.push_back(Str(r));
    EXPECT_EQ(got,
              (std::vector<std::string>{"454,20,614,140", "454,180,614,300", "454,340,614,460", "241,340,401,460"}));
    EXPECT_EQ(layout.ComputeLayout(0, true, Rect(0, 0, 640, 480)), nullptr);
    EXPECT_EQ(layout.ComputeLayout(2, true, Rect(0, 0, 0, 480)), nullptr);
}

TEST(PiPLayoutRules, RememberedDockedPlacesAreReusedOrScaled)
{
    CPiPLayout layout;
    const DisplayRect frame = Rect(0, 0, 640, 480);
    // Moved at the cell size: it keeps its place.
    layout.Remember({Rect(100, 50, 260, 170), Rect(454, 180, 614, 300)}, true, frame);
    auto* list = layout.ComputeLayout(2, true, frame);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Str((*list)[0]), "100,50,260,170");
    EXPECT_EQ(Str((*list)[1]), "454,180,614,300");
    // Another size in both directions: scaled from the remembered frame, plus
    // one when the main window is not maximised.
    layout.Remember({Rect(320, 240, 400, 300)}, true, Rect(0, 0, 640, 480));
    list = layout.ComputeLayout(1, true, Rect(0, 0, 1280, 960));
    EXPECT_EQ(Str((*list)[0]), "641,481,961,721");
    layout.Remember({Rect(320, 240, 400, 300)}, true, Rect(0, 0, 640, 480));
    list = layout.ComputeLayout(1, true, Rect(0, 0, 1280, 960), true);
    EXPECT_EQ(Str((*list)[0]), "640,480,960,720");
    // A zero-size reference keeps the place computed.
    layout.Remember({Rect(320, 240, 400, 300)}, true, Rect(0, 0, 0, 0));
    list = layout.ComputeLayout(1, true, frame);
    EXPECT_EQ(Str((*list)[0]), "454,20,614,140");
    // Another count forgets the docked places.
    layout.Remember({Rect(1, 1, 161, 121)}, true, frame);
    list = layout.ComputeLayout(2, true, frame);
    EXPECT_EQ(Str((*list)[0]), "454,20,614,140");
    EXPECT_TRUE(layout.m_Docked.empty());
}

TEST(PiPLayoutRules, FreeWindowsGoBesideTheMainWindow)
{
    CPiPLayout layout;
    layout.SetWorkArea(Rect(0, 0, 1280, 1024));
    // Main window in the right half: new windows to its left, each w/6
    // further left and h/6 lower.
    const DisplayRect main = Rect(700, 100, 1180, 460);
    const auto* list = layout.ComputeLayout(2, false, main);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Str((*list)[0]), "380,100,700,340");
    EXPECT_EQ(Str((*list)[1]), "300,160,620,400");
    // In the left half: to its right; clamped into the work area.
    const DisplayRect left = Rect(100, 100, 580, 460);
    list = layout.ComputeLayout(2, false, left);
    EXPECT_EQ(Str((*list)[0]), "580,100,900,340");
    EXPECT_EQ(Str((*list)[1]), "660,160,980,400");
    // Remembered places come first.
    layout.Remember({Rect(5, 6, 325, 246)}, false, DisplayRect());
    list = layout.ComputeLayout(2, false, left);
    EXPECT_EQ(Str((*list)[0]), "5,6,325,246");
    EXPECT_EQ(Str((*list)[1]), "660,160,980,400");
    layout.Remember({}, false, DisplayRect());
    EXPECT_TRUE(layout.m_Free.empty());
}

TEST(PiPLayoutRules, ClampAndCount)
{
    CPiPLayout layout;
    EXPECT_EQ(Str(layout.ClampToWorkArea(Rect(-50, 0, 0, 20))), "-50,0,0,20"); // no work area: unchanged
    layout.SetWorkArea(Rect(0, 0, 1280, 1024));
    struct Row {
        DisplayRect in;
        const char* out;
    } rows[] = {
        {Rect(10, 10, 60, 60), "10,10,330,250"},            // too small
        {Rect(400, 300, 100, 100), "100,100,400,300"},      // reversed
        {Rect(-40, -30, 280, 210), "0,0,320,240"},          // off the top left
        {Rect(1200, 900, 1520, 1140), "960,784,1280,1024"}, // off the bottom right
        {Rect(0, 0, 2000, 300), "0,0,320,240"},             // wider than the area
    };
    for (const Row& r : rows)
        EXPECT_EQ(Str(layout.ClampToWorkArea(r.in)), r.out) << Str(r.in);
    layout.SetCount(2);
    EXPECT_EQ(Str(layout.m_Free[1]), "0,0,320,240");
    layout.SetCount(1);
    EXPECT_EQ(layout.m_Free.size(), 1u);
}

// The registry key as a map of named values, with failures to order.
class FakeStore : public IPiPStore {
public:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> values;
    bool open = false, keyDeletes = true, valueDeletes = true;
    int deleteCalls = 0;
    std::vector<std::vector<uint8_t>> ReadValues() override
    {
        std::vector<std::vector<uint8_t>> all;
        for (auto& v : values)
            all.push_back(v.second);
        return all;
    }
    bool DeleteKey() override
    {
        if (!keyDeletes)
            return false;
        values.clear();
        return true;
    }
    bool OpenKey() override { return open = true; }
    bool FirstValueName(std::string* name) override
    {
        if (values.empty())
            return false;
        *name = values.front().first;
        return true;
    }
    bool DeleteValue(const std::string& name) override
    {
        if (++deleteCalls > 100 || !valueDeletes)
            return false;
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it->first == name) {
                values.erase(it);
                return true;
            }
        return false;
    }
    bool CreateKey() override { return open = true; }
    bool IsOpen() const override { return open; }
    bool WriteQword(const std::string& name, uint64_t value) override
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < 8; ++i)
            data.push_back(uint8_t(value >> (8 * i)));
        for (auto& v : values)
            if (v.first == name) {
                v.second = data;
                return true;
            }
        values.emplace_back(name, data);
        return true;
    }
    void CloseKey() override { open = false; }
};

std::vector<uint8_t> Bytes(uint64_t v)
{
    std::vector<uint8_t> d;
    for (int i = 0; i < 8; ++i)
        d.push_back(uint8_t(v >> (8 * i)));
    return d;
}

TEST(PiPLayoutRules, TheFreePlacesSurviveTheRegistry)
{
    EXPECT_EQ(PackPiPRect(Rect(10, 20, 330, 260)), (uint64_t(10 << 16 | 20) << 32) | (330u << 16 | 260u));
    FakeStore store;
    // "07" alone is the first entry; a value of another size is skipped.
    store.values = {{"07", Bytes(PackPiPRect(Rect(10, 20, 330, 260)))}, {"08", {1, 2, 3, 4}}};
    {
        CPiPLayout layout(&store);
        ASSERT_EQ(layout.m_Free.size(), 1u);
        EXPECT_EQ(Str(layout.m_Free[0]), "10,20,330,260");
        layout.SetWorkArea(Rect(0, 0, 1280, 1024));
        layout.m_Free.push_back(Rect(100, 100, 150, 150)); // 50 x 50: saved as 320 x 240
        layout.Save();
        EXPECT_TRUE(layout.m_Free.empty());
    }
    ASSERT_EQ(store.values.size(), 2u);
    EXPECT_EQ(store.values[0].first, "00");
    EXPECT_EQ(store.values[1].first, "01");
    CPiPLayout again(&store);
    ASSERT_EQ(again.m_Free.size(), 2u);
    EXPECT_EQ(Str(again.m_Free[1]), "100,100,420,340");
}

TEST(PiPLayoutRules, AValueThatCannotGoEndsTheCleanUp)
{
    FakeStore store;
    store.keyDeletes = false;
    store.valueDeletes = false;
    store.values = {{"05", Bytes(PackPiPRect(Rect(1, 2, 321, 242)))}};
    CPiPLayout layout(&store);
    layout.Save();
    EXPECT_EQ(store.deleteCalls, 1);
    // The loaded place is written back under its index.
    ASSERT_EQ(store.values.size(), 2u);
    EXPECT_EQ(store.values[1].first, "00");
    // Deletable values all go before the writes.
    FakeStore other;
    other.keyDeletes = false;
    other.values = {{"09", Bytes(1)}, {"10", Bytes(2)}};
    CPiPLayout layout2(&other);
    layout2.m_Free.clear();
    layout2.Save();
    EXPECT_TRUE(other.values.empty());
}

TEST(DialogGuardRules, BitsAreHeldOnceAndFreedWithTheGuard)
{
    g_dwOpenDialogs = 0;
    {
        CDialogGuard guide;
        EXPECT_EQ(guide.Acquire(4), 0u);
        EXPECT_EQ(g_dwOpenDialogs, 4u);
        {
            CDialogGuard list; // the schedule list shares bit 4
            EXPECT_EQ(list.Acquire(4), 4u);
            EXPECT_EQ(list.Bits(), 0u);
            CDialogGuard about;
            EXPECT_EQ(about.Acquire(1), 0u);
            EXPECT_EQ(g_dwOpenDialogs, 5u);
        }
        EXPECT_EQ(g_dwOpenDialogs, 4u); // the refused one did not free the guide's bit
    }
    EXPECT_EQ(g_dwOpenDialogs, 0u);
}

} // namespace
