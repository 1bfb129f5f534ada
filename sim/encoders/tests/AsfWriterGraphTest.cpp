// The Windows Media writer stand-in created by class id, as the recorders
// create it, configured by profile id or left at its default profile,
// recording generated pictures and a tone; ffprobe reads the ASF file and
// Wine's own ASF reader plays it to its end.
#include <windows.h>

#include <gtest/gtest.h>

#include "AsfTestSupport.h"
#include "AsfWriter.h"
#include "PrxProfile.h"
#include <wmsdkidl.h>

using namespace tvx::enc::test;
using tvx::rec::test::ScratchFolder;

namespace {

TEST(AsfWriterWineGraph, DefaultProfileRecordsWmvAndWma)
{
    ScratchFolder folder;
    const std::wstring path = folder.File(L"default.wmv");
    DWORD id = 0;
    MediaInfo m = RecordAsf(folder, path, 2.0, [&](IConfigAsfWriter* c) { c->GetCurrentProfileId(&id); });
    EXPECT_EQ(id, CAsfWriter::kDefaultProfileId);
    ASSERT_TRUE(m.ran);
    EXPECT_EQ(m.format, "asf") << m.raw;
    const MediaInfo::Stream* v = m.Find("video");
    const MediaInfo::Stream* a = m.Find("audio");
    ASSERT_TRUE(v && a) << m.raw;
    const CAsfWriter::Profile p = CAsfWriter::ProfileOfId(CAsfWriter::kDefaultProfileId, nullptr);
    EXPECT_EQ(v->codec, "wmv2");
    EXPECT_EQ(v->width, p.width);
    EXPECT_EQ(v->height, p.height);
    EXPECT_EQ(a->codec, "wmav2");
    EXPECT_EQ(a->sampleRate, p.sampleRate);
    EXPECT_NEAR(m.duration, 2.0, 0.25) << m.raw;
    // WMV spends at most its rate: the simple pictures need less of it.
    EXPECT_EQ(a->bitRate, p.audioBitRate);
    EXPECT_LT(m.bitRate, double(p.videoBitRate + p.audioBitRate) * 1.2) << m.raw;
    EXPECT_GT(m.bitRate, double(p.audioBitRate)) << m.raw;
    EXPECT_GT(LumaPsnr(path, folder.Path(), p.width, p.height, 720, 576, 0), 24.0);

    // Wine's own ASF reader plays what the writer made to its end, both
    // streams through its decoders.
    ExpectPlaysToTheEnd(path, 2.0);
}

TEST(AsfWriterWineGraph, ProfileIdChoosesTheStreams)
{
    ScratchFolder folder;
    // Sound alone: the writer offers only its audio input.
    const std::wstring path = folder.File(L"sound.wma");
    MediaInfo m = RecordAsf(folder, path, 1.0, [](IConfigAsfWriter* c) {
        EXPECT_EQ(c->ConfigureFilterUsingProfileId(4242), E_INVALIDARG);
        EXPECT_EQ(c->ConfigureFilterUsingProfileId(10), S_OK);
        DWORD id = 0;
        EXPECT_EQ(c->GetCurrentProfileId(&id), S_OK);
        EXPECT_EQ(id, 10u);
    });
    ASSERT_EQ(m.streams.size(), 1u) << m.raw;
    EXPECT_EQ(m.streams[0].codec, "wmav2");
    EXPECT_NEAR(m.duration, 1.0, 0.25) << m.raw;

    const std::wstring big = folder.File(L"big.wmv");
    m = RecordAsf(folder, big, 1.0, [](IConfigAsfWriter* c) { EXPECT_EQ(c->ConfigureFilterUsingProfileId(9), S_OK); });
    const MediaInfo::Stream* v = m.Find("video");
    ASSERT_NE(v, nullptr) << m.raw;
    EXPECT_EQ(v->width, 640);
    EXPECT_EQ(v->height, 480);
}

} // namespace

namespace {

// A profile in the suite's "PAL_" form, read and handed to the writer as a
// profile object: its picture size, frame rate and sound take effect.
TEST(AsfWriterWineGraph, ProfileObjectFromPrxTextConfiguresTheWriter)
{
    const std::string text = R"(<profile version="589824" storageformat="1" name="PAL_Test" description="">
  <streamconfig majortype="{73646976-0000-0010-8000-00AA00389B71}" streamnumber="1" bitrate="700000">
    <wmmediatype subtype="{32564D57-0000-0010-8000-00AA00389B71}">
      <videoinfoheader dwbitrate="700000" avgtimeperframe="400000">
        <bitmapinfoheader biwidth="352" biheight="288" biplanes="1" bibitcount="24"/>
      </videoinfoheader>
    </wmmediatype>
  </streamconfig>
  <streamconfig majortype="{73647561-0000-0010-8000-00AA00389B71}" streamnumber="2" bitrate="48000">
    <wmmediatype subtype="{00000161-0000-0010-8000-00AA00389B71}">
      <waveformatex wFormatTag="353" nChannels="2" nSamplesPerSec="32000"/>
    </wmmediatype>
  </streamconfig>
</profile>)";
    tvx::prx::PrxProfile read;
    ASSERT_TRUE(tvx::prx::ReadPrx(reinterpret_cast<const uint8_t*>(text.data()), text.size(), read));
    IWMProfile* profile = nullptr;
    ASSERT_EQ(CreatePrxProfile(read, &profile), S_OK);
    ScratchFolder folder;
    const std::wstring path = folder.File(L"pal.wmv");
    MediaInfo m = RecordAsf(folder, path, 1.0, [&](IConfigAsfWriter* c) {
        EXPECT_EQ(c->ConfigureFilterUsingProfile(profile), S_OK);
        EXPECT_EQ(c->ConfigureFilterUsingProfile(nullptr), E_POINTER);
    });
    profile->Release();
    const MediaInfo::Stream* v = m.Find("video");
    const MediaInfo::Stream* a = m.Find("audio");
    ASSERT_TRUE(v && a) << m.raw;
    EXPECT_EQ(v->width, 352);
    EXPECT_EQ(v->height, 288);
    EXPECT_NEAR(v->frameRate, 25.0, 0.01);
    EXPECT_EQ(a->sampleRate, 32000);
    EXPECT_NEAR(m.duration, 1.0, 0.25) << m.raw;
}

} // namespace
