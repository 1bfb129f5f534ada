/*
 * Fills the scheduler's data object from the settings store and the TV program's files, then
 * loads, refreshes and saves the schedule list. Construction runs one chain: the main key gives
 * the TV folder, device, language and tuner kind, and the channel, recording and text readers
 * after it depend on these. The schedule list comes later, through LoadSchedules, and its refresh
 * takes its defaults from the settings read before. Saving writes the list and hands the result to
 * the wake-up object. One mutex guards the reading and writing of the schedule file.
 */
#include "ScheduleStore.h"

#include "DataFile.h"
#include "LanguageFile.h"

namespace tvx {

const char kTvMainKey[] = "Software\\Telvix\\TelvixDTV 3";
const char kTvOldKey[] = "Software\\Telvix\\TelvixDTV2.5";
const char kSchedulerKey[] = "Software\\Telvix\\TelvixSchedulerDTV";
const char kFmKey[] = "Software\\Telvix\\TelvixFM2";

namespace {
// Stands for a picture value that has no stored setting. RecordingSettings in the header starts
// VideoProperty with the same number, so the two must stay equal.
constexpr int kUnsetProperty = 999999;
// The last valid text index, not a count: the vector gets 510 + 1 entries.
constexpr int kLastText = 510;

// The folder of a path (without its separator); empty when it has none.
std::string FolderOf(const std::string& path)
{
    // Cuts at the last separator of either kind, so C:\TV\app.exe gives C:\TV; a second call on
    // that result climbs one more level.
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

void ReadVideoProperties(ISettingsKey& key, RecordingSettings& rec)
{
    // Index 13 is the final digit, overwritten below to give VideoProperty0 to VideoProperty4; a
    // prefix of another length would need another index.
    char name[] = "VideoProperty0";
    for (int i = 0; i < 5; ++i) {
        name[13] = static_cast<char>('0' + i);
        rec.VideoProperty[i] = key.ReadDword(name, kUnsetProperty);
    }
    // The default block has the same 5 x 5 shape as VideoPropertyV2, since one size is passed for
    // both.
    int def[5][5];
    for (auto& row : def)
        for (int& v : row)
            v = kUnsetProperty;
    key.ReadBinary("VideoProperty_V2", rec.VideoPropertyV2, sizeof(rec.VideoPropertyV2), def);
}
} // namespace

RecordingSettings::RecordingSettings()
{
    for (auto& row : VideoPropertyV2)
        for (int& v : row)
            v = kUnsetProperty;
}

// Sizes the text vector before ReadMainKey has it filled. m_env copies the pointers, not the
// objects behind them, so settings and clock must outlive the store, and settings must not be
// null.
CScheduleStore::CScheduleStore(const StoreEnvironment& env)
    : m_channels(new ChannelFileTables), m_strings(kLastText + 1), m_env(env)
{
    ReadMainKey();
}

void CScheduleStore::ReadMainKey()
{
    std::unique_ptr<ISettingsKey> key = m_env.settings->Open(kTvMainKey, true);
    bool havePath = false;
    if (key) {
        m_strAudioCodec = key->ReadString("AudioCodec", "", 256);
        m_nAudioMode = key->ReadDword("AudioMode", 1);
        m_bCustomCodec = key->ReadDword("CustomCodec", 0) != 0;
        m_bDeleteFiles = key->ReadDword("DeleteWarn", 0) != 0;
        // The default 7 is 1 + 2 + 4: channel, date and start time in a recording's default name.
        m_nEventNameFlag = key->ReadDword("EventNameFlag", 7);
        m_strFormat = key->ReadString("Format", "", 256);
        m_strLanguage = key->ReadString("Language", "", 256);
        m_strSavePath = key->ReadString("SavePath", m_env.documentsFolder, 260);
        m_nSourceType = key->ReadDword("SourceType", 1);
        // A stored value outside 1-3 counts as 1; this corrects the member only, not the key.
        if (m_nSourceType < 1 || m_nSourceType > 3)
            m_nSourceType = 1;
        m_strVideoCodec = key->ReadString("VideoCodec", "", 256);
        m_strVideoDev = key->ReadString("VideoDev", "", 256);
        m_strAudioFormat = key->ReadString("AudioFormat", "", 256);
        // Only the low word counts: 0x10001 becomes 1, the antenna, and a low word above 1 means
        // digital. The kind later picks a row of VideoPropertyV2, so it must be set before
        // ReadRecordingSettings runs.
        const int tuner = key->ReadDword("TunerType", 0) & 0xFFFF;
        m_nTunerKind = tuner == 0 ? TUNER_CABLE : tuner == 1 ? TUNER_ANTENNA : TUNER_DIGITAL;
        // The TV program's own values: read, never written.
        std::string path;
        if (key->TryReadString("Path", &path, 260) && !path.empty()) {
            m_strTvFolder = FolderOf(path);
            havePath = true;
        }
        // Read into a local array first, so that a failed read leaves the members at their initial
        // 1.
        int channels[5];
        if (key->TryReadBinary("ChannelNumber2", channels, sizeof(channels)))
            for (int i = 0; i < 5; ++i)
                m_anChannelNumber2[i] = channels[i];
    } else {
        m_strSavePath = m_env.documentsFolder;
    }
    key.reset();
    // The order matters: ReadChannelDatabase sets m_bFirstRun, which ReadRecordingSettings tests.
    // These steps also run without the main key, on default values.
    ReadChannelDatabase(havePath);
    ReadRecordingSettings();
    ReadSchedulerPaths();
    ReadLanguageTexts(havePath);
}

// Only a missing file or an unknown TV folder makes this a first run; a file that is there but
// loads with another result does not.
void CScheduleStore::ReadChannelDatabase(bool havePath)
{
    if (havePath) {
        m_bFirstRun =
            LoadChannelFile(DataFilePath(m_strTvFolder, "\\rc\\channel.bin"), *m_channels) == ChannelFileLoad::Missing;
    } else {
        LoadChannelFileBytes(nullptr, 0, *m_channels);
        m_bFirstRun = true;
    }
}

void CScheduleStore::ReadRecordingSettings()
{
    RecordingSettings& r = m_rec;
    if (m_bFirstRun && m_strVideoDev.empty()) {
        // A first run keeps the factory values of the first card.
        if (std::unique_ptr<ISettingsKey> live =
                m_env.settings->Open(std::string(kTvMainKey) + "\\Zentavo Live", true)) {
            r.Quality = live->ReadDword("Quality", 0);
            r.EncMode = live->ReadDword("EncMode", 21);
            r.TSVideoBitrate = live->ReadDword("TSVideoBitrate", 4);
            r.VideoBitrate = live->ReadDword("VideoBitrate", 4);
            ReadVideoProperties(*live, r);
        }
    }
    const std::string device = m_strVideoDev.empty() ? "Zentavo TV Capture" : m_strVideoDev;
    std::unique_ptr<ISettingsKey> key = m_env.settings->Open(std::string(kTvMainKey) + "\\" + device, true);
    // Without the device's key the settings keep what they have: the struct's defaults, or the
    // first-run values read above.
    if (!key)
        return;
    r.AudioBitrate = key->ReadDword("AudioBitrate", 224);
    r.AudioFreq = key->ReadDword("AudioFreq", 44100);
    // The second frequency defaults to the first one just read, so the order of these lines
    // counts. The Mxl values chain the same way: a stored MxlPrev of 80 alone gives 80 for MxlPlay
    // and MxlRec too.
    r.AudioFreq2 = key->ReadDword("AudioFreq2", r.AudioFreq);
    r.MxlPrev = key->ReadDword("MxlPrev", 100);
    r.MxlPlay = key->ReadDword("MxlPlay", r.MxlPrev);
    r.MxlRec = key->ReadDword("MxlRec", r.MxlPlay);
    r.Quality = key->ReadDword("Quality", 100);
    r.EncMode = key->ReadDword("EncMode", 20);
    r.Quality2 = key->ReadDword("Quality2", 2);
    r.RecFormat = key->ReadDword("RecFormat", 2);
    r.RecResX = key->ReadDword("RecResX", 640);
    r.RecResY = key->ReadDword("RecResY", 480);
    r.TSAudioBitrate = key->ReadDword("TSAudioBitrate", 224);
    r.TSFormat = key->ReadDword("TSFormat", 2);
    r.TSResX = key->ReadDword("TSResX", 640);
    r.TSResY = key->ReadDword("TSResY", 480);
    r.TSVideoBitrate = key->ReadDword("TSVideoBitrate", 4000);
    r.VBR = key->ReadDword("VBR", 0);
    r.VideoBitrate = key->ReadDword("VideoBitrate", 6400);
    r.VideoBitrate2 = key->ReadDword("VideoBitrate2", 4);
    ReadVideoProperties(*key, r);
    r.VideoCodecResX = key->ReadDword("VideoCodecResX", 100);
    r.VideoCodecResY = key->ReadDword("VideoCodecResY", 100);
    r.VideoResolution = key->ReadDword("VideoResolution", 0);
    r.VideoResolution2 = key->ReadDword("VideoResolution2", r.VideoResolution);
    r.VolPrev = key->ReadDword("VolPrev", 32768);
    r.VolPlay = key->ReadDword("VolPlay", r.VolPrev);
    r.VolRec = key->ReadDword("VolRec", 500);
    // Older programs kept one row of picture values; set, it is the current
    // tuner kind's row.
    if (r.VideoProperty[0] != kUnsetProperty)
        for (int i = 0; i < 5; ++i)
            r.VideoPropertyV2[m_nTunerKind][i] = r.VideoProperty[i];
}

// Prefers the registered path; otherwise goes two folders up from the running program, so
// C:\A\B\x.exe leads to C:\A\TelvixScheduler. The schedule file lies beside whichever program file
// results.
void CScheduleStore::ReadSchedulerPaths()
{
    std::string path;
    std::unique_ptr<ISettingsKey> key = m_env.settings->Open(kSchedulerKey, false);
    if (key && key->TryReadString("Path", &path, 260) && !path.empty()) {
        m_strSchedulerPath = path;
    } else {
        m_strSchedulerPath = FolderOf(FolderOf(m_env.programPath)) + "\\TelvixScheduler\\TelvixSchedulerDTV.exe";
    }
    m_strScheduleFile = DataFilePath(FolderOf(m_strSchedulerPath), "\\scheduleDTV.bin");
}

// Without a TV folder the language file object stays unloaded, but the texts are still set up from
// it, the chosen language and the system language.
void CScheduleStore::ReadLanguageTexts(bool havePath)
{
    CLanguageFile file;
    if (havePath)
        file.Load(DataFilePath(m_strTvFolder, "\\rc\\string.bin"));
    LoadLanguageTexts(file, m_strLanguage, m_env.systemLanguageId, m_strings, kLastText);
}

// An index out of range gives a static empty string, so the returned reference is valid in that
// case too.
const std::string& CScheduleStore::Text(int n) const
{
    static const std::string empty;
    return n >= 0 && n < static_cast<int>(m_strings.size()) ? m_strings[n] : empty;
}

int CScheduleStore::CurrentChannel(int tunerKind) const
{
    return tunerKind >= 0 && tunerKind < 5 ? m_anChannelNumber2[tunerKind] : 1;
}

// An unknown code keeps the current device. Only the name changes: m_rec still holds the settings
// read at construction.
void CScheduleStore::OnSelectDevice(int typeCode)
{
    if (const char* name = DeviceNameForType(typeCode))
        m_strVideoDev = name;
}

// Opens the key at each call, so a value changed meanwhile counts. The older key is tried only
// when the main one does not open, not when just the value is missing.
int CScheduleStore::ReadPowerUpLead() const
{
    std::unique_ptr<ISettingsKey> key = m_env.settings->Open(kTvMainKey, false);
    if (!key)
        key = m_env.settings->Open(kTvOldKey, false);
    if (!key)
        return 0;
    int lead = 5;
    if (!key->TryReadDword("TSPowerUp", &lead))
        return 5;
    return lead;
}

// Clears the list before reading, so the former entries are gone even when the load fails; in that
// case the refresh is skipped.
ScheduleFileLoad CScheduleStore::LoadSchedules()
{
    ScheduleFileLoad load;
    {
        // The lock is not recursive: calling SaveSchedules inside this block would block forever.
        std::lock_guard<std::mutex> lock(m_lock);
        m_schedules.clear();
        load = LoadScheduleFileKeepingDamage(m_strScheduleFile, m_schedules);
        if (!load)
            return load;
    }
    RefreshScheduleStates();
    return load;
}

void CScheduleStore::RefreshScheduleStates()
{
    // The tvx:: prefix picks the free function; the bare name would find this member.
    tvx::RefreshScheduleStates(m_schedules, Now(),
                               {m_strSavePath, m_rec.RecResX, m_rec.RecResY, m_rec.VideoBitrate, m_rec.AudioBitrate});
}

bool CScheduleStore::SaveSchedules()
{
    std::lock_guard<std::mutex> lock(m_lock);
    const ScheduleSaveResult result = SaveScheduleFile(m_strScheduleFile, m_schedules, Now(), 5);
    // Runs whether or not the file was written, with the result telling which; an environment
    // without a wake-up object skips it.
    if (m_env.wakeUp)
        ApplyScheduleWakeUp(result, *m_env.wakeUp);
    return result.Written;
}

} // namespace tvx
