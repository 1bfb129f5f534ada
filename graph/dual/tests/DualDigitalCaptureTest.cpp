// The dual card's DVB-T capture over the simulated card under Wine: the
// chain built from the device's own moniker, the card's ready answer, tuning
// with its pre-tune and lock wait, the signal value, a refused tune request,
// the services, and the sub-channel chains. The multiplex table lists
// 474 MHz (basic188) and 522 MHz (bdamux2); 600 MHz carries nothing.
#include "HybridDigitalFixture.h"

#include "DShowDeviceList.h"
#include "DualDigitalCapture.h"
#include "DualDigitalGraphManager.h"

namespace {

// The same macros that the manager's Open passes on, so the simulated devices carry the names a
// real open looks for.
const char kDualReceiver[] = TVX_DUAL_DIGITAL_CAPTURE_NAME;
const char kDualTuner[] = TVX_DUAL_DIGITAL_TUNER_NAME;
// Both paths are the same up to the interface GUID, so the capture and the tuner appear as two
// functions of one PCI device.
const char kDualReceiverPath[] = "\\\\?\\pci#ven_1131&dev_7133&subsys_c1004a7e&rev_01#4&1f2e3d00&0&40F0#{fd0a5af4-"
                                 "b41d-11d2-9c95-00c04f7971e0}\\bdacapture";
const char kDualTunerPath[] = "\\\\?\\pci#ven_1131&dev_7133&subsys_c1004a7e&rev_01#4&1f2e3d00&0&40F0#{71985f48-1ca1-"
                              "11d3-9cc8-00c04f7971e0}\\bdatuner";

// Adds the dual card's two devices to whatever Prefix sets up. It is installed as a global
// environment at the end of the file, so the registration is done once, before the first fixture
// is constructed.
class DualPrefix : public Prefix {
public:
    void SetUp() override
    {
        Prefix::SetUp();
        std::string error;
        ASSERT_TRUE(SimBdaRegisterDevice(SIM_BDA_RECEIVER, kDualReceiver, kDualReceiverPath, &error)) << error;
        ASSERT_TRUE(SimBdaRegisterDevice(SIM_BDA_TUNER, kDualTuner, kDualTunerPath, &error)) << error;
    }
};

// Refuses every VMR-9: the way a machine without it answers.
class RefusingFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the object lives on a test's stack and must not delete
    // itself. Whoever registers it has to revoke it before it goes out of scope.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// Runs the hybrid fixture with the dual card's capture in place of its own. The inherited capture
// pointer and dual refer to the same object, so a test that replaces the capture must assign both,
// or one of them is left dangling.
class DualDigital : public HybridDigital {
protected:
    void SetUp() override
    {
        HybridDigital::SetUp();
        delete capture;
        capture = nullptr;
        // PrepareBuild copies these process-wide names at build time, so they have to be set
        // before a test builds.
        SetDualDigitalFilterNames(kDualReceiver, kDualTuner);
        dual = new CDualDigitalCapture(graph, builder);
        capture = dual;
        for (int i = 0; i < devices.GetCount(); ++i) {
            char name[512];
            DeviceNameToAnsi(devices.GetAt(i)->m_szFriendlyName, name, sizeof(name));
            if (std::string(name) == kDualReceiver)
                entry = devices.GetAt(i);
        }
        ASSERT_NE(entry, nullptr);
    }
    // A test stopped by an ASSERT skips its own SimBdaDeleteSetting, and a setting left behind
    // would change the simulated card for the tests that follow. Deleting all three here covers
    // that case.
    void TearDown() override
    {
        for (const wchar_t* setting : {L"NotReady", L"NoVendorSet", L"RefuseTune"})
            SimBdaDeleteSetting(setting);
        HybridDigital::TearDown();
    }
    int BuildDual() { return dual->Command(GMC_BUILD_GRAPH, entry); }
    // A failed ASSERT leaves only this helper, not the test that called it; the test is still
    // marked as failed, and the last-error code is printed in hex.
    void Built() { ASSERT_EQ(BuildDual(), 1) << std::hex << g_LastError.GetError(); }
    // Reaches the statistics through the tuner's control node of type 0 between pins 0 and 1. The
    // answer is null when a step fails; otherwise the caller owns the reference and must release
    // it. The topology and the node are released here on both paths.
    IBDA_SignalStatistics* TunerStatistics()
    {
        IBDA_Topology* topology = nullptr;
        IUnknown* node = nullptr;
        IBDA_SignalStatistics* stats = nullptr;
        if (dual->m_pbfBDA_DVBT_Tuner->QueryInterface(__uuidof(IBDA_Topology), reinterpret_cast<void**>(&topology)) ==
                S_OK &&
            topology->GetControlNode(0, 1, 0, &node) == S_OK)
            node->QueryInterface(__uuidof(IBDA_SignalStatistics), reinterpret_cast<void**>(&stats));
        if (node)
            node->Release();
        if (topology)
            topology->Release();
        return stats;
    }
    // Counts the filters now in the graph, so that a test can show that a command added none. Next
    // hands out a reference with each filter, which has to be released.
    size_t FilterCount()
    {
        IEnumFilters* filters = nullptr;
        size_t n = 0;
        if (graph->EnumFilters(&filters) == S_OK) {
            IBaseFilter* f = nullptr;
            while (filters->Next(1, &f, nullptr) == S_OK) {
                ++n;
                f->Release();
            }
            filters->Release();
        }
        return n;
    }

    // Constructed anew with each test's fixture, after the global environment has registered the
    // devices.
    CDShowDeviceList devices{TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT, "DualReceivers"};
    CDeviceEntry* entry = nullptr;
    CDualDigitalCapture* dual = nullptr;
};

TEST_F(DualDigital, TheChainComesFromTheDeviceAndHasTheNamedPins)
{
    Built();
    // Walks the chain from the network provider to the demultiplexer one link at a time, so a
    // failure names the link that is wrong.
    EXPECT_EQ(FirstDownstream(dual->m_pbfNetworkProvider), kDualTuner);
    EXPECT_EQ(FirstDownstream(dual->m_pbfBDA_DVBT_Tuner), kDualReceiver);
    EXPECT_EQ(FirstDownstream(dual->m_pbfBDA_DVBT_DigitalCap), "Telvix BDA Stream");
    EXPECT_EQ(FirstDownstream(dual->m_pbfBDA_Stream), "MPEG-II Demux");
    EXPECT_EQ(Downstream(dual->m_pbfDemux, L"1"), "Telvix PSI Parser");
    EXPECT_EQ(Downstream(dual->m_pbfDemux, L"Teletext"), "Telvix Teletext Parser");
    for (const char* name : {"Microsoft DVBT Network Provider", "Telvix Video Decoder", "Telvix Audio Decoder",
                             "DirectSound Device", kDualReceiver}) {
        // FindFilterByName takes a wide name. The length of -1 makes the conversion include the
        // terminator, and the longest name here, 36 characters, fits in 64.
        wchar_t wide[64];
        MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 64);
        IBaseFilter* f = nullptr;
        EXPECT_EQ(graph->FindFilterByName(wide, &f), S_OK) << name;
        if (f)
            f->Release();
    }
    // This chain is expected to do without the TIF filter, so the lookup has to fail.
    IBaseFilter* tif = nullptr;
    EXPECT_NE(graph->FindFilterByName(L"MS BDA MPEG2 TIF", &tif), S_OK);
    for (const wchar_t* pin : {L"Video", L"Video1", L"Audio", L"Audio1", L"Stream", L"Teletext", L"SubTitle", L"1"})
        EXPECT_TRUE(HasPin(dual->m_pbfDemux, pin)) << static_cast<char>(pin[0]);
    for (const wchar_t* pin : {L"2", L"3", L"4", L"5"})
        EXPECT_FALSE(HasPin(dual->m_pbfDemux, pin)) << static_cast<char>(pin[0]);
    EXPECT_NE(dual->m_pGuideData, nullptr);
    // The ready check asked the card: a Set, then a Get of the vendor set.
    const std::vector<std::string> asked = RecordLines("", dual->m_pbfBDA_DVBT_DigitalCap);
    // Guards the two indexed reads below. IsCardReady runs in PrepareBuild, so its exchange is
    // expected at the head of this filter's record.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0].compare(0, 4, "Set "), 0) << asked[0];
    EXPECT_EQ(asked[1].compare(0, 4, "Get "), 0) << asked[1];
}

TEST_F(DualDigital, TheCardsReadyAnswerDecidesTheBuild)
{
    const struct {
        const wchar_t* setting;
        int result;
        int32_t error;
    } cases[] = {
        {nullptr, 1, 0}, {L"NotReady", 0, LASTERR_DTV_CARD_NOT_READY}, {L"NoVendorSet", 1, 0}, // nothing to ask: ready
    };
    for (const auto& c : cases) {
        // PrepareBuild keeps a capture filter it already holds, so each case takes a new capture
        // object and starts from the moniker again.
        delete capture;
        SetDualDigitalFilterNames(kDualReceiver, kDualTuner);
        capture = dual = new CDualDigitalCapture(graph, builder);
        if (c.setting)
            SimBdaSetDword(c.setting, 1);
        // The last error is process-wide. Without clearing it, the code left by the NotReady case
        // would still be there in the NoVendorSet case, which expects 0.
        g_LastError.Clear();
        EXPECT_EQ(BuildDual(), c.result) << (c.setting ? "setting" : "none");
        EXPECT_EQ(g_LastError.GetError(), c.error);
        if (c.setting)
            SimBdaDeleteSetting(c.setting);
    }
    // Without a device entry there is no capture filter.
    delete capture;
    capture = dual = new CDualDigitalCapture(graph, builder);
    g_LastError.Clear();
    // A null entry brings no moniker, so PrepareBuild stops at the missing filter, before the card
    // is asked, and reports a different error from a card that is not ready.
    EXPECT_EQ(dual->Command(GMC_BUILD_GRAPH, nullptr), 0);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_DTV_NO_RECEIVER);
}

TEST_F(DualDigital, TheTuningSpaceIsCreatedOnce)
{
    // Starts from no tuning space, so the count of 1 after the first build proves that this build
    // made it. The second build uses a new capture object, so it can only avoid a duplicate by
    // finding the space that is already registered.
    RemoveHybridSpaces();
    Built();
    EXPECT_EQ(CountHybridSpaces(), 1);
    delete capture;
    capture = dual = new CDualDigitalCapture(graph, builder);
    Built();
    EXPECT_EQ(CountHybridSpaces(), 1);
}

// 138 leaves the band first, then tunes the frequency in kHz; 154 with the
// current bandwidth does nothing, a new one forgets the tuned frequency;
// 166 with nothing tuned tunes 400 MHz.
TEST_F(DualDigital, TuneBandwidthAndReset)
{
    Built();
    uint16_t bandwidth = 8;
    // Set before the tune because the recorded tune line is expected to carry the bandwidth, as
    // "bw 8".
    ASSERT_EQ(dual->Command(GMC_SET_DTV_BANDWIDTH, &bandwidth), 1);
    int32_t hz = 474000000;
    // Tunes made during the build are in the record too, so only growth beyond this count belongs
    // to the command.
    const size_t before = Tunes().size();
    EXPECT_EQ(dual->Command(GMC_TUNE_AND_WAIT_LOCK, &hz), 1);
    std::vector<std::string> tunes = Tunes();
    // One tune request gives two records: the pre-tune with m_nPreTuneKHz, then the wanted
    // frequency, 474000000 Hz / 1000 = 474000 kHz. The assertion also makes the index size() - 2
    // valid. Comparing rfind(text, 0) with 0 tests for a prefix.
    ASSERT_GE(tunes.size(), before + 2);
    EXPECT_EQ(tunes[tunes.size() - 2].rfind("Tune 400000000 kHz", 0), 0u) << tunes[tunes.size() - 2];
    EXPECT_EQ(tunes.back().rfind("Tune 474000 kHz bw 8", 0), 0u) << tunes.back();
    EXPECT_EQ(dual->m_nScanFrequency, 474000);

    // Counting the "Set " lines tells a bandwidth that reached a filter from one that was only
    // accepted: repeating 8 must add none, and changing to 7 must add exactly one.
    const size_t sets = RecordLines("Set ").size();
    EXPECT_EQ(dual->Command(GMC_SET_DTV_BANDWIDTH, &bandwidth), 1);
    EXPECT_EQ(RecordLines("Set ").size(), sets) << "the same bandwidth is not set again";
    EXPECT_EQ(dual->m_nScanFrequency, 474000);
    bandwidth = 7;
    EXPECT_EQ(dual->Command(GMC_SET_DTV_BANDWIDTH, &bandwidth), 1);
    EXPECT_EQ(RecordLines("Set ").size(), sets + 1);
    EXPECT_EQ(dual->m_nScanFrequency, 0);

    const size_t reset = Tunes().size();
    EXPECT_EQ(dual->Command(GMC_RESET_TUNING_STATE, nullptr), 1);
    tunes = Tunes();
    // The last tune is the idle one, m_nIdleTuneHz / 1000 = 400000 kHz. The frequency and the
    // bandwidth are both back at 0 afterwards, so the idle frequency is not remembered as a tuned
    // one.
    ASSERT_GE(tunes.size(), reset + 2);
    EXPECT_EQ(tunes.back().rfind("Tune 400000 kHz", 0), 0u) << tunes.back();
    EXPECT_EQ(dual->m_nScanFrequency, 0);
    EXPECT_EQ(dual->m_nBandwidth, 0);
}

TEST_F(DualDigital, LockWaitOneGivesUpAfterFivePolls)
{
    Built();
    int32_t wait = 1;
    ASSERT_EQ(dual->Command(GMC_SET_LOCK_WAIT, &wait), 1);
    int32_t hz = 600000000; // nothing there
    const DWORD start = GetTickCount();
    EXPECT_EQ(dual->Command(GMC_TUNE_AND_WAIT_LOCK, &hz), 0);
    // The nominal time is 500 + 5 * 200 = 1500 ms; the lower limit of 1450 leaves room for the
    // coarse tick count. Unsigned subtraction stays right even if the counter wraps between the
    // two readings.
    const DWORD spent = GetTickCount() - start;
    // The 500 ms pause and five polls 200 ms apart, not fewer or many more.
    EXPECT_GE(spent, 1450u);
    EXPECT_LT(spent, 5000u);
}

// The signal value of a locked tuner: a strength of 0 or above 100 gives
// way to the quality; clamped to 0..100.
TEST_F(DualDigital, SignalQualityRules)
{
    Built();
    IBDA_SignalStatistics* stats = TunerStatistics();
    ASSERT_NE(stats, nullptr);
    // The strength and quality rules are applied to a locked tuner, so the lock is set before the
    // cases run.
    ASSERT_EQ(stats->put_SignalLocked(TRUE), S_OK);
    // 130 with 0 gives 0 because the quality is taken even when it is 0, and 70 with 20 stays 70
    // because a usable strength wins over a lower quality.
    const struct {
        LONG strength, quality;
        int32_t expected;
    } cases[] = {{0, 55, 55}, {130, 0, 0}, {70, 20, 70}, {130, 140, 100}, {0, 0, 0}, {-5, 30, 0}};
    for (const auto& c : cases) {
        stats->put_SignalStrength(c.strength);
        stats->put_SignalQuality(c.quality);
        // Starts outside 0..100, so a command that succeeds without writing the value cannot pass,
        // not even where 0 is expected.
        int32_t value = -1;
        EXPECT_EQ(dual->Command(GMC_GET_SIGNAL_QUALITY, &value), 1);
        EXPECT_EQ(value, c.expected) << c.strength << "/" << c.quality;
    }
    stats->put_SignalLocked(FALSE);
    int32_t value = -1;
    dual->Command(GMC_GET_SIGNAL_QUALITY, &value);
    EXPECT_EQ(value, 0);
    stats->Release();
}

// A refused tune request fails the channel change and is forgotten: the
// next change of the same channel tunes again.
TEST_F(DualDigital, ARefusedTuneFailsAndTheNextChangeRetunes)
{
    Built();
    // Set only after the build, so that the refusal meets the channel change and not the building
    // of the chain.
    SimBdaSetDword(L"RefuseTune", 1);
    const Manifest::Service& s = manifest.services[0];
    EXPECT_EQ(SetService(s), 0);
    EXPECT_EQ(dual->m_nLastFrequency, 0);
    // The multiplex table lists 522 MHz, so the 0 comes from the refused request and not from an
    // empty frequency.
    int32_t hz = 522000000;
    EXPECT_EQ(dual->Command(GMC_TUNE_AND_WAIT_LOCK, &hz), 0);
    SimBdaDeleteSetting(L"RefuseTune");
    const size_t before = Tunes().size();
    EXPECT_EQ(SetService(s), 1);
    ASSERT_GT(Tunes().size(), before);
    EXPECT_EQ(Tunes().back().rfind("Tune 474000 kHz", 0), 0u) << Tunes().back();
    // This field is in Hz, whereas m_nScanFrequency holds kHz: the same multiplex is 474000000
    // here and 474000 there.
    EXPECT_EQ(dual->m_nLastFrequency, 474000000);
    // The same channel again: no tune.
    const size_t same = Tunes().size();
    EXPECT_EQ(SetService(s), 1);
    EXPECT_EQ(Tunes().size(), same);
    // Frequencies of 0 or less are refused before anything is tuned.
    for (int bad : {0, -474000000})
        EXPECT_EQ(SetChannel(bad, s.sid, s.video, s.audio[0]), 0) << bad;
    EXPECT_EQ(Tunes().size(), same);
}

TEST_F(DualDigital, TheServiceTableListsTheMultiplexServices)
{
    Built();
    Preview();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    // A channel change does not wait for the lock.
    EXPECT_TRUE(tvx::guitest::WaitFor([&] { return dual->Command(GMC_IS_SIGNAL_LOCKED, nullptr) == 1; }, 5000));
    WaitForServices();
    // The command gets a bare pointer and no size, so the buffer must hold the full
    // TVX_SERVICE_TABLE_RECORDS records.
    std::vector<DigitalServiceRecord> table(TVX_SERVICE_TABLE_RECORDS);
    ASSERT_EQ(dual->Command(GMC_GET_SERVICE_TABLE, table.data()), 1);
    for (const Manifest::Service& s : manifest.services) {
        // The table is searched by service id, so the order of its records does not matter. The
        // pointer is asserted before it is read.
        const DigitalServiceRecord* rec = nullptr;
        for (const DigitalServiceRecord& r : table)
            if (r.nServiceId == s.sid)
                rec = &r;
        ASSERT_NE(rec, nullptr) << s.sid;
        EXPECT_EQ(rec->nFrequencyHz, 474000000);
        EXPECT_EQ(rec->nVideoPid, s.video);
        EXPECT_EQ(rec->nAudioPid, s.audio[0]);
    }
}

TEST_F(DualDigital, SubChannelChains)
{
    Built();
    // The slots were sized when the capture was made.
    const int32_t slots = g_nSubChannelSlots;
    // A capture takes its slot count from this global when it is constructed. It is 0 only while
    // none is made and used, then restored; dual keeps the count it already has.
    g_nSubChannelSlots = 0;
    {
        CDualDigitalCapture none(graph, builder);
        // Lends none the stream filter of the built chain, so that what it lacks is slots and not
        // a source for them.
        none.m_pbfBDA_Stream = dual->m_pbfBDA_Stream;
        EXPECT_EQ(none.Command(GMC_BUILD_SUBCHANNELS, nullptr), 0);
        // Any value but null would do: it shows that the command itself writes null when it has no
        // slot to give. The pointer is never followed.
        SubChannelSlot* slot = reinterpret_cast<SubChannelSlot*>(1);
        EXPECT_EQ(none.Command(GMC_GET_FREE_SUBCHANNEL, &slot), 0);
        EXPECT_EQ(slot, nullptr);
        // Let go before none is destroyed, so that its destructor does not deal with a filter that
        // dual's chain still uses.
        none.m_pbfBDA_Stream.Reset();
    }
    g_nSubChannelSlots = slots;
    ASSERT_GT(dual->m_nSubChannelSlots, 0);

    // Without a VMR-9 the slots take the older VMR.
    RefusingFactory refusing;
    DWORD cookie = 0;
    // A class object registered in the process is found before the installed one, so every attempt
    // to create a VMR-9 here ends in this factory's E_FAIL.
    ASSERT_EQ(CoRegisterClassObject(TVX_CLSID_VMR9, &refusing, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    EXPECT_EQ(dual->Command(GMC_BUILD_SUBCHANNELS, nullptr), 1);
    // Revoked straight after the build: refusing is a local object without a real reference count,
    // and a registration left behind would go on refusing the VMR-9.
    CoRevokeClassObject(cookie);
    ASSERT_EQ(dual->m_nSubChannelsBuilt, dual->m_nSubChannelSlots);
    for (int i = 0; i < dual->m_nSubChannelsBuilt; ++i) {
        CLSID id = GUID_NULL;
        // The class id shows which renderer each slot really got, which the result of the build
        // command does not tell.
        dual->m_pSubChannels[i].pVideoRenderer->GetClassID(&id);
        EXPECT_TRUE(IsEqualGUID(id, TVX_CLSID_VMR7)) << i;
    }
    // Built once: the second request builds nothing; the renderer order
    // does not rebuild them.
    const size_t filters = FilterCount();
    EXPECT_EQ(dual->Command(GMC_BUILD_SUBCHANNELS, nullptr), 1);
    int32_t order = 0;
    // CDualDigitalCapture answers this code with 0 itself and does not pass it to the base, so the
    // slots already built stay as they are.
    EXPECT_EQ(dual->Command(GMC_SET_RENDERER_ORDER, &order), 0);
    EXPECT_EQ(FilterCount(), filters);
    SubChannelSlot* slot = nullptr;
    ASSERT_EQ(dual->Command(GMC_GET_FREE_SUBCHANNEL, &slot), 1);
    // With nothing in use, the slot handed out is the first. Marking it by hand through bInUse
    // makes the next request pass over it and give slot 1, which can be checked only where there
    // are at least two slots.
    EXPECT_EQ(slot, &dual->m_pSubChannels[0]);
    slot->bInUse = 1;
    SubChannelSlot* next = nullptr;
    if (dual->m_nSubChannelSlots > 1) {
        ASSERT_EQ(dual->Command(GMC_GET_FREE_SUBCHANNEL, &next), 1);
        EXPECT_EQ(next, &dual->m_pSubChannels[1]);
    }
    // Freed again before the removal, so the failing request at the end is due to there being no
    // built slots and not to a busy one.
    slot->bInUse = 0;
    EXPECT_EQ(dual->Command(GMC_REMOVE_SUBCHANNELS, nullptr), 1);
    EXPECT_EQ(dual->m_nSubChannelsBuilt, 0);
    EXPECT_EQ(dual->Command(GMC_GET_FREE_SUBCHANNEL, &slot), 0);
}

} // namespace

::testing::Environment* const g_prefix = ::testing::AddGlobalTestEnvironment(new DualPrefix);
