// The system report from given probes (mixer, version functions, registry,
// DirectX stages), the filter list and version texts over given and damaged
// version blocks, and the real report of the test prefix shown in a
// read-only edit.
#include "SystemReport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppContext.h"
#include "ContextTestSupport.h"
#include "FakeMixer.h"
#include "GuiTest.h"

namespace {

// ---- version functions over given blocks ------------------------------------

// A file's version block and where its values lie in it (offset, length);
// an offset beyond the block points outside it.
struct FakeVersionFile {
    std::vector<BYTE> block;
    // The key is the sub-block path that the query function is asked for, such as "\\" for the
    // fixed version.
    std::map<std::string, std::pair<size_t, UINT>> values;
    // Makes FakeGetInfo fail while FakeGetSize still reports the size, so a reader meets the error
    // at the second step.
    bool unreadable = false;
};
std::map<std::string, FakeVersionFile> g_files;
// FakeQuery is handed just a block, not a file name, so it takes the values of the file that
// FakeGetInfo read last. The pointer goes into g_files and holds only as long as that entry stays
// in the map.
const FakeVersionFile* g_lastRead = nullptr;

// A file that is not in the map has size 0, the answer the system gives for a file without version
// information.
DWORD WINAPI FakeGetSize(LPCSTR file, LPDWORD handle)
{
    *handle = 0;
    auto it = g_files.find(file);
    return it == g_files.end() ? 0 : static_cast<DWORD>(it->second.block.size());
}
// Copies no more than the caller's buffer or the block holds, whichever is smaller, and remembers
// the file for the queries that follow.
BOOL WINAPI FakeGetInfo(LPCSTR file, DWORD, DWORD size, LPVOID data)
{
    auto it = g_files.find(file);
    if (it == g_files.end() || it->second.unreadable)
        return FALSE;
    memcpy(data, it->second.block.data(), std::min<size_t>(size, it->second.block.size()));
    g_lastRead = &it->second;
    return TRUE;
}
// Gives an address inside the caller's own copy of the block, as VerQueryValue does. Offset and
// length are passed on without a check against the block, so a test can hand the reader a value
// that lies outside and see whether it is refused.
BOOL WINAPI FakeQuery(LPCVOID block, LPCSTR sub, LPVOID* value, PUINT length)
{
    if (!g_lastRead)
        return FALSE;
    auto it = g_lastRead->values.find(sub);
    if (it == g_lastRead->values.end())
        return FALSE;
    *value = const_cast<BYTE*>(static_cast<const BYTE*>(block)) + it->second.first;
    *length = it->second.second;
    return TRUE;
}
const VersionApi kFakeApi = {FakeGetSize, FakeGetInfo, FakeQuery};

// The root header's length follows the block's size.
void Seal(FakeVersionFile& f)
{
    // The three words are the length of the block, the length of the fixed version and type 0 for
    // binary data. The block needs its final size and at least six bytes before this runs; a later
    // change of size calls for another Seal.
    const WORD header[3] = {static_cast<WORD>(f.block.size()), sizeof(VS_FIXEDFILEINFO), 0};
    memcpy(f.block.data(), header, sizeof(header));
}

// A block (a root header, then the values) with a fixed version and
// FileVersion strings per translation.
FakeVersionFile VersionFile(WORD a, WORD b, WORD c, WORD d, const std::vector<std::pair<DWORD, std::string>>& strings)
{
    FakeVersionFile f;
    // Room for the root header, which Seal fills in at the end when the full length is known.
    f.block.resize(6);
    VS_FIXEDFILEINFO fixed = {};
    fixed.dwSignature = 0xFEEF04BD;
    fixed.dwFileVersionMS = MAKELONG(b, a);
    fixed.dwFileVersionLS = MAKELONG(d, c);
    // Notes the offset before it appends the data, so the value starts where the block ended until
    // now.
    auto add = [&](const std::string& name, const void* data, size_t size) {
        f.values[name] = {f.block.size(), static_cast<UINT>(size)};
        f.block.insert(f.block.end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    };
    add("\\", &fixed, sizeof(fixed));
    std::vector<WORD> translations;
    for (const auto& s : strings) {
        // The low word of the key is the language and the high word the code page, and the
        // translation table stores them in that order.
        translations.push_back(LOWORD(s.first));
        translations.push_back(HIWORD(s.first));
    }
    // Without strings there is no translation value at all, so the query for it fails instead of
    // giving an empty table. The size is in bytes, two for each word.
    if (!strings.empty())
        add("\\VarFileInfo\\Translation", translations.data(), translations.size() * 2);
    for (const auto& s : strings) {
        char name[64];
        // Language 0x409 with code page 1200, which is 0x4B0, gives the name part "040904b0".
        snprintf(name, sizeof(name), "\\StringFileInfo\\%04x%04x\\FileVersion", LOWORD(s.first), HIWORD(s.first));
        // The length counts the closing zero, so the last string's zero is also the last byte of
        // the block.
        add(name, s.second.c_str(), s.second.size() + 1);
    }
    Seal(f);
    return f;
}

// A class registry held in a map from key path to default text. A key that was not registered
// reads as absent.
class FakeClasses : public IClassRegistry {
public:
    // Fails when the text and its closing zero do not fit; it does not cut. The 300-letter name in
    // the filter test can thus reach the list only through a buffer larger than the 128-character
    // field it ends up in.
    bool ReadDefault(const char* subKey, char* buffer, DWORD chars) override
    {
        auto it = values.find(subKey);
        if (it == values.end() || it->second.size() + 1 > chars)
            return false;
        memcpy(buffer, it->second.c_str(), it->second.size() + 1);
        return true;
    }
    // Writes the keys a filter's registration leaves: the name under its class id and the file
    // under InprocServer32. A null server gives a class that is registered but names no file.
    void Register(int row, const std::string& name, const char* server)
    {
        const std::string key = std::string("CLSID\\") + CFilterVersionList::kClassIds[row];
        values[key] = name;
        if (server)
            values[key + "\\InprocServer32"] = server;
    }
    std::map<std::string, std::string> values;
};

// ---- the report from given probes --------------------------------------------

class CannedDirectX : public IDirectXProbe {
public:
    // Every stage passes except failAt. DXS_COUNT is past the last stage, so with it nothing
    // fails.
    explicit CannedDirectX(int failAt) : m_failAt(failAt) {}
    bool Passes(DirectXStage stage) override
    {
        asked.push_back(stage);
        return stage != m_failAt;
    }
    std::vector<int> asked;

private:
    int m_failAt;
};

// Answers the report's questions about the machine from fields that a test can change before it
// calls Report, so the expected texts do not depend on the computer the test runs on.
class GivenProbes : public CSystemReportProbes {
public:
    int DirectXVersion() override { return directX; }
    std::string DefaultCountryName() override { return "Germany"; }
    std::string DisplayAdapter() override { return "Test Adapter 3D"; }
    std::string SystemFolder() override { return systemFolder; }
    std::string FileVersion(const std::string& path) override
    {
        // The path is noted even when it has no version, which lets the tests check where the
        // report looks. A path outside the map reads "Unknown"; one entered with an empty text
        // reads as empty, and the report treats the two differently.
        asked.push_back(path);
        auto it = versions.find(path);
        return it == versions.end() ? "Unknown" : it->second;
    }
    std::string ProgramFile() override { return "C:\\Telvix\\TelvixDTV.exe"; }
    bool FreeBytes(const std::string&, unsigned long long* bytes) override
    {
        *bytes = freeBytes;
        // Zero free bytes count as a failed question, which the "free space unknown" case uses.
        return freeBytes != 0;
    }
    int IsNTFS(const std::string&) override { return 1; }
    IMixerApi* Mixer() override { return &mixer; }
    const VersionApi* Versions() override { return &kFakeApi; }
    IClassRegistry* Classes() override { return &classes; }

    int directX = 0x600;
    std::string systemFolder = "C:\\WINDOWS\\system32";
    // 5 * 1024 MB and 12345 bytes more: the report must show 5120 MB and drop the rest.
    unsigned long long freeBytes = 5ull * 1048576 * 1024 + 12345;
    std::map<std::string, std::string> versions;
    std::vector<std::string> asked;
    CFakeMixer mixer;
    FakeClasses classes;
};

// Two cards for the mixer lines. Playback index 0 names the speakers line itself, Master on Card A
// and Speakers B on Card B. The recording index counts the sources under wavein from 0, so 1 on
// Card A is Line-In and 0 on Card B is Aux B.
const char kSoundCard[] = R"(
device 1 100 0x0500 Card A
dest speakers 2 Master
  volume 0 65535 40000
source waveout waveout 1 100 2 Wave
source line none 1 100 2 Line-In Monitor
dest wavein 2 Recording
source mic none 1 100 1 Microphone
source line none 1 100 2 Line-In
mux 0 1 0
device 1 101 0x0500 Card B
dest speakers 2 Speakers B
dest wavein 2 Capture B
source line none 1 101 2 Aux B
mux 0 0
)";

// Gives each test a context set up for a full analog report, along with probes of fixed answers.
// Tests change single settings or probe fields, call Report and look at the text.
class SystemReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the context is built, so settings stored by another test cannot get into
        // this one.
        WipeTelvixKeys();
        g_files.clear();
        // Points into g_files, so it is dropped together with the entries.
        g_lastRead = nullptr;
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        SettingsEnvironment env;
        env.programFolder = std::string(dir) + "telvix report test";
        env.documentsFolder = env.picturesFolder = env.tempFolder = dir;
        context = std::make_unique<CAppContext>(env, &peers);
        CAppContext& c = *context;
        c.VideoDev = "Zentavo Hybrid A+DVB-T Capture";
        c.AudioDev = "Card A";
        c.MxlPrev = 0, c.MxlRec = 1, c.UsePCIAudio = 1, c.VMRMode = 1;
        OSVERSIONINFOA& v = c.m_osVersion;
        // NT version 5.1 with build 2600 is Windows XP, the name the full report expects.
        v.dwPlatformId = VER_PLATFORM_WIN32_NT, v.dwMajorVersion = 5, v.dwMinorVersion = 1, v.dwBuildNumber = 2600;
        // The field holds 128 characters. One of the variants fills it to the last one, leaving no
        // closing zero, and still expects exactly 128 letters in the report.
        strcpy(v.szCSDVersion, "Service Pack 2");
        c.SourceType = 1, c.TunerType = 0, c.Country = "Germany", c.Format = "PAL_B";
        c.CustomCodec = 0, c.RecFormat = 2, c.RecResX = 720, c.RecResY = 576, c.VideoBitrate = 6000;
        c.AudioBitrate = 224, c.AudioFreq = 48000, c.FrameRate = 0, c.Performance = 2;
        c.SavePath = "D:\\Video\\";
        probes = std::make_unique<GivenProbes>();
        std::string error;
        ASSERT_TRUE(probes->mixer.LoadText(kSoundCard, &error)) << error;
    }
    void TearDown() override
    {
        // The context goes first, so that anything it may store while closing is wiped as well.
        context.reset();
        WipeTelvixKeys();
    }
    // Builds the report anew at each call from the present state of context and probes, so a test
    // may change either between two calls.
    std::string Report()
    {
        std::string text;
        BuildSystemReport(*context, text, probes.get());
        return text;
    }
    // Finds no scheduler window and claims that a program start worked, without starting one.
    class NoPeers : public IContextPeers {
    public:
        HWND FindSchedulerWindow() override { return nullptr; }
        bool StartProgram(const std::string&) override { return true; }
    } peers;
    // Declared after peers, whose address it is built with: members are destroyed in reverse
    // order, so peers outlives it.
    std::unique_ptr<CAppContext> context;
    std::unique_ptr<GivenProbes> probes;
};

// The report holds present (when given) and not absent (when given).
void ExpectText(const std::string& text, const std::string& present, const std::string& absent, const char* what)
{
    // An empty string is found at position 0 of any text. Searching for one would make the first
    // check pass without meaning and the second fail, so empty means that nothing is asked.
    if (!present.empty()) {
        EXPECT_NE(text.find(present), std::string::npos) << what << "\n" << text;
    }
    if (!absent.empty()) {
        EXPECT_EQ(text.find(absent), std::string::npos) << what << "\n" << text;
    }
}

// The filter rows as they look when the registry holds none of the classes, in the order of the
// name table.
std::string Unregistered()
{
    std::string lines;
    for (const char* name : CFilterVersionList::kNames)
        lines += std::string(name) + " Unknow unregistered\r\n";
    return lines;
}

} // namespace

TEST_F(SystemReportTest, AnalogReportInFull)
{
    // Just these two files have a version. The other drivers read "Unknown", and the full text
    // below has no line for them.
    probes->versions["C:\\WINDOWS\\system32\\drivers\\ZvHybrid.sys"] = "5.2.1.7";
    probes->versions["C:\\Telvix\\TelvixDTV.exe"] = "3.1.2.4";
    const std::string stars(44, '*');
    EXPECT_EQ(Report(), "Video Device: Zentavo Hybrid A+DVB-T Capture\r\n"
                        "Audio Device: Card A\r\n"
                        "             - TV Mixer: Master\r\n"
                        "             - Record Mixer: Line-In\r\n"
                        "             - PCI Audio Enabled\r\n"
                        "\r\n"
                        "OS: Windows XP Service Pack 2 (build 2600)\r\n"
                        "OS Default Country: Germany\r\n"
                        "DirectX version: DirectX 6 installed\r\n"
                        "VGA: Test Adapter 3D, using VMR mode\r\n"
                        "Zentavo Hybrid A+DVB-T: 5.2.1.7\r\n"
                        "TelvixDTV 3 Version: 3.1.2.4\r\n"
                        "Video Source: TV Tuner - Cable\r\n"
                        "\r\n"
                        "Analog TV Settings:\r\n"
                        "Country/Standard: Germany - PAL_B\r\n"
                        "Format: MPEG - II / 720 * 576\r\n"
                        "Quality: VBR = 6000 kbps / ABR = 224 kbps / AFreq = 48 KHz\r\n"
                        "Framerate: 25 fps\r\n"
                        "Performance: Good\r\n"
                        "\r\n"
                        "Save Path: D:\\Video\\\r\n"
                        "Free Disk Space: 5120 MB, NTFS\r\n"
                        "\r\n" +
                            stars + "\r\n" + Unregistered() + stars + "\r\n");
    // Every driver file was asked for, in the drivers folder.
    for (const DriverFileRow& row : kDriverFiles)
        EXPECT_NE(std::find(probes->asked.begin(), probes->asked.end(),
                            std::string("C:\\WINDOWS\\system32\\drivers\\") + row.file),
                  probes->asked.end())
            << row.file;
}

TEST_F(SystemReportTest, DigitalReportAndItsTableLookups)
{
    CAppContext& c = *context;
    // Country 0 and area 0 stay unnamed, so finding Taiwan and Taipei shows that index 1 was used
    // for both and that counting starts at 0. The seven entries of the area supply the channel
    // number in the report.
    std::vector<tvx::DVBTCountry> countries(2);
    snprintf(countries[1].Record.Name, sizeof(countries[1].Record.Name), "Taiwan");
    countries[1].Areas.resize(2);
    snprintf(countries[1].Areas[1].Record.Name, sizeof(countries[1].Areas[1].Record.Name), "Taipei");
    countries[1].Areas[1].Entries.resize(7);
    std::vector<uint8_t> file;
    // The table is turned into file bytes and loaded from them, so the lookups work on data that
    // passed through the real reader.
    tvx::CDVBTTable::BuildFile(countries, file);
    c.m_dvbt.LoadBytes(file.data(), file.size());
    ASSERT_EQ(c.m_dvbt.GetCountryCount(), 2);
    // Tuner type 2 selects the digital part of the report. Scan mode 1 appears as "Frequency
    // Range" and bandwidth 3 as 8.
    c.TunerType = 2, c.DTVCountry = 1, c.DTVArea = 1, c.DTVScanMode = 1, c.DTVBandwidth = 3;
    c.DTVStartFreq = 474000, c.DTVEndFreq = 858000;
    EXPECT_NE(Report().find("Video Source: TV Tuner - Digital\r\n"
                            "\r\n"
                            "Digital TV Settings:\r\n"
                            "DTV Country / Area: Taiwan / Taipei\r\n"
                            "DTV Table Chn Number: 7\r\n"
                            "DTV Scan Mode: Frequency Range\r\n"
                            "Bandwidth: 8\r\n"
                            "Scan Freq Range: 474000 - 858000 KHz\r\n"
                            "\r\n"
                            "Save Path: "),
              std::string::npos)
        << Report();
    // The performance line belongs to the analog part, although the setting itself still holds 2.
    EXPECT_EQ(Report().find("Performance"), std::string::npos);

    // Each case changes one thing in the working digital setup. An index outside the table drops
    // the country, area and channel number lines together, so the scan line follows the heading
    // directly; a scan mode of 3 drops just its own line.
    struct Case {
        const char* what;
        std::function<void(CAppContext&)> set;
        std::string present, absent;
    } cases[] = {
        {"automatic bandwidth", [](CAppContext& x) { x.DTVBandwidth = 0; }, "Bandwidth: Auto\r\n", ""},
        {"country outside the table", [](CAppContext& x) { x.DTVCountry = 2; }, "Digital TV Settings:\r\nDTV Scan",
         "DTV Table"},
        {"negative country", [](CAppContext& x) { x.DTVCountry = -1; }, "", "DTV Country"},
        {"area outside the country", [](CAppContext& x) { x.DTVArea = 2; }, "Digital TV Settings:\r\nDTV Scan",
         "DTV Country"},
        {"scan mode outside the three", [](CAppContext& x) { x.DTVScanMode = 3; }, "KHz\r\n", "DTV Scan Mode"},
        {"specific frequency", [](CAppContext& x) { x.DTVScanMode = 2; }, "DTV Scan Mode: Specific Frequency\r\n", ""},
        {"no table loaded", [](CAppContext& x) { x.m_dvbt.LoadBytes(nullptr, 0); }, "Digital TV Settings:\r\nDTV Scan",
         "DTV Country"},
    };
    for (const Case& k : cases) {
        // The cases share one context, so the four settings are kept and put back after each. The
        // loaded table is not put back, which is why the case that unloads it has to stay last.
        const int country = c.DTVCountry, area = c.DTVArea, mode = c.DTVScanMode, bandwidth = c.DTVBandwidth;
        k.set(c);
        const std::string text = Report();
        ExpectText(text, k.present, k.absent, k.what);
        c.DTVCountry = country, c.DTVArea = area, c.DTVScanMode = mode, c.DTVBandwidth = bandwidth;
    }
}

TEST_F(SystemReportTest, SettingsAndSystemVariants)
{
    struct Case {
        const char* what;
        std::function<void(CAppContext&, GivenProbes&)> set;
        std::string present, absent;
    } cases[] = {
        {"no sound card", [](CAppContext&, GivenProbes& p) { p.mixer.Devices().clear(); },
         "Card A\r\n             - TV Mixer: \r\n             - Record Mixer: \r\n             - PCI", ""},
        {"the second card by name", [](CAppContext& c, GivenProbes&) { c.AudioDev = "Card B", c.MxlRec = 0; },
         "TV Mixer: Speakers B\r\n             - Record Mixer: Aux B\r\n", ""},
        {"an unknown card: the first", [](CAppContext& c, GivenProbes&) { c.AudioDev = "Card Z"; },
         "TV Mixer: Master\r\n", ""},
        {"mixer lines outside the tables", [](CAppContext& c, GivenProbes&) { c.MxlPrev = 3, c.MxlRec = -1; },
         "Card A\r\n             - PCI Audio Enabled", "Mixer:"},
        {"unchosen mixer lines (100)", [](CAppContext& c, GivenProbes&) { c.MxlPrev = c.MxlRec = 100; }, "", "Mixer:"},
        {"no PCI audio, overlay", [](CAppContext& c, GivenProbes&) { c.UsePCIAudio = 0, c.VMRMode = 0; },
         "PCI Audio Disabled\r\n\r\nOS:", ""},
        {"overlay mode", [](CAppContext& c, GivenProbes&) { c.VMRMode = 0; }, "3D, using overlay mode\r\n", ""},
        {"Windows 98",
         [](CAppContext& c, GivenProbes&) {
             // Windows 98 repeats its version 4.10 in the upper word of the build number. The
             // report must show just the lower word: 0x08AE is 2222.
             c.m_osVersion.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS, c.m_osVersion.dwMajorVersion = 4;
             c.m_osVersion.dwMinorVersion = 10, c.m_osVersion.dwBuildNumber = 0x040A08AE;
             // The blanks around the letter are kept, so with the report's own separators there
             // are two on each side.
             strcpy(c.m_osVersion.szCSDVersion, " A ");
         },
         "OS: Windows 98  A  (build 2222)\r\n", ""},
        {"a service-pack text filling its field",
         [](CAppContext& c, GivenProbes&) { memset(c.m_osVersion.szCSDVersion, 'S', 128); },
         "XP " + std::string(128, 'S') + " (build 2600)", ""},
        {"Windows 7 is named as 6", [](CAppContext& c, GivenProbes&) { c.m_osVersion.dwMajorVersion = 6; },
         "OS: Windows Vista Service Pack 2", ""},
        {"Server 2003 is unknown", [](CAppContext& c, GivenProbes&) { c.m_osVersion.dwMinorVersion = 2; },
         "OS: Unknown Service", ""},
        {"custom codecs",
         [](CAppContext& c, GivenProbes&) {
             // With custom codecs the two encoder lines take the place of the format, quality and
             // frame rate lines, and the performance line follows them.
             c.CustomCodec = 1, c.VideoCodec = "Xvid", c.AudioCodec = "MP3", c.AudioFormat = "128 kbps";
         },
         "PAL_B\r\nVideo Encoder: Xvid\r\nAudio Encoder: MP3 - 128 kbps\r\nPerformance: Good\r\n", "Format: MPEG"},
        {"custom codecs none chosen", [](CAppContext& c, GivenProbes&) { c.CustomCodec = 1, c.AudioFormat = "PCM"; },
         "Video Encoder: None Selected\r\nAudio Encoder: None Selected\r\n - PCM\r\n", ""},
        {"MPEG-1, 44.1 kHz, NTSC rate",
         [](CAppContext& c, GivenProbes&) { c.RecFormat = 1, c.AudioFreq = 44100, c.FrameRate = 1; },
         "Format: MPEG - I / 720 * 576\r\nQuality: VBR = 6000 kbps / ABR = 224 kbps / AFreq = 44.1 KHz\r\n"
         "Framerate: 29.97 fps\r\n",
         ""},
        {"invalid settings", [](CAppContext& c, GivenProbes&) { c.RecFormat = 3, c.AudioFreq = 32000; },
         "Format: Invalid Setting! / 720 * 576\r\n", "KHz\r\nFramerate"},
        {"performance outside 0-3", [](CAppContext& c, GivenProbes&) { c.Performance = 4; }, "25 fps\r\n\r\nSave",
         "Performance"},
        {"fair", [](CAppContext& c, GivenProbes&) { c.Performance = 0; }, "Performance: Fair\r\n", ""},
        {"exceptional", [](CAppContext& c, GivenProbes&) { c.Performance = 3; }, "Performance: Exceptional\r\n", ""},
        {"antenna", [](CAppContext& c, GivenProbes&) { c.TunerType = 1; }, "Video Source: TV Tuner - Antenna\r\n", ""},
        {"S-Video", [](CAppContext& c, GivenProbes&) { c.SourceType = 3; }, "Video Source: S-Video\r\n\r\nAnalog", ""},
        {"component", [](CAppContext& c, GivenProbes&) { c.SourceType = 4; }, "Video Source: YrYbYy\r\n", ""},
        {"composite", [](CAppContext& c, GivenProbes&) { c.SourceType = 2; }, "Video Source: Composite\r\n", ""},
        {"a source outside the four: no text, no line end", [](CAppContext& c, GivenProbes&) { c.SourceType = 5; },
         "Version: Unknown\r\nVideo Source: \r\nAnalog TV Settings:\r\n", ""},
        {"free space unknown", [](CAppContext&, GivenProbes& p) { p.freeBytes = 0; }, "Free Disk Space: 0 MB, NTFS",
         ""},
        {"every DirectX text: 10", [](CAppContext&, GivenProbes& p) { p.directX = 0x1000; },
         "DirectX version: DirectX 10.0 or better installed\r\n", ""},
    };
    for (const Case& k : cases) {
        // Each case needs fresh settings, so the fixture is set up and torn down by hand inside
        // the loop. The test framework also calls both once around the test; the extra TearDown is
        // harmless, since resetting an empty context does nothing.
        SetUp();
        k.set(*context, *probes);
        const std::string text = Report();
        ExpectText(text, k.present, k.absent, k.what);
        TearDown();
    }
}

TEST_F(SystemReportTest, DriverLinesAndTheirFolder)
{
    // The second file of the hybrid row stands in when the first has no version.
    probes->versions["C:\\WINDOWS\\system32\\drivers\\ZvHybrd2.sys"] = "5.0.0.1";
    // An empty version is not the same as an unknown one: the line for this driver is printed with
    // nothing after the colon, while drivers that read "Unknown" get no line.
    probes->versions["C:\\WINDOWS\\system32\\drivers\\ZvPulse.sys"] = "";
    std::string text = Report();
    // The search text runs from the VGA line to the program's version, so it also proves that no
    // other driver line stands between them.
    EXPECT_NE(text.find("using VMR mode\r\nZentavo Hybrid A+DVB-T: 5.0.0.1\r\nZentavo Pulse USB: \r\nTelvixDTV 3 "
                        "Version: Unknown\r\n"),
              std::string::npos)
        << text;
    // Windows 4 keeps its drivers in "system32\drivers" beside "system".
    context->m_osVersion.dwMajorVersion = 4, context->m_osVersion.dwMinorVersion = 0;
    // The expected path is this folder with "32" put directly behind it, which makes "SYSTEM" into
    // "SYSTEM32".
    probes->systemFolder = "C:\\WINDOWS\\SYSTEM";
    // Emptied so that the first path noted belongs to the report built next.
    probes->asked.clear();
    Report();
    EXPECT_EQ(probes->asked.front(), "C:\\WINDOWS\\SYSTEM32\\drivers\\ZvTvCap.sys");
}

// Outside TelvixDTV there is no context to report on.
TEST(SystemReport, EmptyWithoutTheProgramsContext)
{
    // Filled beforehand, so the test can tell a text that was emptied from one that was left
    // alone.
    std::string text = "old";
    BuildSystemReport(text);
    EXPECT_EQ(text, "");
}

TEST(DirectXLevel, EveryStageAndEveryText)
{
    // The code is that of the last level reached, with the major version in the upper byte and the
    // minor in the lower: 1537 is 0x601 for 6.1, and 2049 is 0x801 for 8.1. A failure at the
    // primary surface gives 0 again, although earlier stages had passed.
    const struct {
        int failAt;
        int code;
        const char* text;
    } cases[] = {
        {DXS_DIRECTDRAW, 0, "No DirectX installed"},
        {DXS_DIRECTDRAW2, 256, "DirectX 1 installed"},
        {DXS_DIRECTINPUT, 512, "DirectX 2 installed"},
        {DXS_PRIMARY_SURFACE, 0, "No DirectX installed"},
        {DXS_SURFACE3, 768, "DirectX 3 installed"},
        {DXS_SURFACE4, 1280, "DirectX 5 installed"},
        {DXS_DIRECTMUSIC, 1536, "DirectX 6 installed"},
        {DXS_DIRECTDRAW7, 1537, "DirectX 6.1 installed"},
        {DXS_D3D8, 1792, "DirectX 7 installed"},
        {DXS_DPNHPAST, 2048, "DirectX 8.0 installed"},
        {DXS_D3D9, 2049, "DirectX 8.1 installed"},
        {DXS_D3D10, 2304, "DirectX 9.0 or better installed"},
        {DXS_COUNT, 4096, "DirectX 10.0 or better installed"},
    };
    for (const auto& k : cases) {
        // Stages are asked in order from 0, so a failure at stage n means n + 1 questions. When
        // nothing fails there are DXS_COUNT questions, which is why the expected count below is
        // capped.
        CannedDirectX probe(k.failAt);
        EXPECT_EQ(GetDirectXVersion(&probe), k.code) << k.failAt;
        EXPECT_STREQ(DirectXVersionText(k.code), k.text);
        // The probe stops at the first failure.
        ASSERT_EQ(probe.asked.size(), static_cast<size_t>(std::min<int>(k.failAt + 1, DXS_COUNT)));
        for (size_t i = 0; i < probe.asked.size(); ++i)
            EXPECT_EQ(probe.asked[i], static_cast<int>(i));
    }
    // Values near real codes, such as 1024 for a version 4 or 2050 just above 8.1, must not be
    // rounded to a neighbour.
    for (int other : {1, 1024, 2050, 4097, -1})
        EXPECT_STREQ(DirectXVersionText(other), "Unknown version of DirectX installed.") << other;
}

TEST(FilterVersionList, EntriesFromTheRegistryAndTheirVersions)
{
    g_files.clear();
    FakeClasses classes;
    // The registered rows each bring a different condition: 0 and 15 are complete, 5 has no
    // server, 11 has texts too long for the entry, 16 has a shortened fixed version and 17 a block
    // that cannot be read.
    classes.Register(0, "Zorir MPEG Encoder", "C:\\f\\enc.ax");
    classes.Register(5, "Telvix Scale", nullptr);
    classes.Register(11, std::string(300, 'N'), (std::string("C:\\") + std::string(300, 'p')).c_str());
    classes.Register(15, "Snap", "C:\\f\\snap.ax");
    classes.Register(16, "Inf Tee", "C:\\f\\damaged.ax");
    classes.Register(17, "VampDeviceEnum by Zorir", "C:\\f\\vamp.dll");
    g_files["C:\\f\\enc.ax"] = VersionFile(2, 0, 1, 12, {});
    g_files["C:\\f\\snap.ax"] = VersionFile(3, 1, 2, 4, {});
    g_files["C:\\f\\damaged.ax"] = VersionFile(1, 1, 1, 1, {});
    // Four bytes short of the structure. Reading it as a full VS_FIXEDFILEINFO would run past the
    // stated length, so the version has to stay unknown.
    g_files["C:\\f\\damaged.ax"].values["\\"].second = sizeof(VS_FIXEDFILEINFO) - 4;
    g_files["C:\\f\\vamp.dll"] = VersionFile(1, 2, 3, 4, {});
    // The size of this file is still reported, so the failure comes when the block is fetched.
    g_files["C:\\f\\vamp.dll"].unreadable = true;

    // Registry and files are filled before the list is built, because its entries are looked at
    // right after construction with no further call to read them.
    CFilterVersionList list(&kFakeApi, &classes);
    ASSERT_EQ(list.GetCount(), 18);
    auto entry = [&](int i) { return list.GetEntry(i); };
    // A name of the maker's own build is replaced by the built-in one.
    EXPECT_STREQ(entry(0).szName, "Telvix MPEG Encoder (for 2.x)");
    // These blocks have no string table, so the text must come from the four words of the fixed
    // version, written in decimal.
    EXPECT_STREQ(entry(0).szVersion, "2.0.1.12");
    EXPECT_STREQ(entry(0).szServerPath, "C:\\f\\enc.ax");
    EXPECT_EQ(entry(0).bRegistered, 1);
    EXPECT_STREQ(entry(0).szClassId, "{CF957F50-77FE-4192-A59F-95CA43BD04BA}");
    // Registered without a server.
    EXPECT_STREQ(entry(5).szName, "Telvix Scale");
    // The list uses the spelling "Unknow" for what it could not find, while GetFileVersionText
    // answers "Unknown". The report shows both, so neither can be changed alone without breaking
    // expected texts.
    EXPECT_STREQ(entry(5).szServerPath, "Unknow");
    EXPECT_STREQ(entry(5).szVersion, "Unknow");
    EXPECT_EQ(entry(5).bRegistered, 1);
    // Texts longer than their fields are cut; a file without version information.
    EXPECT_EQ(std::string(entry(11).szName), std::string(127, 'N'));
    // The path has 303 characters; 259 and the closing zero fill a field of MAX_PATH, 260.
    EXPECT_EQ(strlen(entry(11).szServerPath), 259u);
    // The cut path and the full one are both absent from g_files, so there is no version block to
    // read.
    EXPECT_STREQ(entry(11).szVersion, "Unknow");
    EXPECT_STREQ(entry(15).szVersion, "3.1.2.4");
    // A damaged fixed version and an unreadable block.
    EXPECT_STREQ(entry(16).szVersion, "Unknow");
    EXPECT_STREQ(entry(17).szVersion, "Unknow");
    // The last row keeps the registry's name.
    EXPECT_STREQ(entry(17).szName, "VampDeviceEnum by Zorir");
    // Unregistered rows.
    EXPECT_EQ(entry(1).bRegistered, 0);
    EXPECT_STREQ(entry(1).szName, "Telvix MPEG Muxer (for 2.x)");
    EXPECT_STREQ(entry(1).szServerPath, "Unknow");
    // The class id is present even though row 6 was not registered, and it keeps its mixed upper
    // and lower case.
    EXPECT_STREQ(entry(6).szClassId, "{E47F0345-0B5A-48de-9B49-47E5B57BD78D}");
    // Indexes outside the list give the cleared blank entry.
    for (int bad : {-1, 18, 1000}) {
        // GetEntry gives a reference for any index, so a caller can read the fields without a
        // check; 18 is the first index past the end.
        const FilterVersionEntry& blank = list.GetEntry(bad);
        EXPECT_EQ(blank.bRegistered, 0);
        EXPECT_EQ(blank.szName[0], 0);
        EXPECT_EQ(blank.szVersion[0], 0);
    }

    // Without the version functions every version text is "Unknow".
    VersionApi none = kFakeApi;
    // One absent function is enough to make the whole set count as unavailable, both for the list
    // and for GetFileVersionText. The file itself is still there and was readable above.
    none.Query = nullptr;
    CFilterVersionList without(&none, &classes);
    EXPECT_FALSE(without.HasVersionFunctions());
    EXPECT_STREQ(without.GetEntry(0).szVersion, "Unknow");
    EXPECT_EQ(GetFileVersionText("C:\\f\\enc.ax", &none), "Unknown");
}

TEST(FileVersionText, TranslationsAndDamagedBlocks)
{
    g_files.clear();
    // This block takes 6 + 52 + 4 + 14 = 76 bytes: header, fixed version, one translation and the
    // string with its zero. Several damaged files below start as copies of it.
    g_files["one"] = VersionFile(1, 0, 0, 0, {{MAKELONG(0x409, 1200), "1.0 (build 7)"}});
    // With two translations the string of the last one is expected.
    g_files["two"] = VersionFile(1, 0, 0, 0, {{MAKELONG(0x409, 1200), "first"}, {MAKELONG(0x407, 1252), "second"}});
    g_files["none"] = VersionFile(1, 0, 0, 0, {});
    g_files["long"] = VersionFile(1, 0, 0, 0, {{MAKELONG(0x409, 1200), std::string(200, 'v')}});
    g_files["odd"] = g_files["one"];
    // One translation takes 4 bytes, so a table of 3 holds none that could be read whole.
    g_files["odd"].values["\\VarFileInfo\\Translation"].second = 3;
    g_files["outside"] = g_files["one"];
    // Far beyond the 76 bytes, so the address the query gives must be refused before it is read.
    g_files["outside"].values["\\VarFileInfo\\Translation"].first = 4096;
    g_files["nostring"] = g_files["one"];
    // The translation still names 040904b0 but its string is gone, which gives "Unknown". The file
    // "none" has no translations to follow and gives an empty text instead.
    g_files["nostring"].values.erase("\\StringFileInfo\\040904b0\\FileVersion");
    // A string whose length runs past the block's end ends there.
    g_files["unended"] = g_files["one"];
    // Takes off the closing zero of the string, which is the last byte of the block. The claimed
    // length of 500, set further down, then leaves the end of the block as the only limit.
    g_files["unended"].block.resize(g_files["unended"].block.size() - 1);
    Seal(g_files["unended"]);
    // A root header longer than the block, or a value longer than its block.
    g_files["rootlong"] = g_files["one"];
    // Changes the low byte of the block's length from 76 to 240, more than the data present.
    g_files["rootlong"].block[0] = static_cast<BYTE>(0xF0);
    g_files["rootvalue"] = g_files["one"];
    // The length of the root value becomes 0x7F00, or 32512 bytes, while the block keeps its 76.
    g_files["rootvalue"].block[2] = 0, g_files["rootvalue"].block[3] = 0x7F;
    g_files["unended"].values["\\StringFileInfo\\040904b0\\FileVersion"].second = 500;
    g_files["unreadable"] = g_files["one"];
    g_files["unreadable"].unreadable = true;

    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        {"one", "1.0 (build 7)"},
        {"two", "second"},
        {"none", ""},
        {"long", std::string(127, 'v')},
        {"odd", "Unknown"},
        {"outside", "Unknown"},
        {"nostring", "Unknown"},
        {"unended", "1.0 (build 7)"},
        {"unreadable", "Unknown"},
        {"missing", "Unknown"},
        {"rootlong", "Unknown"},
        {"rootvalue", "Unknown"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(GetFileVersionText(k.file, &kFakeApi), k.text) << k.file;
}

namespace {
// The folder of the running test program, without a closing backslash; the built files are looked
// up beside it.
std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

// A file that cannot be opened gives an empty string, the same as an empty file. The caller
// notices it when the search for the version key finds nothing.
std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        // Appended by count and not as text, since a program file is full of zero bytes.
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            bytes.append(buf, n);
        fclose(f);
    }
    return bytes;
}
} // namespace

// The built files carry the suite's version resource, read by the system's
// version functions; a damaged block reads as no version.
TEST(FileVersionText, OfTheBuiltFilesThroughVersionDll)
{
    const std::string bin = BinFolder();
    for (const char* file : {"TelvixDTV.exe", "TvixDec.ax", "TvixSnapShot.ax", "TelvixTeletext.ax", "TvixVDev.ax",
                             "TelvixAudioBuffer.ax"}) {
        EXPECT_EQ(GetFileVersionText((bin + "\\" + file).c_str()), TVX_TEST_SUITE_VERSION) << file;
        CFilterVersionList list(nullptr, nullptr, false);
        // Filled beforehand to show whether a version was written: here it must be replaced, while
        // the damaged file further down must end with this same text.
        char text[128] = "Unknow";
        EXPECT_EQ(list.GetFixedFileVersion((bin + "\\" + file).c_str(), text, sizeof(text)), 1) << file;
        EXPECT_STREQ(text, TVX_TEST_SUITE_VERSION) << file;
    }
    const std::string driver = bin + "\\sim\\drivers\\ZvHybrid.sys";
    EXPECT_EQ(GetFileVersionText(driver.c_str()), "5.2.1.7");
    // A program without a version resource.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    EXPECT_EQ(GetFileVersionText(self), "Unknown");
    EXPECT_EQ(GetFileVersionText((bin + "\\no such file.sys").c_str()), "Unknown");

    // The stand-in with its version block's lengths smashed.
    std::string bytes = ReadFileBytes(driver);
    // The key is stored as UTF-16 text, and wchar_t has two bytes on Windows, so the characters
    // can be searched for as raw bytes, two for each.
    const std::wstring key = L"VS_VERSION_INFO";
    const std::string marker(reinterpret_cast<const char*>(key.c_str()), key.size() * 2);
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The header words lie in the six bytes before the key, and the writes below reach back that
    // far.
    ASSERT_GE(at, 6u);
    // wLength, wValueLength, wType precede the key: a value longer than the block.
    bytes[at - 4] = static_cast<char>(0xFF), bytes[at - 3] = static_cast<char>(0x7F);
    // The block now claims a length of 8 and a value of 0x7FFF, or 32767 bytes; both numbers are
    // stored low byte first.
    bytes[at - 6] = 8, bytes[at - 5] = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The damage goes into a copy in the temporary folder, so the driver file used by other tests
    // stays as it was built.
    const std::string damaged = std::string(temp) + "ZvHybrid damaged.sys";
    if (FILE* f = fopen(damaged.c_str(), "wb")) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    EXPECT_EQ(GetFileVersionText(damaged.c_str()), "Unknown");
    CFilterVersionList list(nullptr, nullptr, false);
    char text[128] = "Unknow";
    list.GetFixedFileVersion(damaged.c_str(), text, sizeof(text));
    EXPECT_STREQ(text, "Unknow");
    DeleteFileA(damaged.c_str());
}

namespace {
using tvx::guitest::CallServer;

// The system's probes; the running program is the built TelvixDTV.exe.
class PrefixProbes : public CSystemReportProbes {
public:
    std::string ProgramFile() override { return BinFolder() + "\\TelvixDTV.exe"; }
};

// A read-only edit showing the text, as the Error dialog shows the report.
HWND ShowInEdit(const std::string& text)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    // A window class takes a system colour as its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "Telvix report test frame";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, wc.lpszClassName, "System report", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 40, 40,
                                 700, 820, nullptr, nullptr, wc.hInstance, nullptr);
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", text.c_str(),
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 8, 8,
                                676, 770, frame, nullptr, GetModuleHandleA(nullptr), nullptr);
    // The negative height asks for characters 12 units high; a positive one would set the height
    // of the whole cell.
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The edit is a child of the frame, so destroying the returned window removes both.
    return frame;
}
} // namespace

// The report of this Wine prefix: Wine 8 passes every DirectX probe (its
// DirectMusic is registered here), the driver stand-in in the drivers
// folder, the built program and our filters under their registered names.
TEST(SystemReportOfThePrefix, IsTrueToTheInstallation)
{
    ASSERT_TRUE(tvx::guitest::DisplayAvailable());
    // SUCCEEDED also accepts S_FALSE, the answer when this thread had already initialized COM.
    // Either way the CoUninitialize at the end is due.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    WipeTelvixKeys();
    const std::string bin = BinFolder();
    for (const char* server : {"TvixDec.ax", "TvixSnapShot.ax"})
        ASSERT_EQ(CallServer(bin + "\\" + server, "DllRegisterServer"), S_OK) << server;
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string driver = std::string(system) + "\\drivers\\ZvHybrid.sys";
    // FALSE lets the copy replace a file left behind by an interrupted run.
    ASSERT_TRUE(CopyFileA((bin + "\\sim\\drivers\\ZvHybrid.sys").c_str(), driver.c_str(), FALSE));

    std::string text;
    {
        class NoPeers : public IContextPeers {
        public:
            HWND FindSchedulerWindow() override { return nullptr; }
            bool StartProgram(const std::string&) override { return true; }
        } peers;
        SettingsEnvironment env = SettingsEnvironment::FromSystem();
        CAppContext context(env, &peers);
        context.VideoDev = "Zentavo Hybrid A+DVB-T Capture";
        context.MxlPrev = 0, context.MxlRec = 0;
        context.TunerType = 2, context.SourceType = 1;
        context.SavePath = "C:\\";
        PrefixProbes probes;
        BuildSystemReport(context, text, &probes);
    }
    // The block above has ended, so context and probes are gone before the driver and the keys are
    // removed. It is done ahead of the checks, because a failed ASSERT leaves the test at once.
    DeleteFileA(driver.c_str());
    WipeTelvixKeys();
    // Puts the whole report into the test output, where it helps to explain a failed search below.
    printf("%s", text.c_str());

    EXPECT_NE(text.find("\r\nDirectX version: DirectX 10.0 or better installed\r\n"), std::string::npos);
    // Build 7601 belongs to version 6.1, but the report names it by the major number 6, as in the
    // "Windows 7 is named as 6" case.
    EXPECT_NE(text.find("\r\nOS: Windows Vista Service Pack 1 (build 7601)\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nOS Default Country: United States\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nVGA: Wine Adapter, using "), std::string::npos);
    // The version macro is joined to its neighbours at compile time, so it has to be a string
    // literal.
    EXPECT_NE(text.find("\r\nZentavo Hybrid A+DVB-T: 5.2.1.7\r\nTelvixDTV 3 Version: " TVX_TEST_SUITE_VERSION "\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\nTelvix Video Decoder " TVX_TEST_SUITE_VERSION " registered\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nTelvix SnapShot " TVX_TEST_SUITE_VERSION " registered\r\n"), std::string::npos);
    // One line per filter row between the two rules; which stand-ins the
    // prefix holds registered depends on the tests run before.
    const std::string stars(44, '*');
    // The first and the last run of stars are the two rules around the filter rows.
    const size_t open = text.find(stars), close = text.rfind(stars);
    // Equal positions would mean one rule or none, and the length computed next would wrap around
    // to a huge number.
    ASSERT_NE(open, close);
    // A rule is 44 stars and a line end of 2 characters, so the first row starts 46 behind it.
    std::string rows = text.substr(open + 46, close - open - 46);
    int lines = 0;
    // Each step jumps over the line end, and the loop stops when no further one is found, so lines
    // counts finished rows only.
    for (size_t at = 0, end; (end = rows.find("\r\n", at)) != std::string::npos; at = end + 2, ++lines) {
        const std::string row = rows.substr(at, end - at);
        // " registered" has 11 characters and " unregistered" 13. The blank in front keeps the
        // shorter ending from matching an unregistered row, and the size check keeps the
        // subtractions from wrapping on a short row.
        EXPECT_TRUE(row.size() > 13 && (row.compare(row.size() - 11, 11, " registered") == 0 ||
                                        row.compare(row.size() - 13, 13, " unregistered") == 0))
            << row;
    }
    EXPECT_EQ(lines, CFilterVersionList::kFilterCount);
    EXPECT_NE(text.find("Digital TV Settings:\r\nDTV Country / Area: "), std::string::npos);
    EXPECT_NE(text.find("\r\nSave Path: C:\\\r\nFree Disk Space: "), std::string::npos);

    HWND frame = ShowInEdit(text);
    // The windows paint when their messages are handled, so this has to come before the picture is
    // taken.
    tvx::guitest::PumpMessages(300);
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(frame, tvx::guitest::ScreenshotPath("system_report").c_str()));
    DestroyWindow(frame);
    CoUninitialize();
}
