// The dual card's digital manager over recording stand-in parts (the
// recorder stands in the encoder's creation seam): which code reaches which
// part, the codes it answers itself, Run in a paused recording, the stored
// channel, the capability words of each mode and the mended mode faults.
// Wine's filter graph is real; the parts are not.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "DualDigitalGraphManager.h"
#include "GraphCommands.h"
#include "GraphTestSupport.h"
#include "RecorderTarget.h"
#include "VideoRendererComponent.h"

namespace {

struct Call {
    int32_t code;
    void* arg;
    int32_t value; // the first word the argument held then
};

// What a part was asked, and what it answers.
struct Answers {
    std::vector<Call> calls;
    int connectResult = 1;
    int commandResult = 1;
    bool Got(int32_t code) const
    {
        for (const Call& c : calls)
            if (c.code == code)
                return true;
        return false;
    }
    int Take(int32_t code, void* arg)
    {
        calls.push_back({code, arg, arg ? *static_cast<int32_t*>(arg) : 0});
        return commandResult;
    }
};

// One stand-in for each part's base class.
template <class Base> class Part : public Base {
public:
    Part(Answers& a, int32_t kind) : Base(nullptr, nullptr), m_a(a) { this->m_nKind = kind; }
    int Connect(CGraphComponent*) override { return m_a.connectResult; }
    int Command(int32_t code, void* arg) override { return m_a.Take(code, arg); }
    Answers& m_a;
};

class Recorder : public Part<CRecorderTarget> {
public:
    using Part::Part;
    IBaseFilter* GetMultiplexer() override { return nullptr; }
    IBaseFilter* GetSink() override { return nullptr; }
    IBaseFilter* GetDirectBurnMuxer() override { return nullptr; }
    const char* GetOutputFileName() override { return ""; }
};

// The manager as Open leaves it, with stand-in parts; the recorder comes
// through the encoder's creation seam.
class TestManager : public CDualDigitalGraphManager {
public:
    explicit TestManager(Answers* recorder) : m_recorder(recorder) {}
    CRecorderTarget* CreateRecorder() override
    {
        return m_recorder ? new Recorder(*m_recorder, GC_KIND_ENCODER) : nullptr;
    }
    Answers* m_recorder;
};

class DualManager : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        Make(&encoder);
    }
    void Make(Answers* recorder)
    {
        delete manager;
        manager = new TestManager(recorder);
        manager->m_nStatus = GM_STATUS_HAS_DIGITAL;
        manager->m_nCaptureKind = 2;
        manager->m_pCapture = new Part<CGraphComponent>(capture, GC_KIND_CAPTURE);
        manager->m_pEncoder = manager->CreateRecorder();
        manager->m_pRenderer = new Part<CVideoRendererComponent>(renderer, GC_KIND_RENDERER);
    }
    void TearDown() override
    {
        delete manager;
        ComTest::TearDown();
    }
    void Clear()
    {
        capture.calls.clear();
        encoder.calls.clear();
        renderer.calls.clear();
    }
    size_t AllCalls() const { return capture.calls.size() + encoder.calls.size() + renderer.calls.size(); }
    Answers capture, encoder, renderer;
    TestManager* manager = nullptr;
};

TEST_F(DualManager, ForwardedCodesReachTheirPartUnchanged)
{
    const struct {
        std::vector<int32_t> codes;
        Answers* target;
    } lists[] = {
        {{1,   114, 115, 400, 404, 410, 414, 420, 425, 427, 430, 432, 435, 436, 451,  454,  455,  456,  480,  482,
          484, 490, 491, 492, 500, 502, 504, 506, 507, 521, 523, 524, 525, 526, 1020, 1500, 1507, 1510, 1512, 1519},
         &encoder},
        {{100, 102, 103, 105, 136, 137, 143, 144, 148, 155, 156, 157, 158, 159,  161,
          162, 163, 165, 166, 170, 179, 183, 300, 305, 313, 595, 596, 629, 1508, 1509},
         &capture},
        {{149, 150, 310, 311, 312, 314, 627, 628, 633, 634}, &renderer},
    };
    int argument[8] = {};
    for (const auto& list : lists) {
        for (int32_t code : list.codes) {
            Clear();
            EXPECT_EQ(manager->Command(code, argument), 1) << code;
            ASSERT_EQ(list.target->calls.size(), 1u) << code;
            EXPECT_EQ(list.target->calls[0].code, code);
            EXPECT_EQ(list.target->calls[0].arg, argument) << code;
            EXPECT_EQ(AllCalls(), 1u) << code;
        }
    }
    // The hybrid card's analog codes stay with the manager here.
    for (int32_t code : {631, 632, 2020}) {
        Clear();
        manager->Command(code, argument);
        EXPECT_FALSE(capture.Got(code)) << code;
    }
    // 160 goes to the recorder, then to the capture, whose answer counts.
    Clear();
    capture.commandResult = 0;
    EXPECT_EQ(manager->Command(GMC_SET_RECORD_KIND, argument), 0);
    EXPECT_TRUE(encoder.Got(GMC_SET_RECORD_KIND));
    EXPECT_TRUE(capture.Got(GMC_SET_RECORD_KIND));
    capture.commandResult = 1;
    // 154 keeps only the 16-bit value as the stored bandwidth.
    int32_t wide = 0x00070008;
    EXPECT_EQ(manager->Command(GMC_SET_DTV_BANDWIDTH, &wide), 1);
    EXPECT_EQ(manager->m_DtvChannel[1], 8);
    // Picture controls go to the capture with an argument.
    Clear();
    manager->Command(GMC_SET_PROCAMP + 1, argument);
    EXPECT_TRUE(capture.Got(GMC_SET_PROCAMP + 1));
}

TEST_F(DualManager, CodesItAnswersItself)
{
    int32_t argument[4] = {};
    // The TV audio and the TV tuner are never fetched here.
    for (int32_t code : {113, 122, 123, 134, 135, 702}) {
        Clear();
        EXPECT_EQ(manager->Command(code, argument), 0) << code;
        EXPECT_EQ(AllCalls(), 0u) << code;
    }
    EXPECT_EQ(manager->Command(GMC_IS_DIGITAL_MODE, nullptr), 1);
    EXPECT_EQ(manager->Command(GMC_IS_ANALOG_MODE, nullptr), 0);
    // 106 with any kind idles the manager and answers 1.
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1);
    for (int32_t kind : {static_cast<int32_t>(GM_STATUS_HAS_ANALOG), 0, 12345}) {
        manager->m_pRenderer =
            manager->m_pRenderer ? manager->m_pRenderer : new Part<CVideoRendererComponent>(renderer, GC_KIND_RENDERER);
        EXPECT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &kind), 1) << kind;
        EXPECT_EQ(manager->GetGraphMode(), GM_MODE_IDLE);
    }
    // Volume range, stored volume, 152's bounds.
    int32_t value = 0;
    EXPECT_EQ(manager->Command(GMC_GET_VOLUME_MAX, &value), 1);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(manager->Command(GMC_GET_VOLUME_MIN, &value), 1);
    EXPECT_EQ(value, 0);
    int32_t count = 40;
    manager->Command(GMC_SET_CHANNEL_COUNT, &count);
    long bound = -1;
    EXPECT_EQ(manager->Command(GMC_GET_MAX_CHANNEL, &bound), 1);
    EXPECT_EQ(bound, 40);
    EXPECT_EQ(manager->Command(GMC_GET_MIN_CHANNEL, &bound), 1);
    EXPECT_EQ(bound, 1);
}

// A paused recording resumes through the recorder, not IMediaControl::Run;
// every other start applies the stored channel again.
TEST_F(DualManager, RunResumesAPausedRecordingAndReappliesTheChannel)
{
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 1);
    manager->m_nState = GM_STATE_PAUSED;
    Clear();
    EXPECT_EQ(manager->Run(), 1);
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_RUNNING);
    EXPECT_TRUE(encoder.Got(GMC_REC_RESUME));
    EXPECT_FALSE(capture.Got(GMC_SET_DTV_CHANNEL)) << "no Run, no channel";

    int32_t first[5] = {522000000, 8, 0x11, 0x100, 0x101};
    manager->Command(GMC_SET_DTV_CHANNEL, first);
    // Words of 0 or less leave the stored ones.
    int32_t second[5] = {0, -1, 0x12, 0, 0x102};
    manager->Command(GMC_SET_DTV_CHANNEL, second);
    const int32_t merged[5] = {522000000, 8, 0x12, 0x100, 0x102};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(manager->m_DtvChannel[i], merged[i]) << i;
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1);
    Clear();
    manager->Run();
    ASSERT_TRUE(capture.Got(GMC_SET_DTV_CHANNEL));
    for (const Call& c : capture.calls) {
        if (c.code == GMC_SET_DTV_CHANNEL) {
            EXPECT_EQ(c.arg, manager->m_DtvChannel);
        }
    }
}

TEST_F(DualManager, CapabilityWordsPerMode)
{
    const struct {
        int32_t mode;
        int32_t caps1;
        int32_t flagsClear, flagsSet;
    } modes[] = {
        {GM_MODE_PREVIEW, 0x3C020000, 0, 0x1F},
        {GM_MODE_RECORD, static_cast<int32_t>(0xE1040000), 0x13, 0x0C},
        {GM_MODE_PREVIEW, 0x3C020000, 0, 0x1F},
        {GM_MODE_TIMESHIFT, static_cast<int32_t>(0xE1060000), 0x13, 0x0C},
        {GM_MODE_IDLE, static_cast<int32_t>(0xE1000000), 0x03, 0x1C},
    };
    manager->m_nCaps1 = 0x0001FE03 | 0x00780000; // bits the mask drops
    for (const auto& m : modes) {
        if (!manager->m_pRenderer)
            manager->m_pRenderer = new Part<CVideoRendererComponent>(renderer, GC_KIND_RENDERER);
        const int32_t caps1 = manager->m_nCaps1;
        // The renderer's VMR answer lands in flag 0x20 where it is read.
        const int32_t flags = manager->m_nFlags | GM_FLAG_RENDERER_ORDER;
        Clear();
        ASSERT_EQ(manager->SetGraphMode(m.mode), 1) << m.mode;
        EXPECT_EQ(manager->GetGraphMode(), m.mode);
        EXPECT_EQ(manager->m_nCaps1, (caps1 & 0x0281FFFF) | m.caps1) << m.mode;
        EXPECT_EQ(manager->m_nFlags & ~GM_FLAG_RENDERER_ORDER,
                  (flags & ~m.flagsClear & ~GM_FLAG_RENDERER_ORDER) | (m.flagsSet & ~GM_FLAG_RENDERER_ORDER))
            << m.mode;
        const bool teardown = m.mode == GM_MODE_RECORD || m.mode == GM_MODE_TIMESHIFT;
        EXPECT_EQ(encoder.Got(GMC_REC_TEARDOWN), teardown) << m.mode;
        EXPECT_EQ(renderer.Got(GMC_HAS_VMR), m.mode == GM_MODE_PREVIEW || m.mode == GM_MODE_RECORD) << m.mode;
        EXPECT_FALSE(capture.Got(GMC_SET_ANALOG_BYPASS)) << m.mode;
    }
    EXPECT_EQ(manager->m_pRenderer, nullptr) << "idle deletes the renderer";
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
    EXPECT_EQ(manager->SetGraphMode(77), 0);
}

// A failed change leaves mode 0, so that the retry acts; without the
// encoder (its creation seam gives none) record and time shift answer 0.
TEST_F(DualManager, FailedModeChangeThenRetry)
{
    for (int32_t mode : {GM_MODE_PREVIEW, GM_MODE_RECORD, GM_MODE_TIMESHIFT}) {
        if (!manager->m_pRenderer)
            manager->m_pRenderer = new Part<CVideoRendererComponent>(renderer, GC_KIND_RENDERER);
        capture.connectResult = 0;
        EXPECT_EQ(manager->SetGraphMode(mode), 0) << mode;
        EXPECT_EQ(manager->GetGraphMode(), GM_MODE_NONE) << mode;
        capture.connectResult = 1;
        if (!manager->m_pRenderer)
            manager->m_pRenderer = new Part<CVideoRendererComponent>(renderer, GC_KIND_RENDERER);
        EXPECT_EQ(manager->SetGraphMode(mode), 1) << mode;
        EXPECT_EQ(manager->GetGraphMode(), mode);
        ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
    }
    Make(nullptr);
    ASSERT_EQ(manager->m_pEncoder, nullptr);
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 0);
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_TIMESHIFT), 0);
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1);
    EXPECT_EQ(manager->Open(nullptr), 0);
}

} // namespace
