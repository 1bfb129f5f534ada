/*
 * Works out the names, numbers and encoder settings of a recording from plain values, and plans
 * how its temporary files get their final names. The number from NextPvrNumber can feed
 * RecordingBaseName, whose result serves as the base for PlanRecordingMoves. That planner asks a
 * caller-supplied callback which files exist and returns a list of moves; carrying them out is
 * left to the caller. Nothing is kept between calls.
 */
#include "RecordingNames.h"

#include "VideoStandards.h"

#include <cstdio>
#include <cstring>

namespace tvx {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 2024-03-01 the era is 5, the year of era 24 and the day of year 0, giving 730485 + 8766
    // - 719468 = 19783.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0)
{
    char text[64];
    snprintf(text, sizeof(text), format, a, b, c, d);
    return text;
}

} // namespace

int64_t ClockSeconds(const RecordClock& t)
{
    // The reading is taken as it stands, without time zone or daylight saving, and milliseconds
    // are dropped.
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + int64_t(t.hour) * 3600 + t.minute * 60 + t.second;
}

int64_t ElapsedSeconds(const RecordClock& start, const RecordClock& now)
{
    const int64_t seconds = ClockSeconds(now) - ClockSeconds(start);
    // A clock set back during recording yields zero instead of a negative duration.
    return seconds > 0 ? seconds : 0;
}

int ElapsedMinutes(const RecordClock& start, const RecordClock& now)
{
    const int64_t minutes = ElapsedSeconds(start, now) / 60;
    return minutes > 0x7FFFFFFF ? 0x7FFFFFFF : int(minutes);
}

int AudioBitrateIndex(int kbps)
{
    // A match in the rate table wins over reading the number as an index. Failing both, index 11
    // is used.
    for (int i = 0; i < 15; ++i) {
        if (kAudioBitrates[i] == kbps)
            return i;
    }
    return kbps >= 0 && kbps < 15 ? kbps : 11;
}

float RecordFrameRate(bool broadcastSource, const std::string& standard, int frameRateSetting, int preset)
{
    if (broadcastSource)
        return IsThirtyFrameStandard(standard.c_str()) ? 29.97f : 25.0f;
    // Preset 0 defers to the frame rate setting; presets 1 to 7 give 29.97 and higher ones 25.
    if (preset == 0)
        return frameRateSetting ? 29.97f : 25.0f;
    return preset <= 7 ? 29.97f : 25.0f;
}

int32_t RecordSystem(int format, int preset)
{
    if (format == 1)
        return preset == 4 || preset == 9 ? 1 : 0;
    if (preset == 1 || preset == 2 || preset == 8 || preset == 13)
        return 4;
    return preset == 5 || preset == 10 ? 3 : 2;
}

int32_t RecordEncoderLevel(int performance, int format)
{
    static const int32_t kLevels[4] = {8, 12, 16, 20};
    // An out-of-range performance counts as level 12, the same as 1. Performance 2 with format 1
    // gives 16 + 4 = 20.
    return (performance >= 0 && performance <= 3 ? kLevels[performance] : 12) + (format == 1 ? 4 : 0);
}

const char* ExtensionOfMuxer(const char* muxerName)
{
    const char* n = muxerName ? muxerName : "";
    // The search is case-sensitive and tries the MPEG spellings before "asf". A null or unmatched
    // name ends up as ".avi".
    for (const char* word : {"MPEG", "mpeg", "MPG", "mpg"}) {
        if (strstr(n, word))
            return ".mpg";
    }
    return strstr(n, "asf") ? ".wmv" : ".avi";
}

const char* ExtensionOfRecordKind(int kind)
{
    switch (kind) {
    case 5: return ".iso";
    case 2: return ".ts";
    case 3: return ".mp3";
    default: return ".mpg";
    }
}

bool FitsRecordPath(const std::string& folder, const std::string& name)
{
    // The strict comparison leaves room for a terminating zero within kRecordPathChars.
    return folder.size() + name.size() < kRecordPathChars;
}

int NextPvrNumber(const std::vector<std::string>& names)
{
    // No names at all gives 0, but a list without any Pvr name gives 1.
    if (names.empty())
        return 0;
    int highest = 0;
    for (const std::string& n : names) {
        if (n.compare(0, 3, "Pvr") != 0)
            continue;
        // Three digits, as "Pvr%.3d" wrote them: the date follows at once.
        int value = 0, digits = 0;
        // Stopping at three digits keeps the month out of the number: "Pvr0070314_2005" reads as
        // 7, so the next is 8.
        for (size_t i = 3; i < n.size() && n[i] >= '0' && n[i] <= '9' && digits < 3; ++i, ++digits)
            value = value * 10 + (n[i] - '0');
        if (value > highest)
            highest = value;
    }
    return highest + 1;
}

std::string RecordingBaseName(int sourceType, int channelNumber, int pvrNumber, const RecordClock& start)
{
    std::string base;
    switch (sourceType) {
    case 1: base = Format("CH%03d_", channelNumber); break;
    case 2: base = "COMP_"; break;
    case 3: base = "SVIDEO_"; break;
    case 4: base = "YRYBY_"; break;
    default: base = Format("Pvr%.3d", pvrNumber); break;
    }
    // Channel 7 on 14 March at 20:05 becomes "CH007_0314_2005".
    return base + Format("%02d%02d_%02d%02d", start.month, start.day, start.hour, start.minute);
}

std::string PieceSuffix(int i)
{
    return i == 0 ? std::string() : Format("%.3d", i);
}

// The folder must end with its separator, as names are appended directly. On false the move list
// is empty and finalBase is untouched.
bool PlanRecordingMoves(const std::string& folder, const std::string& base, const std::string& extension,
                        const RecordClock& start, const std::function<bool(const std::string&)>& exists,
                        std::vector<FileMove>* moves, std::string* finalBase)
{
    moves->clear();
    // The pieces and side files the recording left, up to the first gap.
    struct Piece {
        std::string suffix;
        bool tsb, tst;
    };
    std::vector<Piece> pieces;
    for (int i = 0; i <= 999; ++i) {
        const std::string p = PieceSuffix(i);
        const std::string tmp = folder + "pvr" + p + ".tmp";
        if (!FitsRecordPath(tmp, "") || !exists(tmp))
            break;
        pieces.push_back({p, exists(folder + "pvr" + p + ".tsb"), exists(folder + "pvr" + p + ".tst")});
    }
    if (pieces.empty())
        return false;

    // A base qualifies when every piece fits and is free, so all pieces share one name. The ".tsb"
    // length is checked even if that side file is absent.
    auto freeFor = [&](const std::string& b) {
        for (const Piece& piece : pieces) {
            const std::string stem = folder + b + piece.suffix;
            if (!FitsRecordPath(stem, extension) || !FitsRecordPath(stem, ".tsb"))
                return false;
            if (exists(stem + extension) || (piece.tsb && exists(stem + ".tsb")) ||
                (piece.tst && exists(stem + ".tst")))
                return false;
        }
        return true;
    };
    std::string chosen = base;
    if (!freeFor(chosen)) {
        // Second 9 and millisecond 345 add "_09345". If that is taken too, "_2" to "_999" are
        // tried behind it.
        const std::string timed = base + Format("_%02d%02d", start.second, start.milliseconds);
        chosen = timed;
        for (int k = 2; !freeFor(chosen); ++k) {
            if (k > 999)
                return false;
            chosen = timed + Format("_%d", k);
        }
    }
    for (const Piece& piece : pieces) {
        // Piece 1 moves from "pvr001.tmp" to the chosen base plus "001" and the extension; the
        // first piece has no number.
        const std::string from = folder + "pvr" + piece.suffix, to = folder + chosen + piece.suffix;
        moves->push_back({from + ".tmp", to + extension});
        if (piece.tsb)
            moves->push_back({from + ".tsb", to + ".tsb"});
        if (piece.tst)
            moves->push_back({from + ".tst", to + ".tst"});
    }
    *finalBase = chosen;
    return true;
}

} // namespace tvx
