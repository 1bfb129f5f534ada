/*
 * Checks the editing side of the scheduler: whether two items overlap, the dates and names
 * proposed for new items, the removal of recorded files, the detail texts and the lists offered
 * per capture device. Most tests walk a table of cases and print the case's name or inputs on
 * failure. The functions are called directly with items built in place, and file access is
 * replaced by lambdas, so no recording on disk is touched. Dates are decimal yyyymmdd and times
 * decimal hhmm throughout.
 */
#include "ScheduleEditing.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/TempFiles.h"

using namespace tvx;
using tvx_test::LocalTime;

namespace {
// 14 December 2026 is a Monday. The weekday masks and the expected dates below depend on that, so
// another date here means working them out again.
constexpr int kMonday = 20261214;

// hhmm is a decimal number, 2059 for 20:59, while duration is in minutes. In weekdays bit 0 is
// Sunday and bit 6 Saturday, so 0x02 is Monday and 0x7F the whole week.
CScheduleItem Item(int date, int hhmm, int duration, int repeat = 0, int weekdays = 0)
{
    CScheduleItem s;
    s.Date = date;
    s.StartTime = hhmm;
    s.Duration = duration;
    s.Repeat = repeat;
    s.Weekdays = weekdays;
    return s;
}

// Each text names its own index, so an expected "S165" shows that entry 165 was used and not just
// some text. The indexes run from 0 to 510.
std::vector<std::string> Strings()
{
    std::vector<std::string> s(511);
    for (int i = 0; i < 511; ++i)
        s[i] = "S" + std::to_string(i);
    return s;
}
} // namespace

TEST(ScheduleClash, OverlapOfPendingItemsInBothForms)
{
    const int tuesday = 20261215;
    struct Case {
        const char* name;
        CScheduleItem existing, added;
        bool clash;
    };
    // Has the same hour as the item it is checked against, so only its Done state can keep the two
    // from clashing.
    CScheduleItem done = Item(kMonday, 2000, 60);
    done.Done = SCHED_HANDLED;
    CScheduleItem before = Item(kMonday, 2000, 60);
    before.PreRoll = 30; // 19:30-21:00, in minutes
    // An item covers its start but not its end: 20:00 for 60 minutes meets 20:59 but not 21:00.
    // With 30 minutes before, the start moves to 19:30, so 19:00 for 45 minutes clashes and 19:00
    // for 30 only touches. For two repeats the masks must share a day: 0x22 is Monday and Friday,
    // so it meets 0x20, whereas 0x02 does not.
    const Case cases[] = {
        {"20:59 inside", Item(kMonday, 2000, 60), Item(kMonday, 2059, 60), true},
        {"21:00 at the end", Item(kMonday, 2000, 60), Item(kMonday, 2100, 60), false},
        {"19:00 ends at the start", Item(kMonday, 2000, 60), Item(kMonday, 1900, 60), false},
        {"19:00-22:00 encloses", Item(kMonday, 2000, 60), Item(kMonday, 1900, 180), true},
        {"inside the other", Item(kMonday, 1900, 180), Item(kMonday, 2000, 60), true},
        {"another day", Item(kMonday, 2000, 60), Item(tuesday, 2000, 60), false},
        {"done items do not count", done, Item(kMonday, 2000, 60), false},
        {"minutes before as minutes", before, Item(kMonday, 1900, 45), true},
        {"minutes before, clear of them", before, Item(kMonday, 1900, 30), false},
        {"daily around a Monday once", Item(20261201, 2000, 60, 1, 0x7F), Item(kMonday, 1900, 180), true},
        {"weekly Tuesday, once Monday", Item(20261201, 2000, 60, 1, 0x04), Item(kMonday, 2000, 60), false},
        {"weekly Monday, once Monday", Item(20261201, 2000, 60, 1, 0x02), Item(kMonday, 2030, 60), true},
        {"repeat minutes before in minutes",
         [] {
             // The minutes before must count for repeats too: each Monday is busy from 19:30, and
             // the single item runs until 19:45.
             CScheduleItem r = Item(20261201, 2000, 60, 1, 0x02);
             r.PreRoll = 30;
             return r;
         }(),
         Item(kMonday, 1900, 45), true},
        {"repeats sharing Friday", Item(kMonday, 2000, 60, 1, 0x22), Item(kMonday, 2030, 10, 1, 0x20), true},
        {"repeats, no shared day", Item(kMonday, 2000, 60, 1, 0x02), Item(kMonday, 2030, 10, 1, 0x20), false},
    };
    for (const Case& c : cases) {
        ScheduleList list{c.existing};
        // The added item is not in the list yet, so -1 makes no entry be skipped.
        EXPECT_EQ(FindScheduleClash(list, c.added, -1), c.clash) << c.name;
    }
    // The edited item itself is skipped; a passed original clashes with
    // nothing, its pending next copy does.
    ScheduleList list{Item(kMonday, 2000, 60)};
    EXPECT_FALSE(FindScheduleClash(list, Item(kMonday, 2030, 60), 0));
    CScheduleItem expired = Item(kMonday, 2000, 60, 1, 0x7F);
    expired.Done = SCHED_PASSED;
    list = {expired, Item(20261215, 2000, 60, 1, 0x7F)};
    // Skipping index 1 leaves only the passed original, which covers the same hours on a day the
    // copy repeats on but no longer counts.
    EXPECT_TRUE(FindScheduleClash(list, list[1], 1) == false);
    // Skipping index 0 instead leaves the pending copy, which is compared with itself and so must
    // clash.
    EXPECT_TRUE(FindScheduleClash(list, list[1], 0));
}

TEST(ScheduleEditing, NewItemStartAndRepeatDate)
{
    struct Start {
        int hhmm, startDate, startHHMM;
    };
    // The results fit adding half an hour and going on to the next full hour: 10:29 gives 10:59
    // and then 11:00, 10:30 gives 11:00 and then 12:00. At 22:45 and 23:30 this crosses midnight,
    // so the date must move as well.
    for (const Start& c : {Start{1029, kMonday, 1100}, Start{1030, kMonday, 1200}, Start{1000, kMonday, 1100},
                           Start{2245, 20261215, 0}, Start{2330, 20261215, 100}}) {
        // The clock is given 59 seconds so that the check for zero seconds below can fail if they
        // are carried over.
        std::tm t{};
        LocalTimeOf(NewItemStart(LocalTime(kMonday, c.hhmm, 59)), &t);
        EXPECT_EQ(DateOf(t), c.startDate) << c.hhmm;
        EXPECT_EQ(t.tm_hour * 100 + t.tm_min, c.startHHMM) << c.hhmm;
        EXPECT_EQ(t.tm_sec, 0);
    }
    struct Repeat {
        const char* name;
        int weekdays, start;
        int date;
    };
    // Now is Monday 09:00 in every case. The start must lie strictly later, so a Monday item at
    // 09:00 goes to the 21st, a week on. Mask 0x06 is Monday and Tuesday: at 08:00 Monday has
    // gone, and Tuesday the 15th is the nearest day left.
    const Repeat cases[] = {
        {"Monday 08:00 at 09:00: next Monday", 0x02, 800, 20261221},
        {"Monday 10:00 at 09:00: today", 0x02, 1000, kMonday},
        {"Monday 09:00 at 09:00: next Monday", 0x02, 900, 20261221},
        {"Saturday", 0x40, 800, 20261219},
        {"Sunday", 0x01, 800, 20261220},
        {"no day: a week on", 0, 1000, 20261221},
        {"Monday passed, Tuesday next", 0x06, 800, 20261215},
    };
    for (const Repeat& c : cases)
        EXPECT_EQ(RepeatItemDate(c.weekdays, c.start, LocalTime(kMonday, 900)), c.date) << c.name;
    // 28 December 2026 is a Monday too; seven days on is 4 January 2027, so month and year must
    // both carry.
    EXPECT_EQ(RepeatItemDate(0x02, 800, LocalTime(20261228, 900)), 20270104); // over the year's end
}

TEST(ScheduleEditing, Names)
{
    EXPECT_TRUE(IsValidEventName("News at ten"));
    // Event names become file names, and Windows does not allow these characters there. The empty
    // name is refused as well.
    for (const char* bad : {"", "a:b", "a\\b", "a/b", "a*", "a?", "a\"", "a<", "a>", "a|"})
        EXPECT_FALSE(IsValidEventName(bad)) << bad;

    struct Name {
        int flags, source, channel;
        const char* channelName;
        const char* expected;
    };
    // The flags add up: 1 is the source with its channel, 2 the date, 4 the time and 8 the channel
    // name, so 15 asks for everything. Channels get three digits and spaces turn into underscores.
    // An empty channel name leaves no trailing underscore, S-Video and composite drop the channel
    // and its name, and component adds no source part, so flags 3 give the date alone.
    const Name names[] = {
        {15, SCHED_SOURCE_CABLE, 5, "BBC One", "TV_CH005_BBC_One_20261214_2000"},
        {1, SCHED_SOURCE_DIGITAL, 30, "x", "TV_CH030"},
        {9, SCHED_SOURCE_ANTENNA, 2, "", "TV_CH002"},
        {15, SCHED_SOURCE_SVIDEO, 5, "BBC One", "SVIDEO_20261214_2000"},
        {1, SCHED_SOURCE_COMPOSITE, 5, "", "COMP"},
        {3, SCHED_SOURCE_COMPONENT, 5, "", "20261214"},
        {4, SCHED_SOURCE_CABLE, 5, "", "2000"},
        {0, SCHED_SOURCE_CABLE, 5, "", ""},
    };
    for (const Name& n : names)
        EXPECT_EQ(BuildDefaultName(n.flags, n.source, n.channel, n.channelName, kMonday, 2000), n.expected) << n.flags;
    // In a real name the time has four digits, 905 becoming 0905. The example texts below print
    // the number as it comes, so 905 stays 905; the two results are pinned separately.
    EXPECT_EQ(BuildDefaultName(4, SCHED_SOURCE_CABLE, 5, "", kMonday, 905), "0905");

    EXPECT_EQ(NameFormatExample(15, 20070521, 1430), "TV_CH030_HBO_20070521_1430");
    EXPECT_EQ(NameFormatExample(15, 20070521, 905), "TV_CH030_HBO_20070521_905");
    EXPECT_EQ(NameFormatExample(1, 20070521, 905), "TV_CH030");
    EXPECT_EQ(NameFormatExample(0, 20070521, 905), "");
}

TEST(ScheduleDelete, ExtensionAndPieces)
{
    CScheduleItem s;
    snprintf(s.Folder, sizeof(s.Folder), "C:\\Rec\\");
    snprintf(s.EventName, sizeof(s.EventName), "N");
    struct Ext {
        int source, kind, preset, fm;
        bool aviThere;
        const char* ext;
    };
    // For FM the FMFormat alone decides, and an unknown one gives no extension. Cable with
    // RecFormat 0 depends on whether an .avi exists and falls back to .mpg; with RecFormat 2 it is
    // .mpg although the lambda would report an .avi. Digital gives .ts only for preset 15.
    const Ext exts[] = {
        {SCHED_SOURCE_FM, 0, 0, 1, false, ".wav"},      {SCHED_SOURCE_FM, 0, 0, 3, false, ".mp3"},
        {SCHED_SOURCE_FM, 0, 0, 7, false, ""},          {SCHED_SOURCE_CABLE, 2, 1, 0, true, ".mpg"},
        {SCHED_SOURCE_CABLE, 0, 0, 0, true, ".avi"},    {SCHED_SOURCE_CABLE, 0, 0, 0, false, ".mpg"},
        {SCHED_SOURCE_DIGITAL, 2, 15, 0, false, ".ts"}, {SCHED_SOURCE_DIGITAL, 2, 0, 0, false, ".mpg"},
    };
    for (const Ext& e : exts) {
        s.Source = e.source;
        s.RecFormat = e.kind;
        s.QualityPreset = e.preset;
        s.FMFormat = e.fm;
        std::string asked;
        // Keeps the path it was last asked about, so that the check below can prove the .avi was
        // looked for under the item's own folder and name.
        const auto exists = [&](const std::string& p) {
            asked = p;
            return e.aviThere;
        };
        EXPECT_EQ(RecordingExtension(s, exists), e.ext) << e.source << " " << e.kind << " " << e.preset;
        if (!strcmp(e.ext, ".avi")) {
            EXPECT_EQ(asked, "C:\\Rec\\N.avi");
        }
    }

    // N, N001, N002 there: all three go, then the loop stops.
    std::set<std::string> files{"C:\\Rec\\N.mpg", "C:\\Rec\\N001.mpg", "C:\\Rec\\N002.mpg", "C:\\Rec\\N004.mpg"};
    // erase returns 1 only for a path in the set, so the remover fails on the missing N003. That
    // ends the count at 3 and leaves N004 alone, although it would match the pattern.
    const auto remove = [&](const std::string& p) { return files.erase(p) == 1; };
    EXPECT_EQ(DeleteRecordingPieces(s, ".mpg", remove), 3);
    EXPECT_EQ(files, std::set<std::string>{"C:\\Rec\\N004.mpg"});
    // RecordingExtension returns an empty text for an unknown FM format; with it nothing may be
    // deleted.
    EXPECT_EQ(DeleteRecordingPieces(s, "", remove), 0);

    // Names that lead out of the folder or do not fit delete nothing.
    std::string tried;
    // Reports success for whatever it is given, so a path that slipped past the name checks would
    // show up both in the count and in tried.
    const auto record = [&](const std::string& p) {
        tried += p + ";";
        return true;
    };
    for (const char* name : {"..\\N", "..", "a/b", "x:y"}) {
        snprintf(s.EventName, sizeof(s.EventName), "%s", name);
        EXPECT_EQ(DeleteRecordingPieces(s, ".mpg", record), 0) << name;
    }
    snprintf(s.EventName, sizeof(s.EventName), "N");
    snprintf(s.Folder, sizeof(s.Folder), "C:\\Rec\\..\\Windows\\");
    EXPECT_EQ(DeleteRecordingPieces(s, ".mpg", record), 0);
    // The folder asks for 3 + 254 + 1 = 258 characters, and "N.mpg" would bring the path to 263.
    snprintf(s.Folder, sizeof(s.Folder), "C:\\%s\\", std::string(254, 'f').c_str());
    EXPECT_EQ(DeleteRecordingPieces(s, ".mpg", record), 0);
    // A count of 0 could also come from a remover that failed, so this proves that it was not
    // called for any of the refused names.
    EXPECT_EQ(tried, "");
}

TEST(ScheduleDetails, TextsPerKind)
{
    const std::vector<std::string> strings = Strings();
    ScheduleTexts t;
    t.strings = &strings;
    t.videoCodec = "VC";
    t.audioCodec = "AC";
    t.audioFormat = "AF";
    CScheduleItem s = Item(kMonday, 2005, 45);
    snprintf(s.EventName, sizeof(s.EventName), "News");
    s.Channel = 7;
    // The part shared by the cases: event name, mode and the label of the source. S13 is the text
    // for the default mode, which stays until s.Mode is set further down.
    const std::string head = "S165: News\r\nS173: S13\r\nS175";
    struct Case {
        int source, kind, preset, fm;
        std::string what;
    };
    // Source and RecFormat pick the block that follows the head: codecs for RecFormat 0, MPEG
    // figures for 1 and 2, file format and quality for FM, a single S87 line for digital. Unknown
    // values leave a gap rather than dropping the text: preset 99 has an empty S86 line and FM
    // format 9 an empty file format, while source 9 loses its name and the channel line.
    const Case cases[] = {
        {SCHED_SOURCE_CABLE, 0, 0, 0,
         head + " Cable TV\r\nS176 7\r\nS95: \r\n    S104: VC\r\n    S105: AC\r\n    S205: AF"},
        {SCHED_SOURCE_ANTENNA, 2, 13, 0,
         head + " Antenna TV\r\nS176 7\r\nS86: PAL DVD\r\nS87: MPEG - II\r\nS88: 720 * 576\r\nS89: 6400 kbps\r\nS90: "
                "224 kbps"},
        {SCHED_SOURCE_SVIDEO, 1, 0, 0,
         head + " SVideo\r\nS176 7\r\nS86: S75\r\nS87: MPEG - I\r\nS88: 720 * 576\r\nS89: 6400 kbps\r\nS90: 224 kbps"},
        {SCHED_SOURCE_COMPOSITE, 2, 99, 0,
         head + " Composite\r\nS176 7\r\nS86: \r\nS87: MPEG - II\r\nS88: 720 * 576\r\nS89: 6400 kbps\r\nS90: 224 kbps"},
        {SCHED_SOURCE_FM, 0, 0, 2,
         head + " FM Radio\r\nS176 7\r\nRecording File Format: WMA File\r\nRecording Quality: Q"},
        {SCHED_SOURCE_FM, 0, 0, 9, head + " FM Radio\r\nS176 7\r\nRecording File Format: \r\nRecording Quality: Q"},
        {SCHED_SOURCE_DIGITAL, 2, 15, 0, head + " Digital TV\r\nS176 7\r\nS87: Transport Stream"},
        {SCHED_SOURCE_DIGITAL, 2, 0, 0, head + " Digital TV\r\nS176 7\r\nS87: MPEG - II"},
        {SCHED_SOURCE_COMPONENT, 0, 0, 0,
         head + " YrYbY\r\nS176 7\r\nS95: \r\n    S104: VC\r\n    S105: AC\r\n    S205: AF"},
        {9, 0, 0, 0, head + "\r\nS95: \r\n    S104: VC\r\n    S105: AC\r\n    S205: AF"},
    };
    // The width sits in the upper 16 bits and the height in the lower: 720 * 65536 + 576 =
    // 47186496, shown as "720 * 576".
    s.Resolution = 720 << 16 | 576;
    s.VideoBitrate = 6400;
    s.AudioBitrate = 224;
    snprintf(s.FMQuality, sizeof(s.FMQuality), "Q");
    for (const Case& c : cases) {
        s.Source = c.source;
        s.RecFormat = c.kind;
        s.QualityPreset = c.preset;
        s.FMFormat = c.fm;
        EXPECT_EQ(ScheduleWhatText(s, t), c.what) << c.source << " " << c.kind;
    }
    s.Mode = 2;
    // 24 characters are exactly the first two lines, 12 each with their line ends. For the unknown
    // mode 5 the second line shrinks to 8, hence 20.
    EXPECT_EQ(ScheduleWhatText(s, t).substr(0, 24), "S165: News\r\nS173: S278\r\n");
    s.Mode = 5;
    EXPECT_EQ(ScheduleWhatText(s, t).substr(0, 20), "S165: News\r\nS173: \r\n");

    EXPECT_EQ(ScheduleWhenText(s, t),
              "S154: S181\r\nS190: 2026/12/14\r\nS191: 20:05\r\nS153: 45 mins\r\nS285: S286\r\nS207: S287");
    s.Repeat = 1;
    s.AutoPowerUp = 1;
    s.Done = SCHED_PASSED;
    EXPECT_EQ(ScheduleWhenText(s, t),
              "S154: S182\r\nS190: 2026/12/14\r\nS191: 20:05\r\nS153: 45 mins\r\nS285: S221\r\nS207: ???");
    s.Done = 4;
    // The last six characters are the bare label, so a state without a text of its own ends in an
    // empty entry.
    EXPECT_EQ(ScheduleWhenText(s, t).substr(ScheduleWhenText(s, t).size() - 6), "S207: ");
}

TEST(ScheduleEditing, DeviceListsPerStandardAndSource)
{
    struct Case {
        const char* device;
        bool ntsc, digital;
        std::vector<int32_t> formats;
    };
    // The lists depend on device, standard and digital flag together: the same Q4610 card offers
    // 8, 9, 13 and 14 for PAL but 1 to 4 for NTSC. The last case is a known device with nothing to
    // offer for digital, which must still return true with an empty list.
    const Case cases[] = {
        {"Zentavo Q4610 Capture", false, false, {0, 8, 9, 13, 14}}, // DVD, 1/2, 1/4, VCD in table order
        {"Zentavo Q4610 Capture", true, false, {0, 1, 2, 3, 4}},
        {"Zentavo M630 Video Capture", true, false, {0, 1, 2, 4, 5, 6}},
        {"Zentavo M630 Video Capture", false, false, {0, 9, 10, 11, 13, 14}},
        {"Zentavo Hybrid A+DVB-T Capture", false, true, {0, 15}},
        {"Zentavo TV Capture", false, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> formats;
        EXPECT_TRUE(DeviceFormats(c.device, c.ntsc, c.digital, &formats));
        EXPECT_EQ(formats, c.formats) << c.device << " " << c.ntsc << c.digital;
    }
    std::vector<int32_t> sources;
    EXPECT_TRUE(DeviceSources("Zentavo 4417x Video Capture", &sources));
    EXPECT_EQ(sources, (std::vector<int32_t>{0, 1, 2, 3, 6}));
    EXPECT_TRUE(DeviceSources("Zentavo DVB-S Capture", &sources));
    EXPECT_EQ(sources, (std::vector<int32_t>{2, 3, 5}));
    // False means that the device name is unknown, unlike the known device with an empty list
    // above.
    EXPECT_FALSE(DeviceSources("Other Capture", &sources));
    // sources merely serves as an output of the right type here; only the return value is looked
    // at.
    EXPECT_FALSE(DeviceFormats("Other Capture", false, false, &sources));
    // PAL_M belongs here despite its name: it uses the 525 lines and 60 fields of NTSC, so the
    // NTSC picture sizes apply.
    for (const char* s : {"NTSC_M", "NTSC_M_J", "NTSC_433", "PAL_M"})
        EXPECT_TRUE(IsNtscStandard(s));
    EXPECT_FALSE(IsNtscStandard("PAL_B"));
}
