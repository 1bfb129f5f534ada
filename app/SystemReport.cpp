/*
 * Builds a plain-text report of the devices, the system, the TV settings and the filter versions.
 * BuildSystemReport clears the text and runs AddDevices, AddSystem, AddSettings and AddFilters in
 * that order, each appending its lines. Settings come from the CAppContext, while facts about the
 * machine come through CSystemReportProbes, so a caller can pass its own probes in place of the
 * standard ones. A value that cannot be found is left out, left blank or replaced by a fixed text,
 * and the report goes on.
 */
#include "SystemReport.h"

#include <cstring>

#include "App.h"
#include "AppContext.h"
#include "AudioMixer.h"
#include "TelvixDTVApp.h"

namespace {

const char kEnd[] = "\r\n";

// A fixed field of a record as text: up to its first zero or its end.
template <size_t N> std::string FieldText(const char (&field)[N])
{
    // strnlen stops at the array's end, so a field filled without a terminating zero is still read
    // correctly.
    return std::string(field, strnlen(field, N));
}

std::string Num(long long value)
{
    return std::to_string(value);
}

// The mixer lines are looked up on the recording device whose name equals AudioDev.
void AddDevices(const CAppContext& c, CSystemReportProbes& probes, std::string& r)
{
    r += "Video Device: " + c.VideoDev + kEnd;
    r += "Audio Device: " + c.AudioDev + kEnd;
    CAudioMixer mixer(probes.Mixer());
    const int count = mixer.GetDeviceCount(MIXER_KIND_RECORDING);
    if (count > 0) {
        // Stays 0, the first device, when no name matches.
        int chosen = 0;
        for (int i = 0; i < count; ++i) {
            char name[MAXPNAMELEN] = {};
            if (mixer.GetDeviceName(MIXER_KIND_RECORDING, i, name, sizeof(name)) && c.AudioDev == name) {
                chosen = i;
                break;
            }
        }
        mixer.SelectDevice(chosen, nullptr);
        // A line number outside the mixer's lines names no line.
        if (mixer.GetLineName(MIXER_KIND_PLAYBACK, c.MxlPrev))
            r += "             - TV Mixer: " + FieldText(mixer.m_PlaybackLines[c.MxlPrev].szName) + kEnd;
        if (mixer.GetLineName(MIXER_KIND_RECORDING, c.MxlRec))
            r += "             - Record Mixer: " + FieldText(mixer.m_RecordLines[c.MxlRec].szName) + kEnd;
    } else {
        r += std::string("             - TV Mixer: ") + kEnd;
        r += std::string("             - Record Mixer: ") + kEnd;
    }
    r += c.UsePCIAudio ? "             - PCI Audio Enabled\r\n" : "             - PCI Audio Disabled\r\n";
    r += kEnd;
}

void AddSystem(const CAppContext& c, CSystemReportProbes& probes, std::string& r)
{
    const OSVERSIONINFOA& v = c.m_osVersion;
    // Windows 95, 98 and Me keep the major and minor version in the high word of the build number,
    // so only the low word is printed: 0x040A08AE becomes 2222.
    const DWORD build = v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? LOWORD(v.dwBuildNumber) : v.dwBuildNumber;
    r += std::string("OS: ") + ReportWindowsName(v) + " " + FieldText(v.szCSDVersion) + " (build " + Num(build) + ")" +
         kEnd;
    r += "OS Default Country: " + probes.DefaultCountryName() + kEnd;
    r += std::string("DirectX version: ") + DirectXVersionText(probes.DirectXVersion()) + kEnd;
    r += "VGA: " + probes.DisplayAdapter() + (c.VMRMode ? ", using VMR mode" : ", using overlay mode") + kEnd;

    std::string drivers = probes.SystemFolder();
    drivers += v.dwMajorVersion == 4 ? "32\\drivers\\" : "\\drivers\\";
    // Tries the second file name only when the first gives "Unknown"; a driver with neither adds
    // no line, so the report lists just the drivers found.
    for (const DriverFileRow& row : kDriverFiles) {
        std::string version = probes.FileVersion(drivers + row.file);
        if (version == "Unknown" && row.second)
            version = probes.FileVersion(drivers + row.second);
        if (version != "Unknown")
            r += std::string(row.label) + ": " + version + kEnd;
    }
    r += c.m_strTitle + " Version: " + probes.FileVersion(probes.ProgramFile()) + kEnd;
}

// CustomCodec decides between the chosen encoder names and the MPEG settings; one of the two
// blocks appears, never both.
void AddAnalogSettings(const CAppContext& c, std::string& r)
{
    r += "\r\nAnalog TV Settings:\r\n";
    r += "Country/Standard: " + c.Country + " - " + c.Format + kEnd;
    if (c.CustomCodec) {
        r += "Video Encoder: " + (c.VideoCodec.empty() ? std::string("None Selected") : c.VideoCodec) + kEnd;
        r += "Audio Encoder: " + (c.AudioCodec.empty() ? std::string("None Selected\r\n") : c.AudioCodec) + " - " +
             c.AudioFormat + kEnd;
    } else {
        r += c.RecFormat == 1   ? "Format: MPEG - I / "
             : c.RecFormat == 2 ? "Format: MPEG - II / "
                                : "Format: Invalid Setting! / ";
        r += Num(c.RecResX) + " * " + Num(c.RecResY) + kEnd;
        r += "Quality: VBR = " + Num(c.VideoBitrate) + " kbps / ABR = " + Num(c.AudioBitrate) + " kbps / AFreq = ";
        r += c.AudioFreq == 44100 ? "44.1 KHz" : c.AudioFreq == 48000 ? "48 KHz" : "Invalid Setting!";
        r += kEnd;
        r += c.FrameRate ? "Framerate: 29.97 fps\r\n" : "Framerate: 25 fps\r\n";
    }
    switch (c.Performance) {
    case 0: r += "Performance: Fair\r\n"; break;
    case 1: r += "Performance: Average\r\n"; break;
    case 2: r += "Performance: Good\r\n"; break;
    case 3: r += "Performance: Exceptional\r\n"; break;
    default: break;
    }
}

void AddDigitalSettings(const CAppContext& c, std::string& r)
{
    r += "\r\nDigital TV Settings:\r\n";
    const auto& countries = c.m_dvbt.Countries();
    // A country or area outside the loaded table names none.
    if (!countries.empty() && c.DTVCountry >= 0 && c.DTVCountry < static_cast<int>(countries.size())) {
        // DTVCountry indexes the loaded table and DTVArea the areas of that country, so the area
        // is checked only after the country is known.
        const tvx::DVBTCountry& country = countries[c.DTVCountry];
        if (c.DTVArea >= 0 && c.DTVArea < static_cast<int>(country.Areas.size())) {
            const tvx::DVBTArea& area = country.Areas[c.DTVArea];
            r += "DTV Country / Area: " + FieldText(country.Record.Name) + " / " + FieldText(area.Record.Name) + kEnd;
            r += "DTV Table Chn Number: " + Num(static_cast<long long>(area.Entries.size())) + kEnd;
        }
    }
    switch (c.DTVScanMode) {
    case 0: r += "DTV Scan Mode: Channel Table\r\n"; break;
    case 1: r += "DTV Scan Mode: Frequency Range\r\n"; break;
    case 2: r += "DTV Scan Mode: Specific Frequency\r\n"; break;
    default: break;
    }
    // Adding 5 turns the setting into the printed number: 1 gives 6 and 3 gives 8; 0 means
    // automatic.
    r += c.DTVBandwidth == 0 ? std::string("Bandwidth: Auto\r\n") : "Bandwidth: " + Num(c.DTVBandwidth + 5) + kEnd;
    r += "Scan Freq Range: " + Num(c.DTVStartFreq) + " - " + Num(c.DTVEndFreq) + " KHz\r\n";
}

void AddSettings(const CAppContext& c, CSystemReportProbes& probes, std::string& r)
{
    // The line end comes with the source name. A SourceType outside 1 to 4 adds neither, and the
    // next section's leading line break ends the line.
    r += "Video Source: ";
    if (c.SourceType == 1) {
        static const char* const kTuners[] = {"TV Tuner - Cable", "TV Tuner - Antenna", "TV Tuner - Digital"};
        if (c.TunerType >= 0 && c.TunerType <= 2)
            r += std::string(kTuners[c.TunerType]) + kEnd;
    } else if (c.SourceType == 2) {
        r += std::string("Composite") + kEnd;
    } else if (c.SourceType == 3) {
        r += std::string("S-Video") + kEnd;
    } else if (c.SourceType == 4) {
        r += std::string("YrYbYy") + kEnd;
    }
    // TunerType alone picks the section, whatever SourceType is: 2 gives the digital settings,
    // anything else the analog ones.
    if (c.TunerType != 2)
        AddAnalogSettings(c, r);
    else
        AddDigitalSettings(c, r);

    r += "\r\nSave Path: " + c.SavePath + kEnd;
    unsigned long long bytes = 0;
    // A failed query is reported as 0 MB.
    if (!probes.FreeBytes(c.SavePath, &bytes))
        bytes = 0;
    // 1048576 bytes make one MB and the rest is cut off, so 1572864 bytes print as 1 MB.
    r += "Free Disk Space: " + Num(static_cast<long long>(bytes / 1048576ULL)) + " MB";
    r += probes.IsNTFS(c.SavePath) ? ", NTFS" : ", FAT";
    r += kEnd;
}

void AddFilters(CSystemReportProbes& probes, std::string& r)
{
    const std::string stars(44, '*');
    r += kEnd + stars + kEnd;
    CFilterVersionList list(probes.Versions(), probes.Classes());
    for (int i = 0; i < list.GetCount(); ++i) {
        const FilterVersionEntry& e = list.GetEntry(i);
        r += FieldText(e.szName) + " " + FieldText(e.szVersion) + (e.bRegistered ? " registered" : " unregistered") +
             kEnd;
    }
    r += stars + kEnd;
}

} // namespace

// The row order is the order of the report's driver lines. kDriverFileRows is the array size, so
// it must change together with the rows. The third column names a second file to try, null when
// there is none.
const DriverFileRow kDriverFiles[kDriverFileRows] = {
    {"Zentavo TV Capture", "ZvTvCap.sys", nullptr},
    {"Zentavo W series", "ZvWCap.sys", nullptr},
    {"Zentavo M630", "ZvM630.sys", nullptr},
    {"Zentavo BDA Analog (K310/K350)", "ZvBdaAn.sys", nullptr},
    {"Zentavo DVB-T/DVB-S", "ZvDvb.sys", nullptr},
    {"Zentavo Dual A+DVB-T", "ZvDual.sys", nullptr},
    {"Zentavo Hybrid A+DVB-T", "ZvHybrid.sys", "ZvHybrd2.sys"},
    {"Zentavo Pulse USB", "ZvPulse.sys", nullptr},
    {"Zentavo Q660/Q760 USB", "ZvQ6xx.sys", nullptr},
    {"Zentavo DVB-T USB (Q4810/Q5/Q270/Q120)", "ZvUsbDvb.sys", nullptr},
    {"Zentavo Q4610 USB", "ZvQ4610.sys", nullptr},
    {"Zentavo Q5040 ATSC USB", "ZvQ5040.sys", nullptr},
    {"Zentavo 4417x PCI Express", "Zv4417x.sys", nullptr},
};

int CSystemReportProbes::DirectXVersion()
{
    return GetDirectXVersion();
}

// Gives the country of the user's locale by its English name; empty when Windows cannot tell.
std::string CSystemReportProbes::DefaultCountryName()
{
    char name[128] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, name, sizeof(name)) <= 0)
        return std::string();
    return FieldText(name);
}

std::string CSystemReportProbes::DisplayAdapter()
{
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof(device);
    // Index 0 takes the first adapter only, so further ones do not appear.
    if (!EnumDisplayDevicesA(nullptr, 0, &device, 0))
        return std::string();
    return FieldText(device.DeviceString);
}

std::string CSystemReportProbes::SystemFolder()
{
    char folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    // On a too small buffer Windows returns the needed size, not a copied length, so a result of
    // MAX_PATH or more counts as failure.
    return n > 0 && n < MAX_PATH ? std::string(folder, n) : std::string();
}

std::string CSystemReportProbes::FileVersion(const std::string& path)
{
    return GetFileVersionText(path.c_str(), Versions());
}

std::string CSystemReportProbes::ProgramFile()
{
    return ProgramFilePath();
}

// Gives the volume's whole free space, not the part a quota leaves to the user. On failure *bytes
// stays as it was.
bool CSystemReportProbes::FreeBytes(const std::string& path, unsigned long long* bytes)
{
    ULARGE_INTEGER available = {}, total = {}, free = {};
    if (!GetDiskFreeSpaceExA(path.c_str(), &available, &total, &free))
        return false;
    *bytes = free.QuadPart;
    return true;
}

int CSystemReportProbes::IsNTFS(const std::string& path)
{
    return IsNTFSVolume(path.c_str());
}

const char* ReportWindowsName(const OSVERSIONINFOA& v)
{
    const DWORD major = v.dwMajorVersion, minor = v.dwMinorVersion;
    if (major == 3)
        return "Windows NT 3.51";
    // Windows 95 and NT 4.0 both report 4.0, so the platform id tells them apart.
    if (major == 4 && minor == 0)
        return v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? "Windows 95" : "Windows NT 4.0";
    if (major == 4 && minor == 10)
        return "Windows 98";
    if (major == 4 && minor == 90)
        return "Windows Me";
    if (major == 5 && minor == 0)
        return "Windows 2000";
    if (major == 5 && minor == 1)
        return "Windows XP";
    if (major == 6)
        return "Windows Vista";
    return "Unknown";
}

// Null probes mean the standard ones, which live until the report is done.
void BuildSystemReport(const CAppContext& context, std::string& text, CSystemReportProbes* probes)
{
    CSystemReportProbes system;
    CSystemReportProbes& p = probes ? *probes : system;
    text.clear();
    AddDevices(context, p, text);
    AddSystem(context, p, text);
    AddSettings(context, p, text);
    AddFilters(p, text);
}

// Reports on the running program. The text is cleared first, so without an app object of this
// class or its context the caller gets an empty text.
void BuildSystemReport(std::string& text)
{
    text.clear();
    auto* app = dynamic_cast<CTelvixDTVApp*>(AfxGetApp());
    if (app && app->m_pContext)
        BuildSystemReport(*app->m_pContext, text);
}
