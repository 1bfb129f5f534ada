/*
 * Turns fixed-size little-endian file records into CScheduleItem values and back, and carries
 * schedules from pending to passed. Loading cuts the bytes into records and drops those that fail
 * the validity check; the damage-keeping load then also rewrites the file from the valid ones and
 * has the old file moved aside. The refresh retires passed schedules, appends the next date of
 * repeating ones and sorts the list. Saving neither refreshes nor sorts: it writes the list as
 * given and, in the same pass, picks the wake-up time that ApplyScheduleWakeUp hands on. No state
 * is held between calls, and dates are local time.
 */
#include "ScheduleFile.h"

#include <algorithm>
#include <cstring>

#include "DataFile.h"

namespace tvx {

namespace {
// Field offsets of the file record.
enum : size_t {
    OFF_SOURCE = 0,
    OFF_CHANNEL = 4,
    OFF_AUDIO = 8,
    OFF_DATE = 12,
    OFF_START = 16,
    OFF_DURATION = 20,
    OFF_REPEAT = 24,
    OFF_WEEKDAYS = 28,
    OFF_AFTER = 32,
    // The two roll values take two bytes each, so they stay out of the 32-bit table and are read
    // and written by lines of their own.
    OFF_POSTROLL = 36,
    OFF_PREROLL = 38,
    OFF_DONE = 40,
    OFF_POWERUP = 44,
    OFF_MODE = 48,
    OFF_MUTE = 52,
    OFF_FOLDER = 56,
    OFF_EVENT = 316,
    OFF_PRESET = 576,
    OFF_RECFORMAT = 580,
    OFF_RESOLUTION = 584,
    OFF_VBITRATE = 588,
    OFF_ABITRATE = 592,
    OFF_FMFREQ = 596,
    OFF_FMFORMAT = 600,
    OFF_EXTRA = 604,
    OFF_FMQUALITY = 608,
};
static_assert(OFF_FMQUALITY + kScheduleTextSize == kScheduleRecordSize, "schedule record size");

// The largest schedule file taken in: a hundred thousand schedules.
constexpr size_t kMaxScheduleFileBytes = kScheduleRecordSize * 100000;

struct Int32Field {
    size_t offset;
    int32_t CScheduleItem::*member;
};
// Parsing and building both walk this table, so one row here covers both directions for a 32-bit
// field.
const Int32Field kIntFields[] = {
    {OFF_SOURCE, &CScheduleItem::Source},
    {OFF_CHANNEL, &CScheduleItem::Channel},
    {OFF_AUDIO, &CScheduleItem::AudioIndex},
    {OFF_DATE, &CScheduleItem::Date},
    {OFF_START, &CScheduleItem::StartTime},
    {OFF_DURATION, &CScheduleItem::Duration},
    {OFF_REPEAT, &CScheduleItem::Repeat},
    {OFF_WEEKDAYS, &CScheduleItem::Weekdays},
    {OFF_AFTER, &CScheduleItem::AfterRecording},
    {OFF_DONE, &CScheduleItem::Done},
    {OFF_POWERUP, &CScheduleItem::AutoPowerUp},
    {OFF_MODE, &CScheduleItem::Mode},
    {OFF_MUTE, &CScheduleItem::Mute},
    {OFF_PRESET, &CScheduleItem::QualityPreset},
    {OFF_RECFORMAT, &CScheduleItem::RecFormat},
    {OFF_RESOLUTION, &CScheduleItem::Resolution},
    {OFF_VBITRATE, &CScheduleItem::VideoBitrate},
    {OFF_ABITRATE, &CScheduleItem::AudioBitrate},
    {OFF_FMFREQ, &CScheduleItem::FMFrequency},
    {OFF_FMFORMAT, &CScheduleItem::FMFormat},
    {OFF_EXTRA, &CScheduleItem::Extra},
};
// The member type fixes the array length, so a text field of another size does not compile and the
// memcpy calls cannot overrun it.
struct TextField {
    size_t offset;
    char (CScheduleItem::*member)[kScheduleTextSize];
};
const TextField kTextFields[] = {
    {OFF_FOLDER, &CScheduleItem::Folder},
    {OFF_EVENT, &CScheduleItem::EventName},
    {OFF_FMQUALITY, &CScheduleItem::FMQuality},
};

// The date of the first marked weekday from today on whose start still lies
// ahead of now (a daily schedule expiring just after midnight keeps the new
// day); today's weekday a week on when no marked day is left this week.
// Calendar days, not 86,400-second steps, so a change of daylight saving
// time moves no date.
bool NextRepeatDate(const CScheduleItem& item, const std::tm& today, time_t now, int32_t* date)
{
    // Bit 0 of Weekdays is Sunday, as in tm_wday. Day 7 is the fallback and skips both tests: with
    // only Monday marked, on a Monday after the start time, day 0 is too late, days 1 to 6 are
    // unmarked, and day 7 gives next Monday.
    for (int d = 0; d <= 7; ++d) {
        if (d < 7 && !(item.Weekdays >> ((today.tm_wday + d) % 7) & 1))
            continue;
        std::tm t{};
        t.tm_year = today.tm_year;
        t.tm_mon = today.tm_mon;
        // May run past the end of the month; mktime carries it over and rewrites t, so 31 January
        // plus 1 becomes 1 February before DateOf reads it.
        t.tm_mday = today.tm_mday + d;
        t.tm_hour = item.StartTime / 100;
        t.tm_min = item.StartTime % 100;
        t.tm_isdst = -1;
        const time_t start = std::mktime(&t);
        if (start == static_cast<time_t>(-1))
            return false;
        // A daily 23:55 schedule retired at 00:06 still finds 23:55 ahead on day 0, so it gets the
        // new day's date.
        if (d < 7 && start <= now)
            continue;
        *date = DateOf(t);
        return true;
    }
    return false;
}
} // namespace

// Equality means equal file records: text bytes behind the terminating zero count too. The buffers
// are not cleared, so this relies on BuildScheduleRecord writing every byte.
bool CScheduleItem::operator==(const CScheduleItem& o) const
{
    uint8_t a[kScheduleRecordSize], b[kScheduleRecordSize];
    BuildScheduleRecord(*this, a);
    BuildScheduleRecord(o, b);
    return std::memcmp(a, b, sizeof(a)) == 0;
}

// The record must hold kScheduleRecordSize readable bytes. Values are taken over unchecked;
// IsValidScheduleRecord judges them afterwards.
void ParseScheduleRecord(const uint8_t* record, CScheduleItem& item)
{
    for (const Int32Field& f : kIntFields)
        item.*f.member = GetLE32(record + f.offset);
    item.PostRoll = GetLE16(record + OFF_POSTROLL);
    item.PreRoll = GetLE16(record + OFF_PREROLL);
    for (const TextField& f : kTextFields)
        std::memcpy(item.*f.member, record + f.offset, kScheduleTextSize);
}

void BuildScheduleRecord(const CScheduleItem& item, uint8_t* record)
{
    for (const Int32Field& f : kIntFields)
        PutLE32(record + f.offset, item.*f.member);
    PutLE16(record + OFF_POSTROLL, item.PostRoll);
    PutLE16(record + OFF_PREROLL, item.PreRoll);
    for (const TextField& f : kTextFields)
        std::memcpy(record + f.offset, item.*f.member, kScheduleTextSize);
}

bool IsValidScheduleRecord(const CScheduleItem& item)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int32_t year = item.Date / 10000, month = item.Date / 100 % 100, day = item.Date % 100;
    // The lower bound also turns away negative dates, and the month must be in range before it
    // indexes kDays below.
    if (item.Date < 19700101 || year > 2999 || month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // 20240229 passes because 2024 is a leap year and February gets 29 days; 20230229 fails.
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return false;
    // Hours and minutes are tested apart because HHMM has gaps: 2360 lies below 2400 but its
    // minute part is 60.
    if (item.StartTime < 0 || item.StartTime / 100 > 23 || item.StartTime % 100 > 59)
        return false;
    return item.Duration >= 0 && item.Duration <= kMaxScheduleDuration && item.Channel >= 0 &&
           item.Channel <= kMaxScheduleChannel && item.Source >= 0 && item.Source <= kMaxScheduleSource;
}

void LoadScheduleBytes(const uint8_t* data, size_t size, ScheduleList& list, ScheduleFileLoad* load)
{
    list.clear();
    if (!data)
        return;
    int leftOut = 0;
    // The offset never passes size, so the unsigned subtraction cannot wrap. A tail shorter than a
    // record ends the loop and is counted as ExtraBytes.
    for (size_t at = 0; size - at >= kScheduleRecordSize; at += kScheduleRecordSize) {
        CScheduleItem item;
        ParseScheduleRecord(data + at, item);
        if (IsValidScheduleRecord(item))
            list.push_back(item);
        else
            ++leftOut;
    }
    if (load) {
        load->LeftOut = leftOut;
        load->ExtraBytes = size % kScheduleRecordSize;
    }
}

namespace {
// Any result but Missing counts as opened. The result is returned as well, so a caller can tell a
// complete read from a failed one.
FileRead ReadScheduleFile(const std::string& path, std::vector<uint8_t>& bytes, ScheduleList& list,
                          ScheduleFileLoad& load)
{
    const FileRead read = ReadFileBytes(path, bytes, kMaxScheduleFileBytes);
    load.Opened = read != FileRead::Missing;
    LoadScheduleBytes(bytes.data(), bytes.size(), list, &load);
    return read;
}

// Makes SaveFileSafely treat the file in place as damaged whatever its size. A bad record inside a
// whole number of records leaves the size sound, so IsScheduleFileSize would let the file be
// overwritten without a copy.
bool NeverSound(uint64_t)
{
    return false;
}
} // namespace

ScheduleFileLoad LoadScheduleFile(const std::string& path, ScheduleList& list)
{
    std::vector<uint8_t> bytes;
    ScheduleFileLoad load;
    ReadScheduleFile(path, bytes, list, load);
    return load;
}

ScheduleFileLoad LoadScheduleFileKeepingDamage(const std::string& path, ScheduleList& list)
{
    std::vector<uint8_t> bytes, again;
    ScheduleFileLoad load;
    if (ReadScheduleFile(path, bytes, list, load) != FileRead::Ok)
        return load;
    // The other program may replace the file meanwhile: only the bytes that
    // were read are kept aside, never a newer file.
    for (int tries = 0; load.Damaged() && tries < 3; ++tries) {
        // A second read must match the first before anything is replaced. If it cannot be
        // completed, the list from the earlier read stands and the file is not touched.
        if (ReadFileBytes(path, again, kMaxScheduleFileBytes) != FileRead::Ok)
            break;
        if (again != bytes) {
            // The file changed in between, so the list is rebuilt from the newer bytes and the
            // loop condition decides again whether they are damaged.
            bytes.swap(again);
            LoadScheduleBytes(bytes.data(), bytes.size(), list, &load);
            continue;
        }
        // With no valid record left this is empty, and a zero-byte file takes the damaged one's
        // place.
        std::vector<uint8_t> valid(list.size() * kScheduleRecordSize);
        for (size_t i = 0; i < list.size(); ++i)
            BuildScheduleRecord(list[i], valid.data() + i * kScheduleRecordSize);
        load.Kept = SaveFileSafely(path, valid.data(), valid.size(), NeverSound);
        break;
    }
    return load;
}

std::string DescribeScheduleDamage(const std::string& path, const ScheduleFileLoad& load)
{
    std::string text = "The schedule file " + path + " is damaged: ";
    if (load.LeftOut > 0)
        text += std::to_string(load.LeftOut) + (load.LeftOut == 1 ? " schedule" : " schedules") +
                " with a date, time, duration, channel or source that cannot be valid";
    if (load.LeftOut > 0 && load.ExtraBytes > 0)
        text += " and ";
    if (load.ExtraBytes > 0)
        text += std::to_string(load.ExtraBytes) + (load.ExtraBytes == 1 ? " byte" : " bytes") +
                " after its last whole schedule";
    text += load.LeftOut == 1 && load.ExtraBytes == 0 ? " was" : " were";
    text += " left out of the list; the valid schedules are kept.";
    // Neither sentence is added when no attempt was made to keep the file aside, as after a plain
    // LoadScheduleFile.
    if (!load.Kept.KeptAs.empty())
        text += "\n\nThe damaged file is kept as " + load.Kept.KeptAs + ".";
    else if (load.Kept.Failed != SaveStep::None)
        text += "\n\nThe file could not be kept aside (" + DescribeSave(load.Kept) + ") and is left as it was.";
    return text;
}

// Zero passes, since an empty list is saved as an empty file. SaveScheduleFile uses this as its
// check, so a file with a broken tail is moved aside, not overwritten.
bool IsScheduleFileSize(uint64_t size)
{
    return size % kScheduleRecordSize == 0 && size <= kMaxScheduleFileBytes;
}

// The two library calls take their arguments in opposite order and report success differently;
// both fill the caller's buffer.
bool LocalTimeOf(time_t t, std::tm* out)
{
#ifdef _WIN32
    return localtime_s(out, &t) == 0;
#else
    return localtime_r(&t, out) != nullptr;
#endif
}

// tm_year counts from 1900 and tm_mon from 0, so 124, 1, 29 gives 20240229.
int32_t DateOf(const std::tm& t)
{
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

// Looser than IsValidScheduleRecord: any day up to 31 passes and mktime carries the excess, so 31
// April becomes 1 May. On failure *start is left unset.
bool ScheduleStartTime(const CScheduleItem& item, time_t* start)
{
    const int32_t year = item.Date / 10000, month = item.Date / 100 % 100, day = item.Date % 100;
    const int32_t hour = item.StartTime / 100, minute = item.StartTime % 100;
    if (year < 1970 || year > 2999 || month < 1 || month > 12 || day < 1 || day > 31 || item.StartTime < 0 ||
        hour > 23 || minute > 59)
        return false;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    const time_t result = std::mktime(&t);
    if (result == static_cast<time_t>(-1))
        return false;
    *start = result;
    return true;
}

// Both bounds are inclusive and are clamped to the list: -2 and 9 on five items sort 0 to 4. Items
// with equal date and time may end up in any order.
void SortSchedules(ScheduleList& list, int lo, int hi)
{
    if (list.empty())
        return;
    lo = std::max(lo, 0);
    hi = std::min(hi, static_cast<int>(list.size()) - 1);
    if (lo >= hi)
        return;
    std::sort(list.begin() + lo, list.begin() + hi + 1, [](const CScheduleItem& a, const CScheduleItem& b) {
        return a.Date != b.Date ? a.Date < b.Date : a.StartTime < b.StartTime;
    });
}

void RefreshScheduleStates(ScheduleList& list, time_t now, const ScheduleRecordingDefaults& defaults)
{
    if (list.empty())
        return;
    const time_t limit = now - 600;
    std::tm today{};
    LocalTimeOf(now, &today);
    const size_t count = list.size(); // copies appended below are not visited
    for (size_t i = 0; i < count; ++i) {
        if (list[i].Done != SCHED_PENDING)
            continue;
        time_t start;
        if (!ScheduleStartTime(list[i], &start))
            continue;
        // A recording keeps ten minutes of grace: at 20:00 one due at 19:50 stays pending and one
        // due at 19:49 is past. A power-up entry has no grace.
        const bool past = start < limit || (list[i].Mode == SCHED_MODE_POWER_UP && start < now);
        if (past) {
            if (list[i].Repeat) {
                int32_t date;
                if (NextRepeatDate(list[i], today, now, &date)) {
                    CScheduleItem next = list[i];
                    next.Done = SCHED_PENDING;
                    next.Date = date;
                    list.push_back(next);
                }
            }
            // Indexed afresh because the push_back above may have moved the items. The old entry
            // is retired even when no next date was found.
            list[i].Done = SCHED_PASSED;
        } else if (list[i].Mode == SCHED_MODE_RECORD) {
            CScheduleItem& item = list[i];
            if (item.Folder[0] == 0)
                CopyFieldText(item.Folder, sizeof(item.Folder), defaults.SavePath.c_str(), defaults.SavePath.size(),
                              sizeof(item.Folder) - 1);
            // One missing value replaces all three and clears the preset, so a schedule never
            // mixes its own values with the defaults.
            if (!(item.Resolution && item.VideoBitrate && item.AudioBitrate)) {
                item.QualityPreset = 0;
                // RecResX goes in the upper 16 bits and RecResY in the lower: 1920 and 1080 give
                // 0x07800438.
                item.Resolution = static_cast<int32_t>(static_cast<uint32_t>(defaults.RecResX) << 16 |
                                                       (static_cast<uint32_t>(defaults.RecResY) & 0xFFFF));
                item.VideoBitrate = defaults.VideoBitrate;
                item.AudioBitrate = defaults.AudioBitrate;
            }
        }
    }
    // Next dates were appended at the end, so the order has to be restored.
    SortSchedules(list, 0, static_cast<int>(list.size()) - 1);
}

ScheduleSaveResult SaveScheduleFile(const std::string& path, ScheduleList& list, time_t now, int leadMinutes)
{
    ScheduleSaveResult result;
    std::vector<uint8_t> bytes;
    bytes.reserve(list.size() * kScheduleRecordSize);
    // Also the horizon: a schedule due this far ahead or later sets no alarm.
    long long best = 345600000; // 4,000 days
    time_t alarm = 0;
    uint8_t record[kScheduleRecordSize];
    for (const CScheduleItem& item : list) {
        time_t start;
        if (item.Done == SCHED_PENDING && item.AutoPowerUp && ScheduleStartTime(item, &start)) {
            result.WakeUpNeeded = true;
            // A started one stays pending and in the file (the running
            // recording and a repeating one's later dates depend on it)
            // until the refresh retires it; it only no longer wakes the PC.
            const long long due = static_cast<long long>(start) - item.PreRoll * 60LL;
            // For a 20:00 start with PreRoll 5 and leadMinutes 10, due is 19:55 and the wake-up
            // 19:45. Once 19:45 is reached, this schedule sets no alarm, though WakeUpNeeded stays
            // set.
            const long long wake = due - static_cast<long long>(leadMinutes) * 60;
            if (start >= now && wake > now && due - now < best) {
                best = due - now;
                alarm = static_cast<time_t>(wake);
                result.AlarmSet = true;
            }
        }
        BuildScheduleRecord(item, record);
        bytes.insert(bytes.end(), record, record + sizeof(record));
    }
    result.Save = SaveFileSafely(path, bytes.data(), bytes.size(), IsScheduleFileSize);
    result.Written = result.Save.Saved;
    if (!result.Written) {
        // As when the file does not open: nothing to wake up for.
        const FileSaveResult save = result.Save;
        // The reset wipes result.Save too, so it was copied first to keep the failed step and
        // error for the caller.
        result = ScheduleSaveResult();
        result.Save = save;
        return result;
    }
    std::tm t{};
    if (result.AlarmSet && LocalTimeOf(alarm, &t)) {
        result.AlarmDay = t.tm_mday;
        result.AlarmHour = t.tm_hour;
        result.AlarmMinute = t.tm_min;
    } else {
        // Without a local time there is no day, hour or minute to hand on, so the alarm is
        // withdrawn.
        result.AlarmSet = false;
    }
    return result;
}

// The two decisions are independent: a pending power-up schedule whose wake time has passed leaves
// automatic logon alone but still clears the alarm, so no earlier one stays set.
void ApplyScheduleWakeUp(const ScheduleSaveResult& result, IScheduleWakeUp& wakeUp)
{
    if (!result.WakeUpNeeded)
        wakeUp.DisableAutoLogon();
    if (result.AlarmSet)
        wakeUp.SetAlarm(result.AlarmDay, result.AlarmHour, result.AlarmMinute);
    else
        wakeUp.ClearAlarm();
}

} // namespace tvx
