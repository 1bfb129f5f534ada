/*
 * Moves the program's settings between the registry and the fields of CAppSettings by means of
 * tables. Each row ties a value name to a member pointer, a storage kind, a default and a
 * correction, and the same rows serve the constructor (ApplyDefaults), loading (ReadAll) and
 * saving (WriteAll). Values that depend on the screen, the country table, the device or encryption
 * have code of their own beside the tables. The main settings must be loaded before the record
 * settings, which use TunerType and, through the caller, VideoDev. Fields are corrected mainly on
 * reading, so code that changes them must keep their ranges itself.
 */
#include "AppSettings.h"

#include <shlobj.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>

#include "CountryTable.h"
#include "DataProtection.h"
#include "RegSettings.h"
#include "TvxWindows.h"

// Also the parent of one sub-key per capture device, where LoadRecordSettings and
// SaveRecordSettings keep their values.
const char kMainKey[] = "Software\\Telvix\\TelvixDTV 3";
const char kCommonKey[] = "Software\\Telvix\\Common";
const char kYCSKey[] = "Software\\Telvix\\YCSSettings";
const char kSchedulerKey[] = "Software\\Telvix\\TelvixSchedulerDTV";
const char kIPSinkKey[] = "Software\\Telvix\\TelvixIPSink";

namespace {
using S = CAppSettings;

// How one value of the main key is kept.
enum Kind {
    DW,   // DWORD into an int field
    STR,  // string, 256-byte buffer
    PATH, // string, 260-byte buffer, default from the environment
    BIN5, // five ints as 20 binary bytes
    PAIR, // DWORD split into high and low 16-bit fields
};
// What is done to a value beyond plain copying. SUBWIN, NONNEG, LCD, SOURCE and SYSTEM are applied
// by Corrected to DW rows, TUNER by ReadAll to the low word of a PAIR row. READONLY changes
// nothing on reading but makes WriteAll skip the row.
enum Fix {
    NONE,
    SUBWIN,
    NONNEG,
    LCD,
    SOURCE,
    SYSTEM,
    TUNER,
    READONLY
};

// One registry value. Only the member pointers that belong to its kind are set and the others are
// null, so ReadAll and WriteAll must choose the pointer by kind; the helpers below build rows that
// keep this rule.
struct Setting {
    const char* name;
    Kind kind;
    int S::*i;         // DW, PAIR (high word)
    int S::*lo;        // PAIR (low word)
    std::string S::*s; // STR, PATH
    int (S::*arr)[5];  // BIN5
    int def;
    Fix fix;
};

// A default of -1 is a marker and not a value: it stands for the DWORD row before it in the same
// table. A setting whose real default is -1 cannot be described this way.
constexpr Setting D(const char* n, int S::*f, int def, Fix fix = NONE)
{
    return {n, DW, f, nullptr, nullptr, nullptr, def, fix};
}
constexpr Setting T(const char* n, std::string S::*f)
{
    return {n, STR, nullptr, nullptr, f, nullptr, 0, NONE};
}
constexpr Setting P(const char* n, std::string S::*f)
{
    return {n, PATH, nullptr, nullptr, f, nullptr, 0, NONE};
}
// The field must be an array of exactly five ints, as the reader and the writer both move a fixed
// block of that size.
constexpr Setting B(const char* n, int (S::*f)[5], Fix fix = NONE)
{
    return {n, BIN5, nullptr, nullptr, nullptr, f, 0, fix};
}
// The default is given packed, with the first field in the high word: 0x0190012C makes
// WinDispalySizeW 400 and WinDispalySizeH 300.
constexpr Setting W(const char* n, int S::*hi, int S::*lo, int def, Fix fix = NONE)
{
    return {n, PAIR, hi, lo, nullptr, nullptr, def, fix};
}

// The main key's first group, in reading order. "ClassName"/"WindowName"
// are written after AudioFormat; Country, Passwd and the window positions
// need code of their own and are marked by null rows handled in the loop.
const Setting kMainFirst[] = {
    D("PIPSubWinNum", &S::PIPSubWinNum, 3, SUBWIN),
    D("PIPMode", &S::PIPMode, 0),
    D("ASOT", &S::ASOT, 0),
    T("AudioCodec", &S::AudioCodec),
    D("AudioCodecBitrate", &S::AudioCodecBitrate, 224),
    D("PlaybackPIP", &S::PlaybackPIP, 1),
    D("DualAudio", &S::DualAudio, 0),
    D("VMRMode", &S::VMRMode, 1),
    T("AudioDev", &S::AudioDev),
    T("AudioFormat", &S::AudioFormat),
    D("AudioMode", &S::AudioMode, 1),
    D("CC", &S::CC, 0, READONLY),
    B("ChannelNumber2", &S::ChannelNumber2),
    B("ChannelPrevNumber", &S::ChannelPrevNumber),
    D("CustomCodec", &S::CustomCodec, 0),
    D("Interlace", &S::Interlace, 0),
    T("Country", &S::Country),
    D("DeleteWarn", &S::DeleteWarn, 0),
    D("DevIndex", &S::DevIndex, 0, NONNEG),
    D("DisplayAspect", &S::DisplayAspect, 0),
    D("Dock", &S::Dock, 0),
    D("PanelDock", &S::PanelDock, 1),
    D("EventNameFlag", &S::EventNameFlag, 7),
    T("Format", &S::Format),
    T("Language", &S::Language),
    D("FrameRate", &S::FrameRate, 2),
    D("FullScreen", &S::FullScreen, 0),
    D("HideUSBAudio", &S::HideUSBAudio, 1),
    D("HwScale", &S::HwScale, 1),
    D("InvertMonitor", &S::InvertMonitor, 0),
    D("JPGQuality", &S::JPGQuality, 80),
    D("OSDAlpha", &S::OSDAlpha, 75),
    D("LCDAlpha", &S::LCDAlpha, 225, LCD),
    D("MonitorRatio", &S::MonitorRatio, 0),
    D("Mute", &S::Mute, 0),
    D("NoDisplayFrame", &S::NoDisplayFrame, 0),
    D("AudioMapping", &S::AudioMapping, 0),
    D("NumberPad", &S::NumberPad, 0),
    D("PanelLock", &S::PanelLock, 1),
    D("OSD", &S::OSD, 1),
    D("OSDColor", &S::OSDColor, 0xFFFF),
    D("OSDMask", &S::OSDMask, 3),
    W("OSDPos", &S::OSDPosX, &S::OSDPosY, 0x00050005),
    D("OSDSize", &S::OSDSize, 10),
    T("Passwd", &S::Passwd),
    D("Performance", &S::Performance, 1),
    D("UsePCIAudio", &S::UsePCIAudio, 1),
    D("PreviewSize", &S::PreviewSize, 0),
    D("RecLeap", &S::RecLeap, 30),
    D("RecLockChn", &S::RecLockChn, 1),
    D("ReorderChn", &S::ReorderChn, 0),
    P("SavePath", &S::SavePath),
    D("ShowPanel", &S::ShowPanel, 1),
    D("SleepPowerOn", &S::SleepPowerOn, 0),
    D("SnapShotFile", &S::SnapShotFile, 1),
    P("SnapShotPath", &S::SnapShotPath),
    D("SourceType", &S::SourceType, 1, SOURCE),
    D("Split", &S::Split, 700),
    D("SplitSw", &S::SplitSw, 0),
    D("StandardSelect", &S::StandardSelect, 0),
    D("NoiseFilter", &S::NoiseFilter, 40),
    D("DeinterlaceFilter", &S::DeinterlaceFilter, 20),
    D("SurfWnd", &S::SurfWnd, 12),
    W("Trim", &S::TrimHigh, &S::TrimLow, 0x00080008, READONLY),
    D("TrimWnd", &S::TrimWnd, 14),
    D("TSLeap", &S::TSLeap, 30),
    P("TSPath", &S::TSPath),
    D("TSReservedTime", &S::TSReservedTime, 10),
    D("TSVideoPreprocessing", &S::TSVideoPreprocessing, 2),
    D("SystemType", &S::SystemType, 1, SYSTEM),
    D("StepFreq", &S::StepFreq, 50),
    D("MaxRange", &S::MaxRange, 1),
    D("DVBScanSpeedMode", &S::DVBScanSpeedMode, 1),
    D("DualTunerScanMode", &S::DualTunerScanMode, 2),
    D("MinFreq", &S::MinFreq, 0),
    D("MaxFreq", &S::MaxFreq, 0),
    W("TunerType", &S::TunerTypeHigh, &S::TunerType, 0, TUNER),
    D("UseMSTable", &S::UseMSTable, 1),
    D("RangeScan", &S::RangeScan, 0),
    T("WMVPath", &S::WMVPath),
    T("VideoCodec", &S::VideoCodec),
    D("VideoCodecBitrate", &S::VideoCodecBitrate, 6400),
    D("VideoCodecQuality", &S::VideoCodecQuality, 700),
    T("VideoDev", &S::VideoDev),
    T("DirectBurnDev", &S::DirectBurnDev),
    T("DisplayName", &S::DisplayName),
    D("VideoPreprocessing", &S::VideoPreprocessing, 2),
    D("YCSMode", &S::YCSMode, 0),
    W("WinDisplayPos", &S::WinDisplayPosX, &S::WinDisplayPosY, 0),
    W("WinDispalySize", &S::WinDispalySizeW, &S::WinDispalySizeH, 0x0190012C),
    W("WinPanelPos", &S::WinPanelPosX, &S::WinPanelPosY, 0),
};

// The digital group; DTVCountry comes first and is handled on its own.
const Setting kDigital[] = {
    D("DTVEPGAutoUpdate", &S::DTVEPGAutoUpdate, 1),
    D("DTVScanMode", &S::DTVScanMode, 0),
    D("DTVArea", &S::DTVArea, 0),
    D("DTVFFTMode", &S::DTVFFTMode, 0),
    D("DTVIQMode", &S::DTVIQMode, 0),
    D("DTVStartFreq", &S::DTVStartFreq, 51000),
    D("DTVEndFreq", &S::DTVEndFreq, 860000),
    D("DTVBandwidth", &S::DTVBandwidth, 0),
    D("DVBSfreq", &S::DVBSfreq, 12278000),
    D("DVBSpolar", &S::DVBSpolar, 0),
    D("DVBSinnerFECrate", &S::DVBSinnerFECrate, 0),
    D("DVBSmodulation", &S::DVBSmodulation, 20),
    D("DVBSsymbolRate", &S::DVBSsymbolRate, 22425),
    D("DVBSspecInversion", &S::DVBSspecInversion, 1),
    D("DVBSLNBsel", &S::DVBSLNBsel, 0),
    D("DVBSDiSEqCSwitchSelect", &S::DVBSDiSEqCSwitchSelect, 1),
    T("DVBSSelSat", &S::DVBSSelSat),
    T("DVBSTPSat", &S::DVBSTPSat),
    T("DVBSSelTP", &S::DVBSSelTP),
    D("DVBSDiSEqCSupport", &S::DVBSDiSEqCSupport, 0),
    D("DVBSDiSEqCSwitchSupport", &S::DVBSDiSEqCSwitchSupport, 0),
};

// Kept apart from the main table because it is loaded by a call of its own, though it lives in the
// main key and SaveMainSettings writes it with the rest.
const Setting kPowerUp[] = {D("TSPowerUp", &S::TSPowerUp, 5)};

// The device sub-key's recording values (VideoProperty and its table are
// handled apart). A default of -1 takes the field read just before it.
const Setting kRecord[] = {
    D("AudioBitrate", &S::AudioBitrate, 224),
    D("AudioFreq", &S::AudioFreq, 44100),
    D("AudioFreq2", &S::AudioFreq2, -1),
    D("MxlPrev", &S::MxlPrev, 100),
    D("MxlPlay", &S::MxlPlay, -1),
    D("MxlRec", &S::MxlRec, -1),
    D("Quality", &S::Quality, 100),
    D("EncMode", &S::EncMode, 20),
    D("Quality2", &S::Quality2, 2),
    D("RecFormat", &S::RecFormat, 2),
    D("RecResX", &S::RecResX, 640),
    D("RecResY", &S::RecResY, 480),
    D("TSAudioBitrate", &S::TSAudioBitrate, 224),
    D("TSFormat", &S::TSFormat, 2),
    D("TSResX", &S::TSResX, 640),
    D("TSResY", &S::TSResY, 480),
    D("TSVideoBitrate", &S::TSVideoBitrate, 4000),
    D("VBR", &S::VBR, 0),
    D("VideoBitrate", &S::VideoBitrate, 6400),
    D("VideoBitrate2", &S::VideoBitrate2, 4),
};
// Read after kRecord with the same running value. Inside this table VideoResolution2 falls back to
// VideoResolution and VolPlay to VolPrev, so the order of these rows matters; VolRec has its own
// default of 500.
const Setting kRecordTail[] = {
    D("VideoCodecResX", &S::VideoCodecResX, 100),
    D("VideoCodecResY", &S::VideoCodecResY, 100),
    D("VideoResolution", &S::VideoResolution, 0),
    D("VideoResolution2", &S::VideoResolution2, -1),
    D("VolPrev", &S::VolPrev, 32768),
    D("VolPlay", &S::VolPlay, -1),
    D("VolRec", &S::VolRec, 500),
};

// These rows live in kYCSKey. The value name YCSMode also occurs in the main key, but there it
// fills the field YCSMode and here YCSSettingsMode, so the two do not overwrite each other.
const Setting kYCS[] = {
    D("YCSMode", &S::YCSSettingsMode, 0),
    W("DYDCLevel", &S::DYDCLevelHigh, &S::DYDCLevelLow, 0x00200030),
    D("UseYCorrection", &S::UseYCorrection, 1),
    D("Aperture", &S::Aperture, 98),
    D("YPeaking", &S::YPeaking, 235),
    W("NRLevel", &S::NRLevelHigh, &S::NRLevelLow, 0x000F000F),
    D("CDelay", &S::CDelay, 4),
};

// The defaults of a table's number rows, as a read with no value there
// would give them.
template <size_t N> void ApplyDefaults(S& st, const Setting (&rows)[N])
{
    // Follows the same -1 rule as ReadAll: AudioFreq sets 44100 and AudioFreq2 then takes 44100,
    // while MxlPlay and MxlRec both end at the 100 of MxlPrev. String and array rows are passed
    // over, and the defaults are not run through Corrected, so they must be valid as written.
    int last = 0;
    for (const Setting& r : rows) {
        if (r.kind == DW) {
            st.*r.i = last = r.def == -1 ? last : r.def;
        } else if (r.kind == PAIR) {
            // The shift is done unsigned so that a set top bit is not copied down into the high
            // field.
            st.*r.i = static_cast<int>(static_cast<unsigned>(r.def) >> 16);
            st.*r.lo = static_cast<int>(static_cast<unsigned>(r.def) & 0xFFFF);
        }
    }
}

// Brings a stored number into its permitted range. SUBWIN turns 0 into 1, keeps 1 to 7 and makes
// anything else 3; LCD limits to 5 to 255, so 300 becomes 255. The kinds handled elsewhere come
// back unchanged.
int Corrected(Fix fix, int v)
{
    switch (fix) {
    case SUBWIN: return v == 0 ? 1 : (v >= 1 && v <= 7 ? v : 3);
    case NONNEG: return v < 0 ? 0 : v;
    case LCD: return std::clamp(v, 5, 255);
    case SOURCE: return v >= 1 && v <= 4 ? v : 1;
    // The unsigned comparison catches negative values as well: -1 becomes a very large number and
    // so gives 1, while 0, 1 and 2 are kept.
    case SYSTEM: return static_cast<unsigned>(v) > 2 ? 1 : v;
    default: return v;
    }
}

// The emptiness test must come first, since back() is undefined on an empty string. An empty
// folder becomes a single backslash.
std::string WithBackslash(std::string s)
{
    if (s.empty() || s.back() != '\\')
        s += '\\';
    return s;
}

// Reads the rows in table order. The environment may be null for tables that have no PATH or
// Country row. The optional previous value lets a -1 default at the start of one table refer to
// the last DWORD of the table before it.
template <size_t N>
void ReadAll(S& st, CRegSettings& key, const Setting (&rows)[N], const SettingsEnvironment* env,
             int* previous = nullptr)
{
    int last = previous ? *previous : 0;
    for (const Setting& r : rows) {
        switch (r.kind) {
        case DW: {
            // The fallback is the value as read and corrected, not the earlier row's default: with
            // 48000 stored for AudioFreq and nothing for AudioFreq2, both fields become 48000.
            int def = r.def == -1 ? last : r.def;
            st.*r.i = last = Corrected(r.fix, key.ReadDword(r.name, def));
            break;
        }
        case PAIR: {
            // Unsigned, so both halves come out between 0 and 65535 and never negative.
            const unsigned v = static_cast<unsigned>(key.ReadDword(r.name, r.def));
            st.*r.i = static_cast<int>(v >> 16);
            st.*r.lo = static_cast<int>(v & 0xFFFF);
            // Only the low word is limited: 0 and 1 stay, and every other number becomes 2. This
            // keeps TunerType usable as a row number into VideoProperty_V2.
            if (r.fix == TUNER) {
                const int low = st.*r.lo;
                st.*r.lo = low == 0 || low == 1 ? low : 2;
            }
            break;
        }
        case STR:
            if (strcmp(r.name, "Passwd") == 0)
                break; // read by ReadPassword
            if (strcmp(r.name, "Country") == 0) {
                // Missing: the user's country, written only at exit.
                if (!key.TryReadString(r.name, &(st.*r.s))) {
                    // With no environment the lookup uses country code 1; a code that is not in
                    // the table gives USA.
                    const AnalogCountry* c = FindAnalogCountry(env ? env->localeCountryCode : 1);
                    st.*r.s = c ? c->name : "USA";
                }
                break;
            }
            // The field's present content serves as the default, so a string set before loading is
            // what a missing value falls back to.
            st.*r.s = key.ReadString(r.name, st.*r.s);
            break;
        case PATH: {
            std::string def;
            if (env) {
                // The folder is chosen by the value name, so renaming a row also changes its
                // default. SavePath gets the documents folder, SnapShotPath the pictures folder,
                // and the remaining PATH row, TSPath, the temporary folder.
                if (strcmp(r.name, "SavePath") == 0)
                    def = WithBackslash(env->documentsFolder);
                else if (strcmp(r.name, "SnapShotPath") == 0)
                    def = WithBackslash(env->picturesFolder);
                else
                    def = WithBackslash(env->tempFolder);
            }
            st.*r.s = key.ReadString(r.name, def, MAX_PATH);
            break;
        }
        case BIN5: {
            const int zeros[5] = {};
            key.ReadBinary(r.name, st.*r.arr, sizeof(zeros), zeros);
            break;
        }
        }
    }
    // Hands the last DWORD on to the call that reads the following table.
    if (previous)
        *previous = last;
}

// Stores the fields as they stand now, in table order. CC and Trim are marked READONLY, so
// whatever the key holds for them is left alone.
template <size_t N> void WriteAll(const S& st, CRegSettings& key, const Setting (&rows)[N])
{
    for (const Setting& r : rows) {
        if (r.fix == READONLY)
            continue;
        switch (r.kind) {
        case DW: {
            int v = st.*r.i;
            // Only the stored number is changed, not the field: 9 is written as 3. Zero and
            // negative numbers are written as they are and corrected at the next read.
            if (r.fix == SUBWIN && v > 7)
                v = 3;
            key.WriteDword(r.name, v);
            break;
        }
        case PAIR:
            // The low half is masked because a negative int has all its upper bits set and would
            // overwrite the high half. Width 400 and height 300 pack to 0x0190012C.
            key.WriteDword(r.name, static_cast<int>((static_cast<unsigned>(st.*r.i) << 16) |
                                                    (static_cast<unsigned>(st.*r.lo) & 0xFFFF)));
            break;
        case STR:
        case PATH:
            // The password must not pass through here: its field holds clear text, and this branch
            // would store it as a plain string. WritePassword writes it in protected form.
            if (strcmp(r.name, "Passwd") != 0)
                key.WriteString(r.name, st.*r.s);
            break;
        case BIN5: key.WriteBinary(r.name, st.*r.arr, 5 * sizeof(int)); break;
        }
    }
}
} // namespace

SettingsEnvironment SettingsEnvironment::FromSystem()
{
    SettingsEnvironment env;
    // One buffer serves several calls, so each result is copied out before the next call. When a
    // call fails its field keeps the value it was constructed with.
    char buf[MAX_PATH * 2] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, sizeof(buf)) > 0)
        env.localeCountryCode = atoi(buf);
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, buf)))
        env.documentsFolder = buf;
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES, nullptr, 0, buf)))
        env.picturesFolder = buf;
    // GetTempPathA may return short 8.3 names, which GetLongPathNameA expands. If the expansion
    // fails the short path is used; if the first call fails the folder is empty.
    char tmp[MAX_PATH] = {};
    if (GetTempPathA(MAX_PATH, tmp) && GetLongPathNameA(tmp, buf, sizeof(buf)))
        env.tempFolder = buf;
    else
        env.tempFolder = tmp;
    env.maximizedWidth = GetSystemMetrics(SM_CXMAXIMIZED);
    env.maximizedHeight = GetSystemMetrics(SM_CYMAXIMIZED);
    // The work area is the primary screen without the taskbar; LoadMainSettings checks the window
    // positions against it.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &env.workArea, 0);
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof(buf));
    std::string exe(buf, n);
    // The folder is kept without its final backslash, which is why paths joined to it begin with
    // one: C:\TV\Player.exe gives C:\TV.
    env.programFolder = exe.substr(0, exe.find_last_of('\\'));
    return env;
}

// Gives each table-driven number a usable value before the registry is touched. The arrays are
// filled separately because ApplyDefaults handles only DW and PAIR rows, and VideoProperty, its
// table and the PID list have no row at all.
CAppSettings::CAppSettings()
{
    // The tables are the one source of the defaults.
    ApplyDefaults(*this, kMainFirst);
    ApplyDefaults(*this, kDigital);
    ApplyDefaults(*this, kPowerUp);
    ApplyDefaults(*this, kRecord);
    ApplyDefaults(*this, kRecordTail);
    ApplyDefaults(*this, kYCS);
    std::fill(std::begin(VideoProperty), std::end(VideoProperty), static_cast<int>(PICTURE_NOT_SET));
    std::fill(std::begin(VideoProperty_V2), std::end(VideoProperty_V2), static_cast<int>(PICTURE_NOT_SET));
    std::fill(std::begin(m_anIPSinkPIDs), std::end(m_anIPSinkPIDs), 0);
    std::fill(std::begin(ChannelNumber2), std::end(ChannelNumber2), 0);
    std::fill(std::begin(ChannelPrevNumber), std::end(ChannelPrevNumber), 0);
}

void CAppSettings::LoadMainSettings(const SettingsEnvironment& env)
{
    CRegSettings key(HKEY_CURRENT_USER, kMainKey);
    // The window positions' defaults depend on the screen.
    WinDisplayPosX = env.maximizedWidth / 8;
    // For a maximized size of 1920 by 1080 the main window defaults to 240,135 and the panel to
    // 480,810.
    WinDisplayPosY = env.maximizedHeight / 8;
    WinPanelPosX = env.maximizedWidth / 4;
    WinPanelPosY = env.maximizedHeight * 3 / 4;

    bool windowNamesWritten = false;
    for (const Setting& r : kMainFirst) {
        // Rows are read one at a time so that special cases can step in without changing the
        // order. Each ReadAll call then starts its running value at 0, so a -1 default would not
        // work in kMainFirst.
        const Setting one[1] = {r};
        if (r.kind == PAIR && (strcmp(r.name, "WinDisplayPos") == 0 || strcmp(r.name, "WinPanelPos") == 0)) {
            // Packs the computed position the way the registry keeps it, in place of the table's
            // default of 0: 240,135 becomes 0x00F00087.
            const int def = strcmp(r.name, "WinDisplayPos") == 0 ? (WinDisplayPosX << 16) | WinDisplayPosY
                                                                 : (WinPanelPosX << 16) | WinPanelPosY;
            const Setting withDef[1] = {W(r.name, r.i, r.lo, def)};
            ReadAll(*this, key, withDef, &env);
        } else if (strcmp(r.name, "Passwd") == 0) {
            ReadPassword(key);
        } else {
            ReadAll(*this, key, one, &env);
        }
        if (!windowNamesWritten && strcmp(r.name, "AudioFormat") == 0) {
            // The teletext filter finds the main window through these.
            key.WriteString("ClassName", TVX_CLASS_DISPLAY_WINDOW);
            key.WriteString("WindowName", "TelvixDTV");
            windowNamesWritten = true;
        }
    }
    // Taken after the correction, so 1 to 7 sub-windows give 2 to 8 slots.
    m_nSubWindowSlots = PIPSubWinNum + 1;

    // Positions outside the work area move to its bottom-left corner.
    const RECT& wa = env.workArea;
    // The right and bottom edges are outside, as usual for a RECT: with a right edge of 1920, x =
    // 1919 is the last one accepted. Only the window's top-left corner is tested.
    auto inside = [&wa](int x, int y) { return x >= wa.left && x < wa.right && y >= wa.top && y < wa.bottom; };
    if (!inside(WinDisplayPosX, WinDisplayPosY)) {
        // Uses the height read in the loop above, so this must stay behind it. With a work area
        // ending at 1040 and a height of 300, the window goes to y = 620.
        WinDisplayPosX = wa.left;
        WinDisplayPosY = wa.bottom - WinDispalySizeH - 120;
    }
    if (!inside(WinPanelPosX, WinPanelPosY)) {
        WinPanelPosX = wa.left;
        WinPanelPosY = wa.bottom - 120;
        // A docked main window moves along with the panel, even if its own position was valid.
        // With the same numbers the panel goes to y = 920 and the window to y = 622, 10 pixels in
        // from the left.
        if (Dock) {
            WinDisplayPosX = wa.left + 10;
            WinDisplayPosY = wa.bottom - WinDispalySizeH - 118;
        }
    }
}

// DTVCountry is a position in the DVB-T table and not a country code, so the caller must pass the
// codes in table order.
void CAppSettings::LoadDigitalSettings(const int* dvbtCountryCodes, int dvbtCountryCount, int localeCountryCode)
{
    CRegSettings key(HKEY_CURRENT_USER, kMainKey);
    int stored = 0;
    // A stored index is accepted only if the present table has that entry. With an empty table no
    // index passes, and DTVCountry becomes 0.
    if (key.TryReadDword("DTVCountry", &stored) && stored >= 0 && stored < dvbtCountryCount) {
        DTVCountry = stored;
    } else {
        DTVCountry = 0;
        for (int i = 0; i < dvbtCountryCount; ++i) {
            // The first entry with the user's country code wins; without a match the index stays
            // 0.
            if (dvbtCountryCodes && dvbtCountryCodes[i] == localeCountryCode) {
                DTVCountry = i;
                break;
            }
        }
        // The chosen index is stored at once, so the next start finds it and does not search
        // again.
        key.WriteDword("DTVCountry", DTVCountry);
    }
    ReadAll(*this, key, kDigital, nullptr);
}

void CAppSettings::LoadPowerUpSetting()
{
    CRegSettings key(HKEY_CURRENT_USER, kMainKey);
    ReadAll(*this, key, kPowerUp, nullptr);
}

void CAppSettings::SaveMainSettings()
{
    {
        // The braces close the main key before the common key is opened.
        CRegSettings key(HKEY_CURRENT_USER, kMainKey);
        WriteAll(*this, key, kMainFirst);
        WritePassword(key);
        key.WriteDword("DTVCountry", DTVCountry);
        WriteAll(*this, key, kDigital);
        WriteAll(*this, key, kPowerUp);
    }
    CRegSettings common(HKEY_CURRENT_USER, kCommonKey);
    // The high word is fixed at 8 and the low word is TrimWnd / 20 + 8 in whole numbers: the
    // default 14 gives 0x00080008, and 40 gives 0x0008000A. The Trim value of the main key is a
    // different one and is not written.
    common.WriteDword("Trim", static_cast<int>((8u << 16) | (static_cast<unsigned>(TrimWnd / 20 + 8) & 0xFFFF)));
}

void CAppSettings::LoadSchedulerPaths(const SettingsEnvironment& env)
{
    m_strSchedulerPath.clear();
    m_strScheduleFile.clear();
    CRegSettings key(HKEY_CURRENT_USER, kSchedulerKey, false);
    std::string path;
    if (key.TryReadString("Path", &path, MAX_PATH) && !path.empty()) {
        m_strSchedulerPath = path;
    } else {
        // The fallback is a folder beside the program's own: C:\Apps\DTV leads to
        // C:\Apps\TelvixScheduler\TelvixScheduler.exe.
        const std::string parent = env.programFolder.substr(0, env.programFolder.find_last_of('\\'));
        m_strSchedulerPath = parent + "\\TelvixScheduler\\TelvixScheduler.exe";
    }
    // The schedule file belongs in the scheduler's folder, wherever that is, so both programs work
    // on the same file.
    const size_t slash = m_strSchedulerPath.find_last_of('\\');
    m_strScheduleFile =
        (slash == std::string::npos ? std::string() : m_strSchedulerPath.substr(0, slash)) + "\\scheduleDTV.bin";
}

void CAppSettings::LoadIPSinkSettings()
{
    m_nIPSinkFreq = 0;
    m_nIPSinkPIDCount = 0;
    std::fill(std::begin(m_anIPSinkPIDs), std::end(m_anIPSinkPIDs), 0);
    // The key belongs to an outside program: read, never created or written.
    CRegSettings key(HKEY_CURRENT_USER, kIPSinkKey, false);
    if (!key.IsOpen())
        return;
    // Goes in as the room available and comes back as the number of bytes read. A 12-byte value
    // fills three entries, and everything from the fourth on is cleared, so no partly read number
    // remains.
    DWORD size = sizeof(m_anIPSinkPIDs);
    if (!key.TryReadBinary("DVBSMacPIDMapList", m_anIPSinkPIDs, &size))
        std::fill(std::begin(m_anIPSinkPIDs), std::end(m_anIPSinkPIDs), 0);
    else
        std::fill(m_anIPSinkPIDs + size / sizeof(int), std::end(m_anIPSinkPIDs), 0);
    if (!key.TryReadDword("DVBSfreq", &m_nIPSinkFreq))
        m_nIPSinkFreq = 0;
    // The list ends at its first zero, or at 256 entries. The limit is tested first so that the
    // array is not read past its end.
    while (m_nIPSinkPIDCount < 256 && m_anIPSinkPIDs[m_nIPSinkPIDCount] != 0)
        ++m_nIPSinkPIDCount;
}

// The device name is the name of the sub-key, so each device has its own recording values.
// TunerType must already be loaded, as it selects the table row that takes over older picture
// values.
void CAppSettings::LoadRecordSettings(const char* deviceName)
{
    const std::string base = kMainKey;
    // Twenty-five entries are five rows of five picture values, one row per tuner type, all marked
    // as not set.
    int notSet[25];
    std::fill(std::begin(notSet), std::end(notSet), static_cast<int>(PICTURE_NOT_SET));
    const bool noName = !deviceName || !*deviceName;
    if (m_bFirstRun && noName) {
        CRegSettings live(HKEY_CURRENT_USER, (base + "\\Zentavo Live").c_str());
        live.ReadDword("Quality", 0);
        live.ReadDword("EncMode", 21);
        live.ReadDword("TSVideoBitrate", 4);
        live.ReadDword("VideoBitrate", 4);
        for (int i = 0; i < 5; ++i)
            live.ReadDword(("VideoProperty" + std::to_string(i)).c_str(), PICTURE_NOT_SET);
        int table[25];
        live.ReadBinary("VideoProperty_V2", table, sizeof(table), notSet);
    }
    // SaveRecordSettings uses the same fallback name for an empty device; the two must agree or
    // the values would be saved where they are not read.
    const std::string device = noName ? "Zentavo TV Capture" : deviceName;
    CRegSettings key(HKEY_CURRENT_USER, (base + "\\" + device).c_str());
    int last = 0;
    ReadAll(*this, key, kRecord, nullptr, &last);
    for (int i = 0; i < 5; ++i)
        VideoProperty[i] = key.ReadDword(("VideoProperty" + std::to_string(i)).c_str(), PICTURE_NOT_SET);
    key.ReadBinary("VideoProperty_V2", VideoProperty_V2, sizeof(VideoProperty_V2), notSet);
    // Continues with the running value from kRecord, although the first row here has a default of
    // its own.
    ReadAll(*this, key, kRecordTail, nullptr, &last);
    // Values of the older layout move into the per-source table.
    if (VideoProperty[0] != PICTURE_NOT_SET && TunerType >= 0 && TunerType < 5)
        std::copy(std::begin(VideoProperty), std::end(VideoProperty), VideoProperty_V2 + TunerType * 5);
}

void CAppSettings::SaveRecordSettings(const char* deviceName)
{
    const std::string device = !deviceName || !*deviceName ? "Zentavo TV Capture" : deviceName;
    CRegSettings key(HKEY_CURRENT_USER, (std::string(kMainKey) + "\\" + device).c_str());
    WriteAll(*this, key, kRecord);
    // The older values are cleared here and in the key because LoadRecordSettings copies them into
    // the table whenever the first one is set. Left in place, they would overwrite the row of the
    // current tuner at every start; for TunerType 2 that is entries 10 to 14.
    std::fill(std::begin(VideoProperty), std::end(VideoProperty), static_cast<int>(PICTURE_NOT_SET));
    for (int i = 0; i < 5; ++i)
        key.WriteDword(("VideoProperty" + std::to_string(i)).c_str(), PICTURE_NOT_SET);
    key.WriteBinary("VideoProperty_V2", VideoProperty_V2, sizeof(VideoProperty_V2));
    WriteAll(*this, key, kRecordTail);
}

void CAppSettings::LoadYCSSettings()
{
    CRegSettings key(HKEY_CURRENT_USER, kYCSKey);
    ReadAll(*this, key, kYCS, nullptr);
}

void CAppSettings::SaveYCSSettings()
{
    CRegSettings key(HKEY_CURRENT_USER, kYCSKey);
    WriteAll(*this, key, kYCS);
}

// Answers 1 on any of three grounds: PCI audio is in use while audio preview is on, the tuner type
// is 2, or the device is one of the listed names. The name must match exactly, including case.
int CAppSettings::UsesOwnAudioPath() const
{
    if ((UsePCIAudio && m_bAudioPreview) || TunerType == 2)
        return 1;
    for (const char* name :
         {"Zentavo Q660/Q760", "Zentavo Q6xx/Q7xx", "Zentavo Q4610 Capture", "Zentavo Q5040 Capture"})
        if (VideoDev == name)
            return 1;
    return 0;
}

// ---- password ---------------------------------------------------------------

namespace {
// Both directions pass this same string, so changing it would leave passwords already stored
// unreadable.
const char kPasswordEntropy[] = "TelvixDTV channel lock";
// Counted without the closing zero, hence the + 1 where a plain string is read.
const size_t kMaxPassword = 15;
} // namespace

bool ProtectPassword(const std::string& clear, std::string* blob)
{
    return tvx::ProtectSecret(clear, kPasswordEntropy, blob);
}

bool UnprotectPassword(const void* data, DWORD size, std::string* clear)
{
    return tvx::UnprotectSecret(data, size, kPasswordEntropy, clear);
}

// The registry type tells the two forms apart: binary is the protected form and a string the plain
// one. Any other type, or no value, leaves the password empty.
void CAppSettings::ReadPassword(CRegSettings& key)
{
    Passwd.clear();
    const DWORD type = key.ValueType("Passwd");
    bool ok = false;
    if (type == REG_BINARY) {
        BYTE blob[2048];
        // Set to the buffer's capacity before the read and to the real length after it; that
        // length is what gets decrypted.
        DWORD size = sizeof(blob);
        std::string clear;
        ok = key.TryReadBinary("Passwd", blob, &size) && UnprotectPassword(blob, size, &clear) &&
             clear.size() <= kMaxPassword;
        if (ok)
            Passwd = clear;
        // Wipes the temporary copy whether or not it was accepted. SecureZeroMemory is used
        // because a plain memset on a dying buffer may be optimized away. The field Passwd still
        // holds the clear text.
        SecureZeroMemory(&clear[0], clear.size());
    } else if (type == REG_SZ) {
        // An older plain value: taken as it is, stored protected at exit.
        ok = key.TryReadString("Passwd", &Passwd, kMaxPassword + 1);
        // Drops anything a failed read may have left in the field.
        if (!ok)
            Passwd.clear();
    }
    // When nothing usable was found, the empty password is stored in protected form at once,
    // replacing what was there. A plain value that was read successfully does not come this way.
    if (!ok)
        WritePassword(key);
}

void CAppSettings::WritePassword(CRegSettings& key) const
{
    std::string blob;
    // The protected form may contain zero bytes, so it is written as binary with its length and
    // not as a string.
    if (ProtectPassword(Passwd, &blob))
        key.WriteBinary("Passwd", blob.data(), static_cast<DWORD>(blob.size()));
    else
        key.WriteBinary("Passwd", "", 0); // never fall back to the clear text
}

int IsNTFSVolume(const char* path)
{
    // Three characters are needed to form a root such as D:\, so a bare D: gives 0.
    if (!path || strlen(path) < 3)
        return 0;
    // Only the drive root is queried: D:\Rec\show.ts is cut to D:\, and the file itself need not
    // exist. If the volume cannot be queried, the answer is 0.
    char root[4] = {path[0], path[1], path[2], 0};
    char fs[MAX_PATH] = {};
    if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof(fs)))
        return 0;
    return strcmp(fs, "NTFS") == 0;
}
