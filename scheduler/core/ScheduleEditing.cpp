/*
 * Turns schedule items into summaries, file names and dates, and works out which recordings
 * collide and which sources and presets a capture device offers. The functions keep no state
 * between calls: they read constant tables, the item and what the caller passes in. Files are
 * tested and deleted only through the caller's callbacks, and both uses build their path with
 * RecordingPiecePath. Clash checks turn items into minute intervals widened by the pre-roll and
 * post-roll. Preset numbers tie the parts together, as the summaries and the device lists both
 * count by position in the format table.
 */
#include "ScheduleEditing.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tvx {

namespace {
// A preset's number is its position plus one: 1 to 7 are NTSC, 8 to 14 PAL. Inserting or moving a
// row changes the meaning of the numbers in the items and in DeviceFormats, and the bound in
// FindRecordingFormat must match the row count.
const RecordingFormat kFormats[] = {
    {"NTSC DVD", 2, 720, 480, 6400, 224},          {"NTSC 1/2 DVD", 2, 352, 480, 3600, 224},
    {"NTSC 1/4 DVD", 2, 352, 240, 1800, 224},      {"NTSC VCD", 1, 352, 240, 1150, 224},
    {"NTSC SVCD", 2, 480, 480, 2200, 224},         {"NTSC PC MPEG2", 2, 640, 480, 6400, 224},
    {"NTSC 1/4 PC MPEG2", 2, 320, 240, 1800, 224}, {"PAL 1/4 DVD", 2, 352, 288, 1800, 224},
    {"PAL VCD", 1, 352, 288, 1150, 224},           {"PAL SVCD", 2, 480, 576, 2200, 224},
    {"PAL PC MPEG2", 2, 720, 288, 4000, 224},      {"PAL 1/4 PC MPEG2", 2, 384, 288, 1800, 224},
    {"PAL DVD", 2, 720, 576, 6400, 224},           {"PAL 1/2 DVD", 2, 352, 576, 3600, 224},
};
// One past the last table row, so FindRecordingFormat returns null for it and callers must test
// for it themselves.
constexpr int32_t kTransportStream = 15;
// Windows' MAX_PATH of 260 less the terminating zero.
constexpr size_t kMaxPath = 259;

// The attribute makes GCC and Clang check the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // Longer results are cut to 511 characters by vsnprintf.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// 0 Sunday .. 6 Saturday of a YYYYMMDD date (proleptic Gregorian).
int WeekdayOf(int32_t date)
{
    int y = date / 10000, m = date / 100 % 100;
    const int d = date % 100;
    // Zeller's formula counts January and February as months 13 and 14 of the year before, which
    // puts the leap day at the end of the year.
    if (m < 3) {
        m += 12;
        --y;
    }
    const int k = y % 100, j = y / 100;
    // For 20240101, m is 13, k 23 and j 20, so the sum is 1 + 36 + 23 + 5 + 5 + 100 = 170 and h is
    // 2. The next line turns that into 1, Monday.
    const int h = (d + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7; // 0 Saturday
    return (h + 6) % 7;
}

// The local date of now moved by days (at noon, clear of daylight saving's
// changes).
int32_t DateAfter(time_t now, int days)
{
    std::tm t{};
    LocalTimeOf(now, &t);
    t.tm_hour = 12;
    t.tm_min = t.tm_sec = 0;
    // The day may run past the end of the month, as mktime carries it over: 30 January plus 3 is
    // day 33, which becomes 2 February in a leap year.
    t.tm_mday += days;
    t.tm_isdst = -1;
    const time_t moved = mktime(&t);
    std::tm out{};
    LocalTimeOf(moved, &out);
    return DateOf(out);
}

// Minutes, with begin included and end excluded. An item ending at 660 and one starting at 660
// therefore do not overlap.
struct Interval {
    long long begin, end;
};

bool Overlap(const Interval& a, const Interval& b)
{
    // Any shared minute: also an item that encloses the other.
    return a.begin < b.end && a.end > b.begin;
}

Interval DayInterval(const CScheduleItem& s)
{
    // Times are stored as HHMM. A start of 2030 is minute 1230; with 5 minutes of pre-roll, 60 of
    // duration and 10 of post-roll the interval is 1225 to 1300.
    const long long start = s.StartTime / 100 * 60 + s.StartTime % 100;
    return {start - s.PreRoll, start + s.Duration + s.PostRoll};
}
} // namespace

const std::string& ScheduleTexts::Text(int n) const
{
    static const std::string empty;
    // A missing table or a number out of range gives the static empty string, so callers can join
    // texts without checking. Otherwise the reference points into the caller's table and lasts
    // only as long as that does.
    return strings && n >= 0 && n < static_cast<int>(strings->size()) ? (*strings)[n] : empty;
}

std::string FormatPresetName(int32_t format, const ScheduleTexts& texts)
{
    if (format == 0)
        return texts.Text(75);
    const RecordingFormat* f = FindRecordingFormat(format);
    // Unknown numbers, and 15 for the transport stream, give an empty name.
    return f ? f->name : "";
}

const RecordingFormat* FindRecordingFormat(int32_t format)
{
    return format >= 1 && format <= 14 ? &kFormats[format - 1] : nullptr;
}

std::string ScheduleWhatText(const CScheduleItem& s, const ScheduleTexts& t)
{
    // The text fields have a fixed size and may fill it without a terminating zero, so strnlen
    // limits each read.
    std::string out = t.Text(165) + ": " + std::string(s.EventName, strnlen(s.EventName, kScheduleTextSize)) + "\r\n";
    out += t.Text(173) + ": ";
    if (s.Mode >= 0 && s.Mode <= 2)
        out += t.Text(s.Mode == 0 ? 13 : s.Mode == 1 ? 174 : 278);
    static const char* const kSourceWords[] = {" Cable TV", " Antenna TV", " SVideo", " Composite",
                                               " FM Radio", " Digital TV", " YrYbY"};
    out += "\r\n" + t.Text(175);
    // A source outside 0 to 6 leaves out both the source word and the channel line.
    if (s.Source >= 0 && s.Source <= 6)
        out += kSourceWords[s.Source] + Format("\r\n%s %d", t.Text(176).c_str(), s.Channel);
    if (s.Source == SCHED_SOURCE_FM) {
        static const char* const kFmTypes[] = {"WAVE File", "WMA File", "MP3 File"};
        out += "\r\nRecording File Format: ";
        if (s.FMFormat >= 1 && s.FMFormat <= 3)
            out += kFmTypes[s.FMFormat - 1];
        out += "\r\nRecording Quality: " + std::string(s.FMQuality, strnlen(s.FMQuality, kScheduleTextSize));
    } else if (s.Source == SCHED_SOURCE_DIGITAL) {
        // Digital items are decided by the preset alone; RecFormat is not looked at, which is why
        // this branch comes before the test for 0.
        out += "\r\n" + t.Text(87) + (s.QualityPreset == kTransportStream ? ": Transport Stream" : ": MPEG - II");
    } else if (s.RecFormat == 0) {
        out += "\r\n" + t.Text(95) + ": ";
        out += "\r\n    " + t.Text(104) + ": " + t.videoCodec;
        out += "\r\n    " + t.Text(105) + ": " + t.audioCodec;
        out += "\r\n    " + t.Text(205) + ": " + t.audioFormat;
    } else {
        out += "\r\n" + t.Text(86) + ": " + FormatPresetName(s.QualityPreset, t);
        out += "\r\n" + t.Text(87) + ": " + (s.RecFormat == 1 ? "MPEG - I" : "MPEG - II");
        // Both sizes share one number, the first in the upper 16 bits: 720 * 480 is stored as
        // 47186400. The unsigned type keeps the shift from spreading a sign bit.
        const uint32_t res = static_cast<uint32_t>(s.Resolution);
        out +=
            "\r\n" + t.Text(88) + ": " + Format("%d * %d", static_cast<int>(res >> 16), static_cast<int>(res & 0xFFFF));
        out += "\r\n" + t.Text(89) + ": " + Format("%d kbps", s.VideoBitrate);
        out += "\r\n" + t.Text(90) + ": " + Format("%d kbps", s.AudioBitrate);
    }
    return out;
}

std::string ScheduleWhenText(const CScheduleItem& s, const ScheduleTexts& t)
{
    std::string out = t.Text(154) + ": " + t.Text(s.Repeat == 0 ? 181 : 182);
    // Division and remainder split the date: 20240305 gives 2024/03/05. The start time works the
    // same way, so 905 shows as 09:05.
    out += "\r\n" + t.Text(190) + ": " + Format("%.4d/%.2d/%.2d", s.Date / 10000, s.Date / 100 % 100, s.Date % 100);
    out += "\r\n" + t.Text(191) + ": " + Format("%.2d:%.2d", s.StartTime / 100, s.StartTime % 100);
    out += "\r\n" + t.Text(153) + ": " + Format("%d mins", s.Duration);
    out += "\r\n" + t.Text(285) + ": " + t.Text(s.AutoPowerUp ? 221 : 286);
    out += "\r\n" + t.Text(207) + ": ";
    if (s.Done == 0 || s.Done == 1)
        out += t.Text(s.Done == 0 ? 287 : 288);
    else if (s.Done == 2)
        out += "???";
    return out;
}

// The order matters: FM items are settled by FMFormat before the preset is consulted. An unknown
// FM format gives an empty extension, which RecordingPiecePath refuses, so nothing is deleted for
// it.
std::string RecordingExtension(const CScheduleItem& s, const std::function<bool(const std::string&)>& exists)
{
    if (s.Source == SCHED_SOURCE_FM) {
        static const char* const kFm[] = {".wav", ".wma", ".mp3"};
        return s.FMFormat >= 1 && s.FMFormat <= 3 ? kFm[s.FMFormat - 1] : "";
    }
    if (s.QualityPreset == kTransportStream)
        return ".ts";
    if (s.RecFormat > 0)
        return ".mpg";
    // With no MPEG format set, the item alone does not settle the type, so the first piece is
    // looked for as an AVI file and .mpg is the fallback.
    std::string avi;
    if (RecordingPiecePath(s, 0, ".avi", &avi) && exists(avi))
        return ".avi";
    return ".mpg";
}

// Piece 0 has no number and later ones get three digits: News.mpg, News001.mpg. No separator is
// added, so Folder must already end in one.
bool RecordingPiecePath(const CScheduleItem& s, int piece, const std::string& extension, std::string* path)
{
    const std::string folder(s.Folder, strnlen(s.Folder, kScheduleTextSize));
    const std::string name(s.EventName, strnlen(s.EventName, kScheduleTextSize));
    if (extension.empty() || !IsValidEventName(name) || name.find("..") != std::string::npos ||
        folder.find("..") != std::string::npos)
        return false;
    *path = folder + name + (piece ? Format("%.3d", piece) : "") + extension;
    // A path that is too long has been stored by now, so callers must go by the result and not by
    // the string.
    return path->size() <= kMaxPath;
}

// Pieces are expected without gaps, and the first that cannot be built or removed ends the loop.
// With pieces 0, 1 and 3 on disk, 0 and 1 go and the result is 2. The limit of 999 matches the
// three digits.
int DeleteRecordingPieces(const CScheduleItem& s, const std::string& extension,
                          const std::function<bool(const std::string&)>& remove)
{
    int removed = 0;
    for (int j = 0; j <= 999; ++j) {
        std::string path;
        if (!RecordingPiecePath(s, j, extension, &path) || !remove(path))
            break;
        ++removed;
    }
    return removed;
}

// Skip is the position of the item being edited, which would otherwise clash with itself; a
// negative value skips nothing. Only pending items count.
bool FindScheduleClash(const ScheduleList& list, const CScheduleItem& item, int skip)
{
    time_t start = 0;
    const bool haveStart = ScheduleStartTime(item, &start);
    const Interval day = DayInterval(item);
    for (size_t i = 0; i < list.size(); ++i) {
        const CScheduleItem& o = list[i];
        if (static_cast<int>(i) == skip || o.Done != SCHED_PENDING)
            continue;
        const Interval oDay = DayInterval(o);
        if (item.Repeat == 0 && o.Repeat == 0) {
            time_t oStart = 0;
            if (!haveStart || !ScheduleStartTime(o, &oStart))
                continue;
            // Two one-time items are compared in minutes of absolute time, so their dates count
            // and a recording that runs past midnight is covered.
            const Interval a{start / 60 - item.PreRoll, start / 60 + item.Duration + item.PostRoll};
            const Interval b{oStart / 60 - o.PreRoll, oStart / 60 + o.Duration + o.PostRoll};
            if (Overlap(a, b))
                return true;
        } else if (item.Repeat == 0 || o.Repeat == 0) {
            const CScheduleItem& once = item.Repeat == 0 ? item : o;
            const CScheduleItem& rep = item.Repeat == 0 ? o : item;
            // Bit 0 of Weekdays is Sunday. A one-time item on 20240101, a Monday, meets a
            // repeating one only if bit 1 is set, and then the minutes of the day decide.
            if ((rep.Weekdays >> WeekdayOf(once.Date) & 1) && Overlap(day, oDay))
                return true;
        } else if ((item.Weekdays & o.Weekdays & 0x7F) && Overlap(day, oDay)) {
            return true;
        }
    }
    return false;
}

time_t NewItemStart(time_t now)
{
    std::tm t{};
    LocalTimeOf(now, &t);
    // Picks a full hour more than 30 minutes ahead: 20:29 gives 21:00, 20:30 gives 22:00. Late in
    // the evening the hour passes 23 and mktime carries it into the next day.
    t.tm_hour += t.tm_min < 30 ? 1 : 2;
    t.tm_min = t.tm_sec = 0;
    t.tm_isdst = -1;
    return mktime(&t);
}

int32_t RepeatItemDate(int32_t weekdays, int32_t startTime, time_t now)
{
    std::tm t{};
    LocalTimeOf(now, &t);
    for (int d = 0; d < 7; ++d) {
        if (!(weekdays >> ((t.tm_wday + d) % 7) & 1))
            continue;
        // Today counts only if the start is still to come; a start in the current minute is
        // already too late.
        if (d == 0 && startTime <= t.tm_hour * 100 + t.tm_min)
            continue;
        return DateAfter(now, d);
    }
    // Reached when today is the only chosen day and its time has passed, which means the same
    // weekday next week, and also when no day is set.
    return DateAfter(now, 7);
}

bool IsValidEventName(const std::string& name)
{
    // These are the characters Windows does not allow in file names. Excluding the separators and
    // the colon also keeps a name to a single path component.
    return !name.empty() && name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

// The parts appear in the order source, channel name, date, time, whatever the flag values. All
// four flags for cable channel 30 named "City One" give TV_CH030_City_One_20240305_2030.
std::string BuildDefaultName(int flags, int32_t source, int32_t channel, const std::string& channelName, int32_t date,
                             int32_t startTime)
{
    const bool tuned = source == SCHED_SOURCE_CABLE || source == SCHED_SOURCE_ANTENNA || source == SCHED_SOURCE_DIGITAL;
    std::string out;
    if (flags & 1) {
        if (tuned)
            out += Format("TV_CH%03d_", channel);
        else if (source == SCHED_SOURCE_SVIDEO)
            out += "SVIDEO_";
        else if (source == SCHED_SOURCE_COMPOSITE)
            out += "COMP_";
    }
    // Untuned sources have no channel, so a channel name passed along with them is ignored.
    if ((flags & 8) && tuned && !channelName.empty()) {
        std::string name = channelName;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        out += name + "_";
    }
    if (flags & 2)
        out += Format("%.8d_", date);
    if (flags & 4)
        out += Format("%.4d", startTime);
    // Each part but the time brings its own underscore, so one is left over when the time is not
    // the last part.
    if (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

// Shows the effect of the flags with a fixed channel and station. Its parts must stay in the same
// order as in BuildDefaultName.
std::string NameFormatExample(int flags, int32_t date, int32_t hhmm)
{
    std::string out;
    if (flags & 1)
        out += "TV_CH030_";
    if (flags & 8)
        out += "HBO_";
    if (flags & 2)
        out += Format("%d_", date);
    if (flags & 4)
        out += Format("%d", hhmm);
    if (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

} // namespace tvx

namespace tvx {

namespace {
// Sources (cable, antenna, S-Video, composite, digital, YrYbY), NTSC and PAL
// presets (DVD, 1/2 DVD, 1/4 DVD, VCD, SVCD, PC MPEG2, 1/4 PC MPEG2), then
// MPEG-II and transport stream, as 'x' and '-'.
struct DeviceRow {
    const char* name;
    // The flag strings are indexed without a length check, so each row needs exactly 6, 7, 7 and 2
    // characters.
    const char* sources;
    const char* ntsc;
    const char* pal;
    const char* digital;
};
const DeviceRow kDevices[] = {
    {"Zentavo Hybrid A+DVB-T Capture", "xxxxx-", "xxxxxxx", "xxxxxxx", "xx"},
    {"Zentavo Q4610 Capture", "xxxxx-", "xxxx---", "xxxx---", "xx"},
    {"Zentavo M630 Video Capture", "xxxx--", "xx-xxx-", "xx-xxx-", "--"},
    {"Zentavo Q660/Q760 Capture", "xxxx--", "xxxx---", "xxxx---", "--"},
    {"Zentavo Q6xx/Q7xx Capture", "xxxx--", "xxxx---", "xxxx---", "--"},
    {"Zentavo Dual A+DVB-T Capture", "xxxx--", "xxxxxxx", "xxxxxxx", "--"},
    {"Zentavo Dual A+DVB-T Digital Capture", "----x-", "-------", "-------", "xx"},
    {"Zentavo TV Q120", "----x-", "-------", "-------", "xx"},
    {"Zentavo Q270 BDA Digital Capture", "----x-", "-------", "-------", "xx"},
    {"Zentavo Q270 Family BDA Digital Capture", "----x-", "-------", "-------", "xx"},
    {"Zentavo DVB-S Capture", "--xxx-", "xxxxxxx", "xxxxxxx", "xx"},
    {"Zentavo TV Capture", "xxxx--", "xxxxxxx", "xxxxxxx", "--"},
    {"Telvix Zentavo R410 DVB-T Video Capture 1", "----x-", "-------", "-------", "xx"},
    {"Telvix Zentavo R410 DVB-T Video Capture 2", "----x-", "-------", "-------", "xx"},
    {"Zentavo 4417x Video Capture", "xxxx-x", "xxxxxxx", "xxxxxxx", "--"},
};

// The whole name must match, including case; null means the device is not in the table.
const DeviceRow* FindDevice(const std::string& name)
{
    for (const DeviceRow& r : kDevices)
        if (name == r.name)
            return &r;
    return nullptr;
}
} // namespace

bool DeviceSources(const std::string& device, std::vector<int32_t>* sources)
{
    sources->clear();
    const DeviceRow* row = FindDevice(device);
    if (!row)
        return false;
    // Maps flag positions to source numbers. FM radio, number 4, has no flag, so "xxxxx-" gives 0,
    // 1, 2, 3 and 5.
    static const int32_t kSources[6] = {0, 1, 2, 3, 5, 6};
    for (int i = 0; i < 6; ++i)
        if (row->sources[i] == 'x')
            sources->push_back(kSources[i]);
    return true;
}

bool DeviceFormats(const std::string& device, bool ntsc, bool digital, std::vector<int32_t>* formats)
{
    // Cleared before the lookup, so an unknown device leaves an empty list and not the previous
    // one.
    formats->clear();
    const DeviceRow* row = FindDevice(device);
    if (!row)
        return false;
    if (digital) {
        if (row->digital[0] == 'x')
            formats->push_back(0);
        if (row->digital[1] == 'x')
            formats->push_back(15);
        return true;
    }
    // Preset 0 heads every analogue list, even for a device whose NTSC and PAL flags are all off.
    formats->push_back(0);
    if (ntsc) {
        // NTSC flags stand in table order, so flag i is preset 1 + i: "xx-xxx-" adds 1, 2, 4, 5
        // and 6.
        for (int i = 0; i < 7; ++i)
            if (row->ntsc[i] == 'x')
                formats->push_back(1 + i);
        return true;
    }
    // The PAL presets in the format table's order, each by its own flag
    // (flag order DVD, 1/2 DVD, 1/4 DVD, VCD, SVCD, PC MPEG2, 1/4 PC MPEG2).
    static const struct {
        int32_t format;
        int flag;
    } kPal[7] = {{8, 2}, {9, 3}, {10, 4}, {11, 5}, {12, 6}, {13, 0}, {14, 1}};
    // The same flags "xx-xxx-" for PAL add 9, 10, 11, 13 and 14, as the full and half DVD presets
    // come last in the format table.
    for (const auto& p : kPal)
        if (row->pal[p.flag] == 'x')
            formats->push_back(p.format);
    return true;
}

bool IsNtscStandard(const std::string& s)
{
    // PAL_M belongs here because it uses the 525-line, 60-field picture of NTSC with PAL colour.
    return s == "NTSC_M" || s == "NTSC_M_J" || s == "NTSC_433" || s == "PAL_M";
}

} // namespace tvx
