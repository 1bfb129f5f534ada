// The DirectBurn muxer stand-in registered into the test prefix: drives and
// discs from a drive file, erase, open and close of a simulated DVD-RW with
// the progress reported on the engine's own thread, the demultiplexer's
// video and audio recorded onto the disc in Wine's graph, the disc image
// read with isoinfo and its recording with ffprobe; the two image kinds;
// discs that are missing, closed, full or write-once, and a failing drive.
#include <initguid.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "BurnEngine.h"
#include "DemuxTestSupport.h"
#include "EncoderProxy.h"
#include "EncoderProxyInterfaces.h"
#include "ProbeSupport.h"
#include "RecordingTestSupport.h"
#include "RegisteredLibraries.h"
#include "TestStreams.h"
#include "ZorirEncoderInterfaces.h"

using namespace tvx::sim::test;
using namespace tvx::rec::test;

namespace {

::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new RegisteredLibraries({L"TelvixSimBurn.dll", L"TelvixSimMpeg2Demux.dll"}));

// The burning dialogs' callback: records what arrives, and on which thread.
class Recorder : public IBurnProgressCallback {
public:
    // One callback as it arrived; the thread is kept so that a test can tell later who made the
    // call.
    struct Event {
        int kind; // 1 status, 2 percent
        int value;
        DWORD thread;
    };
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        // The out pointer is already null here, so a refused interface leaves the caller nothing
        // to release.
        if (iid != IID_IUnknown && iid != IID_IBurnProgressCallback)
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&ref)); }
    // Never deletes, because the object is a member of the fixture. The count starts at 1 for the
    // fixture itself, so a test can compare it with 1 to see whether the engine gave back every
    // reference it took.
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&ref)); }
    HRESULT STDMETHODCALLTYPE Status(int code) override { return Add(1, code); }
    HRESULT STDMETHODCALLTYPE Progress(int percent, int) override { return Add(2, percent); }
    // Runs on the thread that makes the callback, so the thread id has to be taken here. The lock
    // guards the vector while it grows.
    HRESULT Add(int kind, int value)
    {
        CAutoLock l(&lock);
        events.push_back({kind, value, GetCurrentThreadId()});
        return S_OK;
    }
    std::vector<int> Statuses()
    {
        std::vector<int> out;
        for (const Event& e : events)
            if (e.kind == 1)
                out.push_back(e.value);
        return out;
    }
    // The last percentage to arrive, not the highest, or -1 when none came. An operation that
    // breaks off therefore shows how far it got.
    int LastPercent()
    {
        int p = -1;
        for (const Event& e : events)
            if (e.kind == 2)
                p = e.value;
        return p;
    }
    // One event from the calling thread is enough to fail. An empty list also gives false, so an
    // operation that reports nothing cannot pass for one that reports from the right thread.
    bool OnOtherThreads()
    {
        for (const Event& e : events)
            if (e.thread == GetCurrentThreadId())
                return false;
        return !events.empty();
    }
    void Clear() { events.clear(); }
    LONG ref = 1;
    CCritSec lock;
    std::vector<Event> events;
};

struct BurnGraph : ::testing::Test {
    // Set before a test makes the muxer; the tests later look for the simulated discs in this
    // folder as disc0.iso, disc4.iso and so on.
    void SetUp() override { SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DIR", folder.Path().c_str()); }
    void TearDown() override
    {
        // The graph is stopped before anything is released, so no sample is still on its way
        // through the filters when their references go.
        if (control) {
            control->Stop();
            control->Release();
        }
        if (settings)
            settings->Release();
        for (IBaseFilter* f : filters)
            f->Release();
        if (graph) {
            // Zero proves that the test and the filters hold no reference to the graph any more.
            // It can only hold once control, settings and the filters have been released above.
            EXPECT_EQ(graph->Release(), 0u);
        }
        if (source)
            source->Release();
        // A null value removes the variable, so the next test in this process does not inherit
        // this one's drives or folder.
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DRIVES", nullptr);
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DIR", nullptr);
    }
    // CREATE_ALWAYS replaces an earlier drive file. The variable is set only after the handle is
    // closed, so whoever follows it finds the complete text.
    void WriteDrives(const char* drives)
    {
        const std::wstring file = folder.File(L"drives.txt");
        HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, drives, DWORD(strlen(drives)), &n, nullptr);
        CloseHandle(f);
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DRIVES", file.c_str());
    }
    // The engine reads its drives when the muxer is made.
    void MakeMuxer(const char* drives)
    {
        WriteDrives(drives);
        ASSERT_EQ(CoCreateInstance(CLSID_ZorirMpegMuxer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&muxer)),
                  S_OK);
        // The list owns this reference and TearDown releases it; the muxer member is only a second
        // name for the same pointer and must not be released as well.
        filters.push_back(muxer);
        settings = Query<IZorirMuxSettings4>(muxer, IID_IZorirMuxSettings4);
        ASSERT_NE(settings, nullptr);
    }
    std::string Name(int drive)
    {
        char* name = nullptr;
        EXPECT_EQ(settings->GetDriveName(drive, &name), S_OK);
        return name ? name : "";
    }
    // Expects a selected drive: without one the call fails, the expectation is reported and the
    // initial -1 may come back.
    int Status()
    {
        int s = -1;
        EXPECT_EQ(settings->GetDiscValue1(&s), S_OK);
        return s;
    }
    // source -> demultiplexer -> the muxer's two inputs; basic188 through it.
    void Record()
    {
        // The tests call this between WriteTrack and FinishDisc, with the muxer already made. It
        // returns void because the ASSERT macros leave the function with a plain return, which
        // also means that a failure here ends this helper and not the test that called it.
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        source = new CTestSource({StreamType()}, 4, 65536);
        // The fixture's own reference, apart from the graph's, since TearDown uses source after
        // the graph is gone.
        source->AddRef();
        ASSERT_EQ(graph->AddFilter(source, L"Source"), S_OK);
        IBaseFilter* demux = nullptr;
        ASSERT_EQ(CoCreateInstance(TVX_CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&demux)),
                  S_OK);
        filters.push_back(demux);
        ASSERT_EQ(graph->AddFilter(demux, L"MPEG-II Demux"), S_OK);
        ASSERT_EQ(graph->AddFilter(muxer, TVX_ZORIR_BURN_MUXER_NAME), S_OK);
        ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), PinNamed(demux, L"MPEG-2 Stream"), nullptr), S_OK);
        IMpeg2Demultiplexer* dmx = Query<IMpeg2Demultiplexer>(demux, IID_IMpeg2Demultiplexer);
        // One row per elementary stream: the demultiplexer pin to create, its media type, the PID
        // mapped to it and the muxer input it feeds. A third stream would need a row here and an
        // input on the muxer.
        struct {
            const wchar_t* name;
            GUID major, sub;
            ULONG pid;
            const wchar_t* input;
        } pins[] = {{L"Video1", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, 0x100, L"Input Video"},
                    {L"Audio1", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, 0x101, L"Input Audio"}};
        for (auto& p : pins) {
            CMediaType mt = SimpleType(p.major, p.sub);
            IPin* pin = nullptr;
            ASSERT_EQ(dmx->CreateOutputPin(&mt, const_cast<LPWSTR>(p.name), &pin), S_OK);
            // The PID is mapped before the pin is connected and the graph runs, so the pin has its
            // data from the first sample on.
            ASSERT_EQ(MapPid(pin, p.pid, MEDIA_ELEMENTARY_STREAM), S_OK);
            ASSERT_EQ(graph->ConnectDirect(pin, PinNamed(muxer, p.input), nullptr), S_OK);
            // Gives back the reference from CreateOutputPin; the connection and the demultiplexer
            // keep the pin alive.
            pin->Release();
        }
        dmx->Release();
        control = Query<IMediaControl>(graph, IID_IMediaControl);
        // SUCCEEDED and not S_OK, because Run may return S_FALSE while filters are still changing
        // state.
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        const std::vector<uint8_t> s = tvx::ts::test::ReadStream("basic188");
        // 40000 is not a multiple of 188: 212 whole packets take 39856 bytes, so the first piece
        // ends 144 bytes into a packet. The demultiplexer has to join packets across samples.
        for (size_t i = 0; i < s.size(); i += 40000) {
            CTestSource::Sample smp;
            smp.data.assign(s.begin() + long(i), s.begin() + long(std::min(s.size(), i + 40000)));
            smp.timed = false;
            ASSERT_EQ(source->Send(smp), S_OK);
        }
        ASSERT_EQ(source->EndOfStream(), S_OK);
        IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
        ASSERT_NE(events, nullptr);
        long code = 0;
        // EndOfStream only starts the end of the recording. Waiting for completion makes sure the
        // muxer has received everything before the graph is stopped and the disc finished.
        EXPECT_EQ(events->WaitForCompletion(10000, &code), S_OK); // the muxer is the graph's renderer
        EXPECT_EQ(code, EC_COMPLETE);
        events->Release();
        control->Stop();
    }
    // isoinfo's description of the image, and its recording extracted to `out`.
    std::string ReadImage(const std::wstring& image, const std::wstring& out)
    {
        const std::string ui = UnixPath(image), uo = UnixPath(out);
        std::string text;
        // The extracted recording is binary and goes to its own file, so only the two listings,
        // the volume description and the directory, reach the output. Semicolons let the listings
        // run even when the extraction fails, which leaves something to print with a failed check.
        EXPECT_TRUE(RunUnix("/usr/bin/isoinfo -i '" + ui + "' -x '/RECORD.MPG;1' > '" + uo +
                                "'; /usr/bin/isoinfo -d -i '" + ui + "'; /usr/bin/isoinfo -l -i '" + ui + "'",
                            folder.Path(), text));
        return text;
    }
    void ExpectTheRecording(const std::wstring& file)
    {
        Probe p = RunFfprobe(file, folder.Path());
        ASSERT_TRUE(p.ran);
        EXPECT_NE(p.formatName.find("mpeg"), std::string::npos) << p.raw;
        EXPECT_TRUE(p.Has("mpeg2video") && p.Has("mp2")) << p.raw;
        // Exactly two streams: an extra one would mean that the muxer wrote something the
        // demultiplexer did not deliver.
        EXPECT_EQ(p.streams.size(), 2u) << p.raw;
        // The tolerance leaves room for whole frames at both ends, while a recording that lost a
        // noticeable part of its four seconds still fails.
        EXPECT_NEAR(p.duration, 4.0, 0.15) << p.raw;
    }

    ScratchFolder folder;
    IBaseFilter* muxer = nullptr;
    IZorirMuxSettings4* settings = nullptr;
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    CTestSource* source = nullptr;
    // Every filter the fixture holds a reference to, released together in TearDown.
    std::vector<IBaseFilter*> filters;
    Recorder progress;
};

TEST_F(BurnGraph, DrivesAndDiscsAsTheDriveFileSays)
{
    MakeMuxer("# test drives\n"
              "Zentavo DVD-RW | 0x4000020 | 4 | closed | 0 | 2048\n"
              "Zentavo CD-R | 0x3000000 | 1 | blank | 359846 | 2048\n"
              "Virtual Drive | 0x7000020 | 0 | blank | 0 | 2048\n");
    struct Mode {
        int mode;
        std::vector<std::string> names;
    };
    // The drives each mode should list, in file order. The index counts within the current mode's
    // list: 0 is the DVD-RW in DVD mode, the CD-R in VCD mode and the virtual drive in image mode.
    const Mode modes[] = {{TVX_BURN_MODE_DVD, {"Zentavo DVD-RW", "Virtual Drive"}},
                          {TVX_BURN_MODE_VCD, {"Zentavo CD-R", "Virtual Drive"}},
                          {TVX_BURN_MODE_IMAGE, {"Virtual Drive"}}};
    for (const Mode& m : modes) {
        ASSERT_EQ(settings->SetBurnMode(m.mode), S_OK);
        int count = -1;
        ASSERT_EQ(settings->GetDriveCount(&count), S_OK);
        ASSERT_EQ(count, int(m.names.size())) << m.mode;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(Name(i), m.names[size_t(i)]);
    }
    EXPECT_EQ(settings->SetBurnMode(9), E_INVALIDARG);
    // The loop ended in image mode, where index 0 is the virtual drive; the checks below need
    // index 0 to be the DVD-RW again.
    ASSERT_EQ(settings->SetBurnMode(TVX_BURN_MODE_DVD), S_OK);
    int caps = 0, type = -1;
    ASSERT_EQ(settings->GetDriveCaps(0, &caps), S_OK);
    EXPECT_EQ(caps, 0x4000020);
    ASSERT_EQ(settings->GetDiscType(0, &type), S_OK);
    EXPECT_EQ(type, TVX_DISC_DVD_RW);
    // DVD mode lists two drives, so 2 is the first index past the end, although the file describes
    // three.
    EXPECT_EQ(settings->SelectDrive(2), E_INVALIDARG);
    EXPECT_EQ(settings->GetDiscValue1(&type), TVX_BURN_E_NO_DRIVE); // nothing selected yet
    ASSERT_EQ(settings->SelectDrive(0), S_OK);
    EXPECT_EQ(Status(), TVX_DISC_STATUS_CLOSED);
    TvxBurnDiscQuery q{};
    ASSERT_EQ(settings->GetDiscInfo(&q.nDiscType), S_OK);
    EXPECT_EQ(q.nDiscType, TVX_DISC_DVD_RW);
    ASSERT_EQ(settings->GetDiscValues(&q.nFreeBlocks, &q.nBlockSize), S_OK);
    EXPECT_EQ(q.nFreeBlocks, 0);
    EXPECT_EQ(q.nBlockSize, 2048);
    ASSERT_EQ(settings->GetDiscValue2(&q.nUsedBlocks), S_OK);
    // Used blocks are the disc type's capacity less the free ones: 2295104 - 0 for this closed
    // DVD-RW.
    EXPECT_EQ(q.nUsedBlocks, 2295104);
    int seconds = -1;
    ASSERT_EQ(settings->GetTimeLeft(&seconds), S_OK);
    EXPECT_EQ(seconds, 0);
    // The CD-R: time left from its free blocks at the VCD rate.
    ASSERT_EQ(settings->SetBurnMode(TVX_BURN_MODE_VCD), S_OK);
    ASSERT_EQ(settings->SelectDrive(0), S_OK);
    ASSERT_EQ(settings->GetTimeLeft(&seconds), S_OK);
    // 359846 blocks are 736964608 bytes; at 1374000 / 8.25, about 166545 bytes a second, that is
    // 4425 seconds after the fraction is dropped.
    EXPECT_EQ(seconds, int(359846.0 * 2048 / (1374000 / 8.25)));
}

TEST_F(BurnGraph, EraseWriteAndCloseADvdRw)
{
    MakeMuxer("Zentavo DVD-RW | 0x4000020 | 4 | closed | 0 | 2048\n");
    ASSERT_EQ(settings->SetBurnMode(TVX_BURN_MODE_DVD), S_OK);
    ASSERT_EQ(settings->SelectDrive(0), S_OK);
    TvxBurnWriteRecord write{2, "C:\\"};
    // The disc starts closed, so the write has to be refused, and before the first callback: the
    // next line expects no event at all.
    EXPECT_EQ(settings->WriteTrack(write.nFlags, write.pszFolder, &progress), TVX_BURN_E_DISC_CLOSED);
    EXPECT_TRUE(progress.events.empty());

    ASSERT_EQ(settings->StartBurn(0, &progress), S_OK);
    // The events are read as soon as StartBurn returns, so the call must not come back before the
    // erase is over, even though another thread reports the progress.
    EXPECT_EQ(progress.Statuses(), std::vector<int>{TVX_BURN_STATUS_ERASING});
    EXPECT_EQ(progress.LastPercent(), 100);
    EXPECT_TRUE(progress.OnOtherThreads());
    EXPECT_EQ(progress.ref, 1); // the engine's references are gone
    EXPECT_EQ(Status(), TVX_DISC_STATUS_BLANK);
    int free = 0, block = 0;
    ASSERT_EQ(settings->GetDiscValues(&free, &block), S_OK);
    EXPECT_EQ(free, 2295104);

    // Without this the erase's events would still be in the list: the exact status list would
    // fail, and the thread check could pass on old events.
    progress.Clear();
    ASSERT_EQ(settings->WriteTrack(write.nFlags, write.pszFolder, &progress), S_OK);
    EXPECT_EQ(progress.Statuses(), std::vector<int>{TVX_BURN_STATUS_WRITING});
    EXPECT_TRUE(progress.OnOtherThreads());
    int handle = 0;
    IZorirMuxerFilter* mf = Query<IZorirMuxerFilter>(muxer, IID_IZorirMuxerFilter);
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(mf->GetBurnValue(&handle), S_OK);
    EXPECT_GT(handle, 0);
    mf->Release();
    Record();

    progress.Clear();
    // The space is not allowed in a volume identifier, so the image is expected to carry
    // CH012_0315_2130.
    TvxBurnFinishRecord finish{0x00100000, "CH012 0315_2130"};
    ASSERT_EQ(settings->FinishSession(0), S_OK);
    ASSERT_EQ(settings->FinishDisc(finish.nFlags, finish.szLabel, &progress), S_OK);
    // Both statuses in this order and no others. FinishSession was given no callback, so they come
    // from FinishDisc alone.
    EXPECT_EQ(progress.Statuses(), (std::vector<int>{TVX_BURN_STATUS_FINISHING, TVX_BURN_STATUS_FINALISING}));
    EXPECT_EQ(progress.LastPercent(), 100);
    EXPECT_TRUE(progress.OnOtherThreads());
    EXPECT_EQ(Status(), TVX_DISC_STATUS_CLOSED);
    ASSERT_EQ(settings->GetDiscValues(&free, &block), S_OK);
    // Only an upper bound, since the exact number depends on how long the muxed stream turns out.
    EXPECT_LT(free, 2295104);
    // A closed disc takes nothing more.
    EXPECT_EQ(settings->WriteTrack(write.nFlags, write.pszFolder, &progress), TVX_BURN_E_DISC_CLOSED);

    const std::wstring extracted = folder.File(L"record.mpg");
    // The number in the file name is the index of the drive, here the only one.
    std::string info = ReadImage(folder.File(L"disc0.iso"), extracted);
    EXPECT_NE(info.find("Volume id: CH012_0315_2130"), std::string::npos) << info;
    EXPECT_NE(info.find("RECORD.MPG;1"), std::string::npos) << info;
    ExpectTheRecording(extracted);
}

TEST_F(BurnGraph, ImageKindsWriteAnIsoImageOrTheBareProgramStream)
{
    MakeMuxer("Virtual Drive | 0x7000020 | 0 | blank | 0 | 2048\n");
    ASSERT_EQ(settings->SetBurnMode(TVX_BURN_MODE_IMAGE), S_OK);
    ASSERT_EQ(settings->SelectDrive(0), S_OK);
    // A folder that does not exist: the image output is not ready.
    const std::wstring missing = folder.File(L"none\\PVR.tmp");
    // SetImageFile accepts the path as it is; only CommitImage finds out that the folder is
    // missing. The test paths are narrowed character by character, which works as long as they are
    // ASCII.
    ASSERT_EQ(settings->SetImageFile(std::string(missing.begin(), missing.end()).c_str(), 0), S_OK);
    EXPECT_NE(settings->CommitImage(), S_OK);
    int state = -1;
    // Value 1 tells whether the image output is ready: 1 after the failed commit, 0 after the good
    // one below. WriteTrack follows it and refuses with TVX_BURN_E_IMAGE in the first case.
    ASSERT_EQ(settings->QueryValue(1, &state, 4), S_OK);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(settings->WriteTrack(0, "", &progress), TVX_BURN_E_IMAGE);

    const std::wstring iso = folder.File(L"PVR.tmp");
    // The same engine takes a new path after the failed commit, so a wrong folder does not spoil
    // the session.
    ASSERT_EQ(settings->SetImageFile(std::string(iso.begin(), iso.end()).c_str(), 0), S_OK);
    ASSERT_EQ(settings->CommitImage(), S_OK);
    ASSERT_EQ(settings->QueryValue(1, &state, 4), S_OK);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(settings->WriteTrack(0, "", &progress), S_OK);
    Record();
    TvxBurnFinishRecord finish{0x00100000, "New 0101_0000"};
    ASSERT_EQ(settings->FinishDisc(finish.nFlags, finish.szLabel, &progress), S_OK);
    const std::wstring extracted = folder.File(L"record.mpg");
    std::string info = ReadImage(iso, extracted);
    EXPECT_NE(info.find("Volume id: NEW_0101_0000"), std::string::npos) << info;
    ExpectTheRecording(extracted);
}

TEST_F(BurnGraph, BareProgramStreamImage)
{
    MakeMuxer("Virtual Drive | 0x7000020 | 0 | blank | 0 | 2048\n");
    ASSERT_EQ(settings->SetBurnMode(TVX_BURN_MODE_IMAGE), S_OK);
    ASSERT_EQ(settings->SelectDrive(0), S_OK);
    const std::wstring ps = folder.File(L"PVR.tmp");
    // The second argument picks the kind of image: 0 in the test above gives an ISO file system, 2
    // the program stream alone.
    ASSERT_EQ(settings->SetImageFile(std::string(ps.begin(), ps.end()).c_str(), 2), S_OK);
    // 1 is not a valid kind. The good call is repeated afterwards so that the rest does not depend
    // on what a refused call leaves behind.
    EXPECT_EQ(settings->SetImageFile(std::string(ps.begin(), ps.end()).c_str(), 1), E_INVALIDARG);
    ASSERT_EQ(settings->SetImageFile(std::string(ps.begin(), ps.end()).c_str(), 2), S_OK);
    ASSERT_EQ(settings->CommitImage(), S_OK);
    ASSERT_EQ(settings->WriteTrack(0, "", &progress), S_OK);
    Record();
    TvxBurnFinishRecord finish{0x00100000, "X"};
    ASSERT_EQ(settings->FinishDisc(finish.nFlags, finish.szLabel, &progress), S_OK);
    std::vector<uint8_t> head = ReadFileBytes(ps);
    ASSERT_GE(head.size(), 4u);
    // The fourth byte of the pack start code 00 00 01 BA. An ISO image starts with its zeroed
    // system area and would have 0 here.
    EXPECT_EQ(head[3], 0xBA); // a pack from the first byte: no file system
    ExpectTheRecording(ps);
}

TEST_F(BurnGraph, DiscsThatCannotBeWrittenAndAFailingDrive)
{
    MakeMuxer("Empty tray | 0x4000000 | 0 | blank | 0 | 2048\n"
              "Full DVD+R | 0x4000000 | 5 | open | 0 | 2048\n"
              "Once DVD-R | 0x4000000 | 3 | blank | 2295104 | 2048\n"
              "Failing DVD-RW | 0x4000000 | 4 | closed | 0 | 2048 | 40\n"
              "Small DVD-R | 0x4000000 | 3 | blank | 200 | 2048\n");
    ASSERT_EQ(settings->SetBurnMode(TVX_BURN_MODE_DVD), S_OK);
    struct Case {
        int drive;
        HRESULT write, erase;
    };
    // What write and erase should return for the first four drives: no disc, a DVD+R without room,
    // a blank DVD-R that can be written but not erased, and a closed DVD-RW whose erase breaks
    // off.
    const Case cases[] = {{0, TVX_BURN_E_NO_DISC, TVX_BURN_E_NO_DISC},
                          {1, TVX_BURN_E_DISC_FULL, TVX_BURN_E_NOT_ERASABLE},
                          {2, S_OK, TVX_BURN_E_NOT_ERASABLE},
                          {3, TVX_BURN_E_DISC_CLOSED, TVX_BURN_E_FAILED}};
    for (const Case& c : cases) {
        ASSERT_EQ(settings->SelectDrive(c.drive), S_OK);
        progress.Clear();
        // Erase comes before write on purpose: drive 3 has to fail its erase first, so that the
        // write shows the disc still refuses as closed.
        EXPECT_EQ(settings->StartBurn(0, &progress), c.erase) << c.drive;
        if (c.erase == TVX_BURN_E_FAILED) {
            // The failure point itself is not reported, so the last percentage is the step before
            // it.
            EXPECT_EQ(progress.LastPercent(), 30); // stopped at 40
            EXPECT_EQ(Status(), TVX_DISC_STATUS_CLOSED);
        }
        // Passing no callback must work too. Drive 2 accepts this write and is left unfinished,
        // and the next SelectDrive still has to succeed.
        EXPECT_EQ(settings->WriteTrack(2, "", nullptr), c.write) << c.drive;
    }
    // The write of a disc with too little room: the recording is cut at the
    // disc's end, and the disc closes with what fit.
    ASSERT_EQ(settings->SelectDrive(4), S_OK);
    ASSERT_EQ(settings->WriteTrack(2, "", nullptr), S_OK);
    Record();
    char label[128] = "SMALL";
    ASSERT_EQ(settings->FinishDisc(0x00100000, label, nullptr), S_OK);
    std::vector<uint8_t> disc = ReadFileBytes(folder.File(L"disc4.iso"));
    // The image has exactly the disc's 200 blocks, 409600 bytes, though more was sent; Record
    // still expects each Send to return S_OK.
    EXPECT_EQ(disc.size(), size_t(200) * 2048);
    int free = -1, block = 0;
    ASSERT_EQ(settings->GetDiscValues(&free, &block), S_OK);
    EXPECT_EQ(free, 0);
    const std::wstring extracted = folder.File(L"record.mpg");
    std::string info = ReadImage(folder.File(L"disc4.iso"), extracted);
    EXPECT_NE(info.find("RECORD.MPG;1"), std::string::npos) << info;
    // The file system takes the first 32 blocks, which leaves 168 blocks or 344064 bytes for the
    // recording. The directory must give this cut size, since isoinfo extracts by it.
    EXPECT_EQ(ReadFileBytes(extracted).size(), size_t(200 - 32) * 2048);
    // Without a write in progress there is nothing to close.
    EXPECT_EQ(settings->FinishDisc(0, label, nullptr), TVX_BURN_E_NOT_WRITING);
}

TEST_F(BurnGraph, CompanionAndBlocksAsTheRecordersUseThem)
{
    MakeMuxer("Virtual Drive | 0x7000020 | 0 | blank | 0 | 2048\n");
    IUnknown* companion = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ZorirBurnCompanion, nullptr, CLSCTX_INPROC_SERVER, IID_IZorirBurnCompanion,
                               reinterpret_cast<void**>(&companion)),
              S_OK);
    companion->Release();
    for (const IID* iid : {&IID_IZorirMuxSettings, &IID_IZorirMuxSettings2, &IID_IZorirMuxSettings3}) {
        IUnknown* u = Query<IUnknown>(muxer, *iid);
        // The older interface ids must lead to the very same pointer as the newest one, so callers
        // of any version share one object and one method table.
        EXPECT_EQ(u, static_cast<IUnknown*>(settings));
        if (u)
            u->Release();
    }
    // The teardown's 26-word block: the muxer writes none of the 27th.
    IZorirSystemSettings* sys = Query<IZorirSystemSettings>(muxer, IID_IZorirSystemSettings);
    ASSERT_NE(sys, nullptr);
    // One word more than the block has, all filled with a pattern, so a write past the 26th shows
    // as a changed last word.
    int words[27];
    for (int& w : words)
        w = 0x5A5A5A5A;
    ASSERT_EQ(sys->GetSystemBlock(4, reinterpret_cast<ZorirSystemBlock*>(words)), S_OK);
    EXPECT_EQ(words[0], 4);
    EXPECT_EQ(words[26], 0x5A5A5A5A);
    // Changes one word in the block just read and sends the whole back; reading it again proves
    // that the muxer stores the block.
    words[21] = 700;
    ASSERT_EQ(sys->SetSystemBlock(reinterpret_cast<ZorirSystemBlock*>(words)), S_OK);
    ASSERT_EQ(sys->GetSystemBlock(4, reinterpret_cast<ZorirSystemBlock*>(words)), S_OK);
    EXPECT_EQ(words[21], 700);
    sys->Release();
    IZorirStreamSettings* items = Query<IZorirStreamSettings>(muxer, IID_IZorirStreamSettings);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->SetItem(3, 1), S_OK);
    EXPECT_EQ(items->SetItem(12, 1), S_OK);
    items->Release();
}

// The recorders reach the muxer through the program's encoder proxy, which
// forwards its slots in another order and to the settings' extensions: an
// image recording (record kind 5) the way the recorder drives it.
TEST_F(BurnGraph, ImageRecordingThroughTheRecordersEncoderProxy)
{
    // Only the drive file is written here, because the proxy makes the muxer itself and the drives
    // must be in place by then.
    WriteDrives("Zentavo DVD-RW | 0x4000020 | 4 | blank | 2295104 | 2048\n"
                "Virtual Drive | 0x7000020 | 0 | blank | 0 | 2048\n");
    ITvixEncoderConfig* proxy = nullptr;
    ASSERT_EQ(CreateEncoderProxy(&proxy), S_OK);
    ASSERT_NE(proxy->GetMuxerSettings(), nullptr); // the muxer and the companion were made
    ASSERT_EQ(proxy->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&muxer)), S_OK);
    filters.push_back(muxer);
    settings = Query<IZorirMuxSettings4>(muxer, IID_IZorirMuxSettings4);
    ASSERT_NE(settings, nullptr);

    // The Direct Burn dialog's drive walk (GMC_BURN_GET_DRIVE_INFO).
    int count = 0;
    ASSERT_EQ(proxy->SetModeAndCountDrives(TVX_BURN_MODE_DVD, &count), S_OK);
    // Both drives count in DVD mode, which puts the virtual drive at index 1.
    ASSERT_EQ(count, 2);
    TvxBurnDriveQuery q{1, nullptr, 0, -1};
    ASSERT_EQ(proxy->GetDriveName(q.nIndex, &q.pszName), S_OK);
    ASSERT_EQ(proxy->GetDriveCaps(q.nIndex, &q.nCaps), S_OK);
    ASSERT_EQ(proxy->GetDiscType(q.nIndex, &q.nDiscType), S_OK);
    EXPECT_STREQ(q.pszName, "Virtual Drive");
    EXPECT_EQ(q.nCaps, 0x7000020);
    EXPECT_EQ(q.nDiscType, TVX_DISC_NONE);

    // GMC_BURN_SET_MODE with 1, GMC_BURN_SELECT_DRIVE in kind 5.
    ASSERT_EQ(proxy->SetBurnMode(TVX_BURN_MODE_IMAGE), S_OK);
    // Image mode lists the virtual drive alone, so it is now index 0 and no longer 1 as in the
    // walk above.
    ASSERT_EQ(proxy->SelectDrive(0), S_OK);
    const std::wstring image = folder.File(L"PVR.tmp");
    const std::string narrow(image.begin(), image.end());
    ITvixEncoderConfig* face = nullptr;
    // The image calls go through the settings interface, asked for by its own id although the
    // pointer has the proxy's type. It is a separate reference, released below.
    ASSERT_EQ(proxy->QueryInterface(IID_ITvixEncoderSettings, reinterpret_cast<void**>(&face)), S_OK);
    ASSERT_EQ(face->SetImageFile(narrow.c_str(), 0), S_OK);
    ASSERT_EQ(face->CommitImage(), S_OK);
    int value = -1;
    ASSERT_EQ(proxy->QueryValue(1, &value, 4), S_OK);
    EXPECT_LT(value, 1);
    ASSERT_EQ(proxy->GetImageMode(&value), S_OK);
    EXPECT_EQ(value, 0);
    face->Release();
    EXPECT_EQ(proxy->SetOutput(0, 0, 0, "PVR.tmp", 0, 0), S_OK); // with the companion, after the name
    // The name is held from SetOutput until WriteTrack: 0 here, 1 once the write has begun.
    EXPECT_EQ(proxy->IsOutputNameClear(), 0);

    // GMC_BURN_WRITE, the recording, GMC_BURN_FINISH.
    TvxBurnWriteRecord write{0, "C:\\"};
    ASSERT_EQ(proxy->WriteTrack(write.nFlags, write.pszFolder, &progress), S_OK);
    EXPECT_EQ(proxy->IsOutputNameClear(), 1);
    ASSERT_EQ(proxy->PrepareWrite(0, &value), S_OK);
    Record();
    TvxBurnFinishRecord finish{0x00100000, "CH001 0101_0000"};
    ASSERT_EQ(proxy->FinishSession(0), S_OK);
    ASSERT_EQ(proxy->FinishDisc(finish.nFlags, finish.szLabel, &progress), S_OK);
    const std::wstring extracted = folder.File(L"record.mpg");
    std::string info = ReadImage(image, extracted);
    EXPECT_NE(info.find("Volume id: CH001_0101_0000"), std::string::npos) << info;
    ExpectTheRecording(extracted);
    // The proxy's final count can only reach zero after the graph, the filters and the settings
    // have let go, so TearDown's work is done early here. The pointers are nulled and the list
    // emptied so that TearDown does not release them again; source is left to it.
    if (graph) {
        control->Stop();
        control->Release();
        control = nullptr;
        for (IBaseFilter* f : filters)
            f->Release();
        filters.clear();
        settings->Release();
        settings = nullptr;
        EXPECT_EQ(graph->Release(), 0u);
        graph = nullptr;
    }
    EXPECT_EQ(proxy->Release(), 0u);
}

} // namespace
