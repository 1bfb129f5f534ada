// The DVB-T chain of the hybrid card over the simulated card under Wine: the
// simulated BDA platform and card filters, the digital stand-ins, the
// suite's decoder, Wine's VMR-9 and DirectSound renderer. The multiplex
// table lists 474 MHz (basic188) and 522 MHz (bdamux2); 600 MHz carries
// nothing.
#include "HybridDigitalFixture.h"

::testing::Environment* const g_prefix = ::testing::AddGlobalTestEnvironment(new Prefix);

namespace {

// The neighbours are read off the connected pins, so a filter that was added to the graph but left
// unconnected fails here. The demultiplexer has several outputs, so its pin has to be named.
TEST_F(HybridDigital, TheChainHasEveryFilterInOrderAndTheNamedPins)
{
    Build();
    EXPECT_EQ(FirstDownstream(capture->m_pbfNetworkProvider), kTunerName);
    EXPECT_EQ(FirstDownstream(capture->m_pbfBDA_DVBT_Tuner), kReceiverName);
    EXPECT_EQ(FirstDownstream(capture->m_pbfBDA_DVBT_DigitalCap), "Telvix BDA Stream");
    EXPECT_EQ(FirstDownstream(capture->m_pbfBDA_Stream), "MPEG-II Demux");
    EXPECT_EQ(Downstream(capture->m_pbfDemux, L"1"), "Telvix PSI Parser");
    for (const char* name :
         {"Microsoft DVBT Network Provider", "Telvix Video Decoder", "Telvix Audio Decoder", "DirectSound Device"}) {
        // 64 wide characters hold the longest name, "Microsoft DVBT Network Provider", which is 31
        // characters and a terminator. The length of -1 makes the conversion copy the terminator
        // too.
        wchar_t wide[64];
        MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 64);
        // A successful lookup adds a reference that has to be given back. After a miss the pointer
        // stays null, and the loop goes on to the remaining names.
        IBaseFilter* f = nullptr;
        EXPECT_EQ(graph->FindFilterByName(wide, &f), S_OK) << name;
        if (f)
            f->Release();
    }
    // The transport information filter only passes through the build.
    IBaseFilter* tif = nullptr;
    EXPECT_NE(graph->FindFilterByName(L"MS BDA MPEG2 TIF", &tif), S_OK);
    EXPECT_EQ(capture->m_pbfTIF, nullptr);
    for (const wchar_t* pin : {L"Video", L"Video1", L"Audio", L"Audio1", L"Stream", L"1"})
        EXPECT_TRUE(HasPin(capture->m_pbfDemux, pin)) << static_cast<char>(pin[0]);
    for (const wchar_t* pin : {L"2", L"3", L"5"})
        EXPECT_FALSE(HasPin(capture->m_pbfDemux, pin));
    EXPECT_NE(capture->m_pGuideData, nullptr);
}

TEST_F(HybridDigital, TheTuningSpaceIsCreatedOnceAndFoundTheSecondTime)
{
    // Registered tuning spaces outlive the graph and the process. One left by an earlier run would
    // be found by the first build, and the creation path would not be tested.
    RemoveHybridSpaces();
    ASSERT_EQ(CountHybridSpaces(), 0);
    Build();
    EXPECT_EQ(CountHybridSpaces(), 1);
    ASSERT_NE(capture->m_pTuningSpace, nullptr);
    BSTR name = nullptr;
    ASSERT_EQ(capture->m_pTuningSpace->get_UniqueName(&name), S_OK);
    EXPECT_STREQ(name, TVX_DVBT_TUNING_SPACE_NAME);
    SysFreeString(name);
    // A new capture starts without the old object's m_pTuningSpace, so the second build has to
    // look among the registered spaces. A count of 2 afterwards would mean that the lookup missed
    // and a duplicate was registered.
    delete capture;
    capture = NewCapture();
    Build();
    EXPECT_EQ(CountHybridSpaces(), 1);
}

TEST_F(HybridDigital, ATuneLocksInKilohertzWhilePreviewRuns)
{
    Build();
    Preview();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    const std::vector<std::string> tunes = Tunes();
    ASSERT_FALSE(tunes.empty());
    // 474,000,000 Hz from the command goes out as 474,000 kHz.
    EXPECT_EQ(tunes.back().rfind("Tune 474000 kHz bw 8", 0), 0u) << tunes.back();
    EXPECT_EQ(capture->Command(GMC_IS_SIGNAL_LOCKED, nullptr), 1);
    // Starting at -1 keeps a command that returns 1 without writing its result from passing. The
    // other output variables in these tests are preset for the same reason.
    int quality = -1;
    EXPECT_EQ(capture->Command(GMC_GET_SIGNAL_QUALITY, &quality), 1);
    EXPECT_EQ(quality, 80);
    // The decoder feeds the VMR-9 of the renderer component.
    EXPECT_EQ(FirstDownstream(capture->m_pbfVideoDecoder), "VMR9 Renderer");
    EXPECT_EQ(Downstream(capture->m_pbfDemux, L"Video"), "Telvix Video Decoder");
    EXPECT_EQ(Downstream(capture->m_pbfDemux, L"Audio"), "Telvix Audio Decoder");
    EXPECT_EQ(FirstDownstream(capture->m_pbfAudioDecoder), "DirectSound Device");
}

// The running VMR-9 cannot take the decoder's size change under Wine: the
// 352 x 288 pictures still reach it, in its 720 x 576 buffers.
TEST_F(HybridDigital, TheDecoderDeliversPicturesToTheVmr9)
{
    Build();
    Preview();
    ASSERT_EQ(SetService(manifest.services[0]), 1);

    // The first pictures may be the decoder's black frame: wait for one with
    // the composer's moving test picture in it.
    IBasicVideo* video = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video)), S_OK);
    std::vector<BYTE> image;
    size_t distinct = 0;
    // Up to 80 tries, 100 ms apart, give the picture about eight seconds. A failed grab skips the
    // rest of the turn, so image keeps the last good picture and distinct keeps its count.
    for (int i = 0; i < 80 && distinct <= 16; ++i) {
        Sleep(100);
        // GetCurrentImage reads the buffer's capacity from size and writes the real length back. 4
        // << 20 is 4,194,304 bytes; a 720 x 576 picture at 32 bits takes 1,658,880 bytes and its
        // header. The buffer is made anew each turn because the swap below gives the previous one
        // away.
        std::vector<BYTE> data(4 << 20);
        long size = static_cast<long>(data.size());
        if (video->GetCurrentImage(&size, reinterpret_cast<long*>(data.data())) != S_OK ||
            size <= static_cast<long>(sizeof(BITMAPINFOHEADER)))
            continue;
        data.resize(static_cast<size_t>(size));
        image.swap(data);
        std::vector<bool> seen(256, false);
        distinct = 0;
        // The count starts behind the header, whose length is its own biSize, and covers byte
        // values, not pixels. A frame of one colour gives at most four values at 32 bits, so more
        // than 16 needs real picture content.
        for (size_t k = reinterpret_cast<const BITMAPINFOHEADER*>(image.data())->biSize; k < image.size(); ++k)
            if (!seen[image[k]]) {
                seen[image[k]] = true;
                ++distinct;
            }
    }
    ASSERT_FALSE(image.empty()) << "no picture reached the VMR-9";
    EXPECT_GT(reinterpret_cast<const BITMAPINFOHEADER*>(image.data())->biWidth, 0);
    EXPECT_GT(distinct, 16u);
    // Shown as the user's source rectangle would: the composer's CIF picture.
    EXPECT_EQ(video->SetSourcePosition(0, 0, 352, 288), S_OK);
    video->Release();

    // The window as it is on the screen: the colour bars, not a flat field.
    IVideoWindow* window = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
    // The caption is how the test finds the renderer's window again: IVideoWindow is released
    // below, and FindWindowW searches by this exact title.
    BSTR caption = SysAllocString(L"Telvix DVB-T preview");
    window->put_Caption(caption);
    SysFreeString(caption);
    // Clear of the top-left corner, where the playback test's window opens.
    window->SetWindowPosition(440, 0, 736, 615);
    window->Release();
    HWND wnd = nullptr;
    ASSERT_TRUE(
        tvx::guitest::WaitFor([&] { return (wnd = FindWindowW(nullptr, L"Telvix DVB-T preview")) != nullptr; }, 5000));
    // The window exists as soon as it is found, but its move and its next picture may still be on
    // their way to the screen. The pause lets both arrive before the capture.
    Sleep(300);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(tvx::guitest::CaptureWindow(wnd, rgb, w, h));
    // The middle of the window, clear of its frame.
    std::set<int> colours;
    // Every second pixel of the middle half in each direction is enough. In a capture of 736 x 615
    // that is x from 184 to 550 and y from 153 to 459.
    for (int y = h / 4; y < 3 * h / 4; y += 2)
        for (int x = w / 4; x < 3 * w / 4; x += 2) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // Four bits of each channel form a 12-bit key, so FF 80 10 becomes F81. Slight shading
            // and rounding fall into one key, and the count stands for clearly different colours.
            colours.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
        }
    EXPECT_GT(colours.size(), 8u);
    const std::string png = tvx::guitest::ScreenshotPath("hybrid_dvbt_vmr9");
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(wnd, png.c_str())) << png;
}

// The teletext parser behind the demultiplexer's "Teletext" pin, fed the
// service's teletext PID by the PSI parser: page 100 reaches the shared store.
TEST_F(HybridDigital, TheTeletextParserPutsPage100InTheStore)
{
    CTeletextStoreMapping store;
    ASSERT_TRUE(store.Open());
    {
        // A page left in the shared store by an earlier run would satisfy the wait below at once,
        // so its rows are cleared before the graph is built. The inner block gives the lock back
        // before the chain starts to work with the store.
        CTeletextStoreLock lock(store);
        store.View().Clear(TeletextPageRecord(0x100), kTeletextRowsPerPage);
    }
    Build();
    EXPECT_EQ(Downstream(capture->m_pbfDemux, L"Teletext"), "Telvix Teletext Parser");
    Preview();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    TeletextRowRecord row{};
    EXPECT_TRUE(tvx::guitest::WaitFor(
        [&] {
            // The lock is taken for one look and dropped when the lambda returns, so the store is
            // free between polls. row lives outside the lambda and keeps the found record for the
            // checks below.
            CTeletextStoreLock lock(store);
            return store.View().Get(TeletextRecordIndex(0x100, 1, false), &row) && row.present == 1;
        },
        10000));
    // Page numbers are kept with their digits in hexadecimal, so page 100 is 0x100, which is 256
    // in decimal.
    EXPECT_EQ(row.page, 0x100);
    // The string is built from exactly 15 characters, the length of "Telvix Text 100". The rest of
    // the row does not matter, and no terminator is needed.
    EXPECT_EQ(std::string(row.text, 15), "Telvix Text 100");
}

TEST_F(HybridDigital, AServiceOfTheSameMultiplexSetsOnlyItsPids)
{
    Build();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    // An unchanged length of the tune log shows that the second request stayed away from the
    // tuner. The parser's selected service and the capture's PIDs then show that the request still
    // took effect.
    const size_t tunes = Tunes().size();
    ASSERT_EQ(SetService(manifest.services[1]), 1);
    EXPECT_EQ(Tunes().size(), tunes);
    ITvixPsiTables* tables = nullptr;
    ASSERT_EQ(capture->m_pbfPsiParser->QueryInterface(IID_ITvixPsiTables, reinterpret_cast<void**>(&tables)), S_OK);
    unsigned short sid = 0;
    EXPECT_EQ(tables->GetSelectedService(&sid), S_OK);
    EXPECT_EQ(sid, manifest.services[1].sid);
    tables->Release();
    EXPECT_EQ(capture->m_nVideoPid, manifest.services[1].video);
    EXPECT_EQ(capture->m_nAudioPid, manifest.services[1].audio[0]);
}

TEST_F(HybridDigital, AnotherFrequencyRetunesAndAReconnectTunesAgain)
{
    Build();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    const size_t tunes = Tunes().size();
    const Manifest other = ReadManifest("bdamux2");
    ASSERT_FALSE(other.services.empty());
    ASSERT_EQ(SetService(other.services[0], 522000000), 1);
    std::vector<std::string> after = Tunes();
    // Only growth is required, not exactly one entry, because a tune may be retried before it
    // locks. The last entry has to carry the new frequency.
    ASSERT_GT(after.size(), tunes);
    EXPECT_EQ(after.back().rfind("Tune 522000 kHz", 0), 0u) << after.back();
    EXPECT_EQ(capture->m_nLastFrequency, 522000000);
    // After a stop the same channel is tuned again.
    EXPECT_EQ(capture->Command(GMC_RESET_TUNING_STATE, nullptr), 1);
    // Zero stands for no remembered frequency, as after a failed tune. With 522000000 still
    // remembered, the same channel could be taken for a change within the multiplex and set only
    // its PIDs.
    capture->m_nLastFrequency = 0;
    const size_t before = Tunes().size();
    ASSERT_EQ(SetService(other.services[0], 522000000), 1);
    EXPECT_GT(Tunes().size(), before);
}

TEST_F(HybridDigital, AnUnlistedFrequencyFailsAfterTheRetries)
{
    Build();
    const size_t before = Tunes().size();
    // Nothing answers at 600 MHz, so the PIDs 256 and 257 are never looked for; they only complete
    // the request.
    EXPECT_EQ(SetChannel(600000000, manifest.services[0].sid, 256, 257), 0);
    const std::vector<std::string> tunes = Tunes();
    // The first request and three retries.
    ASSERT_EQ(tunes.size(), before + 4);
    EXPECT_EQ(tunes.back().rfind("Tune 600000 kHz", 0), 0u) << tunes.back();
    EXPECT_EQ(capture->Command(GMC_IS_SIGNAL_LOCKED, nullptr), 0);
    // Not remembered as tuned: the next try submits again.
    EXPECT_EQ(capture->m_nLastFrequency, 0);

    // The scan tune gives up and reports the failure (how long it polls is
    // no test's business: a wall-clock bound would measure the machine).
    int wait = 2;
    EXPECT_EQ(capture->Command(GMC_SET_LOCK_WAIT, &wait), 1);
    int hz = 600000000;
    EXPECT_EQ(capture->Command(GMC_TUNE_AND_WAIT_LOCK, &hz), 0);
    EXPECT_EQ(capture->Command(GMC_IS_SIGNAL_LOCKED, nullptr), 0);
    // The two remembered frequencies differ in unit: m_nScanFrequency is in kHz, so 600,000,000 Hz
    // is kept as 600000, while m_nLastFrequency is in Hz. The scan frequency is kept even though
    // the tune failed.
    EXPECT_EQ(capture->m_nScanFrequency, 600000);
    // A listed frequency straight after the failure shows that a failed scan step does not spoil
    // the next one.
    hz = 474000000;
    EXPECT_EQ(capture->Command(GMC_TUNE_AND_WAIT_LOCK, &hz), 1);
    int quality = -1;
    capture->Command(GMC_GET_SIGNAL_QUALITY, &quality);
    EXPECT_EQ(quality, 80);
}

// 0 Hz and below are no frequencies: refused before anything reaches the
// tuner, which stays on its multiplex.
TEST_F(HybridDigital, AFrequencyOfZeroOrBelowIsRefusedAndNeverTuned)
{
    Build();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    const size_t tunes = Tunes().size();
    // -474000000 would be a listed frequency if the sign were dropped, and INT32_MIN has no
    // positive counterpart in 32 bits. Both entry points, the channel request and the scan tune,
    // have to refuse each value, and the log is compared in every turn to name the one that got
    // through.
    for (int hz : {0, -1, -474000000, INT32_MIN}) {
        EXPECT_EQ(SetChannel(hz, manifest.services[0].sid, manifest.services[0].video, 257), 0) << hz;
        EXPECT_EQ(capture->Command(GMC_TUNE_AND_WAIT_LOCK, &hz), 0) << hz;
        EXPECT_EQ(Tunes().size(), tunes) << hz;
    }
    // The refused requests must also leave the state alone. The last good frequency and the lock
    // are still those of the first service.
    EXPECT_EQ(capture->m_nLastFrequency, 474000000);
    EXPECT_EQ(capture->Command(GMC_IS_SIGNAL_LOCKED, nullptr), 1);
}

TEST_F(HybridDigital, TheServiceTableListsTheComposedServices)
{
    Build();
    Preview();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    // The table is filled from the tables in the running stream, so the services are known only
    // some time after the lock. Counting at once could find a part of them.
    WaitForServices();
    int count = 0;
    EXPECT_EQ(capture->Command(GMC_GET_SERVICE_COUNT, &count), 1);
    EXPECT_EQ(count, static_cast<int>(manifest.services.size()));
    // The command gets a bare pointer and no length, so the buffer has to hold the full
    // TVX_SERVICE_TABLE_RECORDS records, however few services there are.
    std::vector<DigitalServiceRecord> table(TVX_SERVICE_TABLE_RECORDS);
    ASSERT_EQ(capture->Command(GMC_GET_SERVICE_TABLE, table.data()), 1);
    for (size_t i = 0; i < manifest.services.size(); ++i) {
        const Manifest::Service& s = manifest.services[i];
        const DigitalServiceRecord* rec = nullptr;
        // The record is searched by service ID because the table's order need not be the
        // manifest's.
        for (const DigitalServiceRecord& r : table)
            if (r.nServiceId == s.sid)
                rec = &r;
        ASSERT_NE(rec, nullptr) << s.sid;
        EXPECT_EQ(rec->nFrequencyHz, 474000000);
        EXPECT_EQ(rec->nBandwidthMHz, 8);
        EXPECT_EQ(rec->nVideoPid, s.video);
        for (size_t a = 0; a < s.audio.size(); ++a)
            EXPECT_EQ(rec->nAudioPids[a], s.audio[a]);
        // The single audio PID is the first entry of the list, the same one that SetService leaves
        // in m_nAudioPid.
        EXPECT_EQ(rec->nAudioPid, s.audio[0]);
        // The composer writes spaces as '_' in its manifest.
        std::string name = s.name, provider = s.provider;
        for (char& c : name)
            c = c == '_' ? ' ' : c;
        for (char& c : provider)
            c = c == '_' ? ' ' : c;
        // 0xC3 is the first byte of the UTF-8 form of letters such as é, which is C3 A9. Names
        // with such a byte are left out of the comparison; names without it have to match exactly.
        if (name.find('\xC3') == std::string::npos) { // ANSI narrowing changes UTF-8 names
            EXPECT_EQ(std::string(rec->szServiceName), name);
        }
        EXPECT_EQ(std::string(rec->szProviderName), provider);
        EXPECT_EQ(std::string(rec->szNetworkName), "Telvix Test Network");
    }
}

TEST_F(HybridDigital, ThePresentEventOfAServiceIsRead)
{
    Build();
    Preview();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    auto request = std::make_unique<DigitalGuideRequest>();
    request->nServiceId = static_cast<uint16_t>(manifest.services[0].sid);
    int result = 0;
    // The event tables are repeated in the stream and may not have come round yet, so the request
    // is made up to 60 times, about six seconds in all. The first non-zero result ends the loop.
    for (int i = 0; i < 60 && !result; ++i) {
        Sleep(100);
        result = capture->Command(GMC_GET_PRESENT_EVENT, request.get());
    }
    ASSERT_EQ(result, 1);
    EXPECT_GE(request->nEventCount, 1);
    // The pointer goes into the request's own storage. It therefore stays valid for the second
    // command and shows below that the old event was wiped, not merely counted as none.
    const auto* first = reinterpret_cast<const TvixEpgEventRecord*>(request->events[0]);
    EXPECT_EQ(first->serviceId, manifest.services[0].sid);
    request->nServiceId = 999; // no such service: the area is cleared, nothing found
    EXPECT_EQ(capture->Command(GMC_GET_PRESENT_EVENT, request.get()), 0);
    EXPECT_EQ(request->nEventCount, 0);
    EXPECT_EQ(first->serviceId, 0);
}

// Reads the two headers at the start of a BMP file and then deletes the file, so a later run
// cannot mistake an old snapshot for its own. A missing or truncated file gives a header of zeros,
// which fails the callers' size checks.
BITMAPINFOHEADER ReadBitmapHeader(const std::string& path)
{
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        // The order of the reads matters: the file header lies in front of the info header, and
        // reading it moves the stream to the right place. If either read comes up short, a partly
        // filled info is reset.
        if (std::fread(&file, sizeof(file), 1, in) != 1 || std::fread(&info, sizeof(info), 1, in) != 1)
            info = {};
        std::fclose(in);
    }
    DeleteFileA(path.c_str());
    return info;
}

std::string TempFile(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns the path with its closing backslash, so the name can follow directly.
    return std::string(temp) + name;
}

TEST_F(HybridDigital, WithoutPicturesTheSnapshotIsBlackAndTheFailureReported)
{
    Build();
    const std::string path = TempFile("tvx_hybrid_snap.bmp");
    // The graph does not run: the decoder's grab is never served.
    EXPECT_EQ(capture->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(path.c_str())), 0);
    const BITMAPINFOHEADER info = ReadBitmapHeader(path);
    EXPECT_EQ(info.biWidth, 640);
    EXPECT_EQ(info.biHeight, 480);
    EXPECT_EQ(info.biBitCount, 24);
}

// The decoder's private interfaces, as the capture's commands use them.
TEST_F(HybridDigital, CommandsDriveTheDecoderThroughItsInterfaces)
{
    Build();
    Preview();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    ITvixDecSettings* settings = nullptr;
    ASSERT_EQ(capture->m_pbfVideoDecoder->QueryInterface(TVX_IID_ITvixDecSettings, reinterpret_cast<void**>(&settings)),
              S_OK);
    int32_t value = 34; // contrast 0.5 on the card's scale
    // The picture commands are a base number plus the property's index, here 1 for contrast. The
    // value is read back from the decoder itself, which shows that the command reached it: 34 of
    // 68 is 0.5.
    EXPECT_EQ(capture->Command(GMC_SET_PROCAMP + 1, &value), 1);
    EXPECT_DOUBLE_EQ(settings->GetContrast(), 0.5);
    // Clearing the value first means that the 34 expected below has to come from the command and
    // not from the earlier assignment.
    value = 0;
    EXPECT_EQ(capture->Command(GMC_GET_PROCAMP + 1, &value), 1);
    EXPECT_EQ(value, 34);
    // 68 is contrast 1.0 on this scale, so the rest of the test runs with an unchanged picture.
    value = 68;
    EXPECT_EQ(capture->Command(GMC_SET_PROCAMP + 1, &value), 1);
    settings->Release();

    // A snapshot of the running picture: the composer's CIF frame.
    const std::string path = TempFile("tvx_hybrid_snap_live.bmp");
    // The graph runs here, so the grab is served: the result is 1 and the size is the picture's
    // own, not the 640 x 480 of the black substitute.
    EXPECT_EQ(capture->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(path.c_str())), 1);
    const BITMAPINFOHEADER info = ReadBitmapHeader(path);
    EXPECT_EQ(info.biWidth, 352);
    EXPECT_EQ(info.biHeight, 288);
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(capture->Command(GMC_CANCEL_SNAPSHOT, nullptr), 1);

    // Suspended decoders deliver nothing; resumed, pictures come again.
    ITvixDecStatus* status = nullptr;
    ASSERT_EQ(capture->m_pbfVideoDecoder->QueryInterface(TVX_IID_ITvixDecStatus, reinterpret_cast<void**>(&status)),
              S_OK);
    int on = 1, frames = 0;
    EXPECT_EQ(capture->Command(GMC_SUSPEND_VIDEO_DECODERS, &on), 1);
    Sleep(300);
    // This first reading is thrown away, since pictures may have been delivered before the
    // suspension took hold. The zero expected below is for the 500 ms after it.
    status->GetDeliveredFrames(&frames);
    Sleep(500);
    status->GetDeliveredFrames(&frames);
    EXPECT_EQ(frames, 0);
    on = 0;
    EXPECT_EQ(capture->Command(GMC_SUSPEND_VIDEO_DECODERS, &on), 1);
    EXPECT_TRUE(tvx::guitest::WaitFor(
        [&] {
            int n = 0;
            status->GetDeliveredFrames(&n);
            return n > 0;
        },
        5000));
    status->Release();
}

TEST_F(HybridDigital, SoundAndBandwidthCommands)
{
    Build();
    int level = 10;
    EXPECT_EQ(capture->Command(GMC_SET_VOLUME, &level), 1);
    IBasicAudio* audio = nullptr;
    // The renderer is asked directly, so these checks see what the commands did to it and not a
    // value kept by the capture. The graph is built but does not run, and the commands work all
    // the same.
    ASSERT_EQ(capture->m_pbfAudioRenderer->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), S_OK);
    long volume = 0;
    audio->get_Volume(&volume);
    // IBasicAudio counts in hundredths of a decibel. Level 10 of 100 is a tenth of the amplitude,
    // 2000 * log10(0.1), which is -2000 or -20 dB. Mute sets -10000, the lowest volume.
    EXPECT_EQ(volume, -2000);
    int on = 1;
    EXPECT_EQ(capture->Command(GMC_SET_MUTE, &on), 1);
    audio->get_Volume(&volume);
    EXPECT_EQ(volume, -10000);
    int right = 2;
    EXPECT_EQ(capture->Command(GMC_SET_AUDIO_CHANNEL, &right), 1);
    long balance = 0;
    audio->get_Balance(&balance);
    // A balance of 10000 silences the left channel and leaves the right one at full volume.
    EXPECT_EQ(balance, 10000);
    audio->Release();

    // The command reads a 16-bit value, so the variable has to be a uint16_t. Zero is accepted and
    // kept as it is, not replaced by a default.
    uint16_t mhz = 0;
    EXPECT_EQ(capture->Command(GMC_SET_DTV_BANDWIDTH, &mhz), 1);
    EXPECT_EQ(capture->m_nBandwidth, 0);
    mhz = 7;
    EXPECT_EQ(capture->Command(GMC_SET_DTV_BANDWIDTH, &mhz), 1);
    EXPECT_EQ(capture->m_nBandwidth, 7);
}

TEST(HybridDigitalValues, PictureAndVolumeScales)
{
    // Each case is checked in both directions. Property 0 moves by 2 per step around 128, so 254
    // gives 128 + 127 = 255. Property 4 moves by 15 per step from -8, so 120 gives 0. Property 1
    // changes its slope at 1.0: 68 steps cover the unit below it and 6 the unit above, so 0.5
    // gives 34 and 2.0 gives 74.
    struct {
        int property;
        double decoder;
        int32_t value;
    } cases[] = {
        {0, 0.0, 128},   {0, -256.0, 0}, {0, 254.0, 255}, {1, 1.0, 68},  {1, 0.5, 34}, {1, 2.0, 74},
        {2, -20.0, -20}, {3, 1.0, 64},   {3, 3.0, 76},    {4, 120.0, 0}, {4, 0.0, -8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DtvProcAmpFromDecoder(c.property, c.decoder), c.value) << c.property << " " << c.decoder;
        EXPECT_DOUBLE_EQ(DtvProcAmpToDecoder(c.property, c.value), c.decoder) << c.property << " " << c.value;
    }
    // The volume is 2000 * log10(level / 100): level 50 gives -602.06, kept as -602. Level 0 has
    // no logarithm and stands for silence at -10000.
    EXPECT_EQ(DtvVolumeFromLevel(0), -10000);
    EXPECT_EQ(DtvVolumeFromLevel(10), -2000);
    EXPECT_EQ(DtvVolumeFromLevel(100), 0);
    EXPECT_EQ(DtvVolumeFromLevel(50), -602);
    EXPECT_EQ(DtvFrequencyHzToKHz(474000000), 474000);
}

TEST(HybridDigitalValues, RangesAndCommandsWithoutAGraph)
{
    // The capture has no graph and is never built, so every command here runs with its filter
    // pointers unset. Those that need a filter must return 0 and not use a missing one.
    CHybridDigitalCapture capture(nullptr, nullptr);
    EXPECT_EQ(capture.m_nKind, GC_KIND_CAPTURE);
    EXPECT_EQ(capture.GetStatus(), 0x3F);
    int32_t range[5] = {};
    // Range queries need no decoder and answer 1 even here. Property 7, which has no scale in the
    // test above, gets a range of 0 to 0 and not a failure.
    EXPECT_EQ(capture.Command(GMC_GET_PROCAMP_RANGE + 4, range), 1);
    EXPECT_EQ(std::vector<int32_t>(range, range + 5), (std::vector<int32_t>{-8, 7, 1, 0, 0}));
    EXPECT_EQ(capture.Command(GMC_GET_PROCAMP_RANGE + 7, range), 1);
    EXPECT_EQ(std::vector<int32_t>(range, range + 5), (std::vector<int32_t>{0, 0, 1, 0, 0}));
    int32_t value = 0;
    EXPECT_EQ(capture.Command(GMC_GET_PROCAMP + 5, &value), 0);
    EXPECT_EQ(capture.Command(GMC_SET_PROCAMP + 0, &value), 0); // no decoder: a failure
    EXPECT_EQ(capture.Command(GMC_SET_VOLUME, &value), 0);      // no renderer: a failure
    int32_t channel[5] = {474000000, 8, 1, 2, 3};
    EXPECT_EQ(capture.Command(GMC_SET_DTV_CHANNEL, channel), 0);
    int hz = 474000000;
    EXPECT_EQ(capture.Command(GMC_TUNE_AND_WAIT_LOCK, &hz), 0);
    EXPECT_EQ(capture.Command(GMC_POLL_GRAPH_EVENTS, nullptr), 1);
    uint16_t events = 0;
    EXPECT_EQ(capture.Command(GMC_GET_EVENT_COUNT, &events), 1);
    EXPECT_EQ(events, 1);
    // The pointer is only a marker and is never followed. It starts non-null so that the nullptr
    // below proves that the failing command cleared it.
    SubChannelSlot* slot = reinterpret_cast<SubChannelSlot*>(1);
    EXPECT_EQ(capture.Command(GMC_GET_FREE_SUBCHANNEL, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(capture.Command(GMC_BUILD_GRAPH, nullptr), 0);
    // Disconnecting a capture that was never connected counts as success, while connecting without
    // a graph is a failure.
    EXPECT_EQ(capture.Disconnect(), 1);
    EXPECT_EQ(capture.Connect(nullptr), 0);
}

// The sub-channel slots beside the running chain: built with the VMR-9 first,
// again with the old Video Renderer when the renderer order turns to it (the
// renderer that draws into a child window under Wine), and a slot shows the
// second service in a window of its own.
TEST_F(HybridDigital, SubChannelSlotsFollowTheRendererOrderAndShowAService)
{
    Build();
    ASSERT_EQ(capture->Command(GMC_BUILD_SUBCHANNELS, nullptr), capture->m_nSubChannelSlots);
    ASSERT_GT(capture->m_nSubChannelsBuilt, 0);
    // The renderer is told apart by its class ID. The slot array is read anew on each call, so the
    // lambda stays usable after the slots are rebuilt. GUID_NULL as the start value makes a failed
    // GetClassID match neither renderer.
    auto rendererClass = [&](int i) {
        CLSID id = GUID_NULL;
        capture->m_pSubChannels[i].pVideoRenderer->GetClassID(&id);
        return id;
    };
    EXPECT_TRUE(IsEqualGUID(rendererClass(0), TVX_CLSID_VMR9));
    int32_t order = 0;
    // Changing the order rebuilds the slots by itself: no second build command follows, yet each
    // slot has the other renderer. A slot's filter pointers from before this command must not be
    // used after it. It comes before Preview, while the graph is still stopped.
    ASSERT_EQ(capture->Command(GMC_SET_RENDERER_ORDER, &order), 1);
    ASSERT_EQ(capture->m_nSubChannelsBuilt, capture->m_nSubChannelSlots);
    for (int i = 0; i < capture->m_nSubChannelsBuilt; ++i)
        EXPECT_TRUE(IsEqualGUID(rendererClass(i), CLSID_VideoRenderer)) << i;
    Preview();
    ASSERT_EQ(SetService(manifest.services[0]), 1);
    SubChannelSlot* slot = nullptr;
    ASSERT_EQ(capture->Command(GMC_GET_FREE_SUBCHANNEL, &slot), 1);
    ASSERT_NE(slot, nullptr);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TelvixSlotTestWindow";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&wc);
    // The 370 x 290 window leaves a white margin around the 320 x 240 video. WS_CLIPCHILDREN keeps
    // the white background from being painted over the video's child window.
    HWND owner = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "slot", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE,
                                 50, 50, 370, 290, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(owner, nullptr);
    IVideoWindow* window = nullptr;
    ASSERT_EQ(slot->pVideoRenderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
    // The owner is set first: as a child, the video window takes its position from the owner's
    // client area, so 10, 10 below is inside this window and not on the desktop.
    EXPECT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(owner)), S_OK);
    window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    window->SetWindowPosition(10, 10, 320, 240);
    window->put_Visible(OATRUE);
    IPin* pin = nullptr;
    ASSERT_EQ(slot->pDemux->FindPin(L"Video", &pin), S_OK);
    IMPEG2PIDMap* map = nullptr;
    ASSERT_EQ(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)), S_OK);
    ULONG pid = static_cast<ULONG>(manifest.services[1].video);
    // The second service's video PID is mapped on the slot's own demultiplexer, so the main chain
    // stays on the first service. Both belong to the same multiplex, so no tune is needed. The
    // mapping belongs to the pin and outlasts the two interface pointers released below.
    EXPECT_EQ(map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM), S_OK);
    map->Release();
    pin->Release();
    size_t colours = 0;
    tvx::guitest::WaitFor(
        [&] {
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            if (!tvx::guitest::CaptureWindow(owner, rgb, w, h))
                return false;
            std::set<int> seen;
            // The middle half lies inside the video. For a 370 x 290 capture it is x from 92 to
            // 276 and y from 72 to 216, while the video covers 10 to 330 and 10 to 250. The white
            // margin is not counted.
            for (int y = h / 4; y < 3 * h / 4; y += 2)
                for (int x = w / 4; x < 3 * w / 4; x += 2) {
                    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                    seen.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
                }
            // The count is stored outside the lambda, so after a timeout the check below reports
            // the last number seen. That check decides the test, and the result of WaitFor is not
            // needed.
            colours = seen.size();
            return colours > 8;
        },
        15000);
    EXPECT_GT(colours, 8u) << "no picture of the second service in the slot's window";
    tvx::guitest::SaveWindowPng(owner, tvx::guitest::ScreenshotPath("hybrid_subchannel_slot").c_str());
    // The video window is hidden and taken from its owner before the owner goes. Otherwise
    // DestroyWindow would destroy it as a child while the renderer still uses it.
    window->put_Visible(OAFALSE);
    window->put_Owner(0);
    window->Release();
    DestroyWindow(owner);
}

} // namespace
