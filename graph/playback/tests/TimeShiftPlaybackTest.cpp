// Time-shift playback under Wine: the recorder stand-ins write a ring file
// (demultiplexer -> muxer -> dump filter in ring mode) and index it in the
// time-shift block; the playback manager plays the ring through the
// time-shift file reader and splitter stand-ins with pictures, reports what
// is buffered and where it plays, seeks by entries, and leaves its command
// words in the block.
#include <windows.h>

#include <gtest/gtest.h>

// First: the strsafe.h the graph headers bring bans the swprintf it uses.
#include "RecordingTestSupport.h"

#include <string>
#include <vector>

#include "DemuxTestSupport.h"
#include "FilePlaybackComponent.h"
#include "GraphCommands.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "LastError.h"
#include "PlaybackCore.h"
#include "PlaybackGraphManager.h"
#include "PlaybackTestSupport.h"
#include "PvrSharedMemory.h"
#include "RegisteredLibraries.h"
#include "TestStreams.h"
#include "TvixRecorderInterfaces.h"
#include "ZorirEncoderInterfaces.h"

namespace {

using namespace tvx::sim::test;
using namespace tvx::rec::test;
using namespace tvx::playtest;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new RegisteredLibraries({L"TelvixSimRecording.dll", L"TelvixSimMpeg2Demux.dll", L"TelvixSimTimeShift.dll",
                             L"TvixDec.ax", L"TelvixSimAudioDecoder.dll"}));

constexpr int32_t kSeconds = 60;
constexpr int32_t kEntries = 2 * kSeconds;
constexpr LONGLONG kRing = 600000; // less than the stream: the ring wraps

IBaseFilter* Create(REFCLSID clsid)
{
    IBaseFilter* f = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f)),
              S_OK);
    return f;
}

// The live side: the composed transport stream through the demultiplexer
// and the program-stream muxer into the dump filter's ring, with the index
// in the block. Fed whole, then stopped: the ring stays as written.
bool WriteRing(const std::wstring& path)
{
    IGraphBuilder* graph = nullptr;
    if (CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(&graph)) != S_OK)
        return false;
    auto* source = new CTestSource({StreamType()}, 4, 65536);
    source->AddRef();
    graph->AddFilter(source, L"Source");
    std::vector<IBaseFilter*> filters = {Create(TVX_CLSID_MPEG2Demultiplexer), Create(CLSID_TvixDumpFilter),
                                         FindByFriendlyName(TVX_ZORIR_PS_MUXER_NAME)};
    bool ok = filters[0] && filters[1] && filters[2];
    IBaseFilter *demux = filters[0], *dump = filters[1], *mux = filters[2];
    if (ok) {
        graph->AddFilter(demux, L"MPEG-II Demux");
        graph->AddFilter(dump, L"Telvix Dump Filter");
        graph->AddFilter(mux, TVX_ZORIR_PS_MUXER_NAME);
        ok = graph->ConnectDirect(source->OutputPin(), PinNamed(demux, L"MPEG-2 Stream"), nullptr) == S_OK;
        IMpeg2Demultiplexer* dmx = Query<IMpeg2Demultiplexer>(demux, IID_IMpeg2Demultiplexer);
        struct Out {
            const wchar_t* name;
            GUID major, sub;
            ULONG pid;
            const wchar_t* muxIn;
        } outs[] = {{L"Video1", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, 0x100, L"Input Video"},
                    {L"Audio1", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, 0x101, L"Input Audio"}};
        for (const Out& o : outs) {
            CMediaType mt = SimpleType(o.major, o.sub);
            IPin* pin = nullptr;
            ok = ok && dmx && dmx->CreateOutputPin(&mt, const_cast<LPWSTR>(o.name), &pin) == S_OK;
            if (pin) {
                ok = ok && MapPid(pin, o.pid, MEDIA_ELEMENTARY_STREAM) == S_OK &&
                     graph->ConnectDirect(pin, PinNamed(mux, o.muxIn), nullptr) == S_OK;
                pin->Release();
            }
        }
        if (dmx)
            dmx->Release();
        ok = ok && graph->ConnectDirect(PinNamed(mux, L"Output"), PinNamed(dump, L"In"), nullptr) == S_OK;
        IFileSinkFilter* sink = Query<IFileSinkFilter>(dump, IID_IFileSinkFilter);
        ITvixDumpFilter* d = Query<ITvixDumpFilter>(dump, IID_ITvixDumpFilter);
        ok = ok && sink && d && sink->SetFileName(path.c_str(), nullptr) == S_OK && d->SetRingMode(1) == S_OK &&
             d->SetRingSize(kRing) == S_OK && d->SetIndexing(1) == S_OK && d->SetRingSeconds(kSeconds) == S_OK;
        if (sink)
            sink->Release();
        if (d)
            d->Release();
    }
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    if (ok && control && SUCCEEDED(control->Run())) {
        std::vector<uint8_t> s;
        for (int i = 0; i < 2; ++i) { // twice over: more than the ring holds
            const std::vector<uint8_t> once = tvx::ts::test::ReadStream("basic188");
            s.insert(s.end(), once.begin(), once.end());
        }
        for (size_t i = 0; ok && i < s.size(); i += 40000) {
            CTestSource::Sample smp;
            smp.data.assign(s.begin() + long(i), s.begin() + long(std::min(s.size(), i + 40000)));
            ok = source->Send(smp) == S_OK;
        }
        source->EndOfStream();
        IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
        long code = 0;
        ok = ok && events && events->WaitForCompletion(10000, &code) == S_OK;
        if (events)
            events->Release();
    }
    if (control) {
        control->Stop();
        control->Release();
    }
    for (IBaseFilter* f : filters)
        if (f) {
            graph->RemoveFilter(f);
            f->Release();
        }
    graph->RemoveFilter(source);
    graph->Release();
    source->Release();
    return ok;
}

class TimeShiftPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGraphFactory::s_dwDestroyWaitMs = 0;
        g_LastError.Clear();
        block = std::make_unique<CPvrSharedMemory>(CPvrSharedMemory::CREATOR, TVX_PVR_BLOCK_NAME, TVX_PVR_EVENT_NAME,
                                                   TVX_PVR_MUTEX_NAME, kEntries);
        ASSERT_NE(block->GetHeader(), nullptr);
    }
    void TearDown() override
    {
        factory.DestroyGraph(manager);
        CGraphFactory::s_dwDestroyWaitMs = 1000;
    }
    // The manager in time-shift mode with the block and its layout, as the
    // live graph hands them over.
    int OpenRing(const std::wstring& path)
    {
        manager = NewPlaybackManager(factory, 1);
        if (!manager)
            return -1;
        void* pvr = block.get();
        PVR_LAYOUT layout = {kSeconds, 0, uint64_t(kRing)};
        if (manager->Command(GMC_PLAY_SET_PVR_CHANNEL, &pvr) != 1 ||
            manager->Command(GMC_PLAY_SET_PVR_LAYOUT, &layout) != 1)
            return -1;
        std::string narrow(path.begin(), path.end());
        return manager->Command(GMC_PLAY_OPEN, const_cast<char*>(narrow.c_str()));
    }
    int32_t Command() const { return block->GetHeader()->nCommand; }
    CGraphFactory factory{3};
    CPlaybackGraphManager* manager = nullptr;
    std::unique_ptr<CPvrSharedMemory> block;
    ScratchFolder folder;
};

TEST_F(TimeShiftPlayback, RingPlaysWithPicturesReportsAndSeeksByEntries)
{
    const std::wstring path = folder.File(L"pvr.tmp");
    ASSERT_TRUE(WriteRing(path));
    ASSERT_EQ(ReadFileBytes(path).size(), size_t(kRing));
    const TelvixPvrHeader* h = block->GetHeader();
    ASSERT_NE(h->nFirstIndex, h->nLastIndex) << "the dump filter indexed nothing";

    // Each seek's flush waits for the reading thread: a reading thread that
    // took the seek or delivered inside the flush would do so on every seek.
    SetEnvironmentVariableA("TELVIX_SIM_TIMESHIFT_HOLD_FLUSH", "1");
    const int opened = OpenRing(path);
    SetEnvironmentVariableA("TELVIX_SIM_TIMESHIFT_HOLD_FLUSH", nullptr);
    ASSERT_EQ(opened, 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(Command(), TVX_PVR_CMD_ATTACH);
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"Telvix File Reader"));
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"Telvix Mpeg2 Splitter"));
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_TIMESHIFT), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(Command(), TVX_PVR_CMD_CONNECTED);
    ASSERT_EQ(manager->Run(), 1);
    ASSERT_TRUE(WaitForPicture(manager->m_pBasicVideo, 20000)) << "no picture of the ring";

    SavePng(manager, L"Telvix time-shift playback", "playback_timeshift");

    // What is buffered and where playback stands: the reader keeps the
    // block's current position inside the indexed span.
    int32_t entries = 0, position = -1;
    ASSERT_EQ(manager->Command(GMC_PLAY_GET_DURATION, &entries), 1);
    EXPECT_GE(entries, 2);
    EXPECT_LE(entries, kEntries);
    uint64_t current = 0;
    for (int i = 0; i < 20 && !current; ++i, Sleep(100))
        current = TvxPvrJoin(h->nCurPosLow, h->nCurPosHigh);
    EXPECT_NE(current, 0u) << "the reader wrote no position";
    EXPECT_LT(current, uint64_t(kRing));
    ASSERT_EQ(manager->Command(GMC_PLAY_GET_POSITION, &position), 1);
    EXPECT_GE(position, 0);
    EXPECT_LE(position, 8);

    // Seeks by entries: the command word and the entry's position go to
    // the block, and the pictures go on from there. A seek to where the last
    // one went, and one past what is buffered (kept to the newest entry),
    // too; each seek flushes while the graph is paused for it.
    for (int32_t offset : {0, 3, 3, 0, 1000}) {
        SCOPED_TRACE(offset);
        const PvrRing ring = {kEntries, h->nFirstIndex, h->nLastIndex};
        int32_t entry = -1;
        ASSERT_TRUE(PvrSeekEntry(ring, offset, &entry));
        int32_t k = offset;
        ASSERT_EQ(manager->Command(GMC_PLAY_SET_POSITION, &k), 1);
        EXPECT_EQ(Command(), TVX_PVR_CMD_SEEK);
        const TelvixPvrEntry* target = block->GetEntry(entry);
        EXPECT_EQ(TvxPvrJoin(h->nSeekPosLow, h->nSeekPosHigh), TvxPvrJoin(target->nPosLow, target->nPosHigh));
        EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 10000));
    }

    factory.DestroyGraph(manager);
    manager = nullptr;
    EXPECT_EQ(Command(), TVX_PVR_CMD_DETACH);
}

// A ring the reader cannot open, or a missing reader: the open fails and
// says why.
TEST_F(TimeShiftPlayback, WithoutTheReaderOrTheSplitterTheOpenFails)
{
    const std::wstring path = folder.File(L"pvr.tmp");
    ASSERT_TRUE(WriteRing(path));
    struct Case {
        const char* fail;
        int32_t error;
    } cases[] = {{"reader", LASTERR_PLAY_NO_SOURCE}, {"ringsplitter", LASTERR_PLAY_TIMESHIFT_SPLITTER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", c.fail);
        g_LastError.Clear();
        EXPECT_NE(OpenRing(path), 1);
        EXPECT_EQ(g_LastError.GetError(), c.error);
        SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", nullptr);
        factory.DestroyGraph(manager);
        manager = nullptr;
    }
}

} // namespace
