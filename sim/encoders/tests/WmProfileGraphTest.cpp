// Windows Media profiles loaded by LoadWMProfile, unchanged, through the
// test prefix's wmvcore.dll: the suite's "NTSC_"/"PAL_" style profiles come
// back with their streams, types, bit rates, picture size and frame rate
// as the profile dialog and the writer read them; the writer records with
// them and Wine's ASF reader plays the result; a malformed file gives an
// error and no profile; Wine's own exports stay reachable through the
// library.
#include <windows.h>

#include <gtest/gtest.h>

#include <nserror.h>
#include <wmsdkidl.h>

#include "AsfTestSupport.h"
#include "DsComPtr.h"
#include "SimWmvCore.h"
#include "WMProfile.h"

using namespace tvx::enc::test;
using tvx::rec::test::ScratchFolder;

namespace {

const GUID kIID_IWMMediaProps = {0x96406BCE, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};

// Before any test: nothing may load Wine's wmvcore.dll under that name first.
struct SimWmvCoreEnvironment : ::testing::Environment {
    // Runs inside RUN_ALL_TESTS, ahead of the first test. A null result means the library could
    // not be loaded or another wmvcore.dll already answers to the name; each test asserts on it
    // first, so none goes on to check the wrong library.
    void SetUp() override { library = UseSimWmvCore(); }
    HMODULE library = nullptr;
};
// Registered while globals are initialised, so it is in place before RUN_ALL_TESTS. The framework
// owns the object and deletes it; this pointer is only for reading the handle and must not be
// deleted here.
SimWmvCoreEnvironment* const g_wmvcore =
    static_cast<SimWmvCoreEnvironment*>(::testing::AddGlobalTestEnvironment(new SimWmvCoreEnvironment));

std::wstring ProfilePath(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *(wcsrchr(path, L'\\') + 1) = 0;
    return std::wstring(path) + L"testprofiles\\" + name;
}

// What one profile must report. frameTime is in units of 100 ns, so 333667 is about 29.97 pictures
// a second and 400000 is 25; both bit rates are in bits per second.
struct Expected {
    const wchar_t* file;
    const wchar_t* description;
    int width, height;
    REFERENCE_TIME frameTime;
    DWORD videoBitRate;
    int sampleRate, channels;
    DWORD audioBitRate;
};
// WriterRecordsWithLoadedProfiles picks entries 0 and 3 by position, so reordering or inserting
// rows changes what it records.
const Expected kProfiles[] = {
    {L"NTSC_720x480_1500K.prx", L"NTSC DVD size, 1500 Kbps video & 128 Kbps stereo", 720, 480, 333667, 1500000, 44100,
     2, 128000},
    {L"NTSC_352x240_600K.prx", L"NTSC VCD size, 600 Kbps video & 64 Kbps stereo", 352, 240, 333667, 600000, 44100, 2,
     64000},
    {L"PAL_720x576_2000K.prx", L"PAL DVD size, 2000 Kbps video & 128 Kbps stereo", 720, 576, 400000, 2000000, 48000, 2,
     128000},
    {L"PAL_352x288_700K.prx", L"PAL VCD size, 700 Kbps video & 48 Kbps stereo", 352, 288, 400000, 700000, 32000, 2,
     48000},
};

// Returns the media type with its format block behind it in one buffer, or an empty vector on
// failure. pbFormat points into that same buffer, so the vector must outlive each pointer taken
// from it, and a copy of the vector would still point into the original.
std::vector<BYTE> MediaTypeOf(IWMStreamConfig* config)
{
    TvxComPtr<IWMMediaProps> props;
    if (FAILED(config->QueryInterface(kIID_IWMMediaProps, props.PutVoid())))
        return {};
    DWORD size = 0;
    // The first call only asks for the size. Less than a whole WM_MEDIA_TYPE is refused because
    // callers cast the buffer to that structure and read its fields.
    if (FAILED(props->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE))
        return {};
    std::vector<BYTE> buf(size);
    if (FAILED(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buf.data()), &size)))
        return {};
    return buf;
}

// Asks for the length, then the text. A failure gives "?", which equals none of the names the
// tests expect, so it shows up as a mismatch.
std::wstring NameOf(IWMStreamConfig* config, bool connection)
{
    WORD chars = 0;
    HRESULT hr = connection ? config->GetConnectionName(nullptr, &chars) : config->GetStreamName(nullptr, &chars);
    if (FAILED(hr) || !chars)
        return L"?";
    std::wstring s(chars, L'\0');
    hr = connection ? config->GetConnectionName(&s[0], &chars) : config->GetStreamName(&s[0], &chars);
    // The count includes the terminating null, which would make the comparison fail if kept:
    // "Video409" comes back as 9 characters and is cut to 8.
    s.resize(chars ? chars - 1 : 0);
    return SUCCEEDED(hr) ? s : L"?";
}

TEST(WmProfileWineGraph, LoadWMProfileReadsTheSuiteProfiles)
{
    ASSERT_NE(g_wmvcore->library, nullptr) << "wmsim\\wmvcore.dll not loaded ahead of Wine's";
    // Loading by bare name must give the very same module, since a different handle would mean
    // that later loads by that name reach another library.
    ASSERT_EQ(LoadLibraryW(L"wmvcore.dll"), g_wmvcore->library);
    for (const Expected& e : kProfiles) {
        SCOPED_TRACE(testing::Message() << e.file);
        TvxComPtr<IWMProfile> profile;
        ASSERT_EQ(LoadWMProfile(ProfilePath(e.file).c_str(), profile.Put()), S_OK);
        ASSERT_TRUE(profile);
        // Read the way the profile dialog reads it.
        DWORD chars = 0;
        ASSERT_EQ(profile->GetDescription(nullptr, &chars), S_OK);
        std::wstring description(chars, L'\0');
        ASSERT_EQ(profile->GetDescription(&description[0], &chars), S_OK);
        // Drops the terminating null that the count includes; std::wstring would otherwise compare
        // it as a character.
        description.resize(chars - 1);
        EXPECT_EQ(description, e.description);
        DWORD count = 0;
        ASSERT_EQ(profile->GetStreamCount(&count), S_OK);
        ASSERT_EQ(count, 2u);
        bool sawVideo = false, sawAudio = false;
        for (DWORD i = 0; i < count; ++i) {
            TvxComPtr<IWMStreamConfig> config;
            ASSERT_EQ(profile->GetStream(i, config.Put()), S_OK);
            GUID type = GUID_NULL;
            DWORD bitRate = 0;
            WORD number = 0;
            ASSERT_EQ(config->GetStreamType(&type), S_OK);
            ASSERT_EQ(config->GetBitrate(&bitRate), S_OK);
            ASSERT_EQ(config->GetStreamNumber(&number), S_OK);
            // Indexes start at 0 and stream numbers at 1, so the two streams must come back in
            // order as 1 and 2.
            EXPECT_EQ(number, WORD(i + 1));
            // Has to stay alive for the rest of the loop body: mt, v and w all point into it.
            const std::vector<BYTE> buf = MediaTypeOf(config);
            ASSERT_FALSE(buf.empty());
            const auto* mt = reinterpret_cast<const WM_MEDIA_TYPE*>(buf.data());
            EXPECT_TRUE(IsEqualGUID(mt->majortype, type));
            if (IsEqualGUID(type, MEDIATYPE_Video)) {
                sawVideo = true;
                // Format type and size are asserted, not just expected, because the cast below is
                // only valid when both hold.
                ASSERT_TRUE(IsEqualGUID(mt->formattype, FORMAT_VideoInfo));
                ASSERT_GE(mt->cbFormat, sizeof(VIDEOINFOHEADER));
                const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
                EXPECT_EQ(v->rcSource.right, e.width);
                EXPECT_EQ(v->rcSource.bottom, e.height);
                EXPECT_EQ(v->bmiHeader.biWidth, e.width);
                EXPECT_EQ(v->bmiHeader.biHeight, e.height);
                EXPECT_EQ(v->AvgTimePerFrame, e.frameTime);
                EXPECT_EQ(v->dwBitRate, e.videoBitRate);
                EXPECT_EQ(bitRate, e.videoBitRate);
                EXPECT_EQ(mt->subtype.Data1, 0x32564D57u); // WMV2
                EXPECT_EQ(NameOf(config, false), L"Video Stream");
                EXPECT_EQ(NameOf(config, true), L"Video409");
            } else {
                sawAudio = true;
                ASSERT_TRUE(IsEqualGUID(type, MEDIATYPE_Audio));
                ASSERT_TRUE(IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx));
                ASSERT_GE(mt->cbFormat, sizeof(WAVEFORMATEX));
                const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
                EXPECT_EQ(int(w->nSamplesPerSec), e.sampleRate);
                EXPECT_EQ(int(w->nChannels), e.channels);
                EXPECT_EQ(w->wFormatTag, 0x161);
                EXPECT_EQ(bitRate, e.audioBitRate);
            }
        }
        EXPECT_TRUE(sawVideo && sawAudio);
        // Found by number too; a number it lacks is no stream.
        TvxComPtr<IWMStreamConfig> byNumber;
        EXPECT_EQ(profile->GetStreamByNumber(2, byNumber.Put()), S_OK);
        // byNumber held stream 2 until this call, so the check after it also shows that a failed
        // lookup does not leave the earlier stream behind.
        EXPECT_EQ(profile->GetStreamByNumber(9, byNumber.Put()), NS_E_NO_STREAM);
        EXPECT_FALSE(byNumber);
    }
}

TEST(WmProfileWineGraph, MalformedProfileIsAnErrorAndNoProfile)
{
    ASSERT_NE(g_wmvcore->library, nullptr);
    // A non-null marker, so the null check below passes only if the call really cleared the
    // pointer. It is a raw pointer because a smart one would try to release address 1.
    IWMProfile* profile = reinterpret_cast<IWMProfile*>(1);
    EXPECT_EQ(LoadWMProfile(ProfilePath(L"PAL_Broken.prx").c_str(), &profile), NS_E_INVALIDPROFILE);
    EXPECT_EQ(profile, nullptr);
    // Straight to the manager: no text, no profile either.
    typedef HRESULT(WINAPI * Fn)(IWMProfileManager**);
    auto create =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(g_wmvcore->library, "WMCreateProfileManager")));
    ASSERT_NE(create, nullptr);
    TvxComPtr<IWMProfileManager> manager;
    ASSERT_EQ(create(manager.Put()), S_OK);
    // Marked again, since the load above has already set it to null.
    profile = reinterpret_cast<IWMProfile*>(1);
    EXPECT_EQ(manager->LoadProfileByData(L"", &profile), NS_E_INVALIDPROFILE);
    EXPECT_EQ(profile, nullptr);
    // A missing text is a caller's mistake and answers E_POINTER, unlike text that cannot be read,
    // which answers NS_E_INVALIDPROFILE.
    EXPECT_EQ(manager->LoadProfileByData(nullptr, &profile), E_POINTER);
    // The output pointer is checked before the text is looked at, so this malformed text does not
    // decide the result.
    EXPECT_EQ(manager->LoadProfileByData(L"<profile>", nullptr), E_POINTER);
}

// The writer takes a loaded profile: the file has its picture size, frame
// rate, sound and bit rates, and Wine's ASF reader plays it to the end.
TEST(WmProfileWineGraph, WriterRecordsWithLoadedProfiles)
{
    ASSERT_NE(g_wmvcore->library, nullptr);
    // One NTSC and one PAL entry, which differ in picture size, frame rate, sample rate and both
    // bit rates, so settings left over from a default could not satisfy both.
    for (const Expected& e : {kProfiles[0], kProfiles[3]}) {
        SCOPED_TRACE(testing::Message() << e.file);
        TvxComPtr<IWMProfile> profile;
        ASSERT_EQ(LoadWMProfile(ProfilePath(e.file).c_str(), profile.Put()), S_OK);
        ScratchFolder folder;
        const std::wstring path = folder.File(L"profile.wmv");
        const double seconds = 2.0;
        MediaInfo m = RecordAsf(folder, path, seconds, [&](IConfigAsfWriter* c) {
            EXPECT_EQ(c->ConfigureFilterUsingProfile(profile), S_OK);
            // Starts at a value other than the expected 0, so the check shows that the call wrote
            // it.
            DWORD id = 99;
            EXPECT_EQ(c->GetCurrentProfileId(&id), S_OK);
            EXPECT_EQ(id, 0u); // a profile of its own
        });
        EXPECT_EQ(m.format, "asf") << m.raw;
        const MediaInfo::Stream* v = m.Find("video");
        const MediaInfo::Stream* a = m.Find("audio");
        ASSERT_TRUE(v && a) << m.raw;
        EXPECT_EQ(v->codec, "wmv2");
        EXPECT_EQ(v->width, e.width);
        EXPECT_EQ(v->height, e.height);
        // 100 ns units per second over the frame time: 1e7 / 333667 is about 29.97, and 1e7 /
        // 400000 is 25.
        const double rate = 1e7 / double(e.frameTime);
        EXPECT_NEAR(v->frameRate, rate, 0.05) << m.raw;
        EXPECT_EQ(a->codec, "wmav2");
        EXPECT_EQ(a->sampleRate, e.sampleRate);
        EXPECT_EQ(a->channels, e.channels);
        EXPECT_EQ(a->bitRate, double(e.audioBitRate)) << m.raw;
        // Only an upper limit, with a fifth on top of the two streams' rates: 1,628,000 gives
        // 1,953,600 for the first profile and 748,000 gives 897,600 for the second. A file that
        // needs fewer bits passes.
        EXPECT_LT(m.bitRate, double(e.videoBitRate + e.audioBitRate) * 1.2) << m.raw;
        EXPECT_NEAR(m.duration, seconds, 0.25) << m.raw;
        EXPECT_GT(LumaPsnr(path, folder.Path(), e.width, e.height, 720, 576, 0), 24.0);
        ExpectPlaysToTheEnd(path, seconds, 25); // the source's pictures, each kept
    }
}

// What the library does not do itself is Wine's: its synchronous reader,
// reached through the library, opens a file the writer made.
TEST(WmProfileWineGraph, OtherExportsAreWines)
{
    ASSERT_NE(g_wmvcore->library, nullptr);
    ScratchFolder folder;
    const std::wstring path = folder.File(L"default.wmv");
    // No configuring callback is given, so this file is recorded without a loaded profile and the
    // test does not depend on profile loading.
    RecordAsf(folder, path, 1.0, nullptr);
    typedef HRESULT(WINAPI * Fn)(IUnknown*, DWORD, IWMSyncReader**);
    // Looked up in the library under test, not in Wine's, so the call passes through the
    // forwarding export before it reaches Wine's function.
    auto create =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(g_wmvcore->library, "WMCreateSyncReader")));
    ASSERT_NE(create, nullptr);
    TvxComPtr<IWMSyncReader> reader;
    ASSERT_EQ(create(nullptr, 0, reader.Put()), S_OK);
    ASSERT_EQ(reader->Open(path.c_str()), S_OK);
    DWORD outputs = 0;
    EXPECT_EQ(reader->GetOutputCount(&outputs), S_OK);
    // One output for the video stream and one for the audio.
    EXPECT_EQ(outputs, 2u);
    // Closed explicitly to check the result. The reader is also declared after the folder, so it
    // is released before the folder object is destroyed.
    EXPECT_EQ(reader->Close(), S_OK);
}

} // namespace
