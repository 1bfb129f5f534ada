// What the panel's recording needs that holds no window or graph: the
// elapsed time of a recording from real clock readings, the audio bit-rate
// index, the file extension, and the final names of a finished recording
// with the moves that give its temporary pieces those names. Platform-free.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tvx {

// A local clock reading (the fields of a SYSTEMTIME).
struct RecordClock {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// Seconds since 1970-01-01 of the reading, by the calendar (month ends and
// leap years count).
int64_t ClockSeconds(const RecordClock& t);
// Seconds from start to now; 0 when now lies before start. The recording's
// one-touch steps, its one-second timer and its limits all count with it.
int64_t ElapsedSeconds(const RecordClock& start, const RecordClock& now);
// Whole minutes of the same span.
int ElapsedMinutes(const RecordClock& start, const RecordClock& now);

// The MPEG audio Layer II bit rates in kbit/s; index 0 is the free format.
constexpr int kAudioBitrates[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
// The index of a bit rate in kbit/s; a value not in the table below 15 is
// already an index, any other becomes 11 (224 kbit/s).
int AudioBitrateIndex(int kbps);

// The encoder values a recording takes from its preset (0 = custom), both
// for the main window's and a sub window's recording:
// A broadcast source follows its standard (see IsThirtyFrameStandard); a custom preset the frame-rate
// setting (non-zero 29.97); presets 1-7 are 29.97, the others 25.
float RecordFrameRate(bool broadcastSource, const std::string& standard, int frameRateSetting, int preset);
// The stream system word of the format (1 = MPEG-1) and preset.
int32_t RecordSystem(int format, int preset);
// The encoder level of the performance setting (0-3; others count as 1),
// four higher for MPEG-1.
int32_t RecordEncoderLevel(int performance, int format);

// ".mpg" when the multiplexer's name says MPEG, ".wmv" for the ASF writer,
// else ".avi".
const char* ExtensionOfMuxer(const char* muxerName);
// The extension of a recording kind: 5 ".iso", 2 ".ts", 3 ".mp3", others ".mpg".
const char* ExtensionOfRecordKind(int kind);

// The longest path the recorder and the file moves take (with the NUL).
constexpr size_t kRecordPathChars = 260;
// folder + name fits that buffer.
bool FitsRecordPath(const std::string& folder, const std::string& name);

// n for "Pvr%.3d": 0 without names, else 1 + the largest three-digit number
// after a leading "Pvr" (exact case) among the names (the date digits that
// follow are not part of it); names of other shapes count 0.
int NextPvrNumber(const std::vector<std::string>& names);
// "CH%03d_" (tuner, channel number), "COMP_", "SVIDEO_", "YRYBY_" or
// "Pvr%.3d" (no known source), then "%02d%02d_%02d%02d" of month, day, hour
// and minute of the start.
std::string RecordingBaseName(int sourceType, int channelNumber, int pvrNumber, const RecordClock& start);
// "" for the first piece, "%.3d" of i for the others.
std::string PieceSuffix(int i);

struct FileMove {
    std::string from, to;
};
// The moves that give the recording in folder its final names. Pieces are
// "pvr.tmp", "pvr001.tmp", ... up to the first missing one; each takes
// base + suffix + extension, and its ".tsb"/".tst" side files (when they
// exist) base + suffix + ".tsb"/".tst". When any of those final names is
// taken, the base gets "_%02d%02d" of the start's second and milliseconds,
// then "_2", "_3", ... until every name of the recording is free: nothing
// is ever overwritten or deleted. False when no piece exists, no free base
// is found, or a path would not fit the path buffer.
bool PlanRecordingMoves(const std::string& folder, const std::string& base, const std::string& extension,
                        const RecordClock& start, const std::function<bool(const std::string&)>& exists,
                        std::vector<FileMove>* moves, std::string* finalBase);

} // namespace tvx
