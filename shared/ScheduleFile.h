// Scheduled recordings and the schedule file "scheduleDTV.bin", shared by
// TelvixDTV and TelvixScheduler: both read, refresh, sort and write the file
// with this code. The file is a plain sequence of 868-byte little-endian
// records without header; records that cannot be valid and a partial record
// at the end are left out (the programs keep such a file aside).
//
// Locking is the caller's: each program holds its own lock around the list
// and the file (the two programs share none).
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "SafeFile.h"

namespace tvx {

constexpr size_t kScheduleRecordSize = 868;
constexpr size_t kScheduleTextSize = 260;

enum ScheduleSource : int32_t {
    SCHED_SOURCE_CABLE = 0,
    SCHED_SOURCE_ANTENNA = 1,
    SCHED_SOURCE_SVIDEO = 2,
    SCHED_SOURCE_COMPOSITE = 3,
    SCHED_SOURCE_FM = 4,
    SCHED_SOURCE_DIGITAL = 5,
    SCHED_SOURCE_COMPONENT = 6,
};
enum ScheduleDone : int32_t {
    SCHED_PENDING = 0,
    SCHED_HANDLED = 1,
    SCHED_PASSED = 2
};
enum ScheduleMode : int32_t {
    SCHED_MODE_RECORD = 0,
    SCHED_MODE_REMINDER = 1,
    SCHED_MODE_POWER_UP = 2
};
enum ScheduleAfter : int32_t {
    SCHED_AFTER_SHUTDOWN = 0,
    SCHED_AFTER_STANDBY = 1,
    SCHED_AFTER_NOTHING = 2
};

// One schedule, in memory order (the file has AutoPowerUp before Mode).
struct CScheduleItem {
    int32_t Source = 0;
    int32_t Channel = 0;
    int32_t AudioIndex = 0;
    int32_t Date = 20000101; // YYYYMMDD of the (next) start
    int32_t StartTime = 0;   // HHMM
    int32_t Duration = 0;    // minutes
    int32_t Repeat = 0;      // non-zero: repeat on the days of Weekdays
    int32_t Weekdays = 0;    // bit 0 Sunday .. bit 6 Saturday
    int32_t AfterRecording = 0;
    uint16_t PostRoll = 0; // minutes of run-on after the end
    uint16_t PreRoll = 0;  // minutes of lead-in before the start
    int32_t Done = SCHED_PENDING;
    int32_t Mode = SCHED_MODE_RECORD;
    int32_t AutoPowerUp = 0;
    int32_t Mute = 0;
    char Folder[kScheduleTextSize] = {}; // empty: the context's SavePath
    char EventName[kScheduleTextSize] = {};
    int32_t QualityPreset = 0;
    int32_t RecFormat = 0;
    int32_t Resolution = 0;   // width << 16 | height
    int32_t VideoBitrate = 0; // kbit/s
    int32_t AudioBitrate = 0;
    int32_t FMFrequency = 0; // kHz
    int32_t FMFormat = 0;
    int32_t Extra = 0; // carried unchanged
    char FMQuality[kScheduleTextSize] = {};

    bool operator==(const CScheduleItem& o) const;
};

using ScheduleList = std::vector<CScheduleItem>;

void ParseScheduleRecord(const uint8_t* record, CScheduleItem& item);
void BuildScheduleRecord(const CScheduleItem& item, uint8_t* record);

// Bounds of the fields a schedule cannot do without: a record outside them
// cannot be valid (the item dialog makes at most 23:59 of duration).
constexpr int32_t kMaxScheduleDuration = 24 * 60;
constexpr int32_t kMaxScheduleChannel = 1999;
constexpr int32_t kMaxScheduleSource = SCHED_SOURCE_COMPONENT;

// Whether the record's date is a calendar date (1970 to 2999), its start an
// HHMM time, and its duration, channel and source within their bounds.
bool IsValidScheduleRecord(const CScheduleItem& item);

// What a load of the schedule file found.
struct ScheduleFileLoad {
    bool Opened = false;
    int LeftOut = 0;       // records that cannot be valid
    size_t ExtraBytes = 0; // bytes after the last whole record
    // Set by KeepDamagedScheduleFile: the damaged file's dated copy, or why
    // it could not be made.
    FileSaveResult Kept;
    bool Damaged() const { return LeftOut > 0 || ExtraBytes > 0; }
    explicit operator bool() const { return Opened; }
};

// Replaces the list with the valid records of the file, leaving out those
// that cannot be valid and a partial record at the end; not opened (list
// empty) when the file does not open. Both programs replace the file in one
// step, so a read sees one whole file; a replace in progress is waited for
// briefly.
ScheduleFileLoad LoadScheduleFile(const std::string& path, ScheduleList& list);
void LoadScheduleBytes(const uint8_t* data, size_t size, ScheduleList& list, ScheduleFileLoad* load = nullptr);
// The programs' load: as LoadScheduleFile, and a damaged file is kept aside
// under a dated name (as SaveFileSafely keeps one) while its valid records
// take its place, so nothing valid is lost and the damage is met once.
ScheduleFileLoad LoadScheduleFileKeepingDamage(const std::string& path, ScheduleList& list);
// The one message of a damaged file: what was left out, where the file lies.
std::string DescribeScheduleDamage(const std::string& path, const ScheduleFileLoad& load);
// Whether a schedule file of that size holds whole records only; one that
// does not is kept aside by the next save.
bool IsScheduleFileSize(uint64_t size);

// The item's start (Date and StartTime, local time, second 0); false for a
// damaged record whose fields form no valid time. Such a record is written
// back unchanged but neither retired, filled in nor used for a wake-up.
bool ScheduleStartTime(const CScheduleItem& item, time_t* start);

// Values a pending recording takes when its own are missing.
struct ScheduleRecordingDefaults {
    std::string SavePath;
    int32_t RecResX = 640;
    int32_t RecResY = 480;
    int32_t VideoBitrate = 0;
    int32_t AudioBitrate = 0;
};

// Retires schedules older than ten minutes (power-up ones once started),
// appends the next occurrence of repeating ones (the first marked weekday from
// today whose start is still ahead), fills in the recording
// settings of pending recordings, then sorts the whole list.
void RefreshScheduleStates(ScheduleList& list, time_t now, const ScheduleRecordingDefaults& defaults);

// Sorts list[lo..hi] by Date, then StartTime; the order of equal keys is not
// defined. A range outside the list is cut to it.
void SortSchedules(ScheduleList& list, int lo, int hi);

// What a save found out about waking the PC.
struct ScheduleSaveResult {
    bool Written = false;                             // the file was saved (Save tells how it failed)
    bool WakeUpNeeded = false;                        // a pending power-up schedule remains
    bool AlarmSet = false;                            // a wake-up time was kept
    int AlarmDay = 0, AlarmHour = 0, AlarmMinute = 0; // local time of the wake-up
    FileSaveResult Save;
};

// Writes the list (SaveFileSafely: the old file stays whole until the new
// one is complete; a damaged one is kept aside). A pending power-up schedule
// whose start has passed stays pending and in the file but wakes nothing.
// The wake-up time is the nearest
// start - PreRoll - leadMinutes that still lies after now.
ScheduleSaveResult SaveScheduleFile(const std::string& path, ScheduleList& list, time_t now, int leadMinutes);

// Arms what a save asks for: the card's wake alarm and the automatic logon.
class IScheduleWakeUp {
public:
    virtual ~IScheduleWakeUp() = default;
    virtual void DisableAutoLogon() = 0;
    virtual void SetAlarm(int day, int hour, int minute) = 0;
    virtual void ClearAlarm() = 0;
};
// Switches the automatic logon off when no wake-up is needed, then programs
// or clears the alarm.
void ApplyScheduleWakeUp(const ScheduleSaveResult& result, IScheduleWakeUp& wakeUp);

// Local-time helpers (thread-safe on both platforms).
bool LocalTimeOf(time_t t, std::tm* out);
int32_t DateOf(const std::tm& t); // YYYYMMDD

} // namespace tvx
