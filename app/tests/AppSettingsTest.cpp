/*
 * Checks how CAppSettings reads its settings from the registry under HKEY_CURRENT_USER, corrects
 * them and writes them back. A typical test plants raw values through CRegSettings or StoreDword,
 * loads a CAppSettings object and compares its fields, then often saves and reads the raw values
 * again, so that both the object and the stored form are covered. The registry is the state the
 * tests share, so the fixture wipes the keys around each one. LoadAll brings in the main, digital
 * and power-up settings together; the record, YCS, scheduler and IP sink settings have loaders of
 * their own, which their tests call directly.
 */
#include "AppSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegSettings.h"

namespace {
// A fixed environment keeps the expected defaults independent of the machine. The documents folder
// has no closing backslash and the pictures folder has one, yet both must be stored with exactly
// one. Country code 49 is entry 1 of kDvbtCodes, hence the expected DTVCountry default of 1.
SettingsEnvironment TestEnv()
{
    SettingsEnvironment env;
    env.localeCountryCode = 49;
    env.documentsFolder = "C:\\users\\me\\Documents";
    env.picturesFolder = "C:\\users\\me\\Pictures\\";
    env.tempFolder = "C:\\users\\me\\Temp";
    env.maximizedWidth = 1280;
    env.maximizedHeight = 1024;
    env.workArea = {0, 0, 1280, 994};
    env.programFolder = "C:\\Program Files\\Telvix\\TelvixDTV";
    return env;
}

void Wipe()
{
    // The results are ignored because a key that does not exist yet is a normal case. The deletion
    // is recursive, so the per-device sub-keys below kMainKey go as well.
    for (const char* k : {kMainKey, kCommonKey, kYCSKey, kSchedulerKey, kIPSinkKey})
        RegDeleteTreeA(HKEY_CURRENT_USER, k);
}

int StoredDword(const char* sub, const char* name)
{
    CRegSettings key(HKEY_CURRENT_USER, sub, false);
    // An unlikely start value keeps an absent entry from passing for a stored 0, which is a
    // genuine default for several names. This relies on TryReadDword leaving v alone when it
    // fails.
    int v = -12345;
    key.TryReadDword(name, &v);
    return v;
}

void StoreDword(const char* name, int v)
{
    CRegSettings(HKEY_CURRENT_USER, kMainKey).WriteDword(name, v);
}

// DTVCountry is an index into this list, not a dialling code: valid values are 0 to 3, and a
// stored 4 is already out of range.
const int kDvbtCodes[] = {61, 49, 44, 33};

// Loads the main key the way the context does.
void LoadAll(CAppSettings& s, const SettingsEnvironment& env = TestEnv())
{
    s.LoadMainSettings(env);
    s.LoadDigitalSettings(kDvbtCodes, 4, env.localeCountryCode);
    s.LoadPowerUpSetting();
}

class AppSettingsTest : public ::testing::Test {
protected:
    // Wiping before the test as well as after it covers an earlier run that was killed before its
    // TearDown.
    void SetUp() override { Wipe(); }
    void TearDown() override { Wipe(); }
};
} // namespace

// The values are read straight from the registry after LoadAll and before any save, which shows
// that loading alone writes the missing defaults. A new setting with a stored default belongs in
// one of the tables below.
TEST_F(AppSettingsTest, FreshProfileWritesEveryDefault)
{
    CAppSettings s;
    LoadAll(s);
    // Several entries pack two 16-bit numbers into one DWORD. WinDispalySize 0x0190012C, for
    // example, holds the width 400 (0x190) in the high half and the height 300 (0x12C) in the low
    // half.
    const struct {
        const char* name;
        int value;
    } dwords[] = {
        {"PIPSubWinNum", 3},
        {"AudioCodecBitrate", 224},
        {"PlaybackPIP", 1},
        {"VMRMode", 1},
        {"AudioMode", 1},
        {"PanelDock", 1},
        {"HideUSBAudio", 1},
        {"HwScale", 1},
        {"PanelLock", 1},
        {"OSD", 1},
        {"Performance", 1},
        {"UsePCIAudio", 1},
        {"RecLockChn", 1},
        {"ShowPanel", 1},
        {"SnapShotFile", 1},
        {"MaxRange", 1},
        {"DVBScanSpeedMode", 1},
        {"UseMSTable", 1},
        {"DVBSspecInversion", 1},
        {"DVBSDiSEqCSwitchSelect", 1},
        {"DTVEPGAutoUpdate", 1},
        {"DevIndex", 0},
        {"EventNameFlag", 7},
        {"FrameRate", 2},
        {"JPGQuality", 80},
        {"OSDAlpha", 75},
        {"LCDAlpha", 225},
        {"OSDColor", 0xFFFF},
        {"OSDMask", 3},
        {"OSDPos", 0x00050005},
        {"OSDSize", 10},
        {"RecLeap", 30},
        {"TSLeap", 30},
        {"SourceType", 1},
        {"Split", 700},
        {"NoiseFilter", 40},
        {"DeinterlaceFilter", 20},
        {"SurfWnd", 12},
        {"Trim", 0x00080008},
        {"TrimWnd", 14},
        {"TSReservedTime", 10},
        {"TSVideoPreprocessing", 2},
        {"VideoPreprocessing", 2},
        {"DualTunerScanMode", 2},
        {"SystemType", 1},
        {"StepFreq", 50},
        {"TunerType", 0},
        {"VideoCodecBitrate", 6400},
        {"VideoCodecQuality", 700},
        {"WinDisplayPos", (160 << 16) | 128},
        {"WinDispalySize", 0x0190012C},
        {"WinPanelPos", (320 << 16) | 768},
        {"DTVCountry", 1},
        {"DTVStartFreq", 51000},
        {"DTVEndFreq", 860000},
        {"DVBSfreq", 12278000},
        {"DVBSmodulation", 20},
        {"DVBSsymbolRate", 22425},
        {"TSPowerUp", 5},
        {"CC", 0},
        {"YCSMode", 0},
        {"DVBSDiSEqCSupport", 0},
        {"MinFreq", 0},
    };
    for (const auto& d : dwords)
        EXPECT_EQ(StoredDword(kMainKey, d.name), d.value) << d.name;

    CRegSettings key(HKEY_CURRENT_USER, kMainKey, false);
    std::string v;
    const struct {
        const char* name;
        const char* value;
    } strings[] = {
        {"SavePath", "C:\\users\\me\\Documents\\"},
        {"SnapShotPath", "C:\\users\\me\\Pictures\\"},
        {"TSPath", "C:\\users\\me\\Temp\\"},
        {"ClassName", "Class of Telvix Display Window"},
        {"WindowName", "TelvixDTV"},
        {"VideoDev", ""},
        {"DVBSSelTP", ""},
        {"Language", ""},
        {"WMVPath", ""},
    };
    for (const auto& st : strings) {
        // The read has to succeed even where the expected text is empty: a default of "" must
        // exist as a value, not merely be missing.
        ASSERT_TRUE(key.TryReadString(st.name, &v)) << st.name;
        EXPECT_EQ(v, st.value) << st.name;
    }
    int channels[5];
    // size goes in as the buffer's capacity and comes back as the stored length: five ints of four
    // bytes make 20.
    DWORD size = sizeof(channels);
    EXPECT_TRUE(key.TryReadBinary("ChannelNumber2", channels, &size));
    EXPECT_EQ(size, 20u);
    // Even with no password set, the value is already created as binary data rather than as a
    // string.
    EXPECT_EQ(key.ValueType("Passwd"), static_cast<DWORD>(REG_BINARY));
    // The country comes from the locale and is written only at exit.
    EXPECT_EQ(s.Country, "Germany");
    EXPECT_EQ(key.ValueType("Country"), static_cast<DWORD>(REG_NONE));
    s.SaveMainSettings();
    ASSERT_TRUE(key.TryReadString("Country", &v));
    EXPECT_EQ(v, "Germany");
    EXPECT_EQ(StoredDword(kCommonKey, "Trim"), (8 << 16) | 8); // 14 / 20 + 8
}

TEST_F(AppSettingsTest, StoredValuesCorrected)
{
    // Each row plants one raw value and names the field it ends up in. read is the field after
    // loading, written the registry after saving. They differ only for TunerType 0x00050001, where
    // the field takes the low half, 1, and the stored value keeps both halves. Out-of-range input
    // is handled per setting: LCDAlpha is clamped to 5..255, whereas PIPSubWinNum turns 0 into 1
    // but falls back to 3 for 8, 20 and -2.
    const struct {
        const char* name;
        int stored;
        int CAppSettings::*field;
        int read;
        int written;
    } cases[] = {
        {"PIPSubWinNum", 0, &CAppSettings::PIPSubWinNum, 1, 1},
        {"PIPSubWinNum", 7, &CAppSettings::PIPSubWinNum, 7, 7},
        {"PIPSubWinNum", 8, &CAppSettings::PIPSubWinNum, 3, 3},
        {"PIPSubWinNum", 20, &CAppSettings::PIPSubWinNum, 3, 3},
        {"PIPSubWinNum", -2, &CAppSettings::PIPSubWinNum, 3, 3},
        {"TunerType", 0x00050001, &CAppSettings::TunerType, 1, 0x00050001},
        {"TunerType", 3, &CAppSettings::TunerType, 2, 2},
        {"DevIndex", -4, &CAppSettings::DevIndex, 0, 0},
        {"LCDAlpha", 2, &CAppSettings::LCDAlpha, 5, 5},
        {"LCDAlpha", 300, &CAppSettings::LCDAlpha, 255, 255},
        {"SourceType", 5, &CAppSettings::SourceType, 1, 1},
        {"SourceType", 4, &CAppSettings::SourceType, 4, 4},
        {"SystemType", 3, &CAppSettings::SystemType, 1, 1},
        {"SystemType", -1, &CAppSettings::SystemType, 1, 1},
        {"DTVCountry", 4, &CAppSettings::DTVCountry, 1, 1}, // = count: the locale's
        {"DTVCountry", 3, &CAppSettings::DTVCountry, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        // SetUp runs once for the whole test, so each row needs its own wipe; otherwise values
        // saved by the previous row would still be there.
        Wipe();
        StoreDword(c.name, c.stored);
        CAppSettings s;
        LoadAll(s);
        EXPECT_EQ(s.*c.field, c.read);
        s.SaveMainSettings();
        EXPECT_EQ(StoredDword(kMainKey, c.name), c.written);
    }
    Wipe();
    StoreDword("TunerType", 0x00050001);
    CAppSettings s;
    LoadAll(s);
    // The high half of 0x00050001 lands in its own field. PIPSubWinNum is absent here and takes
    // its default of 3, which goes with 4 sub-window slots.
    EXPECT_EQ(s.TunerTypeHigh, 5);
    EXPECT_EQ(s.m_nSubWindowSlots, 4);
}

TEST_F(AppSettingsTest, WindowOutsideWorkAreaMovesToBottomLeft)
{
    // Both windows start outside the 1280 x 994 work area. Undocked, they are stacked at the left
    // edge: the panel takes the lowest 120 rows, from 874, and the 300 high display window sits on
    // top of it, from 574 to 874.
    StoreDword("WinDisplayPos", (5000 << 16) | 10);
    StoreDword("WinPanelPos", (3 << 16) | 4000);
    StoreDword("Dock", 0);
    CAppSettings s;
    LoadAll(s);
    EXPECT_EQ(s.WinDisplayPosX, 0);
    EXPECT_EQ(s.WinDisplayPosY, 994 - 300 - 120);
    EXPECT_EQ(s.WinPanelPosX, 0);
    EXPECT_EQ(s.WinPanelPosY, 994 - 120);

    // The wipe also removes the WinDisplayPos planted above, so the docked case begins with the
    // default display position, which lies inside the work area. The stray panel position alone is
    // enough to move the display window, now to 10, 576, because 118 rows are kept below it.
    Wipe();
    StoreDword("WinPanelPos", (3 << 16) | 4000);
    StoreDword("Dock", 1);
    CAppSettings docked;
    LoadAll(docked);
    EXPECT_EQ(docked.WinDisplayPosX, 10);
    EXPECT_EQ(docked.WinDisplayPosY, 994 - 300 - 118);
}

TEST_F(AppSettingsTest, OverlongStringsAndPasswordGetDefaults)
{
    CRegSettings key(HKEY_CURRENT_USER, kMainKey);
    // Text too long for its setting is dropped whole, not cut: 299 characters give way to the
    // default folder, and a 20-character password becomes empty. VideoDev shows the longest length
    // that is still accepted.
    key.WriteString("SavePath", std::string(299, 'x'));
    key.WriteString("VideoDev", std::string(255, 'v')); // 256 bytes with its zero: fits
    key.WriteString("Passwd", "twenty-characters-xx");
    CAppSettings s;
    LoadAll(s);
    EXPECT_EQ(s.SavePath, "C:\\users\\me\\Documents\\");
    EXPECT_EQ(s.VideoDev, std::string(255, 'v'));
    EXPECT_EQ(s.Passwd, "");
    std::string stored;
    // No save has run, so finding the default folder here means that the load itself replaced the
    // overlong value in the registry.
    ASSERT_TRUE(key.TryReadString("SavePath", &stored, MAX_PATH));
    EXPECT_EQ(stored, s.SavePath);
}

TEST_F(AppSettingsTest, PasswordNeverStoredInTheClear)
{
    {
        // An older plain value is taken as it is...
        CRegSettings(HKEY_CURRENT_USER, kMainKey).WriteString("Passwd", "1234");
        CAppSettings s;
        LoadAll(s);
        EXPECT_EQ(s.Passwd, "1234");
        s.Passwd = "secret-lock";
        s.SaveMainSettings();
    }
    // ...and written back protected.
    CRegSettings key(HKEY_CURRENT_USER, kMainKey, false);
    // The type has changed from the planted REG_SZ to REG_BINARY under the same name, so a loader
    // must be able to handle both.
    EXPECT_EQ(key.ValueType("Passwd"), static_cast<DWORD>(REG_BINARY));
    std::vector<char> blob(4096);
    DWORD size = static_cast<DWORD>(blob.size());
    ASSERT_TRUE(key.TryReadBinary("Passwd", blob.data(), &size));
    // size now holds the stored length, which limits the search to the value's own bytes. Building
    // the string with a length keeps zero bytes inside it from ending the search early.
    EXPECT_EQ(std::string(blob.data(), size).find("secret-lock"), std::string::npos);
    // A new object has only the registry to go by, so this shows that the stored form can be
    // turned back into the password.
    CAppSettings again;
    LoadAll(again);
    EXPECT_EQ(again.Passwd, "secret-lock");
}

TEST_F(AppSettingsTest, MainSettingsRoundTrip)
{
    CAppSettings a;
    LoadAll(a);
    // The values checked after reloading differ from the fresh-profile defaults; a setting that
    // was not saved would otherwise come back as its default and go unnoticed.
    a.TunerType = 2;
    a.TunerTypeHigh = 1;
    a.OSDPosX = 40;
    a.OSDPosY = 33;
    a.SavePath = "D:\\rec\\";
    // Positions and size must fit the test work area, or loading would correct them: the display
    // window ends at row 90 + 576 = 666, well above 994.
    a.WinDisplayPosX = 100;
    a.WinDisplayPosY = 90;
    a.WinPanelPosX = 300;
    a.WinPanelPosY = 700;
    a.WinDispalySizeW = 720;
    a.WinDispalySizeH = 576;
    a.ChannelNumber2[2] = 17;
    a.ChannelPrevNumber[1] = 4;
    a.VideoDev = "Zentavo Q5040 Capture";
    a.DTVCountry = 2;
    a.DVBSSelSat = "Astra 19.2E";
    a.TSPowerUp = 9;
    a.PIPSubWinNum = 5;
    a.LCDAlpha = 128;
    a.Language = "English";
    a.TrimWnd = 60;
    a.CC = 1;
    a.SaveMainSettings();
    CAppSettings b;
    LoadAll(b);
    EXPECT_EQ(b.TunerType, 2);
    EXPECT_EQ(b.TunerTypeHigh, 1);
    EXPECT_EQ(b.OSDPosX, 40);
    EXPECT_EQ(b.OSDPosY, 33);
    EXPECT_EQ(b.SavePath, "D:\\rec\\");
    EXPECT_EQ(b.WinDisplayPosX, 100);
    EXPECT_EQ(b.WinPanelPosY, 700);
    EXPECT_EQ(b.WinDispalySizeW, 720);
    EXPECT_EQ(b.WinDispalySizeH, 576);
    EXPECT_EQ(b.ChannelNumber2[2], 17);
    EXPECT_EQ(b.ChannelPrevNumber[1], 4);
    EXPECT_EQ(b.VideoDev, "Zentavo Q5040 Capture");
    EXPECT_EQ(b.DTVCountry, 2);
    EXPECT_EQ(b.DVBSSelSat, "Astra 19.2E");
    EXPECT_EQ(b.TSPowerUp, 9);
    EXPECT_EQ(b.PIPSubWinNum, 5);
    EXPECT_EQ(b.LCDAlpha, 128);
    EXPECT_EQ(b.Language, "English");
    EXPECT_EQ(b.CC, 0); // read only: never written
    // The low half is TrimWnd / 20 + 8 in whole numbers: 60 / 20 + 8 = 11. The high half stays 8.
    EXPECT_EQ(StoredDword(kCommonKey, "Trim"), (8 << 16) | 11);
    EXPECT_EQ(b.UsesOwnAudioPath(), 1);
}

TEST_F(AppSettingsTest, RecordSettingsPerDevice)
{
    CAppSettings s;
    s.TunerType = 1;
    s.LoadRecordSettings("Zentavo Hybrid");
    // Each device's record settings live in a sub-key of the main key that carries the device's
    // name.
    const std::string sub = std::string(kMainKey) + "\\Zentavo Hybrid";
    EXPECT_EQ(StoredDword(sub.c_str(), "AudioFreq2"), 44100);
    EXPECT_EQ(StoredDword(sub.c_str(), "VolPlay"), 32768);
    EXPECT_EQ(StoredDword(sub.c_str(), "VideoProperty3"), 999999);
    EXPECT_EQ(s.VideoProperty_V2[7], 999999);

    // Chained defaults take the value read just before; an old-layout picture
    // row moves into the table row of the tuner kind.
    RegDeleteTreeA(HKEY_CURRENT_USER, sub.c_str());
    {
        // The block ends the key object's life before the settings are loaded. AudioFreq2,
        // MxlPlay, MxlRec and VolPlay are left out on purpose, so that they have to take their
        // defaults from the values planted here.
        CRegSettings key(HKEY_CURRENT_USER, sub.c_str());
        key.WriteDword("AudioFreq", 48000);
        key.WriteDword("MxlPrev", 70);
        key.WriteDword("VolPrev", 1000);
        for (int i = 0; i < 5; ++i)
            key.WriteDword(("VideoProperty" + std::to_string(i)).c_str(), 10 + i);
    }
    CAppSettings t;
    t.TunerType = 1;
    t.LoadRecordSettings("Zentavo Hybrid");
    EXPECT_EQ(t.AudioFreq2, 48000);
    EXPECT_EQ(t.MxlPlay, 70);
    EXPECT_EQ(t.MxlRec, 70);
    EXPECT_EQ(t.VolPlay, 1000);
    // The table has five entries per tuner kind. With TunerType 1 the old values 10 to 14 land at
    // 1 * 5 + 0 = 5 up to 9, while the row of kind 0 keeps 999999.
    EXPECT_EQ(t.VideoProperty_V2[5], 10);
    EXPECT_EQ(t.VideoProperty_V2[9], 14);
    EXPECT_EQ(t.VideoProperty_V2[0], 999999);
    t.RecResX = 720;
    t.SaveRecordSettings("Zentavo Hybrid");
    // After the move the old row is reset to 999999, both in memory and in the registry. The next
    // load below must therefore find 10 in the new table and not overwrite it from the old row.
    EXPECT_EQ(StoredDword(sub.c_str(), "VideoProperty0"), 999999);
    EXPECT_EQ(t.VideoProperty[0], 999999);
    CAppSettings u;
    u.TunerType = 1;
    u.LoadRecordSettings("Zentavo Hybrid");
    EXPECT_EQ(u.RecResX, 720);
    EXPECT_EQ(u.VideoProperty_V2[5], 10);

    // First run without a device: the live sub-key gets its own defaults.
    CAppSettings first;
    first.m_bFirstRun = 1;
    first.LoadRecordSettings("");
    const std::string live = std::string(kMainKey) + "\\Zentavo Live";
    // One call with an empty device name fills two sub-keys, and their EncMode defaults differ: 21
    // here, 20 in the other.
    EXPECT_EQ(StoredDword(live.c_str(), "EncMode"), 21);
    EXPECT_EQ(StoredDword((std::string(kMainKey) + "\\Zentavo TV Capture").c_str(), "EncMode"), 20);
}

TEST_F(AppSettingsTest, YCSBlockRoundTrip)
{
    CAppSettings s;
    s.LoadYCSSettings();
    EXPECT_EQ(StoredDword(kYCSKey, "DYDCLevel"), 0x00200030);
    EXPECT_EQ(s.DYDCLevelHigh, 0x20);
    EXPECT_EQ(s.NRLevelLow, 0x0F);
    // Only the high half changes; saving must combine it with the untouched low half 0x0F, giving
    // 0x0003000F.
    s.NRLevelHigh = 3;
    s.YPeaking = 200;
    s.SaveYCSSettings();
    EXPECT_EQ(StoredDword(kYCSKey, "NRLevel"), 0x0003000F);
    CAppSettings t;
    t.LoadYCSSettings();
    EXPECT_EQ(t.YPeaking, 200);
}

TEST_F(AppSettingsTest, SchedulerPathsAndIPSink)
{
    CAppSettings s;
    s.LoadSchedulerPaths(TestEnv());
    // With no stored path, the last part of the program folder is replaced by the scheduler's
    // folder. The schedule file is looked for beside the executable, so a stored Path moves both.
    EXPECT_EQ(s.m_strSchedulerPath, "C:\\Program Files\\Telvix\\TelvixScheduler\\TelvixScheduler.exe");
    EXPECT_EQ(s.m_strScheduleFile, "C:\\Program Files\\Telvix\\TelvixScheduler\\scheduleDTV.bin");
    CRegSettings(HKEY_CURRENT_USER, kSchedulerKey).WriteString("Path", "D:\\Sched\\TelvixScheduler.exe");
    s.LoadSchedulerPaths(TestEnv());
    EXPECT_EQ(s.m_strSchedulerPath, "D:\\Sched\\TelvixScheduler.exe");
    EXPECT_EQ(s.m_strScheduleFile, "D:\\Sched\\scheduleDTV.bin");

    s.LoadIPSinkSettings();
    EXPECT_EQ(s.m_nIPSinkPIDCount, 0);
    {
        CRegSettings key(HKEY_CURRENT_USER, kIPSinkKey);
        // The zero in third place ends the count at 2, although the whole array is loaded and
        // 0x300 is still found at index 3.
        const int pids[4] = {0x100, 0x200, 0, 0x300};
        key.WriteBinary("DVBSMacPIDMapList", pids, sizeof(pids));
        key.WriteDword("DVBSfreq", 11778000);
    }
    s.LoadIPSinkSettings();
    EXPECT_EQ(s.m_nIPSinkPIDCount, 2);
    EXPECT_EQ(s.m_nIPSinkFreq, 11778000);
    EXPECT_EQ(s.m_anIPSinkPIDs[3], 0x300);
}

TEST_F(AppSettingsTest, NTFSVolume)
{
    EXPECT_EQ(IsNTFSVolume(nullptr), 0);
    EXPECT_EQ(IsNTFSVolume("C:"), 0);
    // The test prefix's C: drive reports NTFS (Wine names every ordinary
    // Unix file system so); a drive letter the prefix does not map has no
    // volume at all.
    EXPECT_EQ(IsNTFSVolume("C:\\Temp\\x"), 1);
    EXPECT_EQ(IsNTFSVolume("c:\\"), 1);
    EXPECT_EQ(IsNTFSVolume("Q:\\Recordings"), 0);
}
