// CScheduleStore: the scheduler's one data object. It holds what the
// scheduler needs of the TV program's settings (defaults written back for
// missing values), the language texts, the TV program's channel database and
// the schedule list, which it loads from and saves to the schedule file the
// TV program shares. Platform-free: the registry, the clock, the card alarm
// and the logon come in through the environment.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChannelFile.h"
#include "ScheduleFile.h"
#include "SchedulerLogic.h"
#include "SettingsKeys.h"

namespace tvx {

extern const char kTvMainKey[];    // "Software\Telvix\TelvixDTV 3"
extern const char kTvOldKey[];     // "Software\Telvix\TelvixDTV2.5"
extern const char kSchedulerKey[]; // "Software\Telvix\TelvixSchedulerDTV"
extern const char kFmKey[];        // "Software\Telvix\TelvixFM2"

struct StoreEnvironment {
    ISettingsStore* settings = nullptr;
    IClock* clock = nullptr;
    IScheduleWakeUp* wakeUp = nullptr; // the card alarm and the automatic logon
    std::string programPath;           // the scheduler's own file
    unsigned systemLanguageId = 0x409;
    std::string documentsFolder; // default "SavePath", with its trailing "\"
};

// Recording settings of the current capture device.
struct RecordingSettings {
    int AudioBitrate = 224, AudioFreq = 44100, AudioFreq2 = 44100, MxlPrev = 100, MxlPlay = 100, MxlRec = 100;
    int Quality = 100, EncMode = 20, Quality2 = 2, RecFormat = 2, RecResX = 640, RecResY = 480;
    int TSAudioBitrate = 224, TSFormat = 2, TSResX = 640, TSResY = 480, TSVideoBitrate = 4000, VBR = 0;
    int VideoBitrate = 6400, VideoBitrate2 = 4, VideoCodecResX = 100, VideoCodecResY = 100;
    int VideoResolution = 0, VideoResolution2 = 0, VolPrev = 32768, VolPlay = 32768, VolRec = 500;
    int VideoProperty[5] = {999999, 999999, 999999, 999999, 999999};
    int VideoPropertyV2[5][5];
    RecordingSettings();
};

class CScheduleStore {
public:
    // Reads everything but the schedule list.
    explicit CScheduleStore(const StoreEnvironment& env);
    CScheduleStore(const CScheduleStore&) = delete;
    CScheduleStore& operator=(const CScheduleStore&) = delete;

    // Replaces the list by the file's valid records, then refreshes; a
    // damaged file is kept aside (see LoadScheduleFileKeepingDamage).
    ScheduleFileLoad LoadSchedules();
    // Writes the list, then programs the card alarm and the automatic logon;
    // false when the file was not written.
    bool SaveSchedules();
    // Expires, rolls forward, fills defaults, sorts.
    void RefreshScheduleStates();
    void SortSchedules(int first, int last) { tvx::SortSchedules(m_schedules, first, last); }
    // WM_TVX_SELECT_DEVICE: the capture device of a device-model type code.
    void OnSelectDevice(int typeCode);
    // Minutes between the card's power-up alarm and a schedule, for the alarm
    // set when the program ends ("TSPowerUp": 5 when unreadable, 0 without
    // either TV key).
    int ReadPowerUpLead() const;
    // The TV program's current channel of a tuner kind ("ChannelNumber2").
    int CurrentChannel(int tunerKind) const;
    const std::string& Text(int n) const;
    time_t Now() const { return m_env.clock->Now(); }
    const StoreEnvironment& Environment() const { return m_env; }

    std::unique_ptr<ChannelFileTables> m_channels;
    bool m_bFirstRun = false;
    int m_nTunerKind = 0;
    int m_nSourceType = 1;
    std::vector<std::string> m_strings; // 511: entry n is STR_n
    std::string m_strSchedulerPath, m_strScheduleFile, m_strTvFolder;
    std::string m_strLanguage, m_strFormat, m_strSavePath, m_strVideoCodec, m_strAudioCodec, m_strAudioFormat,
        m_strVideoDev;
    ScheduleList m_schedules; // sorted by date and start after every refresh
    int m_nAudioMode = 1, m_nEventNameFlag = 7;
    bool m_bCustomCodec = false, m_bDeleteFiles = false;
    int m_anChannelNumber2[5] = {1, 1, 1, 1, 1};
    RecordingSettings m_rec;
    std::mutex m_lock; // held while the schedule file is read or written

private:
    void ReadMainKey();
    void ReadChannelDatabase(bool havePath);
    void ReadRecordingSettings();
    void ReadSchedulerPaths();
    void ReadLanguageTexts(bool havePath);

    StoreEnvironment m_env;
};

} // namespace tvx
