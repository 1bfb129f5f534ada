// CHybridEncoder under Wine: its command table, and recordings of the
// simulated hybrid card's DVB-T stream with the capture, the renderer and
// the encoder in one graph (mode 22, or 33 for time-shift), each file read
// by ffprobe; the time-shift ring; a write failure reported once to a test
// owner window through the dump-error watcher.
// The probe helpers come first: a header of the fixture turns the plain
// string formatters they use into errors.
#include "ProbeSupport.h"
#include "RecordingTestSupport.h"

#include "HybridDigitalFixture.h"

#include <cmath>
#include <cstring>

#include "BurnMuxer.h"
#include "DShowDeviceList.h"
#include "DumpErrorWatcher.h"
#include "DsFilter.h"
#include "GraphManager.h"
#include "HybridEncoder.h"
#include "PvrBlock.h"
#include "RecorderSizing.h"
#include "TvixRecorderInterfaces.h"
#include "TvxMessages.h"

::testing::Environment* const g_prefix = ::testing::AddGlobalTestEnvironment(new Prefix);

namespace {

using tvx::rec::test::FileBytes;
using tvx::rec::test::GraphName;
using tvx::rec::test::Probe;
using tvx::rec::test::RunFfprobe;
using tvx::rec::test::ScratchFolder;

// The recording stand-ins, for this program.
const char* const kRecordingServers[] = {"TelvixSimRecording.dll", "TelvixSimEncoders.dll", "TelvixSimBurn.dll"};

// GoogleTest sets environments up in the order they were added and tears them down in reverse.
// This one is added after g_prefix, so the Wine prefix is ready before the DLLs are registered and
// is still there when they are unregistered.
class RecordingServers : public ::testing::Environment {
public:
    void SetUp() override
    {
        // GoogleTest runs the test bodies on this same thread, so the single-threaded apartment
        // opened here is the one the tests create their filters in.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (const char* file : kRecordingServers)
            ASSERT_EQ(RegisterServer(file), S_OK) << file;
    }
    void TearDown() override
    {
        // A non-fatal check lets the loop go on: one server that refuses to unregister does not
        // leave the others behind, and CoUninitialize is still reached.
        for (const char* file : kRecordingServers)
            EXPECT_EQ(CallServer(file, "DllUnregisterServer"), S_OK) << file;
        CoUninitialize();
    }
};
::testing::Environment* const g_recording = ::testing::AddGlobalTestEnvironment(new RecordingServers);

// Cuts each wide character down to one char, without a code page. It suits the plain ASCII file
// names the tests use; a character above 0xFF would lose its upper bits and name another file.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// A sink that records the time-shift calls it gets, in order.
class CCallRecordingSink : public CBaseFilter, public ITvixDumpFilter {
public:
    // The base classes start the reference count at zero, so a test that makes this filter calls
    // AddRef itself and keeps that reference until it has read the calls.
    CCallRecordingSink() : CBaseFilter(L"Recording sink", nullptr, &m_lock, GUID_NULL) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // GetInterface adds the reference for the caller. The cast picks the base whose method
        // table the caller will use, which matters because the class inherits IUnknown along two
        // paths.
        if (riid == IID_ITvixDumpFilter)
            return GetInterface(static_cast<ITvixDumpFilter*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    // Without pins the sink cannot be connected. That is enough for the set-up tests, which send
    // commands to the encoder and do not run a graph.
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    STDMETHODIMP SetRingMode(int on) override { return Add("mode " + std::to_string(on)); }
    STDMETHODIMP SetIndexing(int on) override { return Add("index " + std::to_string(on)); }
    STDMETHODIMP SetRingSize(LONGLONG bytes) override { return Add("size " + std::to_string(bytes)); }
    STDMETHODIMP SetRingSeconds(int seconds) override { return Add("seconds " + std::to_string(seconds)); }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    // Logged without its value: a split call during the time-shift set-up would add an entry and
    // break the comparison with the expected list.
    STDMETHODIMP SetSplitSize(LONGLONG) override { return Add("split"); }
    STDMETHODIMP GetCurrentSize(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP ContinueInNewFile() override { return E_NOTIMPL; }
    std::vector<std::string> calls;

private:
    // Turns a call into a word and a number, so that comparing one vector checks order and values
    // together: SetRingSeconds(60) is kept as "seconds 60".
    HRESULT Add(const std::string& call)
    {
        calls.push_back(call);
        return S_OK;
    }
    CCritSec m_lock;
};

// An MPEG encoder that keeps what the recorder writes through its
// interfaces, so that the blocks can be read back.
class CRecordingMpegEncoder : public CBaseFilter,
                              public IZorirVideoSettings,
                              public IZorirAudioSettings,
                              public IZorirSystemSettings,
                              public IZorirParameters,
                              public IZorirAudioRate,
                              public IZorirOutput {
public:
    // As with the sink above, the count starts at zero and the test holds its own reference for as
    // long as it reads the fields.
    CRecordingMpegEncoder() : CBaseFilter(L"Recording encoder", nullptr, &m_lock, GUID_NULL) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // The recorder reaches the settings through QueryInterface on the plain filter pointer, so
        // each of the six interfaces has to be answered here with its own cast.
        if (riid == IID_IZorirVideoSettings)
            return GetInterface(static_cast<IZorirVideoSettings*>(this), ppv);
        if (riid == IID_IZorirAudioSettings)
            return GetInterface(static_cast<IZorirAudioSettings*>(this), ppv);
        if (riid == IID_IZorirSystemSettings)
            return GetInterface(static_cast<IZorirSystemSettings*>(this), ppv);
        if (riid == IID_IZorirParameters)
            return GetInterface(static_cast<IZorirParameters*>(this), ppv);
        if (riid == IID_IZorirAudioRate)
            return GetInterface(static_cast<IZorirAudioRate*>(this), ppv);
        if (riid == IID_IZorirOutput)
            return GetInterface(static_cast<IZorirOutput*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    // Video.
    STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    // The mask keeps the index inside the eight entries: id 1 goes to level[1], and so would id 9.
    // The encoder level test reads level[1].
    STDMETHODIMP SetParameter(int id, int value, int) override
    {
        level[id & 7] = value;
        return S_OK;
    }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    // The lower limit of 2,000,000 is what the variable-rate check expects back as dMinBitRate, so
    // changing it here means changing the numbers in that test.
    STDMETHODIMP GetBitRateRange(int, uint32_t* a, uint32_t* b, uint32_t* c) override
    {
        *a = 2000000;
        *b = *c = 15000000;
        return S_OK;
    }
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    // Copies the block by value, so the test can read it after the recorder's own block has gone
    // out of scope.
    STDMETHODIMP SetVideoBlock(ZorirVideoBlock* block) override
    {
        video = *block;
        return S_OK;
    }
    // The block goes out zeroed except for the GOP length, so other non-zero values that come back
    // through SetVideoBlock were put there by the recorder.
    STDMETHODIMP GetVideoBlock(int format, int tvSystem, ZorirVideoBlock* block) override
    {
        *block = ZorirVideoBlock{};
        block->nGop = gop;
        // Packs both arguments into one number: format 0 with TV system 1 gives 1, format 2 with
        // the same system gives 21.
        videoAsked = format * 10 + tvSystem;
        return S_OK;
    }
    // Audio.
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
    STDMETHODIMP SetAudioBlock(ZorirAudioBlock* block) override
    {
        audio = *block;
        return S_OK;
    }
    STDMETHODIMP GetAudioBlock(int, ZorirAudioBlock* block) override
    {
        *block = ZorirAudioBlock{};
        return S_OK;
    }
    // System stream.
    STDMETHODIMP SetSystemBlock(ZorirSystemBlock* block) override
    {
        system = *block;
        return S_OK;
    }
    // Echoing the requested index in nFormat shows which block the recorder asked for: profile 3
    // comes back through SetSystemBlock as nFormat 3.
    STDMETHODIMP GetSystemBlock(int format, ZorirSystemBlock* block) override
    {
        *block = ZorirSystemBlock{};
        block->nFormat = format;
        return S_OK;
    }
    // Parameters and audio rate.
    STDMETHODIMP SetParameter(int id, int value) override
    {
        // Appended, not stored by id, so that the order of the writes and repeated writes stay
        // visible to the test.
        params.push_back({id, value});
        return S_OK;
    }
    STDMETHODIMP SetItem(int item, int value) override
    {
        items.push_back({item, value});
        return S_OK;
    }
    // Output.
    STDMETHODIMP SetOutputFile(const char* path) override
    {
        // The string takes a copy of the characters, so the caller's buffer may go away; the path
        // must not be null.
        file = path;
        return S_OK;
    }
    STDMETHODIMP SetMode(int m) override
    {
        modes.push_back(m);
        return S_OK;
    }
    STDMETHODIMP SetBurnValue(int) override { return S_OK; }
    STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved15() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved16() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved17() override { return E_NOTIMPL; }
    STDMETHODIMP SetSplitCallback(ZorirSplitCallback callback) override
    {
        // Kept so that the test can call it the way an encoder would at a split and look at the
        // answer.
        split = callback;
        return S_OK;
    }

    // A test changes this between two APPLY_VIDEO_SETTINGS commands to see which GOP lengths the
    // recorder keeps and which it replaces.
    int gop = 0; // what the block read gives
    // Starts at -1 because 0 is a possible result, for format 0 and TV system 0.
    int videoAsked = -1;
    int level[8] = {};
    ZorirVideoBlock video = {};
    ZorirAudioBlock audio = {};
    ZorirSystemBlock system = {};
    std::vector<std::pair<int, int>> params, items;
    std::vector<int> modes;
    std::string file;
    ZorirSplitCallback split = nullptr;

private:
    CCritSec m_lock;
};

// Adds a CHybridEncoder to the simulated digital chain and drives it through command codes. A
// recording goes through fixed steps: BuildTuned makes and tunes the chain, PrepareRecording
// chooses the muxer and creates the sink, capture->Connect(encoder) joins the branch, and RunFor
// or RunTuned starts the graph. Record does the whole sequence and returns the probe of the file.
// The fixture owns the encoder and the watcher; `tuned` carries the service from BuildTuned to
// RunTuned, and `began` carries the connection time to RunFor.
class HybridRecorder : public HybridDigital {
protected:
    void SetUp() override
    {
        // The encoder is constructed with the base fixture's graph and builder, so the base set-up
        // has to run first.
        HybridDigital::SetUp();
        encoder = new CHybridEncoder(graph, builder);
    }
    void TearDown() override
    {
        // The graph stops before its components go, so no samples flow into objects being deleted.
        // The watcher goes before the encoder, and the base last because the encoder works on its
        // graph. Deleting a null watcher, as in the tests that make none, does nothing.
        Stop();
        delete watcher;
        delete encoder;
        encoder = nullptr;
        HybridDigital::TearDown();
    }
    int Send(int code, void* arg) { return encoder->Command(code, arg); }
    // The command gets the address of this function's own copy. It suits codes that read a value;
    // an answer written into the word is lost, so queries go through Send with a variable of the
    // test.
    int SendInt(int code, int value) { return encoder->Command(code, &value); }
    // The digital chain built and tuned to the service, in graph mode `mode`,
    // with the renderer connected in mode 22.
    void BuildTuned(const Manifest::Service& service, int mode)
    {
        // Keeps the address, not a copy, so the service must outlive the run. ServiceById returns
        // a reference into the manifest for this reason.
        tuned = &service;
        Build();
        ASSERT_EQ(SetService(service), 1);
        ASSERT_EQ(capture->Command(GMC_SET_CAPTURE_MODE, &mode), 1);
        // The time-shift mode gets no renderer, so there the recording branch runs without a
        // preview beside it.
        if (mode == GM_MODE_RECORD) {
            renderer = new CVideoRendererComponent(graph, builder);
            int vmrFirst = 1;
            // The order is sent before the connection, which is when the renderer is put to use.
            ASSERT_EQ(renderer->Command(GMC_SET_RENDERER_ORDER, &vmrFirst), 1);
            ASSERT_EQ(capture->Connect(renderer), 1) << std::hex << g_LastError.GetError();
        }
    }
    // The recorder made ready the way the panel does for kinds 1-3: kind,
    // teardown with a reset, file name.
    void PrepareRecording(int kind, const std::wstring& file)
    {
        // The encoder and the capture each hold a record kind, so both are told; with only one
        // informed, the muxer chosen and the branch connected could belong to different kinds.
        ASSERT_EQ(SendInt(GMC_SET_RECORD_KIND, kind), 1);
        ASSERT_EQ(capture->Command(GMC_SET_RECORD_KIND, &kind), 1);
        // The teardown with a reset drops the sink and setting the name creates one, so the name
        // has to come after it. In the other order the new sink would be removed again.
        ASSERT_EQ(SendInt(GMC_REC_TEARDOWN, 1), 1);
        std::string path = Narrow(file);
        // The command takes a non-const pointer, hence the address of the string's own first
        // character and not c_str().
        ASSERT_EQ(Send(GMC_REC_SET_FILE_NAME, &path[0]), 1) << std::hex << g_LastError.GetError();
    }
    void RunTuned()
    {
        IMediaControl* control = nullptr;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
        // Run may answer S_FALSE while the graph is still changing state. SUCCEEDED accepts that
        // as well as S_OK, and the non-fatal check makes sure the interface is released.
        EXPECT_TRUE(SUCCEEDED(control->Run()));
        control->Release();
        // Without a service from BuildTuned the graph just runs.
        if (tuned) {
            EXPECT_EQ(SetService(*tuned), 1);
        }
    }
    // Runs and tunes again (each connection asks for a new tune), for `ms`
    // with the owner window's messages pumped; the seconds from the locked
    // tune to the stop, the time recorded.
    double RunFor(DWORD ms)
    {
        RunTuned();
        // The clock starts after RunTuned has returned, so the time the graph needs to start and
        // tune is not counted as recorded.
        const ULONGLONG start = GetTickCount64(), end = start + ms;
        while (GetTickCount64() < end) {
            MSG msg;
            // Posted messages reach a window only when its own thread dispatches them, and the
            // test body occupies that thread; without this loop the windows made on it would get
            // nothing until the run is over.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            Sleep(20);
        }
        // Both times are taken before Stop, so the time stopping takes is left out. If the
        // connection is made at 0 s, the tune answers at 1.2 s and ms is 3000, this gives about
        // 3.0 and `running` about 4.2.
        const double seconds = double(GetTickCount64() - start) / 1000.0;
        // Has a meaning only if `began` was set before the connection, as Record does. The disc
        // tests leave `began` at 0 and do not pass `running` on.
        running = double(GetTickCount64() - began) / 1000.0;
        Stop();
        return seconds;
    }
    // The record kind 1, 2 or 3 of `service` for `ms`; the file's probe.
    Probe Record(int kind, const Manifest::Service& service, DWORD ms, const wchar_t* name, int* connected)
    {
        const std::wstring file = folder.File(name);
        BuildTuned(service, GM_MODE_RECORD);
        PrepareRecording(kind, file);
        // Taken just before the connection, since the branch can take data from that moment on; a
        // later start would make the upper limit in ExpectDuration too tight.
        began = GetTickCount64();
        EXPECT_EQ(capture->Connect(encoder), 1) << std::hex << g_LastError.GetError();
        // Asks the capture which kind it really connected, which can differ from the one
        // requested: the radio service asked for with kind 1 answers 3.
        capture->Command(GMC_GET_RECORD_KIND, connected);
        recorded = RunFor(ms);
        Probe p = RunFfprobe(file, folder.Path());
        // The size is added to the raw probe text because the checks print that text when they
        // fail, so an empty file is recognised at once.
        p.raw += "bytes=" + std::to_string(FileBytes(file)) + "\n";
        return p;
    }
    // Falls back to the first service so that the reference stays valid, with the test already
    // marked as failed. The manifest must hold at least one service.
    const Manifest::Service& ServiceById(int sid)
    {
        for (const auto& s : manifest.services)
            if (s.sid == sid)
                return s;
        ADD_FAILURE() << "no service " << sid;
        return manifest.services.front();
    }
    // Finds an entry by its exact name, the first one if a name occurs twice, and returns null if
    // the command fails or nothing matches. The entry still belongs to the encoder's list, which
    // is built once, so the caller must not delete it.
    CDeviceEntry* ListEntry(int code, const wchar_t* name)
    {
        CDShowDeviceList* list = nullptr;
        if (Send(code, &list) != 1 || !list)
            return nullptr;
        for (int i = 0; i < list->GetCount(); ++i)
            if (wcscmp(list->GetAt(i)->m_szFriendlyName, name) == 0)
                return list->GetAt(i);
        return nullptr;
    }

    CHybridEncoder* encoder = nullptr;
    // Made only by the write-failure test, which deletes it itself and sets it back to null;
    // TearDown deletes it if that test ended early.
    CDumpErrorWatcher* watcher = nullptr;
    // Null until BuildTuned; RunTuned then leaves the tuner as it is.
    const Manifest::Service* tuned = nullptr;
    double recorded = 0; // seconds of the last recording
    // Seconds from the recorder's connection to the stop: the recording
    // branch takes the card's data from its first sample on, also while the
    // renderers still cue.
    ULONGLONG began = 0;
    double running = 0;
    ScratchFolder folder;
};

// The file holds the time recorded, less what passes before the first
// picture group starts after the tune (the muxers start on one; under load
// that has taken up to a second and more).
// At most the time recorded, or the time since the recorder was connected
// (its branch takes data while the renderers cue, a card frame and the
// decode order's lead on top).
void ExpectDuration(const Probe& p, double recorded, double running = 0)
{
    // With 3.0 s recorded and 4.2 s since the connection, 1.5 to 4.7 s pass. Without the second
    // time the upper limit is 3.3 s.
    EXPECT_GE(p.duration, recorded - 1.5) << p.raw;
    EXPECT_LE(p.duration, std::max(recorded + 0.3, running + 0.5)) << p.raw;
}

// Command table.

TEST_F(HybridRecorder, FrameRateSplitAndSizeCommands)
{
    // The last two rows show the fallback: 50 and 23.97 match none of the known rates and get code
    // 4, the same as 29.97. So 23.97 is not taken for 23.976.
    const struct {
        float fps;
        int code;
    } rates[] = {{23.976f, 1}, {24.0f, 2}, {25.0f, 3}, {29.97f, 4}, {30.0f, 5}, {50.0f, 4}, {23.97f, 4}};
    for (const auto& r : rates) {
        float fps = r.fps;
        EXPECT_EQ(Send(GMC_REC_SET_FRAME_RATE, &fps), 1);
        EXPECT_EQ(encoder->m_nFrameRateCode, r.code) << r.fps;
    }
    // Sizes from 1 to 4096 are kept and arm the split. A larger or negative size is stored as 0,
    // which turns it off, yet the command still answers 1.
    const struct {
        int mb, size, armed;
    } splits[] = {{0, 0, 0}, {1, 1, 1}, {4096, 4096, 1}, {4097, 0, 0}, {5000, 0, 0}, {-1, 0, 0}};
    for (const auto& s : splits) {
        EXPECT_EQ(SendInt(GMC_REC_SET_SPLIT_SIZE, s.mb), 1);
        EXPECT_EQ(encoder->m_nSplitSizeMB, s.size) << s.mb;
        // Starts at -1, which is neither of the two answers, so a query that writes nothing is
        // caught.
        int on = -1;
        EXPECT_EQ(Send(GMC_REC_GET_SPLIT_ON, &on), 0); // answers 0 when it succeeds
        EXPECT_EQ(on, s.armed) << s.mb;
    }
    // The width is in the upper 16 bits and the height in the lower: 0x02D00240 is 0x02D0 = 720 by
    // 0x0240 = 576. Zero chooses 640 by 480.
    const struct {
        unsigned size;
        int width, height;
    } sizes[] = {{0, 640, 480}, {0x02D00240, 720, 576}, {0x01600120, 352, 288}};
    for (const auto& s : sizes) {
        unsigned size = s.size;
        EXPECT_EQ(Send(GMC_REC_SET_VIDEO_SIZE, &size), 0);
        EXPECT_EQ(encoder->m_nWidth, s.width);
        EXPECT_EQ(encoder->m_nHeight, s.height);
    }
}

TEST_F(HybridRecorder, StoredSettingsAnswerOneAndMissingArgumentsZero)
{
    // Pairs each code with the field it must fill. Pointers to members let one loop send the
    // command and look straight at the field.
    const struct {
        int code;
        int32_t CRecorderComponent::*field;
    } stores[] = {
        {GMC_SET_RECORD_KIND, &CRecorderComponent::m_nRecordKind},
        {GMC_REC_SET_FORMAT, &CRecorderComponent::m_nFormat},
        {GMC_REC_SET_VIDEO_BITRATE, &CRecorderComponent::m_nVideoBitrate},
        {GMC_REC_SET_TV_SYSTEM, &CRecorderComponent::m_nTvSystem},
        {GMC_REC_SET_ENCODER_LEVEL, &CRecorderComponent::m_nEncoderLevel},
        {GMC_REC_SET_VBR, &CRecorderComponent::m_bVbr},
        {GMC_REC_SET_AUDIO_PARAM1, &CRecorderComponent::m_nAudioParam1},
        {GMC_REC_SET_AUDIO_PARAM2, &CRecorderComponent::m_nAudioParam2},
        {GMC_REC_SET_AUDIO_BITRATE, &CRecorderComponent::m_nAudioBitrateIndex},
        {GMC_REC_SET_PROFILE, &CRecorderComponent::m_nProfile},
    };
    int value = 3;
    for (const auto& s : stores) {
        // The value rises with each row, from 4 to 13, so a command that stores into its
        // neighbour's field leaves a number here that does not match.
        EXPECT_EQ(SendInt(s.code, ++value), 1) << s.code;
        EXPECT_EQ(encoder->*s.field, value) << s.code;
        EXPECT_EQ(Send(s.code, nullptr), 0) << s.code;
    }
    // These codes need an argument; null has to be answered with 0 and must not be dereferenced.
    for (int code : {GMC_REC_SELECT_VIDEO_ENCODER,
                     GMC_REC_SELECT_AUDIO_ENCODER,
                     GMC_REC_GET_AUDIO_FORMATS,
                     GMC_REC_SELECT_AUDIO_FORMAT,
                     GMC_REC_GET_VIDEO_ENCODERS,
                     GMC_REC_GET_AUDIO_ENCODERS,
                     GMC_REC_SET_FILE_NAME,
                     GMC_REC_GET_FILE_NAME,
                     GMC_REC_PREPARE_SINK,
                     GMC_REC_GET_STATS,
                     GMC_REC_SET_SPLIT_SIZE,
                     GMC_REC_SET_FRAME_RATE,
                     GMC_REC_TEARDOWN,
                     GMC_REC_HAS_ENCODERS,
                     GMC_REC_GET_PVR_CHANNEL,
                     GMC_SET_DIRECT_BURN,
                     GMC_BURN_SET_MODE,
                     GMC_BURN_GET_MODE,
                     GMC_BURN_GET_DRIVE_COUNT,
                     GMC_BURN_WRITE,
                     GMC_BURN_FINISH})
        EXPECT_EQ(Send(code, nullptr), 0) << code;
    // Not answered here.
    int out = 0;
    // These get a valid pointer, so the 0 comes from the code not being handled and not from a
    // missing argument.
    for (int code :
         {int(GMC_BUILD_GRAPH), int(GMC_SET_BURN_TARGET), int(GMC_GET_BURN_TARGET), int(GMC_SET_AUDIO_GAIN), 9999})
        EXPECT_EQ(Send(code, &out), 0) << code;
    // The encoder is the end of the chain: it is connected to by the capture and connects to
    // nothing itself.
    EXPECT_EQ(encoder->Connect(capture), 0);
    EXPECT_EQ(encoder->Disconnect(), 0);
    // 527 leaves the word alone without a pseudo-entry.
    out = 7;
    EXPECT_EQ(Send(GMC_REC_HAS_ENCODERS, &out), 1);
    EXPECT_EQ(out, 7);
    // A name that cannot be held whole is refused.
    std::string longName(400, 'a');
    EXPECT_EQ(Send(GMC_REC_SET_FILE_NAME, &longName[0]), 0);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_OUTPUT_FILE);
}

TEST_F(HybridRecorder, TheListsStartWithThePseudoEntriesAndWindowsMediaMakesAnAsfWriterOutsideTheGraph)
{
    for (int code : {GMC_REC_GET_VIDEO_ENCODERS, GMC_REC_GET_AUDIO_ENCODERS}) {
        CDShowDeviceList* list = nullptr;
        ASSERT_EQ(Send(code, &list), 1);
        ASSERT_NE(list, nullptr);
        ASSERT_GE(list->GetCount(), 2);
        EXPECT_STREQ(list->GetAt(0)->m_szFriendlyName, L"Window Media Format");
        EXPECT_STREQ(list->GetAt(1)->m_szFriendlyName, L"AVI Stream");
        EXPECT_EQ(list->GetAt(0)->m_nType, -256);
        EXPECT_EQ(list->GetAt(1)->m_nType, -16);
        // The same pseudo-entry is marked 1 in the video list and 2 in the audio list, so the
        // entry itself tells which list it was picked from.
        EXPECT_EQ(list->GetAt(0)->m_nInstance, code == GMC_REC_GET_VIDEO_ENCODERS ? 1 : 2);
        // Built once.
        CDShowDeviceList* again = nullptr;
        ASSERT_EQ(Send(code, &again), 1);
        // The same pointer comes back, so entries found by an earlier request can still be handed
        // to the select commands. ListEntry depends on this.
        EXPECT_EQ(again, list);
    }
    // The MP3 stand-in is appended to the audio list from the legacy list.
    EXPECT_NE(ListEntry(GMC_REC_GET_AUDIO_ENCODERS, L"Zorir MP3 Encoder"), nullptr);

    // Choosing Windows Media makes no multiplexer: HAS_ENCODERS reports 2 and m_pbfMux stays null.
    // The AVI choice further down reports 1.
    ASSERT_EQ(Send(GMC_REC_SELECT_VIDEO_ENCODER, ListEntry(GMC_REC_GET_VIDEO_ENCODERS, L"Window Media Format")), 1);
    EXPECT_EQ(Send(GMC_REC_CONFIGURE_AVI_MUX, nullptr), 0); // no AVI multiplexer
    int has = 0;
    EXPECT_EQ(Send(GMC_REC_HAS_ENCODERS, &has), 1);
    EXPECT_EQ(has, 2);
    EXPECT_EQ(encoder->m_pbfMux, nullptr);
    EXPECT_EQ(Send(GMC_REC_CREATE_SINK, nullptr), 1);
    ASSERT_NE(encoder->m_pbfSink, nullptr);
    EXPECT_STREQ(encoder->m_szNames[REC_NAME_SINK], "WMAsfWriter");
    // CREATE_SINK has made the writer and stored its name, but it is not in the graph until the
    // profile command below.
    EXPECT_NE(encoder->IsFilterInGraph(encoder->m_pbfSink), 1);
    // 528 puts it in; Wine's profile manager loads no profile.
    EXPECT_EQ(Send(GMC_REC_CONFIGURE_WMV_PROFILE, nullptr), 0);
    EXPECT_EQ(GraphName(encoder->m_pbfSink), "WMAsfWriter");

    ASSERT_EQ(Send(GMC_REC_SELECT_VIDEO_ENCODER, ListEntry(GMC_REC_GET_VIDEO_ENCODERS, L"AVI Stream")), 1);
    has = 0;
    EXPECT_EQ(Send(GMC_REC_HAS_ENCODERS, &has), 1);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(encoder->m_pbfSink, nullptr); // the selection removed the writer
    EXPECT_EQ(encoder->m_bAviMux, 1);
    EXPECT_EQ(encoder->m_nSinkType, -1);
    int avi = 0;
    // This query answers 0 although it works; the result is in the word.
    EXPECT_EQ(Send(GMC_REC_IS_AVI_MUX, &avi), 0);
    EXPECT_EQ(avi, 1);
    // The multiplexer may be missing, so its checks are conditional. The sink below has to be
    // created in either case.
    if (encoder->m_pbfMux) {
        char name[512] = {};
        EXPECT_EQ(Send(GMC_REC_GET_MUXER_NAME, name), 1);
        EXPECT_STREQ(name, "AVI Mux");
        // Wine's AVI Mux takes only part of the interleaving set-up: the
        // answer is its result, whatever it is.
        Send(GMC_REC_CONFIGURE_AVI_MUX, nullptr);
    }
    EXPECT_EQ(Send(GMC_REC_CREATE_SINK, nullptr), 1);
    EXPECT_STREQ(encoder->m_szNames[REC_NAME_SINK], "File Writer");
    EXPECT_EQ(GraphName(encoder->m_pbfSink), "File Writer");
}

TEST_F(HybridRecorder, TheOtherFirmsEncoderBringsItsMultiplexerAndFileWriter)
{
    CDeviceEntry* entry = ListEntry(GMC_REC_GET_VIDEO_ENCODERS, L"InterVideo Video Encoder");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(Send(GMC_REC_SELECT_VIDEO_ENCODER, entry), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(encoder->m_bHardwareEncoder, 1);
    // Choosing this encoder changes the sink type to 1, and CREATE_SINK then makes the file writer
    // that goes with it instead of the dump filter.
    EXPECT_EQ(encoder->m_nSinkType, 1);
    EXPECT_EQ(GraphName(encoder->m_pbfVideoCompressor), "InterVideo Video Encoder");
    EXPECT_EQ(GraphName(encoder->m_pbfMux), "InterVideo Multiplexer");
    EXPECT_EQ(Send(GMC_REC_CREATE_SINK, nullptr), 1);
    EXPECT_EQ(GraphName(encoder->m_pbfSink), "InterVideo File Writer");
    // 522 renews the multiplexer and the sink.
    EXPECT_EQ(Send(GMC_REC_RELEASE_HW_ENCODER, nullptr), 1);
    EXPECT_EQ(GraphName(encoder->m_pbfMux), "InterVideo Multiplexer");
    EXPECT_EQ(GraphName(encoder->m_pbfSink), "InterVideo File Writer");
    // The compressors and multiplexer go in once.
    EXPECT_EQ(Send(GMC_REC_CONNECT_AUDIO_CHAIN, nullptr), 1);
    EXPECT_EQ(Send(GMC_REC_REMOVE_AUDIO_CHAIN, nullptr), 1);
}

TEST_F(HybridRecorder, TheMpegEncoderComesAndGoesWithTheSoftwareEncoderSwitch)
{
    int out = 0;
    // The answer is 0 while the word receives 1, before the switch has been touched.
    EXPECT_EQ(Send(GMC_GET_DIRECT_BURN, &out), 0);
    EXPECT_EQ(out, 1);
    // Switching on creates the MPEG encoder and puts it in the graph. The chain, sample-rate and
    // profile commands need it: they answer 1 here and 0 at the end of the test, after it has been
    // switched off.
    ASSERT_EQ(SendInt(GMC_SET_DIRECT_BURN, 1), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(GraphName(encoder->m_pbfMpegEncoder), "Zorir MPEG Encoder");
    EXPECT_EQ(Send(GMC_REC_CONNECT_VIDEO_CHAIN, nullptr), 1);
    EXPECT_EQ(SendInt(GMC_REC_SET_AUDIO_SAMPLE_RATE, 48000), 1);
    EXPECT_EQ(encoder->m_nAudioSampleRate, 48000);
    // The blocks go in (the stand-in checks them when they are written).
    EXPECT_EQ(Send(GMC_REC_APPLY_VIDEO_SETTINGS, nullptr), 0);
    EXPECT_EQ(Send(GMC_REC_APPLY_AUDIO_SETTINGS, nullptr), 0);
    EXPECT_EQ(SendInt(GMC_REC_SET_SPLIT_SIZE, 100), 1);
    EXPECT_EQ(Send(GMC_REC_APPLY_PROFILE, nullptr), 1);
    EXPECT_EQ(Send(GMC_REC_PAUSE, nullptr), 0);
    EXPECT_EQ(Send(GMC_REC_RESUME, nullptr), 0);
    // Output to the named file, through the encoder.
    std::string path = Narrow(folder.File(L"enc.mpg"));
    EXPECT_EQ(Send(GMC_REC_SET_FILE_NAME, &path[0]), 1);
    // With the MPEG encoder present, setting the name creates no sink, since the encoder writes
    // the file itself. Compare the teardown test below, where the same command creates the dump
    // filter.
    EXPECT_EQ(encoder->m_pbfSink, nullptr);
    ASSERT_EQ(SendInt(GMC_SET_DIRECT_BURN, 0), 1);
    EXPECT_EQ(encoder->m_pbfMpegEncoder, nullptr);
    EXPECT_EQ(Send(GMC_REC_CONNECT_VIDEO_CHAIN, nullptr), 0);
    EXPECT_EQ(SendInt(GMC_REC_SET_AUDIO_SAMPLE_RATE, 48000), 0);
    EXPECT_EQ(Send(GMC_REC_APPLY_PROFILE, nullptr), 0);
}

TEST_F(HybridRecorder, TheTeardownChoosesTheMpegMuxerAndTheDumpFilter)
{
    // With no encoder chosen, the reset leads to the plain recording path: MPEG encoder off, sink
    // type 0 and the MPEG muxer in the graph. The sink follows when the name is set.
    ASSERT_EQ(SendInt(GMC_REC_TEARDOWN, 1), 1);
    EXPECT_EQ(encoder->m_bUseMpegEncoder, 0);
    EXPECT_EQ(encoder->m_nSinkType, 0);
    EXPECT_EQ(GraphName(encoder->m_pbfMux), "Zorir MPEG Muxer");
    std::string path = Narrow(folder.File(L"pvr.tmp"));
    ASSERT_EQ(Send(GMC_REC_SET_FILE_NAME, &path[0]), 1);
    EXPECT_EQ(GraphName(encoder->m_pbfSink), "Telvix Dump Filter");
    char back[MAX_PATH] = {};
    EXPECT_EQ(Send(GMC_REC_GET_FILE_NAME, back), 1);
    EXPECT_EQ(back, path);
    // A teardown without the reset keeps the sink.
    IBaseFilter* sink = encoder->m_pbfSink;
    ASSERT_EQ(SendInt(GMC_REC_TEARDOWN, 0), 1);
    EXPECT_EQ(encoder->m_pbfSink.Get(), sink);
    ASSERT_EQ(SendInt(GMC_REC_TEARDOWN, 1), 1);
    EXPECT_EQ(encoder->m_pbfSink, nullptr);
    // The query for the name needs a sink and answers 0 without one, although the name itself is
    // still stored.
    EXPECT_EQ(Send(GMC_REC_GET_FILE_NAME, back), 0);
    // 115 makes it again with the kept name.
    EXPECT_EQ(Send(GMC_REC_CREATE_SINK, nullptr), 1);
    EXPECT_EQ(GraphName(encoder->m_pbfSink), "Telvix Dump Filter");
    EXPECT_EQ(Send(GMC_REC_REMOVE_SINK, nullptr), 1);
    EXPECT_EQ(encoder->m_pbfSink, nullptr);
}

// The settings go into the MPEG encoder's blocks as the commands set them.
TEST_F(HybridRecorder, TheMpegEncoderBlocksReadBackAsTheCommandsSetThem)
{
    auto* mpeg = new CRecordingMpegEncoder;
    // The test's own reference keeps the object alive after RemoveMpegEncoder, so its fields can
    // be read up to the Release at the end.
    mpeg->AddRef();
    // Placed straight into the member instead of through GMC_SET_DIRECT_BURN, which would create
    // the registered encoder and leave no way to look inside.
    encoder->m_pbfMpegEncoder = TvxComPtr<IBaseFilter>(static_cast<IBaseFilter*>(mpeg));
    SendInt(GMC_REC_SET_FORMAT, 0);
    SendInt(GMC_REC_SET_TV_SYSTEM, 1);
    unsigned size = 0x02D00240;
    Send(GMC_REC_SET_VIDEO_SIZE, &size);
    SendInt(GMC_REC_SET_VIDEO_BITRATE, 6000000);
    float fps = 25.0f;
    Send(GMC_REC_SET_FRAME_RATE, &fps);
    SendInt(GMC_REC_SET_ENCODER_LEVEL, 5);
    SendInt(GMC_REC_SET_VBR, 0);
    EXPECT_EQ(Send(GMC_REC_APPLY_VIDEO_SETTINGS, nullptr), 0); // no caller reads the answer
    // Format 0 times 10 plus TV system 1: the recorder asked for the block that matches the two
    // settings.
    EXPECT_EQ(mpeg->videoAsked, 1);
    EXPECT_EQ(mpeg->video.nWidth, 720);
    EXPECT_EQ(mpeg->video.nHeight, 576);
    EXPECT_EQ(mpeg->video.nGop, 8); // outside 1..14: 8 for TV system 1
    // At a constant rate the average, minimum and maximum all equal the rate that was set.
    for (double rate : {mpeg->video.dBitRate, mpeg->video.dBitRate2, mpeg->video.dMinBitRate, mpeg->video.dMaxBitRate})
        EXPECT_EQ(rate, 6000000.0);
    EXPECT_EQ(mpeg->video.bConstantRate, 1);
    EXPECT_EQ(mpeg->video.bVariableRate, 0);
    EXPECT_EQ(mpeg->video.nFrameRateCode, 3);
    EXPECT_EQ(mpeg->video.dFrameRate, 25.0);
    EXPECT_EQ(mpeg->level[1], 5);
    // The whole list is compared, so an additional parameter or a different order fails too.
    EXPECT_EQ(mpeg->params, (std::vector<std::pair<int, int>>{{20, 1}, {22, 1}}));
    // Variable rate between the format's limit and the bit rate; other
    // formats keep GOPs of 1..4.
    SendInt(GMC_REC_SET_VBR, 1);
    SendInt(GMC_REC_SET_FORMAT, 2);
    fps = 23.976f;
    Send(GMC_REC_SET_FRAME_RATE, &fps);
    mpeg->gop = 12;
    Send(GMC_REC_APPLY_VIDEO_SETTINGS, nullptr);
    // The 12 offered by the encoder lies outside 1..4 for this format, so it is replaced by 2.
    EXPECT_EQ(mpeg->video.nGop, 2);
    // The average lies midway between the encoder's lower limit and the rate still set from above:
    // (2,000,000 + 6,000,000) / 2 = 4,000,000.
    EXPECT_EQ(mpeg->video.dBitRate, 4000000.0);
    EXPECT_EQ(mpeg->video.dBitRate2, 4000000.0);
    EXPECT_EQ(mpeg->video.dMinBitRate, 2000000.0);
    EXPECT_EQ(mpeg->video.dMaxBitRate, 6000000.0);
    EXPECT_EQ(mpeg->video.bVariableRate, 1);
    EXPECT_EQ(mpeg->video.bConstantRate, 0);
    // Compared with the double constant. The float 23.976f widened to double is a slightly
    // different number, so the recorder must write the exact rate and not pass on the argument.
    EXPECT_EQ(mpeg->video.dFrameRate, 23.976);
    // Audio block: mode, layer, index.
    SendInt(GMC_REC_SET_AUDIO_PARAM1, 2);
    SendInt(GMC_REC_SET_AUDIO_PARAM2, 1);
    SendInt(GMC_REC_SET_AUDIO_BITRATE, 11);
    EXPECT_EQ(Send(GMC_REC_APPLY_AUDIO_SETTINGS, nullptr), 0);
    // The two parameters cross over: the second one, 1, becomes the mode and the first one, 2, the
    // layer.
    EXPECT_EQ(mpeg->audio.nMode, 1);
    EXPECT_EQ(mpeg->audio.nLayer, 2);
    EXPECT_EQ(mpeg->audio.nBitRateIndex, 11);
    // System stream: the profile's block with the split size, and a split
    // callback that grants every split.
    SendInt(GMC_REC_SET_PROFILE, 3);
    SendInt(GMC_REC_SET_SPLIT_SIZE, 100);
    EXPECT_EQ(Send(GMC_REC_APPLY_PROFILE, nullptr), 1);
    EXPECT_EQ(mpeg->system.nFormat, 3);
    EXPECT_EQ(mpeg->system.nSplitSizeMB, 100);
    ASSERT_NE(mpeg->split, nullptr);
    // Called with null because the answer must not depend on the argument.
    EXPECT_EQ(mpeg->split(nullptr), 1);
    // Sampling rate, pause and resume.
    EXPECT_EQ(SendInt(GMC_REC_SET_AUDIO_SAMPLE_RATE, 48000), 1);
    EXPECT_EQ(SendInt(GMC_REC_SET_AUDIO_SAMPLE_RATE, 44100), 1);
    EXPECT_EQ(Send(GMC_REC_PAUSE, nullptr), 0);
    EXPECT_EQ(Send(GMC_REC_RESUME, nullptr), 0);
    // The calls in order: 48,000 Hz gives {1, 4}, 44,100 Hz gives {1, 2}, pause {2, 0} and resume
    // {3, 0}.
    EXPECT_EQ(mpeg->items, (std::vector<std::pair<int, int>>{{1, 4}, {1, 2}, {2, 0}, {3, 0}}));
    EXPECT_EQ(mpeg->params.back(), (std::pair<int, int>{18, 0}));
    // The encoder writes the named file itself; time-shift switches it to
    // stream output before the dump filter is made.
    std::string path = Narrow(folder.File(L"enc.mpg"));
    EXPECT_EQ(Send(GMC_REC_SET_FILE_NAME, &path[0]), 1);
    EXPECT_EQ(mpeg->file, path);
    EXPECT_EQ(SendInt(GMC_REC_PREPARE_SINK, 1), 1);
    // Setting the name selected mode 2, and preparing the time-shift sink then selected mode 1.
    EXPECT_EQ(mpeg->modes, (std::vector<int>{2, 1}));
    EXPECT_EQ(GraphName(encoder->m_pbfSink), "Telvix Dump Filter");
    // The encoder component lets go of the filter before the test drops its own reference, which
    // is the last use of the object here.
    encoder->RemoveMpegEncoder();
    mpeg->Release();
}

// Time-shift set-up.

TEST_F(HybridRecorder, PrepareSinkSendsTheFourDumpCallsInOrderAndMakesTheBlock)
{
    auto* sink = new CCallRecordingSink;
    sink->AddRef();
    // With a sink already in the member, PREPARE_SINK configures that one and does not create a
    // dump filter, so the calls arrive in the list.
    encoder->m_pbfSink = TvxComPtr<IBaseFilter>(static_cast<IBaseFilter*>(sink));
    // A length of zero minutes is refused before the sink is touched.
    EXPECT_EQ(SendInt(GMC_REC_PREPARE_SINK, 0), 0);
    EXPECT_TRUE(sink->calls.empty());
    ASSERT_EQ(SendInt(GMC_REC_PREPARE_SINK, 1), 1);
    // One minute is sized for 66 seconds, a tenth more than asked for. The 528,000 bytes a second
    // come from 4,000,000 bits of video and 224,000 bits of audio, divided by 8.
    const std::vector<std::string> expected = {"mode 1", "size " + std::to_string(528000ull * 66), "index 1",
                                               "seconds 60"};
    EXPECT_EQ(sink->calls, expected);
    int stats[4] = {};
    EXPECT_EQ(Send(GMC_REC_GET_STATS, stats), 1);
    EXPECT_EQ(stats[0], 60);
    // The size is spread over two ints, the lower half first. The casts through uint32_t keep a
    // set top bit in the lower half from spreading into the upper one.
    EXPECT_EQ(uint32_t(stats[2]) | (uint64_t(uint32_t(stats[3])) << 32), 528000ull * 66);
    void* channel = nullptr;
    EXPECT_EQ(Send(GMC_REC_GET_PVR_CHANNEL, &channel), 1);
    ASSERT_NE(channel, nullptr);
    auto* block = static_cast<CPvrSharedMemory*>(channel);
    EXPECT_EQ(block->GetMode(), CPvrSharedMemory::CREATOR);
    // Two entries a second for 60 seconds; the two-minute set-up below gives 240.
    EXPECT_EQ(block->GetEntryCount(), 120);
    EXPECT_NE(block->GetMutex(), nullptr);
    EXPECT_NE(block->GetEvent(), nullptr);
    // Every set-up makes a new block; removing the sink deletes it.
    ASSERT_EQ(SendInt(GMC_REC_PREPARE_SINK, 2), 1);
    EXPECT_EQ(encoder->m_pPvrMemory->GetEntryCount(), 240);
    EXPECT_EQ(Send(GMC_REC_REMOVE_SINK, nullptr), 1);
    EXPECT_EQ(encoder->m_pPvrMemory, nullptr);
    sink->Release();
}

TEST_F(HybridRecorder, TheBufferSizesFollowTheBitRates)
{
    // The size is (video bits + audio bits) / 8 * seconds * 1.1, where a video rate of 0 counts as
    // 4,000,000. Second row: (6,000,000 + 448,000) / 8 = 806,000 bytes a second, times 66 is
    // 53,196,000. The last row gives 15,293,520,000, which a 32-bit product would cut short.
    const struct {
        int video, layer, index, minutes;
        uint64_t bytes;
    } cases[] = {
        {0, 2, 11, 30, 1045440000ull},            // the defaults
        {6000000, 1, 13, 1, 53196000ull},         // layer 1's last entry, 448,000
        {6000000, 1, 14, 1, 52668000ull},         // outside: index 11, 384,000
        {0, 2, 14, 1, 548000ull * 66},            // layer 2's last entry, 384,000
        {0, 0, 13, 1, 528000ull * 66},            // layer 0: 224,000
        {15000000, 1, 13, 120, 1931000ull * 7920} // past 32 bits
    };
    for (const auto& c : cases) {
        // REMOVE_SINK at the end of the round empties the member, and a new sink starts with an
        // empty list, so calls[1] belongs to this row.
        auto* sink = new CCallRecordingSink;
        sink->AddRef();
        encoder->m_pbfSink = TvxComPtr<IBaseFilter>(static_cast<IBaseFilter*>(sink));
        SendInt(GMC_REC_SET_VIDEO_BITRATE, c.video);
        SendInt(GMC_REC_SET_AUDIO_PARAM1, c.layer);
        SendInt(GMC_REC_SET_AUDIO_BITRATE, c.index);
        ASSERT_EQ(SendInt(GMC_REC_PREPARE_SINK, c.minutes), 1);
        EXPECT_EQ(encoder->m_nTimeShiftBytes, c.bytes) << c.video << "/" << c.layer << "/" << c.index;
        // The shared sizing function takes seconds, not minutes, and must agree with what the
        // command stored.
        EXPECT_EQ(encoder->m_nTimeShiftBytes, TimeShiftBufferBytes(c.video, c.layer, c.index, c.minutes * 60));
        ASSERT_EQ(sink->calls.size(), 4u);
        EXPECT_EQ(sink->calls[1], "size " + std::to_string(c.bytes));
        Send(GMC_REC_REMOVE_SINK, nullptr);
        sink->Release();
    }
}

// Recordings.

TEST_F(HybridRecorder, KindOneRecordsTheServiceAsAProgramStream)
{
    int connected = 0;
    // The probe is taken after the graph has stopped, so the file is complete when it is read.
    const Probe p = Record(1, ServiceById(257), 3000, L"kind1.mpg", &connected);
    EXPECT_EQ(connected, 1);
    ASSERT_TRUE(p.ran);
    EXPECT_NE(p.formatName.find("mpeg"), std::string::npos) << p.raw;
    EXPECT_TRUE(p.Has("mpeg2video")) << p.raw;
    EXPECT_TRUE(p.Has("mp2")) << p.raw;
    ExpectDuration(p, recorded, running);
}

TEST_F(HybridRecorder, KindTwoRecordsTheWholeTransportStream)
{
    int connected = 0;
    const Probe p = Record(2, ServiceById(257), 3000, L"kind2.ts", &connected);
    // Kind 2 must really be connected as 2: with kind 1 the file would be a program stream of the
    // one service and the codec check below would miss the teletext and subtitles.
    EXPECT_EQ(connected, 2);
    ASSERT_TRUE(p.ran);
    EXPECT_EQ(p.formatName, "mpegts") << p.raw;
    // Every stream of the multiplex, the teletext and subtitles too.
    for (const char* codec : {"mpeg2video", "mp2", "dvb_teletext", "dvb_subtitle"})
        EXPECT_TRUE(p.Has(codec)) << codec << "\n" << p.raw;
    ExpectDuration(p, recorded, running);
}

TEST_F(HybridRecorder, TheRadioServiceRecordsItsSoundInKindsThreeAndOne)
{
    // The service has no picture, so both requests end up connected as kind 3 and give a file with
    // sound alone.
    for (int kind : {3, 1}) {
        int connected = 0;
        const std::wstring name = kind == 3 ? L"radio3.mpa" : L"radio1.mpa";
        const Probe p = Record(kind, ServiceById(259), 3000, name.c_str(), &connected);
        EXPECT_EQ(connected, 3) << kind;
        ASSERT_TRUE(p.ran);
        EXPECT_TRUE(p.Has("mp2")) << p.raw;
        EXPECT_FALSE(p.Has("mpeg2video")) << p.raw;
        ExpectDuration(p, recorded, running);
        // The next kind on a fresh chain.
        Stop();
        // The connections are taken apart before the components at their ends are deleted. The
        // graph and the builder stay, and the new encoder and capture are made on them.
        capture->Disconnect();
        delete renderer;
        // Set to null because BuildTuned makes a new renderer in the next round, and after the
        // last round nothing may refer to the deleted one.
        renderer = nullptr;
        delete encoder;
        encoder = new CHybridEncoder(graph, builder);
        delete capture;
        capture = NewCapture();
    }
}

// Time-shift ring: a small ring (low bit rates) run well past its size; the
// file never grows beyond it and the block gets two entries a second.
TEST_F(HybridRecorder, TheTimeShiftRingStaysWithinItsSizeAndIsIndexedTwiceASecond)
{
    BuildTuned(ServiceById(257), GM_MODE_TIMESHIFT);
    const std::wstring file = folder.File(L"pvr.tmp");
    PrepareRecording(1, file);
    // The bit rates have to be set before PREPARE_SINK, which works out the ring size from them.
    // They do not slow the card's stream down, so small numbers give a ring that fills quickly.
    SendInt(GMC_REC_SET_VIDEO_BITRATE, 8000);
    SendInt(GMC_REC_SET_AUDIO_PARAM1, 1);
    SendInt(GMC_REC_SET_AUDIO_BITRATE, 1);
    ASSERT_EQ(SendInt(GMC_REC_PREPARE_SINK, 1), 1);
    // 8,000 bits of video and 32,000 of audio are 5,000 bytes a second; times 66 that is a ring of
    // 330,000 bytes.
    const uint64_t ring = (8000 + 32000) / 8 * 66;
    EXPECT_EQ(encoder->m_nTimeShiftBytes, ring);
    ASSERT_EQ(capture->Connect(encoder), 1) << std::hex << g_LastError.GetError();
    RunTuned();
    Sleep(4000);
    const TelvixPvrHeader* header = encoder->m_pPvrMemory->GetHeader();
    ASSERT_NE(header, nullptr);
    // The indices move while the graph runs. Reading them under the block's mutex gives a first
    // and a last that belong together; it is released before Stop so that the writer is not held
    // up.
    WaitForSingleObject(encoder->m_pPvrMemory->GetMutex(), 1000);
    const int first = header->nFirstIndex, last = header->nLastIndex;
    ReleaseMutex(encoder->m_pPvrMemory->GetMutex());
    Stop();
    // Measured after Stop, when the dump filter no longer writes to the file.
    const uint64_t bytes = FileBytes(file);
    EXPECT_GT(bytes, ring / 2);
    EXPECT_LE(bytes, ring);
    // About 8 entries in 4 seconds; the oldest have been written over.
    EXPECT_GE(last, 5);
    EXPECT_LE(last, 10);
    // The first index has moved off 0, which shows that the ring really wrapped during the run and
    // that the size limit above was put to the test.
    EXPECT_GT(first, 0);
    EXPECT_LE(first, last);
}

// A write failure mid-recording: the dump filter stops writing, the watcher
// posts one report to the owner window, the file keeps what was written and
// the preview goes on.
TEST_F(HybridRecorder, AWriteFailureReachesTheOwnerOnceAndTheFileKeepsWhatWasWritten)
{
    const uint64_t limit = 300000;
    // Set before PrepareRecording creates the dump filter, and cleared again further down because
    // the variable belongs to the process and would make later recordings fail as well.
    SetEnvironmentVariableW(L"TELVIX_SIM_DUMP_FAIL_AFTER", std::to_wstring(limit).c_str());
    struct Owner {
        // A window procedure is a plain function without access to the test's variables, so the
        // counter's address travels in the window's user data. Matching the message and its code
        // keeps other messages from being counted.
        static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
        {
            if (msg == WM_TVX_PVR_DUMP_ERROR && wParam == TVX_PVR_DUMP_ERROR_CODE)
                ++*reinterpret_cast<int*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
            return DefWindowProcA(hWnd, msg, wParam, lParam);
        }
    };
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Owner::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TvxRecorderOwner";
    RegisterClassA(&wc);
    // A message-only window is not shown on screen but still receives posted messages, which is
    // what the watcher needs.
    HWND owner = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Lives on the test's stack while the window holds its address, so the window is destroyed
    // before the test returns.
    int reports = 0;
    SetWindowLongPtrA(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&reports));

    const std::wstring file = folder.File(L"fail.mpg");
    BuildTuned(ServiceById(257), GM_MODE_RECORD);
    PrepareRecording(1, file);
    ASSERT_EQ(capture->Connect(encoder), 1);
    // Started after the connection, when the dump filter it is to watch is part of the chain.
    watcher = new CDumpErrorWatcher;
    ASSERT_EQ(watcher->StartDumpErrorWatcher(GM_MODE_RECORD, owner), 1);
    TvxComPtr<ITvixDecStatus> status;
    ASSERT_EQ(status.QueryFrom(capture->m_pbfVideoDecoder, TVX_IID_ITvixDecStatus), S_OK);
    RunTuned();
    // Wait for the report, pumping.
    const ULONGLONG end = GetTickCount64() + 15000;
    while (!reports && GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(20);
    }
    EXPECT_EQ(reports, 1);
    // The picture goes on after the failure.
    int frames = 0;
    status->GetDeliveredFrames(&frames);
    // Pumps for another second, 20 rounds of 50 ms, so that a second report would be delivered and
    // counted before the final check.
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(50);
    }
    status->GetDeliveredFrames(&frames);
    EXPECT_GT(frames, 0);
    Stop();
    EXPECT_EQ(reports, 1);
    SetEnvironmentVariableW(L"TELVIX_SIM_DUMP_FAIL_AFTER", nullptr);
    // The file ends exactly at the limit: what was written before the failure stays, and nothing
    // is added after it.
    EXPECT_EQ(FileBytes(file), limit);
    const Probe p = RunFfprobe(file, folder.Path());
    ASSERT_TRUE(p.ran);
    EXPECT_TRUE(p.Has("mpeg2video")) << p.raw;
    // The watcher posts to the window, so it goes first. Setting the member to null keeps TearDown
    // from deleting it a second time.
    delete watcher;
    watcher = nullptr;
    DestroyWindow(owner);
}

// Disc kinds.

// The burning dialogs' progress callback.
class BurnProgress : public IBurnProgressCallback {
public:
    // Follows the COM rules: the out pointer is null on refusal, and a successful answer carries a
    // reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IBurnProgressCallback)
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&ref)); }
    // Counts down without deleting at zero, because the object is a member of the fixture and is
    // destroyed with it.
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&ref)); }
    HRESULT STDMETHODCALLTYPE Status(int code) override
    {
        // Keeps just the latest code. The interlocked store is safe whichever thread the engine
        // reports from.
        InterlockedExchange(&last, code);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Progress(int, int) override { return S_OK; }
    LONG ref = 1;
    LONG last = 0;
};

// Adds the burning side to the recorder fixture: a text file describes the simulated drives, and
// the disc muxer takes the place of the ordinary muxer and sink. The order matters: Drives comes
// before DiscKind, whose teardown makes the muxer; then the burn mode, the drive and
// GMC_BURN_WRITE are sent; RecordOntoTheDisc runs the graph; and GMC_BURN_FINISH closes the result
// before it is read back with isoinfo or ffprobe.
class HybridDisc : public HybridRecorder {
protected:
    void SetUp() override
    {
        HybridRecorder::SetUp();
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DIR", folder.Path().c_str());
    }
    void TearDown() override
    {
        // The base goes first, so the encoder and its disc muxer are gone before the variables
        // that describe the simulated drives disappear.
        HybridRecorder::TearDown();
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DRIVES", nullptr);
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DIR", nullptr);
    }
    // The engine reads its drives when the muxer is made (the teardown).
    void Drives(const char* drives)
    {
        const std::wstring file = folder.File(L"drives.txt");
        // CREATE_ALWAYS empties an existing file, so a second call within one test replaces the
        // drive list. The handle is closed before the variable is set, because the file is opened
        // without sharing.
        HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, drives, DWORD(strlen(drives)), &n, nullptr);
        CloseHandle(f);
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DRIVES", file.c_str());
    }
    // The steps of PrepareRecording without a file name, since the disc muxer writes the output
    // itself and no dump filter is needed.
    void DiscKind(int kind)
    {
        ASSERT_EQ(SendInt(GMC_SET_RECORD_KIND, kind), 1);
        ASSERT_EQ(capture->Command(GMC_SET_RECORD_KIND, &kind), 1);
        ASSERT_EQ(SendInt(GMC_REC_TEARDOWN, 1), 1);
        ASSERT_NE(encoder->m_pbfDirectBurnMux, nullptr);
    }
    // The service recorded onto the disc muxer for `ms`.
    void RecordOntoTheDisc(DWORD ms)
    {
        ASSERT_EQ(capture->Connect(encoder), 1) << std::hex << g_LastError.GetError();
        int connected = 0;
        capture->Command(GMC_GET_RECORD_KIND, &connected);
        // The capture must have connected the disc kind that was asked for and not fallen back to
        // another.
        EXPECT_EQ(connected, encoder->m_nRecordKind);
        EXPECT_EQ(GraphName(encoder->m_pbfDirectBurnMux), "Zorir MPEG DirectBurn Muxer");
        recorded = RunFor(ms);
    }
    std::string IsoInfo(const std::wstring& image, const std::wstring& out)
    {
        const std::string ui = tvx::rec::test::UnixPath(image), uo = tvx::rec::test::UnixPath(out);
        std::string text;
        // The first command extracts the recording into the file `out`; the second prints the
        // volume descriptor, which is the text returned. The paths stand in single quotes, so they
        // must not contain one.
        EXPECT_TRUE(tvx::rec::test::RunUnix("/usr/bin/isoinfo -i '" + ui + "' -x '/RECORD.MPG;1' > '" + uo +
                                                "'; /usr/bin/isoinfo -d -i '" + ui + "'",
                                            folder.Path(), text));
        return text;
    }
    void ExpectRecording(const std::wstring& file, double seconds)
    {
        const Probe p = RunFfprobe(file, folder.Path());
        ASSERT_TRUE(p.ran);
        EXPECT_NE(p.formatName.find("mpeg"), std::string::npos) << p.raw;
        EXPECT_TRUE(p.Has("mpeg2video") && p.Has("mp2")) << p.raw;
        // Without the time since the connection, the upper limit is 0.3 s above the time recorded.
        ExpectDuration(p, seconds);
    }
    BurnProgress progress;
};

// Erase, write and close a simulated DVD-RW by the burning codes, each
// answering 1 when the engine succeeded and 0 when it failed.
TEST_F(HybridDisc, KindFourErasesWritesAndClosesTheDvdRw)
{
    // The name, the 0x4000020 and the 2048 of this line come back through the drive and disc
    // queries below, so they have to change together.
    Drives("Zentavo DVD-RW | 0x4000020 | 4 | closed | 0 | 2048\n");
    BuildTuned(ServiceById(257), GM_MODE_RECORD);
    DiscKind(4);
    int available = 0;
    EXPECT_EQ(Send(GMC_BURN_IS_AVAILABLE, &available), 0); // answers through the word
    EXPECT_EQ(available, 1);
    // An unknown mode is refused, and the valid one that follows still works.
    EXPECT_EQ(SendInt(GMC_BURN_SET_MODE, 9), 0);
    ASSERT_EQ(SendInt(GMC_BURN_SET_MODE, TVX_BURN_MODE_DVD), 1);
    int mode = 0;
    EXPECT_EQ(Send(GMC_BURN_GET_MODE, &mode), 1);
    EXPECT_EQ(mode, TVX_BURN_MODE_DVD);
    int count = 0;
    ASSERT_EQ(Send(GMC_BURN_GET_DRIVE_COUNT, &count), 1);
    EXPECT_EQ(count, 1);
    // The first member is the index of the drive asked about; the others are filled in by the
    // command.
    TvxBurnDriveQuery drive{0, nullptr, 0, -1};
    EXPECT_EQ(Send(GMC_BURN_GET_DRIVE_INFO, &drive), 1);
    ASSERT_NE(drive.pszName, nullptr);
    EXPECT_STREQ(drive.pszName, "Zentavo DVD-RW");
    EXPECT_EQ(drive.nCaps, 0x4000020);
    EXPECT_EQ(drive.nDiscType, TVX_DISC_DVD_RW);
    // Only index 0 exists in a list of one drive, so 2 is refused.
    EXPECT_EQ(SendInt(GMC_BURN_SELECT_DRIVE, 2), 0);
    ASSERT_EQ(SendInt(GMC_BURN_SELECT_DRIVE, 0), 1);
    EXPECT_EQ(Send(GMC_BURN_REFRESH, nullptr), 1);
    TvxBurnDiscQuery disc{};
    EXPECT_EQ(Send(GMC_BURN_GET_DISC_INFO, &disc), 1);
    EXPECT_EQ(disc.nStatus, TVX_DISC_STATUS_CLOSED);
    EXPECT_EQ(Send(GMC_BURN_SET_CALLBACK, &progress), 1);
    TvxBurnWriteRecord write{2, "C:\\"};
    EXPECT_EQ(Send(GMC_BURN_WRITE, &write), 0); // a closed disc takes nothing
    // Starting erases the disc, after which the query reports it blank and the write refused just
    // above is accepted.
    ASSERT_EQ(Send(GMC_BURN_START, &progress), 1);
    EXPECT_EQ(progress.last, TVX_BURN_STATUS_ERASING);
    EXPECT_EQ(Send(GMC_BURN_GET_DISC_INFO, &disc), 1);
    EXPECT_EQ(disc.nStatus, TVX_DISC_STATUS_BLANK);
    EXPECT_GT(disc.nFreeBlocks, 0);
    EXPECT_EQ(disc.nBlockSize, 2048);
    int left = -1;
    EXPECT_EQ(Send(GMC_BURN_GET_TIME_LEFT, &left), 1);
    EXPECT_GT(left, 0);
    ASSERT_EQ(Send(GMC_BURN_WRITE, &write), 1);
    EXPECT_EQ(progress.last, TVX_BURN_STATUS_WRITING);
    RecordOntoTheDisc(3000);
    // The second member becomes the volume name. The space turns into an underscore on the disc,
    // which is why CH012_0315_2130 is looked for below.
    TvxBurnFinishRecord finish{0x00100000, "CH012 0315_2130"};
    ASSERT_EQ(Send(GMC_BURN_FINISH, &finish), 1);
    EXPECT_EQ(Send(GMC_BURN_GET_DISC_INFO, &disc), 1);
    EXPECT_EQ(disc.nStatus, TVX_DISC_STATUS_CLOSED);
    EXPECT_EQ(Send(GMC_BURN_FINISH, &finish), 0); // closed already
    const std::wstring extracted = folder.File(L"record.mpg");
    const std::string info = IsoInfo(folder.File(L"disc0.iso"), extracted);
    EXPECT_NE(info.find("Volume id: CH012_0315_2130"), std::string::npos) << info;
    ExpectRecording(extracted, recorded);
    int burn = 0;
    EXPECT_EQ(Send(GMC_BURN_RELEASE, &burn), 0); // answers through the word
    EXPECT_EQ(burn, 1);
    // The release removes the muxer and also the encoder proxy that belongs to it.
    EXPECT_EQ(encoder->m_pbfDirectBurnMux, nullptr);
    EXPECT_EQ(encoder->m_pEncoderProxy, nullptr);
}

// Kinds 5 and 6 write into the recording's file name instead of a drive: an
// ISO image, or the bare program stream.
TEST_F(HybridDisc, KindsFiveAndSixWriteImageFiles)
{
    for (int kind : {5, 6}) {
        Drives("Virtual Drive | 0x7000020 | 0 | blank | 0 | 2048\n");
        // The chain is built once; the second round uses it again after the Disconnect at the end
        // of the first.
        if (kind == 5)
            BuildTuned(ServiceById(257), GM_MODE_RECORD);
        DiscKind(kind);
        ASSERT_EQ(SendInt(GMC_BURN_SET_MODE, TVX_BURN_MODE_IMAGE), 1);
        // Before the name is set the image output is not ready.
        std::string missing = Narrow(folder.File(L"none\\PVR.tmp"));
        Send(GMC_REC_SET_FILE_NAME, &missing[0]);
        EXPECT_EQ(SendInt(GMC_BURN_SELECT_DRIVE, 0), 0) << kind;
        const std::wstring image = folder.File(kind == 5 ? L"image5.tmp" : L"image6.tmp");
        std::string path = Narrow(image);
        Send(GMC_REC_SET_FILE_NAME, &path[0]); // the software encoder is off: the name is kept
        // The same command now succeeds because the name points into the scratch folder, which
        // exists.
        ASSERT_EQ(SendInt(GMC_BURN_SELECT_DRIVE, 0), 1) << kind;
        EXPECT_EQ(Send(GMC_BURN_SET_CALLBACK, &progress), 1);
        TvxBurnWriteRecord write{0, "C:\\"};
        ASSERT_EQ(Send(GMC_BURN_WRITE, &write), 1);
        RecordOntoTheDisc(3000);
        TvxBurnFinishRecord finish{0x00100000, "CH001 0101_0000"};
        ASSERT_EQ(Send(GMC_BURN_FINISH, &finish), 1);
        // Kind 5 leaves an ISO image, from which the stream is extracted first. For kind 6 the
        // file is the program stream itself and is probed directly.
        if (kind == 5) {
            const std::wstring extracted = folder.File(L"record5.mpg");
            const std::string info = IsoInfo(image, extracted);
            EXPECT_NE(info.find("Volume id: CH001_0101_0000"), std::string::npos) << info;
            ExpectRecording(extracted, recorded);
        } else {
            ExpectRecording(image, recorded);
        }
        int burn = 0;
        Send(GMC_BURN_RELEASE, &burn);
        capture->Disconnect();
    }
}

// The capture sets the disc muxer up as it connects it: the system block of
// index 4 written back, the picture rate of the decoder's downstream (25
// frames a second here) and items 3 and 12 on.
TEST_F(HybridDisc, TheCaptureSetsTheDiscMuxerUpAsItConnectsIt)
{
    Drives("Zentavo DVD-RW | 0x4000020 | 4 | blank | 2295104 | 2048\n");
    BuildTuned(ServiceById(257), GM_MODE_RECORD);
    DiscKind(4);
    HRESULT hr = S_OK;
    // Made directly from the class and not through its registration, so that the test keeps a
    // typed pointer and can read the stored items with Item().
    CUnknown* unknown = CZorirBurnMuxer::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    auto* muxer = static_cast<CZorirBurnMuxer*>(unknown);
    TvxComPtr<IBaseFilter> filter;
    // Called on the object itself because it was created without an outer owner. The reference
    // held by `filter` keeps `muxer` valid until the end of the test.
    ASSERT_EQ(muxer->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
    TvxComPtr<IZorirSystemSettings> system;
    ASSERT_EQ(system.QueryFrom(filter, IID_IZorirSystemSettings), S_OK);
    ZorirSystemBlock block = {};
    // A marker: if the capture wrote a fresh block instead of the one it had read, the 77 would be
    // gone afterwards.
    block.nSplitSizeMB = 77;
    ASSERT_EQ(system->SetSystemBlock(&block), S_OK);
    // Takes the place of the muxer that DiscKind had made, so the connection below works on the
    // object the test can look into.
    encoder->m_pbfDirectBurnMux = filter;
    ASSERT_EQ(capture->Connect(encoder), 1) << std::hex << g_LastError.GetError();
    // The rate is stored in thousandths of a frame: 25 frames a second become 25000.
    EXPECT_EQ(muxer->Item(16), 25000);
    EXPECT_EQ(muxer->Item(3), 1);
    EXPECT_EQ(muxer->Item(12), 1);
    ASSERT_EQ(system->GetSystemBlock(4, &block), S_OK);
    EXPECT_EQ(block.nSplitSizeMB, 77); // read and written back unchanged
    // Undone in reverse: first the connection, then the filter's place in the graph, then the
    // encoder's pointer, so that TearDown finds nothing left of it.
    capture->Disconnect();
    encoder->RemoveFilter(filter);
    encoder->m_pbfDirectBurnMux.Reset();
}

} // namespace
