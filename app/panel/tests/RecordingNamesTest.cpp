// The recording's elapsed time, audio bit-rate index, extensions and final
// names, over a folder kept in a set of names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RecordingNames.h"

using namespace tvx;

namespace {

// Fields are stored as given, without checks or normalising; seconds and milliseconds may be left
// out when a case does not depend on them.
RecordClock At(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    RecordClock t;
    t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
    t.milliseconds = ms;
    return t;
}

// A folder as a set of file names.
struct Folder {
    // Holds full paths, compared exactly and with case, so an entry must be spelled just as the
    // planner builds it.
    std::set<std::string> files;
    bool Exists(const std::string& path) const { return files.count(path) != 0; }
    std::vector<FileMove> Plan(const std::string& base, const RecordClock& start, std::string* final)
    {
        // Planning only asks whether names exist; no file is moved and the set stays unchanged.
        // The EXPECT makes a refused plan fail the calling test, so refusals are tested without
        // this helper.
        std::vector<FileMove> moves;
        EXPECT_TRUE(PlanRecordingMoves(
            "D:\\Rec\\", base, ".ts", start, [this](const std::string& p) { return Exists(p); }, &moves, final));
        return moves;
    }
};

} // namespace

TEST(RecordingNamesTest, ElapsedMinutesFromRealTimes)
{
    // Only whole minutes count: from 21:30:50 to 21:40:49 is 599 seconds, hence 9. The leap-year
    // case runs through all of 29 February, one hour plus 24.
    struct Case {
        RecordClock start, now;
        int minutes;
    } cases[] = {
        {At(2026, 3, 15, 21, 30), At(2026, 3, 15, 21, 40), 10},
        {At(2026, 3, 15, 21, 30, 50), At(2026, 3, 15, 21, 40, 49), 9},
        // Across the end of a month, a year and a leap day.
        {At(2026, 3, 31, 23, 55), At(2026, 4, 1, 0, 5), 10},
        {At(2026, 12, 31, 23, 59), At(2027, 1, 1, 1, 0), 61},
        {At(2028, 2, 28, 23, 0), At(2028, 3, 1, 0, 0), 25 * 60},
        // A clock set back counts as no time.
        {At(2026, 3, 15, 21, 30), At(2026, 3, 15, 21, 0), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedMinutes(c.start, c.now), c.minutes) << c.start.month << "/" << c.start.day;
}

TEST(RecordingNamesTest, AudioBitrateIndexAndExtensions)
{
    // The values 0, 7 and 14 come back unchanged, as indexes already, while 32 and 384 are looked
    // up as rates. Numbers that are neither, such as 15, 999 and -3, fall back to 11, the index of
    // 224.
    for (auto [kbps, index] :
         {std::pair{224, 11}, {7, 7}, {999, 11}, {0, 0}, {384, 14}, {32, 1}, {14, 14}, {15, 11}, {-3, 11}})
        EXPECT_EQ(AudioBitrateIndex(kbps), index) << kbps;
    // The muxer's name is matched by a part of it, in either case of letters; a null name gets the
    // same extension as an AVI one.
    EXPECT_STREQ(ExtensionOfMuxer("Zorir MPEG Encoder"), ".mpg");
    EXPECT_STREQ(ExtensionOfMuxer("my mpg muxer"), ".mpg");
    EXPECT_STREQ(ExtensionOfMuxer("asf Writer"), ".wmv");
    EXPECT_STREQ(ExtensionOfMuxer("AVI Mux"), ".avi");
    EXPECT_STREQ(ExtensionOfMuxer(nullptr), ".avi");
    EXPECT_STREQ(ExtensionOfRecordKind(2), ".ts");
    EXPECT_STREQ(ExtensionOfRecordKind(3), ".mp3");
    EXPECT_STREQ(ExtensionOfRecordKind(5), ".iso");
    EXPECT_STREQ(ExtensionOfRecordKind(1), ".mpg");
}

TEST(RecordingNamesTest, BaseNamesBySourceAndPvrNumbers)
{
    const RecordClock start = At(2026, 3, 15, 21, 30);
    // Channel 12 shows only in the name for source 1, padded to three digits. The third argument,
    // the PVR number, shows only for sources 0 and 5.
    EXPECT_EQ(RecordingBaseName(1, 12, 4, start), "CH012_0315_2130");
    EXPECT_EQ(RecordingBaseName(2, 12, 4, start), "COMP_0315_2130");
    EXPECT_EQ(RecordingBaseName(3, 12, 4, start), "SVIDEO_0315_2130");
    EXPECT_EQ(RecordingBaseName(4, 12, 4, start), "YRYBY_0315_2130");
    EXPECT_EQ(RecordingBaseName(0, 12, 0, start), "Pvr0000315_2130");
    EXPECT_EQ(RecordingBaseName(5, 12, 17, start), "Pvr0170315_2130");
    // An empty folder starts at 0, but a folder with any other recording starts at 1.
    EXPECT_EQ(NextPvrNumber({}), 0);
    EXPECT_EQ(NextPvrNumber({"CH012_0315_2130.ts"}), 1);
    // The result is the highest number plus one, here 12 + 1. Names beginning with "pvr" or "PVR"
    // are not counted, or 99 would win.
    EXPECT_EQ(NextPvrNumber({"Pvr0030101_0000.ts", "Pvr0120101_0000.ts", "pvr099.ts", "PVR050.ts"}), 13);
    // The date's digits follow the number at once and are not read into it.
    EXPECT_EQ(NextPvrNumber({"Pvr0070315_2130.ts"}), 8);
    // The first piece has no number, which is why pvr.tmp is followed by pvr001.tmp.
    EXPECT_EQ(PieceSuffix(0), "");
    EXPECT_EQ(PieceSuffix(7), "007");
}

TEST(RecordingNamesTest, PiecesAndSideFilesTakeTheirNamesUpToAGap)
{
    Folder f;
    // There is no pvr003.tmp, so the plan ends after piece 2 and pvr004.tmp stays where it is.
    // Side files keep their own extension, while .tmp becomes .ts.
    f.files = {"D:\\Rec\\pvr.tmp",    "D:\\Rec\\pvr.tsb",    "D:\\Rec\\pvr001.tmp",
               "D:\\Rec\\pvr002.tmp", "D:\\Rec\\pvr002.tst", "D:\\Rec\\pvr004.tmp"};
    std::string final;
    const std::vector<FileMove> moves = f.Plan("CH012_0315_2130", At(2026, 3, 15, 21, 30, 5, 7), &final);
    EXPECT_EQ(final, "CH012_0315_2130");
    const std::vector<std::pair<std::string, std::string>> want = {
        {"D:\\Rec\\pvr.tmp", "D:\\Rec\\CH012_0315_2130.ts"},
        {"D:\\Rec\\pvr.tsb", "D:\\Rec\\CH012_0315_2130.tsb"},
        {"D:\\Rec\\pvr001.tmp", "D:\\Rec\\CH012_0315_2130001.ts"},
        {"D:\\Rec\\pvr002.tmp", "D:\\Rec\\CH012_0315_2130002.ts"},
        {"D:\\Rec\\pvr002.tst", "D:\\Rec\\CH012_0315_2130002.tst"},
    };
    // Stops here on a different count, since the loop indexes both lists. The order matters too:
    // each piece comes before its side file.
    ASSERT_EQ(moves.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(moves[i].from, want[i].first) << i;
        EXPECT_EQ(moves[i].to, want[i].second) << i;
    }
}

TEST(RecordingNamesTest, TakenNamesAreKeptAndTheRecordingGetsAFreeBase)
{
    const RecordClock start = At(2026, 3, 15, 21, 30, 5, 7);
    // A taken name adds second 5 and millisecond 7 as "_0507"; if that is taken as well, "_2"
    // follows.
    struct Case {
        const char* what;
        std::set<std::string> taken;
        const char* base;
    } cases[] = {
        {"nothing taken", {}, "CH012_0315_2130"},
        {"same minute", {"D:\\Rec\\CH012_0315_2130.ts"}, "CH012_0315_2130_0507"},
        // Only the second piece's name or a side file's is taken: still the whole recording moves.
        {"a later piece", {"D:\\Rec\\CH012_0315_2130001.ts"}, "CH012_0315_2130_0507"},
        {"a side file", {"D:\\Rec\\CH012_0315_2130.tsb"}, "CH012_0315_2130_0507"},
        {"both", {"D:\\Rec\\CH012_0315_2130.ts", "D:\\Rec\\CH012_0315_2130_0507.ts"}, "CH012_0315_2130_0507_2"},
    };
    for (const Case& c : cases) {
        Folder f;
        f.files = c.taken;
        // Added after the copy, so c.taken still holds only the names that must not be
        // overwritten.
        f.files.insert({"D:\\Rec\\pvr.tmp", "D:\\Rec\\pvr.tsb", "D:\\Rec\\pvr001.tmp"});
        std::string final;
        for (const FileMove& m : f.Plan("CH012_0315_2130", start, &final)) {
            EXPECT_EQ(c.taken.count(m.to), 0u) << c.what << ": " << m.to;
            EXPECT_TRUE(f.Exists(m.from)) << c.what << ": " << m.from;
        }
        EXPECT_EQ(final, c.base) << c.what;
    }
}

TEST(RecordingNamesTest, NoPieceOrAPathTooLongPlansNothing)
{
    std::vector<FileMove> moves;
    std::string final;
    // With no first piece there is nothing to name, and the plan fails with its list still empty.
    auto none = [](const std::string&) { return false; };
    EXPECT_FALSE(PlanRecordingMoves("D:\\Rec\\", "CH001_0101_0000", ".ts", RecordClock(), none, &moves, &final));
    EXPECT_TRUE(moves.empty());
    // A folder that leaves room for "pvr.tmp" but not for the final name.
    const std::string folder = "D:\\" + std::string(kRecordPathChars - 3 - 8 - 1, 'f') + "\\";
    // The folder is kRecordPathChars - 8 characters long, so "pvr.tmp" brings the path to one
    // below the limit. One more character, as in the last check, no longer fits.
    ASSERT_TRUE(FitsRecordPath(folder, "pvr.tmp"));
    // Reports the piece as present, so the refusal below comes from the length of the final name
    // and not from a missing recording.
    auto onlyPiece = [&](const std::string& p) { return p == folder + "pvr.tmp"; };
    EXPECT_FALSE(PlanRecordingMoves(folder, "CH001_0101_0000", ".ts", RecordClock(), onlyPiece, &moves, &final));
    EXPECT_FALSE(FitsRecordPath(folder + "x", "pvr.tmp"));
}
