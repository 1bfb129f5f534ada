// The registry settings of TelvixDTV: every value of the main key
// "Software\Telvix\TelvixDTV 3", the recording values of the open device's sub-key, the Y/C
// block of "Software\Telvix\YCSSettings", the scheduler's location and the
// outside IP-sink values. Each field that mirrors a value carries its name;
// a value kept as two 16-bit halves becomes two fields. The global context
// derives from this and calls the loaders in its start-up order, between
// the data files that some values depend on.
#pragma once
#include <windows.h>

#include <string>

extern const char kMainKey[];         // "Software\Telvix\TelvixDTV 3"
extern const char kCommonKey[];       // "Software\Telvix\Common"
extern const char kYCSKey[];          // "Software\Telvix\YCSSettings"
extern const char kSchedulerKey[];    // "Software\Telvix\TelvixSchedulerDTV"
extern const char kIPSinkKey[];       // "Software\Telvix\TelvixIPSink"

enum { PICTURE_NOT_SET = 999999 };

// What the settings need of the system, replaceable in tests.
struct SettingsEnvironment {
    int localeCountryCode = 1;           // LOCALE_ICOUNTRY of the user
    std::string documentsFolder;         // without trailing backslash
    std::string picturesFolder;
    std::string tempFolder;              // long form
    int maximizedWidth = 1024, maximizedHeight = 768;
    RECT workArea = {0, 0, 1024, 768};
    std::string programFolder;           // folder of the executable

    static SettingsEnvironment FromSystem();
};

class CAppSettings {
public:
    CAppSettings();
    virtual ~CAppSettings() = default;

    // Start-up reads, in the order the context calls them.
    // The main key's first group (up to the window positions).
    void LoadMainSettings(const SettingsEnvironment& env);
    // The digital and satellite values; dvbtCountryCodes are the country
    // codes of the loaded DVB-T frequency table (DTVCountry indexes it).
    void LoadDigitalSettings(const int* dvbtCountryCodes, int dvbtCountryCount, int localeCountryCode);
    void LoadPowerUpSetting();
    // Scheduler program and schedule file locations.
    void LoadSchedulerPaths(const SettingsEnvironment& env);
    void LoadIPSinkSettings();
    // Writes every main-key setting back, then the Common key's "Trim".
    void SaveMainSettings();

    void LoadRecordSettings(const char* deviceName);
    void SaveRecordSettings(const char* deviceName);
    void LoadYCSSettings();
    void SaveYCSSettings();

    // 1 when the device's own audio path is used (PCI audio with the audio
    // preview, digital tuning, or a card whose audio comes with the capture).
    int UsesOwnAudioPath() const;

    // --- fields, named after their registry values ---
    std::string m_strTitle = "TelvixDTV 3";
    int m_bDeviceError = 0;

    int TunerType = 0, TunerTypeHigh = 0, SystemType = 1;
    std::string Passwd;  // held in the clear only in memory
    int ReorderChn = 0, UseMSTable = 1, RangeScan = 0, StepFreq = 50, MinFreq = 0, MaxFreq = 0, MaxRange = 1;
    int DVBScanSpeedMode = 1, DualTunerScanMode = 2, SourceType = 1, AudioMode = 1;
    int VideoProperty[5];
    int m_nSleepTimer = 0;
    int VideoProperty_V2[25];
    int PreviewSize = 0;
    std::string Country, Format;
    int SleepPowerOn = 0, DualAudio = 0, VMRMode = 1;
    std::string SavePath;
    int Quality = 100, Quality2 = 2, RecFormat = 2, RecResX = 640, RecResY = 480;
    int VideoBitrate = 6400, VideoBitrate2 = 4, AudioBitrate = 224, AudioFreq = 44100, AudioFreq2 = 44100;
    int RecLeap = 30, Split = 700, VideoPreprocessing = 2, VideoResolution = 0, VideoResolution2 = 0;
    int HwScale = 1, CustomCodec = 0, SplitSw = 0, VBR = 0, FrameRate = 2, Performance = 1, RecLockChn = 1;
    int EncMode = 20, Interlace = 0;
    std::string AudioCodec, AudioFormat, VideoCodec, WMVPath;
    int VideoCodecResX = 100, VideoCodecResY = 100, VideoCodecBitrate = 6400, VideoCodecQuality = 700;
    int AudioCodecBitrate = 224, TSReservedTime = 10, TSVideoPreprocessing = 2, TSLeap = 30;
    std::string TSPath;
    int TSFormat = 2, TSResX = 640, TSResY = 480, TSVideoBitrate = 4000, TSAudioBitrate = 224;
    int SurfWnd = 12, OSDSize = 10, OSD = 1, PanelLock = 1, OSDPosX = 5, OSDPosY = 5, OSDColor = 0xFFFF;
    int DisplayAspect = 0, MonitorRatio = 0;
    std::string SnapShotPath;
    int SnapShotFile = 1, JPGQuality = 80, TrimWnd = 14, OSDAlpha = 75, OSDMask = 3, LCDAlpha = 225, YCSMode = 0;
    // Y/C block of the YCSSettings key.
    int YCSSettingsMode = 0, DYDCLevelHigh = 0x20, DYDCLevelLow = 0x30, UseYCorrection = 1, Aperture = 98;
    int YPeaking = 235, NRLevelHigh = 0x0F, NRLevelLow = 0x0F, CDelay = 4;

    int m_bYCSSupported = 0;
    int UsePCIAudio = 1, InvertMonitor = 0;
    int m_bAudioPreview = 1;
    int DevIndex = 0;
    std::string VideoDev, AudioDev, DisplayName;
    int MxlPrev = 100, MxlPlay = 100, MxlRec = 100;
    std::string DirectBurnDev;

    int DTVEPGAutoUpdate = 1, DTVScanMode = 0, DTVCountry = 0, DTVArea = 0, DTVFFTMode = 0, DTVIQMode = 0;
    int DTVBandwidth = 0, DTVStartFreq = 51000, DTVEndFreq = 860000;

    int PIPMode = 0, PIPSubWinNum = 3, m_nSubWindowSlots = 4, PlaybackPIP = 1;

    int DVBSfreq = 12278000, DVBSsymbolRate = 22425;
    int m_nIPSinkFreq = 0, m_nIPSinkPIDCount = 0;
    int m_anIPSinkPIDs[256];

    int DVBSpolar = 0, DVBSinnerFECrate = 0, DVBSmodulation = 20, DVBSspecInversion = 1, DVBSLNBsel = 0;
    int DVBSDiSEqCSwitchSelect = 1;
    int DVBSDiSEqCSupport = 0, DVBSDiSEqCSwitchSupport = 0;
    std::string DVBSSelSat, DVBSTPSat, DVBSSelTP;

    int NoDisplayFrame = 0, ShowPanel = 1;
    std::string m_strRecordFile, m_strRecordExt = ".mpg";
    int Mute = 0, m_bUseFreqTableTuner = 0, m_bNoMixer = 0, ASOT = 0, CC = 0, m_bTeletext = 0, DeleteWarn = 0;
    int m_nRecordPlayState = 0;
    int FullScreen = 0, NumberPad = 0, Dock = 0, PanelDock = 1;
    int ChannelNumber2[5], ChannelPrevNumber[5];
    int TrimHigh = 8, TrimLow = 8;
    int WinDisplayPosX = 0, WinDisplayPosY = 0, WinPanelPosX = 0, WinPanelPosY = 0;
    int WinDispalySizeW = 400, WinDispalySizeH = 300;
    int VolPrev = 32768, VolPlay = 32768, VolRec = 500;
    int m_nDeviceSlot = 0;

    int m_nLastDeviceError = 0, HideUSBAudio = 1;

    int m_bFirstRun = 0;
    int StandardSelect = 0, AudioMapping = 0, NoiseFilter = 40, DeinterlaceFilter = 20, EventNameFlag = 7;

    std::string m_strSchedulerPath, m_strScheduleFile;
    std::string Language;
    int TSPowerUp = 5;

private:
    void ReadPassword(class CRegSettings& key);
    void WritePassword(class CRegSettings& key) const;
};

// Channel-lock password storage: protected with the user's data-protection
// key, never in the clear.
bool ProtectPassword(const std::string& clear, std::string* blob);
bool UnprotectPassword(const void* blob, DWORD size, std::string* clear);

// 1 when the volume named by the first three characters of the path
// ("C:\") reports the file system "NTFS".
int IsNTFSVolume(const char* path);
