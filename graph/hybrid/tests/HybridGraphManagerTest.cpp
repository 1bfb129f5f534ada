// The hybrid graph manager over recording stand-in components: which code
// reaches which component, the capability words of each mode, the mended
// mode and tuning faults, the TV format cache, the digital channel merge,
// volume and mute. Wine's filter graph is real; the components are not.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GraphCommands.h"
#include "GraphTestSupport.h"
#include "HybridAnalogCapture.h"
#include "HybridCaptureParts.h"
#include "HybridGraphManager.h"
#include "LinkedList.h"
#include "OSVersion.h"
#include "ValueNode.h"
#include "RecorderTarget.h"
#include "VideoRendererComponent.h"

namespace {

// The argument's first word is copied at call time because the pointer may lead to a local of the
// caller that is gone or changed by the time the test looks. VolumeAndMute relies on this when it
// reads 70 from the second call after unmuting.
struct Call {
    int32_t code;
    void* arg;
    int32_t value; // the first word the argument held then
};

// What a component was asked, and what it answers.
struct Answers {
    std::vector<Call> calls;
    std::vector<int32_t> connects; // kinds of the components connected to
    int connectResult = 1;
    int commandResult = 1;
    int mpegFlag = 0; // written by 521
    // Looks through everything recorded since the last clear, so a test has to clear first if an
    // earlier step could have sent the same code.
    bool Got(int32_t code) const
    {
        for (const Call& c : calls)
            if (c.code == code)
                return true;
        return false;
    }
};

// Stands at the head of the graph: the manager's mode changes show up here as Connect calls, and
// setting connectResult to 0 makes such a change fail.
class FakeCapture : public CGraphComponent {
public:
    explicit FakeCapture(Answers& a) : CGraphComponent(nullptr, nullptr), m_a(a) { m_nKind = GC_KIND_CAPTURE; }
    int Connect(CGraphComponent* next) override
    {
        // The kind is stored instead of the pointer, since the component may be deleted before the
        // test compares. A null next is recorded as 0.
        m_a.connects.push_back(next ? next->m_nKind : 0);
        return m_a.connectResult;
    }
    int Command(int32_t code, void* arg) override
    {
        m_a.calls.push_back({code, arg, arg ? *static_cast<int32_t*>(arg) : 0});
        // The fetches find nothing, as a capture without a card.
        return code >= GMC_FETCH_TV_TUNER && code <= GMC_FETCH_VMR_MIXER ? 0 : m_a.commandResult;
    }
    Answers& m_a;
};

class FakeRecorder : public CRecorderTarget {
public:
    explicit FakeRecorder(Answers& a) : CRecorderTarget(nullptr, nullptr), m_a(a) { m_nKind = GC_KIND_ENCODER; }
    int Command(int32_t code, void* arg) override
    {
        // Recorded before the flag is written below, so the stored value is what the caller passed
        // in and not the answer.
        m_a.calls.push_back({code, arg, arg ? *static_cast<int32_t*>(arg) : 0});
        // The answer goes out through the argument, while the return value stays commandResult.
        // With mpegFlag at 1 the manager takes the path of RecordModeRunAndPauseGoToTheRecorder,
        // where no sink is created.
        if (code == GMC_GET_DIRECT_BURN && arg)
            *static_cast<int32_t*>(arg) = m_a.mpegFlag;
        return m_a.commandResult;
    }
    IBaseFilter* GetMultiplexer() override { return nullptr; }
    IBaseFilter* GetSink() override { return nullptr; }
    IBaseFilter* GetDirectBurnMuxer() override { return nullptr; }
    const char* GetOutputFileName() override { return ""; }
    Answers& m_a;
};

class FakeRenderer : public CVideoRendererComponent {
public:
    // The kind is not set here, unlike in the other two fakes; the record mode test still expects
    // GC_KIND_RENDERER from it, so it has to come from the base class.
    explicit FakeRenderer(Answers& a) : CVideoRendererComponent(nullptr, nullptr), m_a(a) {}
    int Command(int32_t code, void* arg) override
    {
        m_a.calls.push_back({code, arg, arg ? *static_cast<int32_t*>(arg) : 0});
        return m_a.commandResult;
    }
    Answers& m_a;
};

// Gives each test a manager for a device with both an analog and a digital part, analog being
// current, and puts a fake in each of the three component places. Tests steer the fakes through
// the Answers members and reach into the manager's fields directly.
class HybridManager : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        manager = new CHybridGraphManager;
        manager->m_nStatus = GM_STATUS_HAS_ANALOG | GM_STATUS_HAS_DIGITAL;
        manager->m_nCaptureKind = HGM_KIND_ANALOG;
        // The manager gets plain new objects and the fixture keeps no pointer to them. A mode
        // change can delete the renderer, so a test that needs one afterwards must check
        // m_pRenderer and make another.
        manager->m_pCapture = new FakeCapture(capture);
        manager->m_pEncoder = new FakeRecorder(encoder);
        manager->m_pRenderer = new FakeRenderer(renderer);
    }
    void TearDown() override
    {
        // The manager goes first, while the base fixture's set-up is still in force and the
        // Answers its components refer to still exist.
        delete manager;
        ComTest::TearDown();
    }
    void Clear()
    {
        // Empties the call lists only. The recorded connects, the prepared results and mpegFlag
        // stay as they were.
        capture.calls.clear();
        encoder.calls.clear();
        renderer.calls.clear();
    }
    Answers capture, encoder, renderer;
    CHybridGraphManager* manager = nullptr;
};

// Each listed code reaches its component with the caller's argument and
// nothing else sees it.
TEST_F(HybridManager, PassThroughCodesReachTheirComponentUnchanged)
{
    const struct {
        std::vector<int32_t> codes;
        Answers* target;
    } lists[] = {
        {{1,   114, 115, 400, 404, 410, 414, 420, 425, 427, 430, 432, 435, 436, 451,  454,  455,  456,  480,  482,
          484, 490, 491, 492, 500, 502, 504, 506, 507, 521, 523, 524, 525, 526, 1020, 1500, 1507, 1510, 1512, 1519},
         &encoder},
        {{100, 102, 103, 105, 136, 137, 143, 144, 148, 155, 159,  161,  163,  165, 170,
          179, 183, 300, 305, 313, 595, 596, 629, 631, 632, 1508, 1509, 2020, 1102},
         &capture},
        {{149, 150, 310, 311, 312, 314, 627, 628, 634}, &renderer},
    };
    int argument[8] = {};
    for (const auto& list : lists) {
        for (int32_t code : list.codes) {
            Clear();
            manager->Command(code, argument);
            // Stops the test on a mismatch, because the next lines index calls[0] and the
            // subtraction for the other components would wrap below zero if nothing had been
            // recorded.
            ASSERT_EQ(list.target->calls.size(), 1u) << code;
            EXPECT_EQ(list.target->calls[0].code, code);
            // Compares the pointer itself, so a manager that copied the argument and passed on its
            // copy would fail here.
            EXPECT_EQ(list.target->calls[0].arg, argument) << code;
            const size_t others = capture.calls.size() + encoder.calls.size() + renderer.calls.size() - 1;
            EXPECT_EQ(others, 0u) << code;
        }
    }
    // 1102 without its argument stays with the manager; 171 answers 0.
    Clear();
    EXPECT_EQ(manager->Command(GMC_WRITE_REGISTER, nullptr), 0);
    EXPECT_TRUE(capture.calls.empty());
    void* graph = nullptr;
    EXPECT_EQ(manager->Command(GMC_CREATE_SUBCHANNEL_GRAPH, &graph), 0);
    // Picture controls go to the capture only in digital mode.
    manager->m_nCaptureKind = HGM_KIND_DIGITAL;
    Clear();
    manager->Command(GMC_SET_PROCAMP + 1, argument);
    EXPECT_TRUE(capture.Got(GMC_SET_PROCAMP + 1));
    manager->m_nCaptureKind = HGM_KIND_ANALOG;
    Clear();
    EXPECT_EQ(manager->Command(GMC_SET_PROCAMP + 1, argument), 0); // no VideoProcAmp cached
    EXPECT_FALSE(capture.Got(GMC_SET_PROCAMP + 1));
}

// The capability words and flags each mode writes, from one start.
TEST_F(HybridManager, CapabilityWordsPerMode)
{
    // The modes run in this order on one manager, each starting from what the last one left.
    // Preview stands between record and time-shift to raise flag bits 0x1F again, so that
    // time-shift has bits to clear. After preview the low five bits are 0x1F, and record makes
    // them (0x1F & ~0x13) | 0x0C = 0x0C.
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
    // The start value lies wholly inside the mask 0x02F9FFFF used below, so these bits must
    // survive each change. Preview gives 0x3C03FE03; record then drops preview's bits and gives
    // 0xE105FE03.
    manager->m_nCaps1 = 0x1FE03;
    for (const auto& m : modes) {
        if (!manager->m_pRenderer)
            manager->m_pRenderer = new FakeRenderer(renderer); // time-shift and idle delete it
        // Taken before the change, since the expected words are worked out from the previous ones
        // and not from fixed totals.
        const int32_t caps1 = manager->m_nCaps1, flags = manager->m_nFlags;
        ASSERT_EQ(manager->SetGraphMode(m.mode), 1) << m.mode;
        EXPECT_EQ(manager->GetGraphMode(), m.mode);
        // The mask keeps the bits that no mode owns and clears 0xFD060000, the field the modes
        // write. Without the clearing, bits of the previous mode would stay: going from preview to
        // record would leave 0x3C000000 partly set beside 0xE1040000.
        EXPECT_EQ(manager->m_nCaps1, (caps1 & 0x02F9FFFF) | m.caps1) << m.mode;
        EXPECT_EQ(manager->m_nFlags, (flags & ~m.flagsClear) | m.flagsSet) << m.mode;
    }
    EXPECT_EQ(manager->m_pRenderer, nullptr) << "idle deletes the renderer";
    // Idle again: the same mode answers 1 at once.
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
    // An unknown mode is refused before anything is changed: the mode stays idle, whereas a known
    // mode that fails to connect leaves GM_MODE_NONE.
    EXPECT_EQ(manager->SetGraphMode(77), 0);
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_IDLE);
}

// A failed change leaves no mode: the retry acts instead of answering 1.
TEST_F(HybridManager, RetryAfterAFailedModeChangeActs)
{
    for (int32_t mode : {GM_MODE_PREVIEW, GM_MODE_RECORD, GM_MODE_TIMESHIFT}) {
        if (!manager->m_pRenderer)
            manager->m_pRenderer = new FakeRenderer(renderer);
        // Going through idle first makes the next request a real change, as asking for the current
        // mode answers 1 without doing anything. Idle also deletes the renderer, hence the second
        // check below.
        manager->SetGraphMode(GM_MODE_IDLE);
        if (!manager->m_pRenderer)
            manager->m_pRenderer = new FakeRenderer(renderer);
        // Cleared after the idle step, so that tries counts the connections of the failing attempt
        // alone.
        capture.connects.clear();
        capture.connectResult = 0;
        EXPECT_EQ(manager->SetGraphMode(mode), 0) << mode;
        EXPECT_EQ(manager->GetGraphMode(), GM_MODE_NONE) << mode;
        // Matters for record and time-shift, which run the watcher when they succeed: a failed
        // change must not leave it running.
        EXPECT_FALSE(manager->m_DumpWatcher.IsRunning()) << mode;
        const size_t tries = capture.connects.size();
        capture.connectResult = 1;
        // The failed attempt may already have deleted the renderer, and the retry needs one to
        // connect to.
        if (!manager->m_pRenderer)
            manager->m_pRenderer = new FakeRenderer(renderer);
        EXPECT_EQ(manager->SetGraphMode(mode), 1) << mode;
        EXPECT_GT(capture.connects.size(), tries) << "the retry connected again";
        EXPECT_EQ(manager->GetGraphMode(), mode);
    }
}

// The dump filter's error event is watched in record and time-shift only.
TEST_F(HybridManager, DumpErrorWatcherRunsInRecordAndTimeshiftOnly)
{
    const auto eventExists = [] {
        // OpenEvent does not create the event, so it succeeds only while somebody holds one of
        // that name. The handle is closed at once because it would itself keep the event alive and
        // make the later checks for its absence fail.
        HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, "PvrDumpError");
        if (h)
            CloseHandle(h);
        return h != nullptr;
    };
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1);
    EXPECT_FALSE(manager->m_DumpWatcher.IsRunning());
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 1);
    EXPECT_TRUE(manager->m_DumpWatcher.IsRunning());
    EXPECT_TRUE(eventExists());
    // Back to preview before time-shift, so the watcher is seen to stop and its event to vanish,
    // and time-shift has to start it afresh.
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1);
    EXPECT_FALSE(manager->m_DumpWatcher.IsRunning());
    EXPECT_FALSE(eventExists());
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_TIMESHIFT), 1);
    EXPECT_TRUE(manager->m_DumpWatcher.IsRunning());
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
    EXPECT_FALSE(manager->m_DumpWatcher.IsRunning());
    EXPECT_FALSE(eventExists());
}

// Record mode with the MPEG encoder on: no sink is made, the settings are
// applied after the connection; Run and Pause go to the recorder.
TEST_F(HybridManager, RecordModeRunAndPauseGoToTheRecorder)
{
    encoder.mpegFlag = 1;
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 1);
    EXPECT_FALSE(encoder.Got(GMC_REC_CREATE_SINK));
    EXPECT_TRUE(encoder.Got(GMC_REC_APPLY_VIDEO_SETTINGS));
    EXPECT_TRUE(encoder.Got(GMC_REC_APPLY_PROFILE));
    ASSERT_EQ(capture.connects.size(), 2u);
    // The order counts: the renderer is connected before the encoder.
    EXPECT_EQ(capture.connects[0], GC_KIND_RENDERER);
    EXPECT_EQ(capture.connects[1], GC_KIND_ENCODER);
    // Set by hand, so that Pause below starts from a running state.
    manager->m_nState = GM_STATE_RUNNING;
    EXPECT_EQ(manager->Run(), 1);
    // Drops the codes sent by the mode change and the first Run, so the pause and resume codes
    // found below come from the calls that follow.
    Clear();
    EXPECT_EQ(manager->Pause(), 1);
    EXPECT_TRUE(encoder.Got(GMC_REC_PAUSE));
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_PAUSED);
    EXPECT_EQ(manager->Run(), 1);
    EXPECT_TRUE(encoder.Got(GMC_REC_RESUME));
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_RUNNING);
}

// Adds a fake tuner and video decoder that write their calls as text into one shared log. A name
// put into log.failing makes that call fail; a failed call is still logged.
class HybridTuning : public HybridManager {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the manager that the fakes are attached
        // to.
        HybridManager::SetUp();
        tuner = new FakeTuner(log);
        decoder = new FakeVideoDecoder(log);
        manager->m_pTuner = tuner;
        manager->m_pVideoDecoder = decoder;
        long max = 0;
        // Asked for its side effect: it makes the manager take over the tuner's channel range,
        // against which the tuning tests are refused or let through. The log is then cleared so
        // tests see just their own calls.
        manager->Command(GMC_GET_MAX_CHANNEL, &max); // the tuner's 2..99
        log.calls.clear();
    }
    void TearDown() override
    {
        // The manager's pointers are cleared before the fakes are released, because the base
        // TearDown deletes the manager last and it must not find released objects there.
        manager->m_pTuner = nullptr;
        manager->m_pVideoDecoder = nullptr;
        tuner->Release();
        decoder->Release();
        HybridManager::TearDown();
    }
    // The command takes the address of a long, so the parameter's own copy serves as the argument.
    int Tune(long channel) { return manager->Command(GMC_SET_ANALOG_CHANNEL, &channel); }
    CallLog log;
    FakeTuner* tuner = nullptr;
    FakeVideoDecoder* decoder = nullptr;
};

TEST_F(HybridTuning, AnalogChannelChangeCases)
{
    long code = 40; // a multi-standard country
    EXPECT_EQ(manager->Command(GMC_SET_COUNTRY_CODE, &code), 1);
    EXPECT_EQ(manager->m_bReapplyTVFormat, 1);
    long standard = AnalogVideo_SECAM_D;
    ASSERT_EQ(manager->Command(GMC_SET_TV_FORMAT, &standard), 1);
    // The column tuned means that the tuner was called, not that it succeeded: channel 6 is tuned
    // and yet answers 0. The standard is sent again in all five cases, and its result can turn a
    // good tune into 0 (channel 7) but not a refused or failed one into 1.
    const struct {
        long channel;
        bool tunerFails, formatFails;
        int result;
        bool tuned, reapplied;
    } cases[] = {
        {5, false, false, 1, true, true},    {1, false, false, 0, false, true}, // below the range
        {100, false, false, 0, false, true}, // above it: the standard does not make it a success
        {6, true, false, 0, true, true},     // the tuner fails: still 0
        {7, false, true, 0, true, true},     // the standard fails after a good tune
    };
    for (const auto& c : cases) {
        // Both are reset for each case, or a failure set up for one row would carry into the next.
        log.calls.clear();
        log.failing.clear();
        if (c.tunerFails)
            log.failing.insert("put_Channel");
        if (c.formatFails)
            log.failing.insert("put_TVFormat");
        const long before = manager->m_nChannel;
        capture.calls.clear();
        EXPECT_EQ(Tune(c.channel), c.result) << c.channel;
        const std::string tune = "put_Channel(" + std::to_string(c.channel) + ",-2,-2)";
        bool tuned = false, reapplied = false;
        for (const std::string& call : log.calls) {
            tuned = tuned || call == tune;
            reapplied = reapplied || call == "put_TVFormat(" + std::to_string(AnalogVideo_SECAM_D) + ")";
        }
        EXPECT_EQ(tuned, c.tuned) << c.channel;
        EXPECT_EQ(reapplied, c.reapplied) << c.channel;
        // The stored channel follows the attempt, not its result. After channel 6 it is 6 although
        // the tuner failed, while 1 and 100 never reach the tuner and leave the 5 from the first
        // row.
        EXPECT_EQ(manager->m_nChannel, c.tuned ? c.channel : before) << c.channel;
        // Frame settling on, then off, around the change.
        ASSERT_GE(capture.calls.size(), 2u);
        EXPECT_EQ(capture.calls.front().code, GMC_SET_SETTLE_FRAMES);
        EXPECT_EQ(capture.calls.back().code, GMC_SET_SETTLE_FRAMES);
    }
    // Not a multi-standard country: no standard after the change.
    code = 31;
    ASSERT_EQ(manager->Command(GMC_SET_COUNTRY_CODE, &code), 1);
    EXPECT_EQ(manager->m_bReapplyTVFormat, 0);
    log.calls.clear();
    EXPECT_EQ(Tune(8), 1);
    // Exactly one call, the tune itself. put_TVFormat is still set to fail from the last row
    // above, so a standard sent here would also have turned the answer into 0.
    EXPECT_EQ(log.calls.size(), 1u);
    // No argument.
    EXPECT_EQ(manager->Command(GMC_SET_ANALOG_CHANNEL, nullptr), 0);
    // A channel count of 0 leaves no channel to tune.
    int count = 0;
    // The 0 answered here is not a refusal: the next two calls show that the new range has taken
    // hold, with 1 now outside it and 0 inside.
    EXPECT_EQ(manager->Command(GMC_SET_CHANNEL_COUNT, &count), 0);
    EXPECT_EQ(Tune(1), 0);
    EXPECT_EQ(Tune(0), 1) << "the range is 0..0";
}

TEST_F(HybridTuning, TvFormatCacheHoldsOnlyWhatWasSet)
{
    long code = 852;
    ASSERT_EQ(manager->Command(GMC_SET_COUNTRY_CODE, &code), 1);
    long out = 0;
    // Nothing cached: the decoder answers and its answer is kept.
    EXPECT_EQ(manager->Command(GMC_GET_TV_FORMAT, &out), 1);
    EXPECT_EQ(out, AnalogVideo_PAL_B);
    log.calls.clear();
    // Reset so that the value has to be written again from the cache; the empty log then proves
    // that the decoder was not asked.
    out = 0;
    EXPECT_EQ(manager->Command(GMC_GET_TV_FORMAT, &out), 1) << "a cached standard answers 1";
    EXPECT_EQ(out, AnalogVideo_PAL_B);
    EXPECT_TRUE(log.calls.empty());
    // A standard the decoder refuses is not cached, and a repeat tries again.
    log.failing.insert("put_TVFormat");
    long standard = AnalogVideo_PAL_I;
    EXPECT_EQ(manager->Command(GMC_SET_TV_FORMAT, &standard), 0);
    // The old standard stays cached. Had PAL_I been stored in spite of the failure, the repeat
    // below would answer 1 without a call and the decoder would never get it.
    EXPECT_EQ(manager->m_nTVFormat, AnalogVideo_PAL_B);
    log.failing.clear();
    log.calls.clear();
    EXPECT_EQ(manager->Command(GMC_SET_TV_FORMAT, &standard), 1);
    EXPECT_FALSE(log.calls.empty()) << "the repeat reached the decoder";
    EXPECT_EQ(manager->m_nTVFormat, AnalogVideo_PAL_I);
    // Now it is set: the same standard again answers 1 without a call.
    log.calls.clear();
    EXPECT_EQ(manager->Command(GMC_SET_TV_FORMAT, &standard), 1);
    EXPECT_TRUE(log.calls.empty());
}

TEST(HybridTables, MultiStandardMembership)
{
    for (long code : {40L, 48L, 852L, 853L, 1852L, 7L, 380L, 359L, 372L, 371L, 375L})
        EXPECT_TRUE(IsMultiStandardCountry(code)) << code;
    // Zero and the negative of a member are tried too: -40 must not pass as 40.
    for (long code : {0L, -40L, 1L, 44L, 49L, 86L})
        EXPECT_FALSE(IsMultiStandardCountry(code)) << code;
}

// The instance key of a card's device path: the piece after the maker's
// hardware id, which two cards of one model share.
TEST(HybridTables, PciInstanceKeyTellsTwoCardsOfOneModelApart)
{
    const wchar_t* const first = L"@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\pci#ven_1131&dev_7134&subsys_"
                                 L"c9004a7e&rev_01#4&1d3e0200&0&01F0#{860bb310-5d01-11d0-bd3b-00a0c911ce86}#global";
    const wchar_t* const second = L"\\\\?\\pci#ven_1131&dev_7134&subsys_c9004a7e&rev_01#4&1d3e0201&0&02F0#{guid}";
    // A key is given when the path has a known hardware id, an instance piece closed by a further
    // # and a system that is accepted. The rows break these one at a time: the same path fails on
    // OSV_WIN2003, the next has another hardware id, the next lacks the closing #, and the last
    // has no instance piece.
    const struct {
        const wchar_t* path;
        int os;
        const char* key; // null: none
    } cases[] = {
        {first, OSV_VISTA, "4&1d3e0200&0&01F0"},
        {second, OSV_WINXP, "4&1d3e0201&0&02F0"},
        {second, OSV_WIN2000, "4&1d3e0201&0&02F0"},
        {second, OSV_WIN2003, nullptr},
        {L"\\\\?\\pci#ven_14f1&dev_8800#4&1d3e0201&0&02F0#{guid}", OSV_VISTA, nullptr},
        {L"\\\\?\\pci#ven_1131&dev_7134&subsys_c9004a7e&rev_01#4&1d3e0201", OSV_VISTA, nullptr},
        {L"pci#ven_1131&dev_7134", OSV_VISTA, nullptr},
    };
    for (const auto& c : cases) {
        // Starts as non-empty text to show that a failure empties the buffer and does not leave
        // the old contents for the caller to use.
        char key[MAX_PATH] = "x";
        EXPECT_EQ(hybrid::PciInstancePart(c.path, c.os, key, sizeof key), c.key != nullptr) << c.os;
        EXPECT_STREQ(key, c.key ? c.key : "") << c.os;
    }
    // The key has 17 characters and needs 18 bytes with its end mark, so 8 are too few. It is
    // refused, not cut short, as a shortened key could fit both cards.
    char small[8] = "";
    EXPECT_FALSE(hybrid::PciInstancePart(second, OSV_VISTA, small, sizeof small));
}

TEST(HybridTables, DeviceNameRows)
{
    // The second and third rows have the same name, so the path has to decide: one hardware id
    // gives status 0x1000 and no receiver, the other 0x3000 and a receiver. A null receiver goes
    // with status 0x1000 throughout.
    const struct {
        const char* name;
        const char* path;
        int32_t status;
        int32_t caps0;
        const char* tuner;
        const char* receiver;
    } rows[] = {
        {"Zentavo K310 BDA Digital Capture", "", 0x7000, 0x5DD02031, "Zentavo BDA Analog TV Tuner",
         "Zentavo K310 BDA Digital Capture"},
        {"Zentavo BDA Analog Capture", "\\\\?\\pci#ven_1131&dev_7130&subsys_c9034a7e&rev_01#4&1#x", 0x1000, 0x5DE20011,
         "Zentavo BDA Analog TV Tuner", nullptr},
        {"Zentavo BDA Analog Capture", "\\\\?\\pci#ven_1131&dev_7134&subsys_c2004a7e&rev_01#4&1#x", 0x3000,
         static_cast<int32_t>(0xDDF22031), "Zentavo BDA Analog TV Tuner", "Zentavo BDA Digital Capture"},
        {"Zentavo TV Capture", "", 0x1000, 0x5DE20011, "Zentavo TV Tuner", nullptr},
        {"Zentavo DVB-T Capture", "", 0x7000, 0x5DD02031, "Zentavo DVB-T TV Tuner", "Zentavo DVB-T Digital Capture"},
        {"Zentavo Hybrid A+DVB-T Capture", "", 0x3000, static_cast<int32_t>(0xDDF22031),
         "Zentavo Hybrid A+DVB-T TV Tuner", "Zentavo Hybrid A+DVB-T Digital Capture"},
    };
    for (const auto& r : rows) {
        const HybridDeviceRow* row = FindHybridDeviceRow(r.name, r.path);
        // Must stop the test here, since the row is read through in the lines below.
        ASSERT_NE(row, nullptr) << r.name;
        EXPECT_EQ(row->nStatusBits, r.status) << r.name << " " << r.path;
        EXPECT_EQ(row->nCaps0, r.caps0) << r.name;
        EXPECT_STREQ(row->pszTVTuner, r.tuner);
        if (r.receiver)
            EXPECT_STREQ(row->pszDigitalCapture, r.receiver);
        else
            EXPECT_EQ(row->pszDigitalCapture, nullptr);
    }
    // A name that resembles the listed ones but is not among them finds no row, and neither does a
    // null name.
    EXPECT_EQ(FindHybridDeviceRow("Zentavo K310 BDA Analog Capture", ""), nullptr);
    EXPECT_EQ(FindHybridDeviceRow(nullptr, nullptr), nullptr);
}

TEST_F(HybridManager, DigitalChannelMergeKeepsTheFieldsNotGiven)
{
    int32_t first[5] = {474000000, 8, 0x101, 0x201, 0x301};
    manager->Command(GMC_SET_DTV_CHANNEL, first);
    // Both 0 and -1 count as not given. Only the third field holds a real value, so the stored
    // channel changes from 0x101 to 0x100 there and keeps 474000000, 8, 0x201 and 0x301.
    int32_t change[5] = {0, 0, 0x100, -1, 0};
    capture.calls.clear();
    manager->Command(GMC_SET_DTV_CHANNEL, change);
    EXPECT_EQ(manager->m_DtvChannel[0], 474000000);
    EXPECT_EQ(manager->m_DtvChannel[1], 8);
    EXPECT_EQ(manager->m_DtvChannel[2], 0x100);
    EXPECT_EQ(manager->m_DtvChannel[3], 0x201);
    EXPECT_EQ(manager->m_DtvChannel[4], 0x301);
    ASSERT_EQ(capture.calls.size(), 1u);
    // The capture gets the caller's array as it came, with its 0 and -1 fields; the merge affects
    // just the manager's own copy.
    EXPECT_EQ(capture.calls[0].arg, change) << "the whole argument passed on";
    uint16_t bandwidth = 7;
    manager->Command(GMC_SET_DTV_BANDWIDTH, &bandwidth);
    EXPECT_EQ(manager->m_DtvChannel[1], 7);
}

TEST_F(HybridManager, VolumeAndMute)
{
    int32_t level = 40, out = 0;
    EXPECT_EQ(manager->Command(GMC_SET_VOLUME, &level), 1);
    EXPECT_EQ(manager->Command(GMC_GET_VOLUME, &out), 1);
    EXPECT_EQ(out, 40);
    // Muted: only the cached volume changes; unmuting applies it.
    int32_t on = 1;
    EXPECT_EQ(manager->Command(GMC_SET_MUTE, &on), 1);
    EXPECT_TRUE(manager->m_nFlags & GM_FLAG_MUTED);
    capture.calls.clear();
    level = 70;
    EXPECT_EQ(manager->Command(GMC_SET_VOLUME, &level), 1);
    EXPECT_TRUE(capture.calls.empty());
    on = 0;
    EXPECT_EQ(manager->Command(GMC_SET_MUTE, &on), 1);
    EXPECT_FALSE(manager->m_nFlags & GM_FLAG_MUTED);
    // Unmuting sends two calls, and the volume is the second. It carries 70, the level set while
    // muted, and not the 40 the capture was last given.
    ASSERT_EQ(capture.calls.size(), 2u);
    EXPECT_EQ(capture.calls[1].code, GMC_SET_VOLUME);
    EXPECT_EQ(capture.calls[1].value, 70);
    // A capture that refuses the volume: nothing cached, the flag stays.
    capture.commandResult = 0;
    level = 10;
    EXPECT_EQ(manager->Command(GMC_SET_VOLUME, &level), 0);
    manager->Command(GMC_GET_VOLUME, &out);
    EXPECT_EQ(out, 70);
    on = 1;
    EXPECT_EQ(manager->Command(GMC_SET_MUTE, &on), 0);
    EXPECT_FALSE(manager->m_nFlags & GM_FLAG_MUTED);
    for (int32_t code : {GMC_GET_VOLUME_MAX, GMC_GET_VOLUME_MIN}) {
        // The capture is still set to refuse at this point, so the answer 1 and the limits 100 and
        // 0 do not depend on it.
        EXPECT_EQ(manager->Command(code, &out), 1);
        EXPECT_EQ(out, code == GMC_GET_VOLUME_MAX ? 100 : 0);
    }
}

TEST_F(HybridManager, CaptureKindSwitchRefusals)
{
    // Hybrid device, analog current: the analog part again is refused.
    int32_t analog = GM_STATUS_HAS_ANALOG, digital = GM_STATUS_HAS_DIGITAL;
    EXPECT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &analog), 0);
    manager->m_nStatus = GM_STATUS_HAS_DIGITAL;
    manager->m_nCaptureKind = HGM_KIND_DIGITAL;
    EXPECT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &analog), 0) << "no analog part";
    EXPECT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &digital), 0) << "already digital";
    // The answer is the return value, so no argument is needed.
    EXPECT_EQ(manager->Command(GMC_IS_DIGITAL_MODE, nullptr), 1);
    EXPECT_EQ(manager->Command(GMC_IS_ANALOG_MODE, nullptr), 0);
}

} // namespace

namespace {

// The deinterlacer's interface, recording what it is told; its size list
// claims as many values as the test says.
class FakeSnapShot : public ITvixSnapShot {
public:
    ULONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown && riid != TVX_IID_ITvixSnapShot)
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetVideoSizes(int* count, int* values) override
    {
        if (!count)
            return E_POINTER;
        // Works in two steps: without a buffer it reports how many sizes there are, with one it
        // fills in *count values. claimed affects the first step only.
        if (!values) {
            *count = claimed;
            return S_OK;
        }
        // Writes as many as it was asked for: a caller that passes the
        // filter's own count overruns its buffer.
        for (int i = 0; i < *count; ++i)
            values[i] = (720 << 16) | (480 + i);
        return S_OK;
    }
    STDMETHODIMP GetMode(int*) override { return E_NOTIMPL; }
    STDMETHODIMP CheckMode(int) override { return E_NOTIMPL; }
    STDMETHODIMP GrabFrame(DWORD*, BYTE*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP CancelGrab() override { return S_OK; }
    STDMETHODIMP SetBlankBand(int) override { return S_OK; }
    STDMETHODIMP SetNoiseFilter(DWORD value) override
    {
        noise.push_back(value);
        return S_OK;
    }
    STDMETHODIMP SetSettleFrames(int count) override
    {
        settle.push_back(count);
        return S_OK;
    }
    int claimed = 3;
    std::vector<DWORD> noise;
    std::vector<int> settle;
};

// Tests the real capture component by itself, with the fake deinterlacer put straight into its
// pointer and no graph built. snap is a fixture member and so outlives the capture, which is
// deleted in TearDown.
class HybridCaptureCommands : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        capture = new CHybridAnalogCapture(nullptr, nullptr);
        capture->m_pDeinterlacerSnap = TvxComPtr<ITvixSnapShot>(&snap);
    }
    void TearDown() override
    {
        delete capture;
        ComTest::TearDown();
    }
    FakeSnapShot snap;
    CHybridAnalogCapture* capture = nullptr;
};

TEST_F(HybridCaptureCommands, PictureFilterValues)
{
    // Both commands end in SetNoiseFilter and differ in the word they send. Noise reduction puts
    // the level in bits 16 to 23 above 0x11, so 3 gives 0x30011; 0x1FF does not fit the byte and
    // gives 0xFF there, and zero or less sends 1. Deinterlacing puts its level in bits 24 and up,
    // so 2 gives 0x2000000.
    const struct {
        int32_t code, level;
        DWORD sent;
    } cases[] = {
        {GMC_SET_NOISE_REDUCTION, 0, 1},       {GMC_SET_NOISE_REDUCTION, -5, 1},
        {GMC_SET_NOISE_REDUCTION, 3, 0x30011}, {GMC_SET_NOISE_REDUCTION, 0x1FF, 0xFF0011},
        {GMC_SET_DEINTERLACE, 0, 0},           {GMC_SET_DEINTERLACE, 2, 0x2000000},
    };
    for (const auto& c : cases) {
        snap.noise.clear();
        int32_t level = c.level;
        EXPECT_EQ(capture->Command(c.code, &level), 1);
        ASSERT_EQ(snap.noise.size(), 1u) << c.code << " " << c.level;
        EXPECT_EQ(snap.noise[0], c.sent) << c.code << " " << c.level;
    }
    int32_t frames = 1, on = 1;
    EXPECT_EQ(capture->Command(GMC_SET_SETTLE_FRAMES, &frames), 1);
    EXPECT_EQ(snap.settle.size(), 1u);
    // Bypassed: no settling, no noise reduction or deinterlacing.
    ASSERT_EQ(capture->Command(GMC_SET_ANALOG_BYPASS, &on), 1);
    snap.noise.clear();
    // The two commands differ under bypass: settling answers 0, while noise reduction answers 1
    // although nothing is sent. The settle count stays at the 1 reached before the bypass.
    EXPECT_EQ(capture->Command(GMC_SET_SETTLE_FRAMES, &frames), 0);
    EXPECT_EQ(snap.settle.size(), 1u);
    int32_t level = 3;
    EXPECT_EQ(capture->Command(GMC_SET_NOISE_REDUCTION, &level), 1);
    EXPECT_TRUE(snap.noise.empty());
    // Split size: 1..4096 MB arms.
    for (int32_t mb : {1, 4096, 4097, 0}) {
        EXPECT_EQ(capture->Command(GMC_REC_SET_SPLIT_SIZE, &mb), 1);
        EXPECT_EQ(capture->m_bSplitArmed, mb >= 1 && mb <= 4096 ? 1 : 0) << mb;
    }
    uint32_t size = 0;
    EXPECT_EQ(capture->Command(GMC_REC_SET_VIDEO_SIZE, &size), 0);
}

TEST_F(HybridCaptureCommands, SizeListIsBuiltOnceWithinItsBound)
{
    // The filter claims more sizes than the capture has room for. The list must stop at
    // HAC_MAX_VIDEO_SIZES, and the same bound must be passed as the count in the second step,
    // because the fake writes as many values as it is asked for.
    snap.claimed = 1000;
    CLinkedList* list = nullptr;
    ASSERT_EQ(capture->Command(GMC_GET_VIDEO_SIZES, &list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), HAC_MAX_VIDEO_SIZES);
    // The head is the filter's first value, split into its two words: 720 from the high one and
    // 480 from the low one.
    auto* first = static_cast<CValueNode*>(list->GetHead());
    EXPECT_EQ(first->m_nHigh, 720);
    EXPECT_EQ(first->m_nLow, 480);
    // A rebuilt list would now hold 2 entries. The same pointer comes back instead, so the list
    // belongs to the capture and a caller must not delete it.
    snap.claimed = 2;
    CLinkedList* again = nullptr;
    ASSERT_EQ(capture->Command(GMC_GET_VIDEO_SIZES, &again), 1);
    EXPECT_EQ(again, list) << "built once";
}

} // namespace
