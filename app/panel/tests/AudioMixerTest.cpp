// The sound mixer over Wine's own mixers (what the platform answers there)
// and over scripted sound cards for what Wine does not offer.
#include <gtest/gtest.h>

#include <string>

#include "AudioMixer.h"
#include "FakeMixer.h"

namespace {

// One card with speakers (master, wave-out, line-in monitor) and wave-in
// (microphone, line-in with a record switch, CD; the multiplexer after the
// volume, over line-in and microphone only).
const char kOneCard[] = R"(
device 1 100 0x0500 Card A
dest speakers 2 Master
  volume 0 65535 40000
  mute 0
source waveout waveout 1 100 2 Wave
  volume 0 65535 30000
  mute 0
source line none 1 100 2 Line-In Monitor
  volume 0 65535 20000
  mute 1
dest wavein 2 Recording
  volume 0 65535 50000
source mic none 1 100 1 Microphone
  volume 0 65535 1000
source line none 1 100 2 Line-In
  volume 0 65535 2000
  onoff 0
source cd none 1 100 2 CD
mux 1 1 0
)";

struct Window {
    HWND hwnd = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ~Window() { DestroyWindow(hwnd); }
    int CountChanges()
    {
        int n = 0;
        MSG msg;
        while (PeekMessageA(&msg, hwnd, MM_MIXM_CONTROL_CHANGE, MM_MIXM_CONTROL_CHANGE, PM_REMOVE))
            ++n;
        return n;
    }
};

class FakeMixerTest : public ::testing::Test {
protected:
    void Load(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(fake.LoadText(text, &error)) << error;
    }
    CFakeMixer fake;
};

std::string Card(int mid, int pid, int version, const std::string& name, bool playback = true, bool recording = true)
{
    std::string s =
        "device " + std::to_string(mid) + " " + std::to_string(pid) + " " + std::to_string(version) + " " + name + "\n";
    if (playback)
        s += "dest speakers 2 Master\n volume 0 100 50\n mute 0\nsource line none " + std::to_string(mid) + " " +
             std::to_string(pid) + " 2 Line-In Monitor\n mute 0\n";
    if (recording)
        s += "dest wavein 2 Recording\nsource line none " + std::to_string(mid) + " " + std::to_string(pid) +
             " 2 Line-In\nmux 0 0\n";
    return s;
}

} // namespace

// --- Wine's winmm: "Out: default" (speakers, wave-out) and "In: default"
// (wave-in, microphone), Volume and Mute only.

TEST(SystemMixerTest, ListsPairsAndReadsTheLinesWineOffers)
{
    CAudioMixer mixer(GetSystemMixerApi());
    ASSERT_GE(mixer.GetDeviceCount(MIXER_KIND_PLAYBACK), 1);
    ASSERT_GE(mixer.GetDeviceCount(MIXER_KIND_RECORDING), 1);
    EXPECT_EQ(mixer.GetDeviceCount(2), 0);
    char name[32];
    ASSERT_EQ(mixer.GetDeviceName(MIXER_KIND_PLAYBACK, 0, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "Out: default");
    ASSERT_EQ(mixer.GetDeviceName(MIXER_KIND_RECORDING, 0, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "In: default");
    EXPECT_EQ(mixer.GetDeviceName(MIXER_KIND_RECORDING, 5, name, sizeof(name)), 0);

    Window w;
    ASSERT_EQ(mixer.SelectDevice(0, w.hwnd), 1);
    EXPECT_EQ(mixer.m_uPlaybackMixerId, mixer.m_awPlaybackDevices[0]);
    EXPECT_NE(mixer.m_hPlayback, nullptr);
    EXPECT_NE(mixer.m_hRecord, nullptr);
    ASSERT_EQ(mixer.GetLineCount(MIXER_KIND_PLAYBACK), 2);
    EXPECT_EQ(mixer.GetLineType(MIXER_KIND_PLAYBACK, 0), MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    EXPECT_EQ(mixer.GetLineType(MIXER_KIND_PLAYBACK, 1), MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    ASSERT_EQ(mixer.GetLineCount(MIXER_KIND_RECORDING), 1);
    EXPECT_EQ(mixer.GetLineType(MIXER_KIND_RECORDING, 0), MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    EXPECT_EQ(mixer.GetLineName(MIXER_KIND_RECORDING, 1), nullptr);

    // The panel's line choice: master and wave found, no line-in.
    EXPECT_EQ(FindMixerLine(mixer, MIXER_KIND_PLAYBACK, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS), 0);
    EXPECT_EQ(FindMixerLine(mixer, MIXER_KIND_PLAYBACK, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), 1);
    EXPECT_EQ(FindMixerLine(mixer, MIXER_KIND_RECORDING, MIXERLINE_COMPONENTTYPE_SRC_LINE), -1);
    // No multiplexer: no record source, nothing to select, no monitor line.
    EXPECT_EQ(mixer.GetRecordSource(), -1);
    EXPECT_EQ(mixer.SelectRecordSource(0), 0);
    EXPECT_EQ(mixer.MuteRecordSourceLine(1), 0);
}

TEST(SystemMixerTest, VolumeAndMuteRoundTrips)
{
    CAudioMixer mixer(GetSystemMixerApi());
    Window w;
    ASSERT_EQ(mixer.SelectDevice(0, w.hwnd), 1);
    for (int kind : {MIXER_KIND_PLAYBACK, MIXER_KIND_RECORDING}) {
        SCOPED_TRACE(kind);
        DWORD lo = 1, hi = 1;
        ASSERT_EQ(mixer.GetVolumeRange(kind, 0, &lo, &hi), 1);
        EXPECT_EQ(lo, 0u);
        EXPECT_EQ(hi, 65535u);
    }
    // The speakers keep what is set (Wine's other lines read 0 back).
    for (int line : {0}) {
        SCOPED_TRACE(line);
        const DWORD before = mixer.GetVolume(MIXER_KIND_PLAYBACK, line);
        ASSERT_EQ(mixer.SetVolume(MIXER_KIND_PLAYBACK, line, 12345), 1);
        EXPECT_NEAR(static_cast<double>(mixer.GetVolume(MIXER_KIND_PLAYBACK, line)), 12345.0, 2.0);
        mixer.SetVolume(MIXER_KIND_PLAYBACK, line, before);
    }
    // Wave-out line: mute through the line itself (no record switch here;
    // different names of one sound system count as two cards when their
    // driver data differ).
    EXPECT_EQ(mixer.SetLineMute(1, 1), 1);
    EXPECT_EQ(mixer.SetLineMute(1, 0), 1);
    EXPECT_EQ(mixer.SetLineMute(5, 1), 0);
    // Wine posts no control-change message.
    EXPECT_EQ(w.CountChanges(), 0);
}

// --- Scripted sound cards.

TEST_F(FakeMixerTest, OneCardIsListedOnceInEachListAndPairsWithoutComparing)
{
    Load(kOneCard);
    CAudioMixer mixer(&fake);
    EXPECT_EQ(mixer.GetDeviceCount(MIXER_KIND_PLAYBACK), 1);
    EXPECT_EQ(mixer.GetDeviceCount(MIXER_KIND_RECORDING), 1);
    fake.ClearCalls();
    EXPECT_EQ(mixer.FindPlaybackDevice(), 0u);
    EXPECT_FALSE(fake.Called("GetDevCaps"));
    EXPECT_EQ(fake.OpenHandles(), 0); // listing opens nothing

    Window w;
    ASSERT_EQ(mixer.SelectDevice(0, w.hwnd), 1);
    EXPECT_EQ(fake.OpenHandles(), 2);
    EXPECT_EQ(mixer.m_bDirectMute, 0);
    ASSERT_EQ(mixer.GetLineCount(MIXER_KIND_PLAYBACK), 3);
    EXPECT_STREQ(mixer.GetLineName(MIXER_KIND_PLAYBACK, 0), "Master");
    EXPECT_STREQ(mixer.GetLineName(MIXER_KIND_PLAYBACK, 2), "Line-In Monitor");
    ASSERT_EQ(mixer.GetLineCount(MIXER_KIND_RECORDING), 3);
    EXPECT_STREQ(mixer.GetLineName(MIXER_KIND_RECORDING, 1), "Line-In");
    EXPECT_EQ(FindMixerLine(mixer, MIXER_KIND_RECORDING, MIXERLINE_COMPONENTTYPE_SRC_LINE), 1);
    EXPECT_EQ(mixer.SelectDevice(1, w.hwnd), 0);
}

TEST_F(FakeMixerTest, IdenticalAndDifferentCardsPair)
{
    struct Case {
        const char* what;
        std::string cards;
        int recordIndex;
        UINT playback;
        int directMute;
    } cases[] = {
        // Two identical cards: the first playback mixer of that kind.
        {"identical", Card(1, 100, 5, "Card A") + Card(1, 100, 5, "Card A"), 1, 0, 0},
        // The recording mixer's own card among others.
        {"own card", Card(1, 100, 5, "Card A") + Card(2, 7, 1, "Card B"), 1, 1, 0},
        {"same maker, other version", Card(1, 100, 5, "Card A") + Card(1, 100, 6, "Card A2"), 1, 1, 0},
        // A recording-only card without its playback mixer: the first one,
        // and muting then acts on the playback lines directly.
        {"no partner", Card(1, 100, 5, "Card A") + Card(2, 7, 1, "Card B") + Card(3, 9, 1, "Capture", false, true), 2,
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.cards);
        CAudioMixer mixer(&fake);
        Window w;
        ASSERT_EQ(mixer.SelectDevice(c.recordIndex, w.hwnd), 1);
        EXPECT_EQ(mixer.m_uPlaybackMixerId, c.playback);
        EXPECT_EQ(mixer.m_bDirectMute, c.directMute);
    }
}

TEST_F(FakeMixerTest, TablesKeepTenDevicesAndThirtyTwoLines)
{
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += Card(1, i, 1, "Card " + std::to_string(i));
    text += "device 9 9 1 Big\ndest speakers 2 Master\n";
    for (int i = 0; i < 40; ++i)
        text += "source line none 9 9 2 P" + std::to_string(i) + "\n";
    text += "dest wavein 2 Recording\n";
    for (int i = 0; i < 40; ++i)
        text += "source line none 9 9 2 R" + std::to_string(i) + "\n";
    Load(text);
    CAudioMixer mixer(&fake);
    EXPECT_EQ(mixer.GetDeviceCount(MIXER_KIND_PLAYBACK), 10);
    EXPECT_EQ(mixer.GetDeviceCount(MIXER_KIND_RECORDING), 10);
    EXPECT_EQ(mixer.m_awRecordDevices[9], 9);

    // The big card is beyond the list: open it by hand.
    mixer.m_uPlaybackMixerId = mixer.m_uRecordMixerId = 12;
    mixer.Open(nullptr);
    EXPECT_EQ(mixer.GetLineCount(MIXER_KIND_PLAYBACK), 32);
    EXPECT_STREQ(mixer.GetLineName(MIXER_KIND_PLAYBACK, 31), "P30");
    EXPECT_EQ(mixer.GetLineCount(MIXER_KIND_RECORDING), 32);
    EXPECT_STREQ(mixer.GetLineName(MIXER_KIND_RECORDING, 31), "R31");
}

TEST_F(FakeMixerTest, RecordSourceBehindAVolumeAndOverFewerItemsThanSources)
{
    Load(kOneCard);
    CAudioMixer mixer(&fake);
    ASSERT_EQ(mixer.SelectDevice(0, nullptr), 1);
    // The multiplexer (second control of the destination) holds line-in and
    // the microphone, selected: the microphone (recording line 0).
    EXPECT_EQ(mixer.GetRecordSource(), 0);
    // Three sources, two items: the values follow the control's items.
    fake.ClearCalls();
    ASSERT_EQ(mixer.SelectRecordSource(1), 1);
    EXPECT_FALSE(fake.Called("SetControlDetails 0 Recording mux refused"));
    EXPECT_TRUE(fake.Called("SetControlDetails 0 Recording mux 1,0"));
    EXPECT_EQ(mixer.GetRecordSource(), 1);
    // CD is no item of the multiplexer: refused, selection unchanged.
    EXPECT_EQ(mixer.SelectRecordSource(2), 0);
    EXPECT_EQ(mixer.GetRecordSource(), 1);
    EXPECT_EQ(mixer.SelectRecordSource(3), 0);
    // Nothing selected.
    Load(std::string(kOneCard).replace(std::string(kOneCard).find("mux 1 1 0"), 9, "mux -1 1 0"));
    CAudioMixer none(&fake);
    ASSERT_EQ(none.SelectDevice(0, nullptr), 1);
    EXPECT_EQ(none.GetRecordSource(), -1);
    fake.ClearCalls();
    EXPECT_EQ(none.MuteRecordSourceLine(1), 0);
    EXPECT_FALSE(fake.Called("SetControlDetails"));
}

TEST_F(FakeMixerTest, RecordSwitchFollowsInvertMonitorAndMuteUnmutesTheMonitorLine)
{
    for (int invert : {0, 1}) {
        SCOPED_TRACE(invert);
        Load(kOneCard);
        CAudioMixer mixer(&fake);
        mixer.m_bInvertMonitor = invert;
        ASSERT_EQ(mixer.SelectDevice(0, nullptr), 1);
        ASSERT_EQ(mixer.SelectRecordSource(1), 1);
        EXPECT_EQ(mixer.m_bRecordSwitch, 1);
        EXPECT_EQ(fake.Value(0, "Line-In", MIXERCONTROL_CONTROLTYPE_ONOFF), invert);

        ASSERT_EQ(mixer.SetMute(0, 1), 1);
        EXPECT_EQ(fake.Value(0, "Line-In", MIXERCONTROL_CONTROLTYPE_ONOFF), invert ? 0 : 1);
        // The monitor line is unmuted: the sound goes through the recording side.
        EXPECT_EQ(fake.Value(0, "Line-In Monitor", MIXERCONTROL_CONTROLTYPE_MUTE), 0);
        EXPECT_EQ(fake.Value(0, "Master", MIXERCONTROL_CONTROLTYPE_MUTE), 0);
    }
}

TEST_F(FakeMixerTest, MutePaths)
{
    // Without a record switch: the speaker destination mutes the monitor
    // line, another line itself.
    Load(std::string(kOneCard).replace(std::string(kOneCard).find("  onoff 0\n"), 10, ""));
    CAudioMixer mixer(&fake);
    ASSERT_EQ(mixer.SelectDevice(0, nullptr), 1);
    ASSERT_EQ(mixer.SelectRecordSource(1), 1);
    EXPECT_EQ(mixer.m_bRecordSwitch, 0);
    ASSERT_EQ(mixer.SetMute(0, 0), 1);
    EXPECT_EQ(fake.Value(0, "Line-In Monitor", MIXERCONTROL_CONTROLTYPE_MUTE), 0);
    ASSERT_EQ(mixer.SetMute(0, 1), 1);
    EXPECT_EQ(fake.Value(0, "Line-In Monitor", MIXERCONTROL_CONTROLTYPE_MUTE), 1);
    EXPECT_EQ(fake.Value(0, "Master", MIXERCONTROL_CONTROLTYPE_MUTE), 0);
    ASSERT_EQ(mixer.SetMute(1, 1), 1);
    EXPECT_EQ(fake.Value(0, "Wave", MIXERCONTROL_CONTROLTYPE_MUTE), 1);
    EXPECT_EQ(mixer.SetMute(3, 1), 0);

    // Direct mute: the speaker destination itself.
    mixer.m_bDirectMute = 1;
    ASSERT_EQ(mixer.SetMute(0, 1), 1);
    EXPECT_EQ(fake.Value(0, "Master", MIXERCONTROL_CONTROLTYPE_MUTE), 1);
}

TEST_F(FakeMixerTest, MonitorLineByTargetThenByKind)
{
    // Two line-type playback sources: one of another maker, then the card's.
    const std::string base = R"(
device 1 100 1 Card
dest speakers 2 Master
source line none 5 5 2 Other Line
  mute 0
source line none 1 100 2 Card Line
  mute 0
dest wavein 2 Recording
source line none TMID TPID 2 Line-In
mux 0 0
)";
    for (auto target : {std::make_pair("1 100", "Card Line"), std::make_pair("7 7", "Other Line")}) {
        SCOPED_TRACE(target.second);
        std::string text = base;
        text.replace(text.find("TMID TPID"), 9, target.first);
        Load(text);
        CAudioMixer mixer(&fake);
        ASSERT_EQ(mixer.SelectDevice(0, nullptr), 1);
        EXPECT_EQ(mixer.MuteRecordSourceLine(1), 1);
        EXPECT_EQ(fake.Value(0, target.second, MIXERCONTROL_CONTROLTYPE_MUTE), 1);
        const char* other = std::string(target.second) == "Card Line" ? "Other Line" : "Card Line";
        EXPECT_EQ(fake.Value(0, other, MIXERCONTROL_CONTROLTYPE_MUTE), 0);
    }
}

TEST_F(FakeMixerTest, VolumesRangesAndControlChangePosts)
{
    Load(kOneCard);
    CAudioMixer mixer(&fake);
    Window w;
    ASSERT_EQ(mixer.SelectDevice(0, w.hwnd), 1);
    EXPECT_EQ(mixer.GetVolume(MIXER_KIND_PLAYBACK, 0), 40000u);
    EXPECT_EQ(mixer.GetVolume(MIXER_KIND_RECORDING, 1), 2000u);
    DWORD lo = 9, hi = 9;
    EXPECT_EQ(mixer.GetVolumeRange(MIXER_KIND_RECORDING, 2, &lo, &hi), 0); // CD has no volume
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
    ASSERT_EQ(mixer.SetVolume(MIXER_KIND_PLAYBACK, 1, 777), 1);
    EXPECT_EQ(fake.Value(0, "Wave", MIXERCONTROL_CONTROLTYPE_VOLUME), 777);
    EXPECT_EQ(w.CountChanges(), 1); // the playback handle carries the window
    // Indexes beyond the tables do not reach the mixer.
    fake.ClearCalls();
    EXPECT_EQ(mixer.SetVolume(MIXER_KIND_PLAYBACK, 3, 1), 0);
    EXPECT_EQ(mixer.GetVolume(MIXER_KIND_RECORDING, -1), 0u);
    EXPECT_EQ(mixer.GetLineType(MIXER_KIND_RECORDING, 3), 0u);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(FakeMixerTest, DeviceNameTakesTheCallersBufferSize)
{
    Load(Card(1, 1, 1, "A sound card with a long product name"));
    CAudioMixer mixer(&fake);
    char buffer[12];
    memset(buffer, 'x', sizeof(buffer));
    ASSERT_EQ(mixer.GetDeviceName(MIXER_KIND_PLAYBACK, 0, buffer, 8), 1);
    EXPECT_STREQ(buffer, "A sound");
    EXPECT_EQ(buffer[8], 'x');
    EXPECT_EQ(mixer.GetDeviceName(MIXER_KIND_PLAYBACK, 0, nullptr, 8), 0);
    EXPECT_EQ(mixer.GetDeviceName(MIXER_KIND_PLAYBACK, 0, buffer, 0), 0);
}

TEST_F(FakeMixerTest, PlatformFailures)
{
    // A device whose caps fail is left out of the lists.
    Load(Card(1, 1, 1, "A") + Card(2, 2, 1, "B") + "fail GetDevCaps 0\n");
    {
        CAudioMixer mixer(&fake);
        EXPECT_EQ(mixer.GetDeviceCount(MIXER_KIND_RECORDING), 1);
        EXPECT_EQ(mixer.m_awRecordDevices[0], 1);
    }
    // A playback mixer that does not open: the recording handle stays, the
    // tables stay as they were.
    Load(kOneCard);
    CAudioMixer mixer(&fake);
    ASSERT_EQ(mixer.SelectDevice(0, nullptr), 1);
    fake.Fail("Open", 0);
    mixer.Open(nullptr);
    EXPECT_EQ(mixer.m_hRecord, nullptr);
    EXPECT_EQ(mixer.GetLineCount(MIXER_KIND_PLAYBACK), 3);
    fake.ClearFailures();
    // Set and read failures answer 0 / -1.
    mixer.Open(nullptr);
    fake.Fail("SetControlDetails");
    EXPECT_EQ(mixer.SetVolume(MIXER_KIND_PLAYBACK, 0, 5), 0);
    EXPECT_EQ(mixer.SelectRecordSource(1), 0);
    fake.ClearFailures();
    fake.Fail("GetControlDetails");
    EXPECT_EQ(mixer.GetVolume(MIXER_KIND_PLAYBACK, 0), 0u);
    EXPECT_EQ(mixer.GetRecordSource(), -1);
    fake.ClearFailures();
    fake.Fail("GetLineControls");
    DWORD lo, hi;
    EXPECT_EQ(mixer.GetVolumeRange(MIXER_KIND_PLAYBACK, 0, &lo, &hi), 0);
    EXPECT_EQ(mixer.SetLineMute(1, 1), 0);
}

TEST_F(FakeMixerTest, DescriptionFileRefusesFaultsByLineAndCutsExcess)
{
    struct Bad {
        const char* text;
        const char* error;
    } bad[] = {
        {"device 1 2 Card\n", "line 1: "},
        {"\n# comment\ndest speakers 2 M\n", "line 3: dest before any device"},
        {"device 1 2 3 C\nsource line none 1 1 2 L\n", "line 2: source before any dest"},
        {"device 1 2 3 C\ndest loud 2 M\n", "line 2: unknown component 'loud'"},
        {"device 1 2 3 C\ndest speakers 2 M\nvolume 0 10 11\n", "line 3: "},
        {"device 1 2 3 C\ndest wavein 2 R\nsource mic none 1 1 1 Mic\nmux 0 4\n", "line 4: "},
        {"device 1 2 3 C\nvolume 0 1 0\n", "line 2: volume before any line"},
        {"device 1 2 3 C\nloudness 3\n", "line 2: unknown statement 'loudness'"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        std::string error;
        EXPECT_FALSE(fake.LoadText(b.text, &error));
        EXPECT_EQ(error.compare(0, strlen(b.error), b.error), 0) << error;
    }
    std::string many;
    for (int i = 0; i < FAKE_MIXER_MAX_DEVICES + 3; ++i)
        many += Card(1, i, 1, "C" + std::to_string(i));
    many += "dest speakers 2 Cut\nvolume 0 1 0\n";
    Load(many);
    EXPECT_EQ(fake.Devices().size(), static_cast<size_t>(FAKE_MIXER_MAX_DEVICES));
    std::string controls = "device 1 1 1 C\ndest speakers 2 M\n";
    for (int i = 0; i < FAKE_MIXER_MAX_CONTROLS + 2; ++i)
        controls += "mute 0\n";
    Load(controls);
    EXPECT_EQ(fake.Devices()[0].lines[0].controls.size(), static_cast<size_t>(FAKE_MIXER_MAX_CONTROLS));

    std::string error;
    EXPECT_FALSE(fake.LoadFile("no-such-mixer.txt", &error));
}
