// What the schedule list and the schedule dialogs decide, free of windows:
// the detail texts of a schedule, which recordings a delete removes, whether
// two schedules clash, the start and date a new or repeating item gets, the
// recording's default name and the check of event names (folders:
// FolderPath.h).
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ScheduleFile.h"

namespace tvx {

// The language texts (entry n is STR_n) and the TV program's current codecs.
struct ScheduleTexts {
    const std::vector<std::string>* strings = nullptr;
    std::string videoCodec, audioCodec, audioFormat;
    const std::string& Text(int n) const;
};

// Name of a format preset 0-14 (0: STR_75), else empty.
std::string FormatPresetName(int32_t format, const ScheduleTexts& texts);
// The two detail texts of the schedule list: what is recorded, and when.
std::string ScheduleWhatText(const CScheduleItem& item, const ScheduleTexts& texts);
std::string ScheduleWhenText(const CScheduleItem& item, const ScheduleTexts& texts);

// The extension of a schedule's recording: FM by its file type (empty for an
// unknown type: nothing is deleted), a transport stream ".ts", an encoder
// ".mpg", the custom codec ".avi" when that file exists, else ".mpg".
std::string RecordingExtension(const CScheduleItem& item, const std::function<bool(const std::string&)>& exists);
// The path of piece j (0: no number, else "%.3d") of the recording; false
// when the name or folder could lead elsewhere ("..", a refused character in
// the name) or the path does not fit MAX_PATH.
bool RecordingPiecePath(const CScheduleItem& item, int piece, const std::string& extension, std::string* path);
// Deletes the recording's pieces 0-999 through remove, up to the first that
// fails; how many went.
int DeleteRecordingPieces(const CScheduleItem& item, const std::string& extension,
                          const std::function<bool(const std::string&)>& remove);

// Whether item (at index skip of list, or -1 for a new one) overlaps a
// pending schedule of the list.
bool FindScheduleClash(const ScheduleList& list, const CScheduleItem& item, int skip);

// A new item's start: the next full hour, or the one after when the current
// minute is 30 or later.
time_t NewItemStart(time_t now);
// The date of a repeating item: the first marked weekday from today (today
// only when start is after the current HHMM); none marked: today + 7.
int32_t RepeatItemDate(int32_t weekdays, int32_t startTime, time_t now);

// Non-empty, none of \ / : * ? " < > |.
bool IsValidEventName(const std::string& name);
// The default recording name of the name-format flags (1 channel, 2 date,
// 4 start, 8 channel name).
std::string BuildDefaultName(int flags, int32_t source, int32_t channel, const std::string& channelName, int32_t date,
                             int32_t startTime);
// The name-format dialog's example for today (YYYYMMDD) and now (HHMM).
std::string NameFormatExample(int flags, int32_t date, int32_t hhmm);

// A recording format 1-14 (kind, resolution, rates); 0 and 15 are not in it.
struct RecordingFormat {
    const char* name;
    int32_t kind, width, height, video, audio;
};
const RecordingFormat* FindRecordingFormat(int32_t format);

} // namespace tvx

namespace tvx {

// What a capture device offers the schedule item dialog: its sources (item
// data 0-3, 5, 6 in list order) and the format indexes of the format list
// (0 first unless digital; digital: 0 for "MPEG-II", 15 for the transport
// stream). False for a device without a row.
bool DeviceSources(const std::string& device, std::vector<int32_t>* sources);
bool DeviceFormats(const std::string& device, bool ntsc, bool digital, std::vector<int32_t>* formats);
// The standards recorded with the NTSC presets.
bool IsNtscStandard(const std::string& standard);

} // namespace tvx
