// The base command handler on the cached interfaces: what each code needs,
// what it calls, and the rules of the input type, picture controls,
// connector selection and destination rectangle.
#include <cmath>
#include <cstring>

#include "GraphTestSupport.h"

namespace {

// These tests send command codes to a graph manager and check the result, the value written back
// and the exact calls that reach the cached interfaces. Cache puts one interface in place, either
// a fake or, for events, window and picture, the real one acquired from the graph. Fresh replaces
// the manager so that nothing cached survives from an earlier case. Several fakes write to one
// shared log, whose list of failing call names also makes them fail on demand. An interface
// therefore has to be cached, and the log cleared or primed, before the command under test is
// sent.
enum Needs {
    TUNER,
    DECODER,
    TVAUDIO,
    PROCAMP,
    LINE21,
    CROSSBAR,
    EVENTS,
    WINDOW,
    BASIC
};

// One row ties a command code to the interface whose absence must make it return 0.
struct Requirement {
    int32_t code;
    Needs needs;
    // False for the two reset commands, which work without an argument, so a null pointer is no
    // error for them.
    bool takesArgument;
};

// Every code of the base table with the interface it works on.
const Requirement kRequirements[] = {
    {GMC_GET_AVAILABLE_TV_FORMATS, DECODER, true},
    {GMC_GET_AVAILABLE_TUNER_MODES, TUNER, true},
    {GMC_GET_HW_TV_AUDIO_MODES, TVAUDIO, true},
    {GMC_GET_AVAILABLE_TV_AUDIO_MODES, TVAUDIO, true},
    {GMC_GET_MAX_CHANNEL, TUNER, true},
    {GMC_GET_MIN_CHANNEL, TUNER, true},
    {GMC_GET_ANALOG_CHANNEL, TUNER, true},
    {GMC_SET_ANALOG_CHANNEL, TUNER, true},
    {GMC_GET_COUNTRY_CODE, TUNER, true},
    {GMC_SET_COUNTRY_CODE, TUNER, true},
    {GMC_GET_TUNER_MODE, TUNER, true},
    {GMC_SET_TUNER_MODE, TUNER, true},
    {GMC_GET_INPUT_TYPE, TUNER, true},
    {GMC_SET_INPUT_TYPE, TUNER, true},
    {GMC_GET_TV_FORMAT, DECODER, true},
    {GMC_SET_TV_FORMAT, DECODER, true},
    {GMC_GET_VIDEO_CONNECTOR, CROSSBAR, true},
    {GMC_SELECT_VIDEO_CONNECTOR, CROSSBAR, true},
    {GMC_GET_TV_AUDIO_MODE, TVAUDIO, true},
    {GMC_SET_TV_AUDIO_MODE, TVAUDIO, true},
    {GMC_WAIT_GRAPH_EVENT, EVENTS, true},
    {GMC_SET_CLOSED_CAPTIONS, LINE21, true},
    {GMC_GET_CLOSED_CAPTIONS, LINE21, true},
    {GMC_GET_PROCAMP_SUPPORT, PROCAMP, true},
    {GMC_GET_PROCAMP_RANGE, PROCAMP, true},
    {GMC_GET_PROCAMP_RANGE_LAST, PROCAMP, true},
    {GMC_GET_PROCAMP, PROCAMP, true},
    {GMC_GET_PROCAMP_LAST, PROCAMP, true},
    {GMC_SET_PROCAMP, PROCAMP, true},
    {GMC_SET_PROCAMP_LAST, PROCAMP, true},
    {GMC_SET_VIDEO_OWNER, WINDOW, true},
    {GMC_GET_VIDEO_OWNER, WINDOW, true},
    {GMC_SET_MESSAGE_DRAIN, WINDOW, true},
    {GMC_GET_MESSAGE_DRAIN, WINDOW, true},
    {GMC_SET_VIDEO_POSITION, WINDOW, true},
    {GMC_GET_VIDEO_POSITION, WINDOW, true},
    {GMC_SET_FULL_SCREEN, WINDOW, true},
    {GMC_GET_FULL_SCREEN, WINDOW, true},
    {GMC_HIDE_CURSOR, WINDOW, true},
    {GMC_IS_CURSOR_HIDDEN, WINDOW, true},
    {GMC_SET_SOURCE_RECT, BASIC, true},
    {GMC_GET_SOURCE_RECT, BASIC, true},
    {GMC_SET_DEST_RECT, BASIC, true},
    {GMC_GET_DEST_RECT, BASIC, true},
    {GMC_RESET_SOURCE_RECT, BASIC, false},
    {GMC_RESET_DEST_RECT, BASIC, false},
    {GMC_GET_VIDEO_SIZE, BASIC, true},
    {GMC_GET_VIDEO_FREQUENCY, TUNER, true},
};

// The fixture owns one reference to each heap-allocated fake. The crossbar is a plain member and
// lives as long as the fixture.
class BaseCommandTest : public ComTest {
protected:
    void SetUp() override
    {
        // The base class must be set up before the manager is created and opened.
        ComTest::SetUp();
        manager = new CTestManager;
        ASSERT_EQ(manager->Open(nullptr), 1);
        tuner = new FakeTuner(log);
        decoder = new FakeVideoDecoder(log);
        tvAudio = new FakeTVAudio(log);
        procAmp = new FakeProcAmp(log);
        line21 = new FakeLine21(log);
        mixer = new FakeVmrMixer;
    }
    void TearDown() override
    {
        // The manager goes first so that whatever references it still holds are given back before
        // the counts are checked.
        delete manager;
        // The tuner is converted through IAMTVTuner to name one path to IUnknown, as it offers a
        // property set besides the tuner interface. A count of 0 from each Release shows that the
        // manager left no reference behind.
        for (IUnknown* fake : std::initializer_list<IUnknown*>{static_cast<IAMTVTuner*>(tuner), decoder, tvAudio,
                                                               procAmp, line21, mixer})
            EXPECT_EQ(fake->Release(), 0u);
        ComTest::TearDown();
    }
    // Puts one interface into the cache, as a fetch would.
    void Cache(Needs needs)
    {
        // An ASSERT in here leaves only this helper, not the calling test. The test is marked
        // failed but carries on with the interface missing.
        switch (needs) {
        case TUNER: manager->m_pTuner = tuner; break;
        case DECODER: manager->m_pVideoDecoder = decoder; break;
        case TVAUDIO: manager->m_pTVAudio = tvAudio; break;
        case PROCAMP: manager->m_pProcAmp = procAmp; break;
        case LINE21: manager->m_pLine21 = line21; break;
        case CROSSBAR: manager->m_pCrossbar = &crossbar; break;
        // There is no fake for events: acquiring fetches the interfaces from the opened graph.
        case EVENTS: ASSERT_EQ(manager->AcquireInterfaces(), 1); break;
        case WINDOW:
        case BASIC:
            ASSERT_EQ(manager->AcquireInterfaces(), 1);
            // Both branches of the conditional need one common type, hence the casts to void
            // pointers.
            ASSERT_NE(needs == WINDOW ? static_cast<void*>(manager->m_pVideoWindow)
                                      : static_cast<void*>(manager->m_pBasicVideo),
                      nullptr)
                << "VMR-9 needs the X display";
            break;
        }
    }
    // Deleting the manager discards its cached interfaces and capability words, while the fakes
    // survive because the fixture holds them.
    void Fresh()
    {
        delete manager;
        manager = new CTestManager;
        ASSERT_EQ(manager->Open(nullptr), 1);
    }

    CallLog log;
    CTestManager* manager = nullptr;
    FakeTuner* tuner = nullptr;
    FakeVideoDecoder* decoder = nullptr;
    FakeTVAudio* tvAudio = nullptr;
    FakeProcAmp* procAmp = nullptr;
    FakeLine21* line21 = nullptr;
    FakeVmrMixer* mixer = nullptr;
    FakeCrossbar crossbar{{GM_CONNECTOR_TUNER, GM_CONNECTOR_COMPOSITE}};
};

TEST_F(BaseCommandTest, EveryCodeNeedsItsInterfaceAndItsArgument)
{
    // Roomy enough for the five words a range command writes, so one buffer can serve each code in
    // the table.
    long buffer[8] = {};
    for (const Requirement& r : kRequirements) {
        SCOPED_TRACE(GraphCommandName(r.code));
        // A new manager for each row, or the interface cached for the previous row would hide a
        // missing check.
        Fresh();
        // Every other interface is there: only the needed one is missing.
        for (Needs other : {TUNER, DECODER, TVAUDIO, PROCAMP, LINE21, CROSSBAR})
            if (other != r.needs)
                Cache(other);
        // The argument is valid and the other fakes are cached, so the missing interface is what
        // has to cause the 0.
        EXPECT_EQ(manager->Command(r.code, buffer), 0);
        Cache(r.needs);
        if (r.takesArgument) {
            // Now the interface is present and the null argument alone must be refused.
            EXPECT_EQ(manager->Command(r.code, nullptr), 0);
        }
    }
}

// The argument is passed in the first word, and out is compared with that same word after the
// command.
struct CallCase {
    int32_t code;
    long argument;
    int result;
    long out; // -1: not checked
    // Compared as a whole list, so an extra, missing or reordered call fails the case.
    std::vector<std::string> calls;
};

TEST_F(BaseCommandTest, CodesReachTheRightCalls)
{
    // Codes written as a base plus a number carry the property index: GMC_GET_PROCAMP_RANGE + 3
    // must arrive as GetRange(3). Some commands do more than pass a value on: a closed-caption
    // value of 5 becomes service state 1, and setting country 33 is followed by putting the
    // channel again.
    const CallCase cases[] = {
        {GMC_GET_AVAILABLE_TV_FORMATS, 0, 1, 0x31, {"decoder.get_AvailableTVFormats"}},
        {GMC_GET_AVAILABLE_TUNER_MODES, 0, 1, 0x11, {"GetAvailableModes"}},
        {GMC_GET_HW_TV_AUDIO_MODES, 0, 1, 0x3, {"GetHardwareSupportedTVAudioModes"}},
        {GMC_GET_AVAILABLE_TV_AUDIO_MODES, 0, 1, 0x1, {"GetAvailableTVAudioModes"}},
        {GMC_GET_MAX_CHANNEL, 0, 1, 99, {"ChannelMinMax"}},
        {GMC_GET_MIN_CHANNEL, 0, 1, 2, {"ChannelMinMax"}},
        {GMC_GET_ANALOG_CHANNEL, 0, 1, 7, {"get_Channel"}},
        {GMC_SET_ANALOG_CHANNEL, 21, 1, -1, {"put_Channel(21,-2,-2)"}},
        {GMC_GET_COUNTRY_CODE, 0, 1, 49, {"get_CountryCode"}},
        {GMC_SET_COUNTRY_CODE, 33, 1, -1, {"put_CountryCode(33)", "put_Channel(4,-2,-2)"}},
        {GMC_GET_TUNER_MODE, 0, 1, AMTUNER_MODE_TV, {"get_Mode"}},
        {GMC_SET_TUNER_MODE, AMTUNER_MODE_AM_RADIO, 1, -1, {"put_Mode(4)"}},
        {GMC_GET_INPUT_TYPE, 0, 1, TunerInputAntenna, {"get_ConnectInput", "get_InputType(1)"}},
        {GMC_SET_INPUT_TYPE, TunerInputCable, 1, -1, {"get_ConnectInput", "put_InputType(1,0)"}},
        {GMC_GET_TV_FORMAT, 0, 1, AnalogVideo_PAL_B, {"get_TVFormat"}},
        {GMC_SET_TV_FORMAT, AnalogVideo_SECAM_L, 1, -1, {"ks.Set(tuner)(3,8)", "put_TVFormat(262144)"}},
        {GMC_GET_TV_AUDIO_MODE, 0, 1, 2, {"get_TVAudioMode"}},
        {GMC_SET_TV_AUDIO_MODE, 4, 1, -1, {"put_TVAudioMode(4)"}},
        {GMC_SET_CLOSED_CAPTIONS, 5, 1, -1, {"SetServiceState(1)"}},
        {GMC_SET_CLOSED_CAPTIONS, 0, 1, -1, {"SetServiceState(0)"}},
        {GMC_GET_PROCAMP_RANGE + 3, 0, 1, -3, {"GetRange(3)"}},
        {GMC_GET_PROCAMP + 5, 0, 1, 1005, {"procamp.Get(5)"}},
        {GMC_SET_PROCAMP + 7, 66, 1, -1, {"procamp.Set(7,66,2)"}},
        {GMC_GET_VIDEO_FREQUENCY, 0, 1, 175250000, {"get_VideoFrequency"}},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + GraphCommandName(c.code));
        Fresh();
        for (Needs n : {TUNER, DECODER, TVAUDIO, PROCAMP, LINE21})
            Cache(n);
        // Clears the calls of the previous case, and any made while caching, so that only this
        // command is compared.
        log.calls.clear();
        // Five words, because the range case fills all five although only the first is checked.
        long arg[5] = {c.argument, 0, 0, 0, 0};
        EXPECT_EQ(manager->Command(c.code, arg), c.result);
        EXPECT_EQ(log.calls, c.calls);
        // A value of -1 means the output is ignored, which is used for the commands that only set
        // something. Other negative values, such as the range minimum -3, are still compared.
        if (c.out != -1) {
            EXPECT_EQ(arg[0], c.out);
        }
    }
}

TEST_F(BaseCommandTest, AFailingCallGivesZero)
{
    Cache(TUNER);
    Cache(DECODER);
    // Not each failing call makes the command fail. The rows that expect 1 mark calls whose result
    // the command ignores.
    const struct {
        int32_t code;
        const char* failing;
        int result;
    } cases[] = {
        {GMC_SET_ANALOG_CHANNEL, "put_Channel", 0},
        {GMC_GET_MAX_CHANNEL, "ChannelMinMax", 0},
        {GMC_SET_INPUT_TYPE, "get_ConnectInput", 0},
        {GMC_SET_INPUT_TYPE, "put_InputType", 0},
        {GMC_SET_TV_FORMAT, "put_TVFormat", 0},
        // The decoder's answer decides; the tuner's property is only a hint.
        {GMC_SET_TV_FORMAT, "ks.Set", 1},
        // The country's own result counts, not that of the channel after it.
        {GMC_SET_COUNTRY_CODE, "put_CountryCode", 0},
        {GMC_SET_COUNTRY_CODE, "put_Channel", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(GraphCommandName(c.code)) + " with " + c.failing);
        // Replaces the whole list, so exactly one named call fails in each round.
        log.failing = {c.failing};
        // Fresh in each round, so a value written by one command cannot become the input of the
        // next.
        long arg = 1;
        EXPECT_EQ(manager->Command(c.code, &arg), c.result);
    }
}

TEST_F(BaseCommandTest, TvFormatTellsTheTunerTheStandardWhenItCan)
{
    Cache(TUNER);
    Cache(DECODER);
    long standard = AnalogVideo_NTSC_M;
    ASSERT_EQ(manager->Command(GMC_SET_TV_FORMAT, &standard), 1);
    // The block is a KSPROPERTY header of 24 bytes plus a 4-byte standard, rounded up to 32 by the
    // header's 8-byte alignment.
    ASSERT_EQ(tuner->m_lastPropertyBlock.size(), 32u);
    const BYTE* b = tuner->m_lastPropertyBlock.data();
    EXPECT_EQ(memcmp(b, &PROPSETID_TUNER, sizeof(GUID)), 0);
    // The tail starts at 1, so the 0 expected below has to come from the block itself.
    ULONG id = 0, value = 0, tail = 1;
    // The property id follows the 16-byte GUID, the standard starts at byte 24 and the padding at
    // byte 28. Copying avoids reading a byte buffer through a wider pointer.
    memcpy(&id, b + 16, 4);
    memcpy(&value, b + 24, 4);
    memcpy(&tail, b + 28, 4);
    EXPECT_EQ(id, static_cast<ULONG>(KSPROPERTY_TUNER_STANDARD));
    EXPECT_EQ(value, static_cast<ULONG>(AnalogVideo_NTSC_M));
    EXPECT_EQ(tail, 0u);

    // A tuner without the property set: the decoder alone.
    FakeTuner* plain = new FakeTuner(log, false);
    manager->m_pTuner = plain;
    log.calls.clear();
    EXPECT_EQ(manager->Command(GMC_SET_TV_FORMAT, &standard), 1);
    // No property call appears in the log, and the command still succeeds on the decoder's answer.
    EXPECT_EQ(log.calls, std::vector<std::string>{"put_TVFormat(1)"});
    // The fixture's tuner goes back into the cache before the plain one is released, so the
    // manager is not left pointing at it.
    manager->m_pTuner = tuner;
    plain->Release();
}

TEST_F(BaseCommandTest, InputTypeSetsTheTunerInputBits)
{
    Cache(TUNER);
    // The input type occupies the bits of 0xF0000, which are cleared before the new one is set.
    // For antenna, 0xF0050 becomes 0x50 and then 0x10050; cable sets 0x20000 instead. The value 2
    // is neither, so 0xF0001 ends as 0x00001. The last row shows that the bits above and below the
    // field survive.
    const struct {
        int32_t before;
        long value;
        int32_t after;
    } cases[] = {
        {0x20050, TunerInputAntenna, 0x10050},     {0xF0050, TunerInputAntenna, 0x10050},
        {0x10050, TunerInputCable, 0x20050},       {0xF0001, 2, 0x00001},
        {0x7FF0FFFF, TunerInputCable, 0x7FF2FFFF},
    };
    for (const auto& c : cases) {
        manager->m_nCaps0 = c.before;
        long value = c.value;
        EXPECT_EQ(manager->Command(GMC_SET_INPUT_TYPE, &value), 1);
        EXPECT_EQ(manager->m_nCaps0, c.after) << std::hex << c.before << " with " << c.value;
    }
    log.failing = {"put_InputType"};
    manager->m_nCaps0 = 0x20000;
    long antenna = TunerInputAntenna;
    EXPECT_EQ(manager->Command(GMC_SET_INPUT_TYPE, &antenna), 0);
    // The tuner refused the change, so the bits still say what they said before: they follow the
    // device, not the request.
    EXPECT_EQ(manager->m_nCaps0, 0x20000);
}

TEST_F(BaseCommandTest, ProcAmpSupportOnlyEverGrows)
{
    Cache(PROCAMP);
    // 0 none, 1 automatic only, 2 manual, 3 both.
    const LONG first[10] = {2, 0, 3, 1, 2, 0, 0, 0, 0, 2};
    memcpy(procAmp->m_flags, first, sizeof(first));
    // Starts as -1, so a command that succeeded without writing the mask would be noticed.
    int mask = -1;
    EXPECT_EQ(manager->Command(GMC_GET_PROCAMP_SUPPORT, &mask), 1);
    // A property counts when its flag includes manual control, that is 2 or 3. Property 3 is
    // automatic only and stays out, which leaves bits 0, 2, 4 and 9.
    EXPECT_EQ(mask, (1 << 0) | (1 << 2) | (1 << 4) | (1 << 9));

    // Only property 1 is manual now. Its bit joins the mask, while the bits found earlier stay
    // although their flags have dropped to 0.
    const LONG second[10] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    memcpy(procAmp->m_flags, second, sizeof(second));
    log.failing = {};
    EXPECT_EQ(manager->Command(GMC_GET_PROCAMP_SUPPORT, &mask), 1);
    EXPECT_EQ(mask, (1 << 0) | (1 << 1) | (1 << 2) | (1 << 4) | (1 << 9));
    // With each range query failing, the command still returns 1 and reports what has been
    // gathered so far.
    log.failing = {"GetRange"};
    EXPECT_EQ(manager->Command(GMC_GET_PROCAMP_SUPPORT, &mask), 1);
    EXPECT_EQ(mask, (1 << 0) | (1 << 1) | (1 << 2) | (1 << 4) | (1 << 9));
}

TEST_F(BaseCommandTest, ProcAmpRangeFillsFiveWords)
{
    Cache(PROCAMP);
    int range[5] = {};
    EXPECT_EQ(manager->Command(GMC_GET_PROCAMP_RANGE + 9, range), 1);
    // The words follow the output order of IAMVideoProcAmp::GetRange: minimum, maximum, step,
    // default and flags.
    const int expected[5] = {-9, 109, 1, 59, 2};
    EXPECT_EQ(memcmp(range, expected, sizeof(range)), 0);
    log.failing = {"GetRange"};
    int untouched[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(manager->Command(GMC_GET_PROCAMP_RANGE + 1, untouched), 0);
    EXPECT_EQ(untouched[1], 0);
}

TEST_F(BaseCommandTest, ClosedCaptionsReadBack)
{
    Cache(LINE21);
    // The state starts at -1, which is neither answer, so the first read must really write it.
    int on = 1, state = -1;
    ASSERT_EQ(manager->Command(GMC_SET_CLOSED_CAPTIONS, &on), 1);
    EXPECT_EQ(manager->Command(GMC_GET_CLOSED_CAPTIONS, &state), 1);
    EXPECT_EQ(state, 1);
    int off = 0;
    // Switching off is read back as well, because a getter that always answered 1 would pass the
    // first half.
    ASSERT_EQ(manager->Command(GMC_SET_CLOSED_CAPTIONS, &off), 1);
    EXPECT_EQ(manager->Command(GMC_GET_CLOSED_CAPTIONS, &state), 1);
    EXPECT_EQ(state, 0);
}

TEST_F(BaseCommandTest, ConnectorSelectionByType)
{
    // The lowest input of the wanted type wins: with composite at 1 and 2, input 1 is routed. If
    // no input matches, input 0 is taken and its own type is recorded, so asking for component on
    // a composite-first crossbar returns 1 and stores 2. An input 0 of an unaccepted type is still
    // routed, but the result is 0 and the stored type is left alone.
    const struct {
        std::vector<int> routes;
        int wanted;
        int result;
        int routedIndex; // -1: nothing routed
        int capsType;    // type in bits 19-22 afterwards
    } cases[] = {
        {{GM_CONNECTOR_TUNER, GM_CONNECTOR_COMPOSITE, GM_CONNECTOR_SVIDEO}, GM_CONNECTOR_SVIDEO, 1, 2, 3},
        {{GM_CONNECTOR_TUNER, GM_CONNECTOR_COMPOSITE, GM_CONNECTOR_COMPOSITE}, GM_CONNECTOR_COMPOSITE, 1, 1, 2},
        {{GM_CONNECTOR_COMPOSITE, GM_CONNECTOR_TUNER}, GM_CONNECTOR_COMPONENT, 1, 0, 2}, // none: input 0
        {{GM_CONNECTOR_COMPONENT}, GM_CONNECTOR_COMPONENT, 1, 0, 5},
        {{4 /* RGB */, GM_CONNECTOR_TUNER}, GM_CONNECTOR_SVIDEO, 0, 0, 7}, // routed, but not an accepted type
        {{}, GM_CONNECTOR_TUNER, 0, -1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        FakeCrossbar xbar(c.routes);
        xbar.m_nSelected = 1;
        manager->m_pCrossbar = &xbar;
        // The stored type starts as 7, which no expected connector uses, so an untouched field can
        // be told from a written one. The shift binds tighter than the OR, which adds 0x21 as
        // neighbouring bits to be preserved.
        manager->m_nCaps1 = 0x7u << GM_CAPS_CONNECTOR_SHIFT | 0x21;
        int wanted = c.wanted;
        EXPECT_EQ(manager->Command(GMC_SELECT_VIDEO_CONNECTOR, &wanted), c.result);
        if (c.routedIndex < 0) {
            EXPECT_TRUE(xbar.m_routed.empty());
        } else {
            EXPECT_EQ(xbar.m_routed, std::vector<int>{c.routedIndex});
        }
        EXPECT_EQ((manager->m_nCaps1 & GM_CAPS_CONNECTOR_MASK) >> GM_CAPS_CONNECTOR_SHIFT, c.capsType);
        // Only the connector field may change, so 0x21 must still be there.
        EXPECT_EQ(manager->m_nCaps1 & ~GM_CAPS_CONNECTOR_MASK, 0x21);
        // The input count is refreshed even in the rows where the selection fails, including 0 for
        // an empty crossbar.
        EXPECT_EQ(manager->m_nInputCount, static_cast<int>(c.routes.size()));
        int current = -1;
        // Rows whose stored type is still 7 have no accepted connector to report, so the query
        // must fail there.
        EXPECT_EQ(manager->Command(GMC_GET_VIDEO_CONNECTOR, &current), c.capsType != 7 ? 1 : 0);
        if (c.capsType != 7) {
            EXPECT_EQ(current, c.capsType);
        }
        // The crossbar is local to this round, so the manager must let go of it before it is
        // destroyed.
        manager->m_pCrossbar = nullptr;
    }
    // A refused route changes nothing.
    FakeCrossbar stuck({GM_CONNECTOR_TUNER, GM_CONNECTOR_SVIDEO});
    // The wanted input exists here, so the routing call itself is what fails.
    stuck.m_hrSelect = E_FAIL;
    manager->m_pCrossbar = &stuck;
    manager->m_nCaps1 = 0;
    int svideo = GM_CONNECTOR_SVIDEO;
    EXPECT_EQ(manager->Command(GMC_SELECT_VIDEO_CONNECTOR, &svideo), 0);
    // The field started at 0, so a type recorded before the route was accepted would show.
    EXPECT_EQ(manager->m_nCaps1, 0);
    manager->m_pCrossbar = nullptr;
}

TEST_F(BaseCommandTest, DestinationRectWithTheVmrMixerIsNormalised)
{
    // Only the mixer is put in place. The basic video interface is not acquired, so the rectangle
    // has to travel through the mixer.
    manager->m_pVMRMixer = mixer;
    // The rectangle is x, y, width, height, and the margin is assumed equal on both sides. For 10,
    // 20, 300, 200 the full width is 300 + 2 * 10 = 320, so left is 10/320 and right is 1 -
    // 10/320; the height gives 200 + 2 * 20 = 240 in the same way. A width of 0 with x = 100 still
    // has a full width of 200, so both edges land on 0.5.
    const struct {
        int rect[4];
        float left, top, right, bottom;
    } cases[] = {
        {{10, 20, 300, 200}, 10.f / 320, 20.f / 240, 1 - 10.f / 320, 1 - 20.f / 240},
        {{0, 0, 640, 480}, 0.f, 0.f, 1.f, 1.f},
        {{100, 0, 0, 50}, 0.5f, 0.f, 0.5f, 1.f},
    };
    for (const auto& c : cases) {
        int rect[4];
        // The command takes a non-const pointer, so each case is copied into a writable array.
        memcpy(rect, c.rect, sizeof(rect));
        EXPECT_EQ(manager->Command(GMC_SET_DEST_RECT, rect), 1);
        EXPECT_EQ(mixer->m_nStream, 0u);
        EXPECT_FLOAT_EQ(mixer->m_rect.left, c.left);
        EXPECT_FLOAT_EQ(mixer->m_rect.top, c.top);
        EXPECT_FLOAT_EQ(mixer->m_rect.right, c.right);
        EXPECT_FLOAT_EQ(mixer->m_rect.bottom, c.bottom);
    }
    // Any success code counts; a failure does not.
    mixer->m_hrSet = S_FALSE;
    int rect[4] = {1, 1, 10, 10};
    EXPECT_EQ(manager->Command(GMC_SET_DEST_RECT, rect), 1);
    mixer->m_hrSet = E_INVALIDARG;
    EXPECT_EQ(manager->Command(GMC_SET_DEST_RECT, rect), 0);
    // A rectangle with no area is refused before it reaches the mixer.
    mixer->m_hrSet = S_OK;
    // Remembered so that the refused rectangles below can be shown not to have reached the mixer.
    const int calls = mixer->m_nSetCalls;
    // The full width is 0 + 2 * 0 = 0, which would be a division by zero.
    int empty[4] = {0, 0, 0, 100};
    EXPECT_EQ(manager->Command(GMC_SET_DEST_RECT, empty), 0);
    // The margins do not make up for the negative width: -20 + 2 * 5 = -10, so this is refused
    // too.
    int negative[4] = {5, 5, -20, 100};
    EXPECT_EQ(manager->Command(GMC_SET_DEST_RECT, negative), 0);
    EXPECT_EQ(mixer->m_nSetCalls, calls);
}

TEST_F(BaseCommandTest, DestinationRectWithoutTheMixerGoesToBasicVideo)
{
    Cache(BASIC);
    // Guards the premise: acquiring the interfaces must not have cached a mixer, or the rectangle
    // would take the other path.
    ASSERT_EQ(manager->m_pVMRMixer, nullptr);
    int rect[4] = {10, 20, 300, 200};
    EXPECT_EQ(manager->Command(GMC_SET_DEST_RECT, rect), 1);
    int back[4] = {};
    EXPECT_EQ(manager->Command(GMC_GET_DEST_RECT, back), 1);
    EXPECT_EQ(memcmp(back, rect, sizeof(rect)), 0);
    // The mixer, once cached, takes the rectangle instead.
    manager->m_pVMRMixer = mixer;
    int other[4] = {0, 0, 100, 100};
    EXPECT_EQ(manager->Command(GMC_SET_DEST_RECT, other), 1);
    EXPECT_EQ(mixer->m_nSetCalls, 1);
    EXPECT_EQ(manager->Command(GMC_GET_DEST_RECT, back), 1);
    // Reading still asks basic video, which kept the first rectangle. Once a mixer is cached, the
    // value read back is not the one last set.
    EXPECT_EQ(memcmp(back, rect, sizeof(rect)), 0);
}

TEST_F(BaseCommandTest, VideoWindowCommandsOnVmr9)
{
    Cache(WINDOW);
    int position[4] = {5, 6, 320, 240};
    EXPECT_EQ(manager->Command(GMC_SET_VIDEO_POSITION, position), 1);
    int back[4] = {};
    EXPECT_EQ(manager->Command(GMC_GET_VIDEO_POSITION, back), 1);
    EXPECT_EQ(memcmp(back, position, sizeof(position)), 0);

    // A real window is needed, because the renderer makes its video window a child of it.
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // The argument is the address of the handle, not the handle itself.
    EXPECT_EQ(manager->Command(GMC_SET_VIDEO_OWNER, &owner), 1);
    // The owner comes back as the integer type OAHWND, which is wide enough for a handle and is
    // cast back for the comparison.
    OAHWND got = 0;
    EXPECT_EQ(manager->Command(GMC_GET_VIDEO_OWNER, &got), 1);
    EXPECT_EQ(reinterpret_cast<HWND>(got), owner);
    BSTR caption = nullptr;
    ASSERT_EQ(manager->m_pVideoWindow->get_Caption(&caption), S_OK);
    // Setting an owner also gives the video window this caption, although no separate command
    // asked for it.
    EXPECT_STREQ(caption, L"TelvixVideoWindow");
    // The caller owns the string returned by get_Caption and has to free it.
    SysFreeString(caption);
    long style = 0;
    manager->m_pVideoWindow->get_WindowStyle(&style);
    EXPECT_TRUE(style & WS_CHILD);
    // The owner is taken away before its window is destroyed, since destroying a parent window
    // also destroys its children, the video window among them.
    HWND none = nullptr;
    manager->Command(GMC_SET_VIDEO_OWNER, &none);
    DestroyWindow(owner);
}

// A renderer with nothing on its input has no picture format to measure:
// the size is not asked (some runtimes read the missing format and fault).
TEST_F(BaseCommandTest, NoVideoSizeFromARendererWithNothingConnected)
{
    Cache(BASIC);
    int size[4] = {-1, -1, -1, -1};
    EXPECT_EQ(manager->Command(GMC_GET_VIDEO_SIZE, size), 0);
    // Words 2 and 3 must keep their start value, so a refused query leaves the caller's size as it
    // was.
    EXPECT_EQ(size[2], -1);
    EXPECT_EQ(size[3], -1);
}

// Nor is its source rectangle set or reset: both are checked against the
// missing format (a graph whose capture failed to connect, then viewing
// starts on it).
TEST_F(BaseCommandTest, NoSourceRectangleOnARendererWithNothingConnected)
{
    Cache(BASIC);
    int rect[4] = {0, 0, 320, 240};
    // The rectangle itself is an ordinary one, so the refusal comes from the unconnected renderer
    // and not from the argument.
    EXPECT_EQ(manager->Command(GMC_SET_SOURCE_RECT, rect), 0);
    EXPECT_EQ(manager->Command(GMC_RESET_SOURCE_RECT, nullptr), 0);
    // The destination needs no picture.
    EXPECT_EQ(manager->Command(GMC_RESET_DEST_RECT, nullptr), 1);
}

} // namespace
