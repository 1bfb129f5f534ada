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

extern const char kMainKey[];      // "Software\Telvix\TelvixDTV 3"
extern const char kCommonKey[];    // "Software\Telvix\Common"
extern const char kYCSKey[];       // "Software\Telvix\YCSSettings"
extern const char kSchedulerKey[]; // "Software\Telvix\TelvixSchedulerDTV"
extern const char kIPSinkKey[];    // "Software\Telvix\TelvixIPSink"

enum {
    PICTURE_NOT_SET = 999999
};

// What the settings need of the system, replaceable in tests.
struct SettingsEnvironment {
    int localeCountryCode = 1;   // LOCALE_ICOUNTRY of the user
    std::string documentsFolder; // without trailing backslash
    std::string picturesFolder;
    std::string tempFolder; // long form
    int maximizedWidth = 1024, maximizedHeight = 768;
    RECT workArea = {0, 0, 1024, 768};
    std::string programFolder; // folder of the executable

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
    // A field read from a table row of AppSettings.cpp takes its default
    // from that row (the constructor applies them); only the others are
    // initialised here.
    std::string m_strTitle = "TelvixDTV 3";
    int m_bDeviceError = 0;

    int TunerType, TunerTypeHigh, SystemType;
    std::string Passwd; // held in the clear only in memory
    int ReorderChn, UseMSTable, RangeScan, StepFreq, MinFreq, MaxFreq, MaxRange;
    int DVBScanSpeedMode, DualTunerScanMode, SourceType, AudioMode;
    int VideoProperty[5];
    int m_nSleepTimer = 0;
    int VideoProperty_V2[25];
    int PreviewSize;
    std::string Country, Format;
    int SleepPowerOn, DualAudio, VMRMode;
    std::string SavePath;
    int Quality, Quality2, RecFormat, RecResX, RecResY;
    int VideoBitrate, VideoBitrate2, AudioBitrate, AudioFreq, AudioFreq2;
    int RecLeap, Split, VideoPreprocessing, VideoResolution, VideoResolution2;
    int HwScale, CustomCodec, SplitSw, VBR, FrameRate, Performance, RecLockChn;
    int EncMode, Interlace;
    std::string AudioCodec, AudioFormat, VideoCodec, WMVPath;
    int VideoCodecResX, VideoCodecResY, VideoCodecBitrate, VideoCodecQuality;
    int AudioCodecBitrate, TSReservedTime, TSVideoPreprocessing, TSLeap;
    std::string TSPath;
    int TSFormat, TSResX, TSResY, TSVideoBitrate, TSAudioBitrate;
    int SurfWnd, OSDSize, OSD, PanelLock, OSDPosX, OSDPosY, OSDColor;
    int DisplayAspect, MonitorRatio;
    std::string SnapShotPath;
    int SnapShotFile, JPGQuality, TrimWnd, OSDAlpha, OSDMask, LCDAlpha, YCSMode;
    // Y/C block of the YCSSettings key.
    int YCSSettingsMode, DYDCLevelHigh, DYDCLevelLow, UseYCorrection, Aperture;
    int YPeaking, NRLevelHigh, NRLevelLow, CDelay;

    int m_bYCSSupported = 0;
    int UsePCIAudio, InvertMonitor;
    int m_bAudioPreview = 1;
    int DevIndex;
    std::string VideoDev, AudioDev, DisplayName;
    int MxlPrev, MxlPlay, MxlRec;
    std::string DirectBurnDev;

    int DTVEPGAutoUpdate, DTVScanMode, DTVCountry = 0, DTVArea, DTVFFTMode, DTVIQMode;
    int DTVBandwidth, DTVStartFreq, DTVEndFreq;

    int PIPMode, PIPSubWinNum, m_nSubWindowSlots = 4, PlaybackPIP;

    int DVBSfreq, DVBSsymbolRate;
    int m_nIPSinkFreq = 0, m_nIPSinkPIDCount = 0;
    int m_anIPSinkPIDs[256];

    int DVBSpolar, DVBSinnerFECrate, DVBSmodulation, DVBSspecInversion, DVBSLNBsel;
    int DVBSDiSEqCSwitchSelect;
    int DVBSDiSEqCSupport, DVBSDiSEqCSwitchSupport;
    std::string DVBSSelSat, DVBSTPSat, DVBSSelTP;

    int NoDisplayFrame, ShowPanel;
    std::string m_strRecordFile, m_strRecordExt = ".mpg";
    int Mute, m_bUseFreqTableTuner = 0, m_bNoMixer = 0, ASOT, CC, m_bTeletext = 0, DeleteWarn;
    int m_nRecordPlayState = 0;
    int FullScreen, NumberPad, Dock, PanelDock;
    int ChannelNumber2[5], ChannelPrevNumber[5];
    int TrimHigh, TrimLow;
    int WinDisplayPosX, WinDisplayPosY, WinPanelPosX, WinPanelPosY;
    int WinDispalySizeW, WinDispalySizeH;
    int VolPrev, VolPlay, VolRec;
    int m_nDeviceSlot = 0;
    // The open graph's status word and the country code it was set up with.
    int m_nGraphStatus = 0, m_nCountryCode = 0;

    int m_nLastDeviceError = 0, HideUSBAudio;

    int m_bFirstRun = 0;
    int StandardSelect, AudioMapping, NoiseFilter, DeinterlaceFilter, EventNameFlag;

    std::string m_strSchedulerPath, m_strScheduleFile;
    std::string Language;
    int TSPowerUp;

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
