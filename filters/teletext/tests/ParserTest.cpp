// The parser on built packets: PID choice, PES collection and its damage,
// data units, page assembly into the store's records, announcements and the
// subtitle text page.
#include <gtest/gtest.h>

#include <cstring>

#include "TeletextMemorySink.h"
#include "TeletextNational.h"
#include "TeletextPackets.h"
#include "TeletextParser.h"

using namespace tvx::ttx;
using namespace tvx::ttx::test;

namespace {

constexpr int kPid = 0x103;

class TeletextParserTest : public ::testing::Test {
protected:
    TeletextParserTest() : parser(sink)
    {
        sink.mappedPid = kPid;
        parser.Start();
        // The packet that sets the PID from the mapping is dropped.
        const uint8_t filler[188] = {0x47, kPid >> 8, kPid & 0xFF, 0x10};
        parser.ProcessPacket(filler);
        // The filler packet carried counter 0, so the next one has to carry 1 to follow on without
        // a gap.
        cc = 1;
    }
    std::vector<uint8_t> Ts(const std::vector<std::vector<uint8_t>>& units, int64_t pts = -1)
    {
        // Packets moves cc on, so the counters run on from one Send to the next within a test.
        return Packets(Pes(units, pts), kPid, &cc);
    }
    void Feed(const std::vector<uint8_t>& ts) { parser.ProcessSample(ts.data(), ts.size()); }
    void Send(const std::vector<std::vector<uint8_t>>& units, int64_t pts = -1) { Feed(Ts(units, pts)); }
    std::string Row(int page, int row) { return sink.Text(page * 25 + row); }
    // A row is 40 columns wide, and the text of a normal page is expected with spaces up to the
    // end.
    static std::string Padded(std::string s)
    {
        s.resize(40, ' ');
        return s;
    }

    // Declared before parser because members are built in this order and parser takes a reference
    // to it.
    TeletextMemorySink sink;
    TeletextParser parser;
    int cc = 0;
};

TEST_F(TeletextParserTest, PageRowsLandAtTheirRecords)
{
    Header h;
    h.page = 0x100;
    h.subcode = 0x3F7F;
    h.national = 4;
    h.text = "Telvix 100";
    Send({Unit(HeaderPacket(h)), Unit(RowPacket(1, 5, "Row five"))});
    // Record 6405 is page 0x100, or 256, times 25 records plus row 5.
    const TeletextRowRecord r = sink.Record(6405);
    EXPECT_EQ(r.present, 1);
    EXPECT_EQ(r.page, 256);
    EXPECT_EQ(r.subcode, 0x3F7F);
    EXPECT_EQ(r.nationalOption, 4);
    EXPECT_EQ(r.row, 5);
    EXPECT_EQ(r.foregroundColour, 8);
    EXPECT_EQ(r.backgroundColour, 1);
    EXPECT_EQ(Row(0x100, 5), Padded("Row five"));
    // Row 0: the 32 display bytes, then 8 spaces.
    EXPECT_EQ(Row(0x100, 0), Padded("Telvix 100"));
    // Row 1 was not sent, so its record must stay untouched.
    EXPECT_EQ(sink.Record(6401).present, 0);
    EXPECT_TRUE(sink.pages.empty()) << "no row 23: not announced";
}

TEST_F(TeletextParserTest, Row23AnnouncesEachTime)
{
    Header h;
    h.page = 0x1A5;
    Send({Unit(HeaderPacket(h)), Unit(RowPacket(1, 23, "last")), Unit(RowPacket(1, 23, "again"))});
    // Each row 23 announces the page again, even without a new header, and the later text replaces
    // the earlier.
    EXPECT_EQ(sink.pages, (std::vector<int>{0x1A5, 0x1A5}));
    EXPECT_EQ(Row(0x1A5, 23), Padded("again"));
}

TEST_F(TeletextParserTest, MagazineZeroIsEight)
{
    Header h;
    h.page = 0x0F3;
    Send({Unit(HeaderPacket(h)), Unit(RowPacket(0, 2, "eight"))});
    // Magazine 0 on the wire stands for 8, so page 0x0F3 is stored, and names itself, as 0x8F3.
    EXPECT_EQ(sink.Record(0x8F3 * 25 + 2).page, 0x8F3);
    EXPECT_EQ(Row(0x8F3, 2), Padded("eight"));
}

TEST_F(TeletextParserTest, CodesAreStoredWithoutParityAttributesAndMosaicsKept)
{
    Header h;
    h.national = 4; // German: 0x5B is a capital A umlaut in text, never in the store
    std::vector<uint8_t> codes = {'A', 0x00, 'B', 0x11, 0x7F, 0x23, 0x5B, 0x07, 0x5B};
    // The codes include 0x00, 0x7F and colour attributes, so a store that replaced or translated
    // any of them would fail the comparison.
    Send({Unit(HeaderPacket(h)), Unit(RowPacket(1, 3, codes))});
    std::string want(codes.begin(), codes.end());
    EXPECT_EQ(Row(0x100, 3), Padded(want));
}

TEST_F(TeletextParserTest, RowsBeforeTheFirstHeaderAreLost)
{
    Send({Unit(RowPacket(1, 4, "early"))});
    // No header has opened a page in magazine 1 yet, so there is no record the row could belong
    // to.
    EXPECT_EQ(sink.writes, 0);
}

TEST_F(TeletextParserTest, MagazinesAssembleInParallel)
{
    Header a, b;
    a.page = 0x100;
    b.page = 0x200;
    // The header of magazine 2 comes between the header and the row of magazine 1, so one shared
    // current page would put "one" on page 0x200.
    Send({Unit(HeaderPacket(a)), Unit(HeaderPacket(b)), Unit(RowPacket(1, 1, "one")), Unit(RowPacket(2, 1, "two"))});
    EXPECT_EQ(Row(0x100, 1), Padded("one"));
    EXPECT_EQ(Row(0x200, 1), Padded("two"));
}

TEST_F(TeletextParserTest, SubtitleRowsAreTrimmedAndGoToTheDecoderAsText)
{
    Header h;
    h.page = 0x888;
    h.subtitle = true;
    h.national = 4;
    // The first visible code is G in column 4 and the last is 0x5B in column 10, so seven codes
    // are left after trimming.
    std::vector<uint8_t> row20 = {' ', 0x0B, 0x0B, 0x03, 'G', 'r', 0x7E, 0x7D, 'e', ' ', 0x5B, ' ', ' ', 0x0A};
    // Nothing visible here: the row is still stored and present, but as 40 NULs.
    std::vector<uint8_t> blank = {' ', 0x0B, ' ', 0x0A};
    Send({Unit(HeaderPacket(h), 3), Unit(RowPacket(8, 20, row20), 3), Unit(RowPacket(8, 22, blank), 3)}, 90000);
    // Store: codes from the first to the last visible column, attributes
    // as spaces, NUL-padded.
    std::string want("Gr\x7E\x7D"
                     "e [",
                     7);
    want.resize(40, '\0');
    // Subtitle rows go to an area of their own, at 4096 plus the row, not at 0x888 * 25.
    EXPECT_EQ(sink.Text(4096 + 20), want);
    EXPECT_EQ(sink.Text(4118), std::string(40, '\0'));
    EXPECT_EQ(sink.Record(4118).row, 22);
    EXPECT_TRUE(sink.pages.empty()) << "subtitle pages are never announced";
    // One text page per packet; the last one has both rows.
    ASSERT_EQ(sink.subtitles.size(), 3u);
    const TeletextTextPage& p = sink.subtitles.back();
    EXPECT_EQ(p.startMs, 0);
    EXPECT_EQ(p.stopMs, 0);
    // The decoder's text is translated, unlike the store: with German, 0x7E becomes 0xDF, 0x7D
    // becomes 0xFC and 0x5B becomes 0xC4 in Windows-1252.
    EXPECT_STREQ(p.rows[20], "Gr\xDF\xFC"
                             "e \xC4");
    EXPECT_STREQ(p.rows[22], "");
    EXPECT_STREQ(p.rows[21], "");
}

TEST_F(TeletextParserTest, SubtitleTextHoldsOnlyItsOwnTransmission)
{
    Header h;
    h.page = 0x888;
    h.subtitle = true;
    Send({Unit(HeaderPacket(h), 3), Unit(RowPacket(8, 20, "first"), 3), Unit(RowPacket(8, 21, "second"), 3)});
    // Repeats the page without row 20, so a text page that was not emptied by the new header would
    // still show "first".
    Send({Unit(HeaderPacket(h), 3), Unit(RowPacket(8, 21, "third"), 3)});
    const TeletextTextPage& p = sink.subtitles.back();
    EXPECT_STREQ(p.rows[20], "");
    EXPECT_STREQ(p.rows[21], "third");
    // Without erase the store keeps the earlier row; with it, not.
    EXPECT_EQ(sink.Text(4096 + 20).substr(0, 5), "first");
    h.erase = true;
    Send({Unit(HeaderPacket(h), 3), Unit(RowPacket(8, 22, "fourth"), 3)});
    // Rows 20 and 21 came from earlier transmissions; the erase flag removes both before row 22 is
    // stored.
    EXPECT_EQ(sink.Record(4096 + 20).present, 0);
    EXPECT_EQ(sink.Record(4096 + 21).present, 0);
    EXPECT_EQ(sink.Text(4096 + 22).substr(0, 6), "fourth");
}

TEST_F(TeletextParserTest, EraseClearsANormalPageOnly)
{
    Header h;
    h.page = 0x150;
    Send({Unit(HeaderPacket(h)), Unit(RowPacket(1, 7, "old row")), Unit(RowPacket(1, 8, "kept"))});
    h.page = 0x151;
    Send({Unit(HeaderPacket(h)), Unit(RowPacket(1, 7, "other page"))});
    h.page = 0x150;
    // Row 7 is not sent again, which shows that a header alone does not clear its page.
    Send({Unit(HeaderPacket(h)), Unit(RowPacket(1, 8, "new"))});
    EXPECT_EQ(Row(0x150, 7), Padded("old row")) << "no erase: earlier rows stay";
    h.erase = true;
    Send({Unit(HeaderPacket(h)), Unit(RowPacket(1, 9, "fresh"))});
    EXPECT_EQ(sink.Record(0x150 * 25 + 7).present, 0);
    EXPECT_EQ(sink.Record(0x150 * 25 + 8).present, 0);
    EXPECT_EQ(Row(0x150, 9), Padded("fresh"));
    // The erase must stop at the 25 records of page 0x150, as page 0x151 follows directly after
    // them.
    EXPECT_EQ(Row(0x151, 7), Padded("other page"));
}

TEST_F(TeletextParserTest, TimesAreMillisecondsFromTheFirstPts)
{
    Header h;
    h.page = 0x888;
    h.subtitle = true;
    Send({Unit(HeaderPacket(h), 3)}, 900000);
    // PTS ticks run at 90 kHz, so 45000 ticks after the first PTS are 500 ms.
    Send({Unit(HeaderPacket(h), 3)}, 900000 + 45000);
    ASSERT_EQ(sink.subtitles.size(), 2u);
    EXPECT_EQ(sink.subtitles[0].startMs, 0);
    EXPECT_EQ(sink.subtitles[1].startMs, 500);
    EXPECT_EQ(sink.subtitles[1].stopMs, 500);
}

TEST_F(TeletextParserTest, DamagedAddressesAndHeadersAreDropped)
{
    Header h;
    h.page = 0x123;
    Send({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "good"))});
    // A row whose address byte has two bits wrong.
    std::vector<uint8_t> bad = RowPacket(1, 2, "bad address");
    // Two wrong bits are at distance 2 from the codewords, where Hamming 8/4 can detect the damage
    // but not correct it.
    bad[0] ^= 0x03;
    // A header whose page tens cannot be read: the rows after it are lost.
    std::vector<uint8_t> header = HeaderPacket(h);
    header[3] ^= 0x81;
    // Page 0x123 is still open from the first Send. The unreadable header has to close it, or
    // "orphan" would land in its row 3.
    Send({Unit(bad), Unit(header), Unit(RowPacket(1, 3, "orphan"))});
    EXPECT_EQ(sink.Record(0x123 * 25 + 2).present, 0);
    EXPECT_EQ(sink.Record(0x123 * 25 + 3).present, 0);
    // One bit wrong is corrected.
    std::vector<uint8_t> fixable = RowPacket(1, 4, "corrected");
    fixable[1] ^= 0x10;
    Send({Unit(HeaderPacket(h)), Unit(fixable)});
    EXPECT_EQ(Row(0x123, 4), Padded("corrected"));
}

TEST_F(TeletextParserTest, UnitsOtherThanEbuTeletextAreSkippedByTheirLength)
{
    Header h;
    // The length byte 0x0A covers the ten bytes after it, so the next unit starts 12 bytes on; a
    // fixed step of a full unit would lose the place.
    std::vector<uint8_t> odd = {0x2C, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; // inverted teletext id, short
    std::vector<uint8_t> vps = Unit(RowPacket(1, 6, "not teletext"));
    // Only the unit id changes and the content stays a valid row 6, so the id alone must cause the
    // skip.
    vps[0] = 0xC3;
    Send({Unit(HeaderPacket(h)), odd, vps, Unit(RowPacket(1, 5, "after"))});
    EXPECT_EQ(Row(0x100, 5), Padded("after"));
    EXPECT_EQ(sink.Record(0x100 * 25 + 6).present, 0);
}

TEST_F(TeletextParserTest, LongPesIsDecoded)
{
    Header h;
    std::vector<std::vector<uint8_t>> units = {Unit(HeaderPacket(h))};
    for (int i = 0; i < 60; ++i)
        units.push_back(Unit(RowPacket(1, 1 + i % 23, "row " + std::to_string(i))));
    const std::vector<uint8_t> pes = Pes(units);
    ASSERT_GT(pes.size(), 2000u);
    Feed(Packets(pes, kPid, &cc));
    // Rows repeat every 23 units: row 15 is written for i = 14 and again for i = 37, since 1 + 37
    // % 23 = 15, and the later text stays.
    EXPECT_EQ(Row(0x100, 15), Padded("row 37"));
}

TEST_F(TeletextParserTest, RejectedPesDoesNotCostTheNextOne)
{
    Header h;
    std::vector<uint8_t> ts =
        Packets(Pes({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "wrong id"))}, -1, 0xBD, 0x20), kPid, &cc);
    h.page = 0x101;
    // Follows the rejected PES in the same sample, so the parser must be ready for a new start at
    // once.
    std::vector<uint8_t> next = Ts({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "decoded"))});
    ts.insert(ts.end(), next.begin(), next.end());
    Feed(ts);
    EXPECT_EQ(sink.Record(0x100 * 25 + 1).present, 0) << "data identifier 0x20 is not teletext";
    EXPECT_EQ(Row(0x101, 1), Padded("decoded"));
}

TEST_F(TeletextParserTest, ContinuityGapDropsThePesUnlessFlagged)
{
    Header h;
    std::vector<uint8_t> ts = Ts({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "gap")), Unit(RowPacket(1, 2, "x")),
                                  Unit(RowPacket(1, 3, "y")), Unit(RowPacket(1, 4, "z"))});
    ASSERT_EQ(ts.size(), 2 * 188u);
    // Raises only the low four bits, where the counter wraps from 15 to 0, and keeps the flags
    // above them.
    ts[188 + 3] = (ts[188 + 3] & 0xF0) | ((ts[188 + 3] + 1) & 0x0F); // skips a counter
    Feed(ts);
    // Even the rows that arrived before the gap are not stored, because a PES is decoded only once
    // it is complete.
    EXPECT_EQ(sink.writes, 0);
    // The same jump with the discontinuity indicator set is decoded.
    std::vector<uint8_t> flagged =
        Ts({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "flagged")), Unit(RowPacket(1, 2, "x")),
            Unit(RowPacket(1, 3, "y")), Unit(RowPacket(1, 4, "z"))});
    uint8_t* second = flagged.data() + 188;
    // Rebuild the second packet with a one-byte adaptation field carrying the flag.
    std::vector<uint8_t> payload(second + 4, second + 188);
    // 0x30 says that an adaptation field comes before the payload; the counter jumps by one as
    // above.
    second[3] = 0x30 | ((second[3] + 1) & 0x0F);
    // The field's length of 1 covers just the flags byte, in which 0x80 is the discontinuity
    // indicator.
    second[4] = 1;
    second[5] = 0x80;
    std::memcpy(second + 6, payload.data() + 2, 182);
    // The PES now lacks two bytes at its end: those were stuffing units.
    flagged[4 + 5] = static_cast<uint8_t>(flagged[4 + 5] - 2);
    Feed(flagged);
    EXPECT_EQ(Row(0x100, 1), Padded("flagged"));
}

TEST_F(TeletextParserTest, DamagedPacketsAreDroppedAloneAndParsingResumes)
{
    Header h;
    std::vector<uint8_t> ts = Ts({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "lost"))});
    std::vector<uint8_t> bad = ts;
    bad[0] = 0x46; // no sync byte
    h.page = 0x102;
    std::vector<uint8_t> next = Ts({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "next"))});
    // An adaptation field longer than a packet allows.
    std::vector<uint8_t> af = Ts({Unit(HeaderPacket(h)), Unit(RowPacket(1, 2, "too long"))});
    af[3] |= 0x20;
    // A length of 183 fills the packet, as 4 + 1 + 183 = 188, and leaves no room for the payload
    // that the header still announces.
    af[4] = 183;
    h.page = 0x103;
    std::vector<uint8_t> last = Ts({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "resumed"))});
    std::vector<uint8_t> all = bad;
    for (const auto* part : {&next, &af, &last})
        all.insert(all.end(), part->begin(), part->end());
    // 100 bytes are less than a packet, so the sync byte at their start must not lead to a read
    // past the end.
    all.resize(all.size() + 100, 0x47); // a partial packet at the end
    Feed(all);
    EXPECT_EQ(sink.Record(0x100 * 25 + 1).present, 0);
    EXPECT_EQ(Row(0x102, 1), Padded("next"));
    // The packet with the bad adaptation field was built while h.page was 0x102, so its row would
    // have shown up here.
    EXPECT_EQ(sink.Record(0x102 * 25 + 2).present, 0);
    EXPECT_EQ(Row(0x103, 1), Padded("resumed"));
}

TEST(TeletextParserPid, MappingSetsThePidAndARemapIsReportedOnce)
{
    TeletextMemorySink sink;
    TeletextParser parser(sink);
    parser.Start();
    sink.mappedPid = 0x103;
    int cc = 0;
    Header h;
    std::vector<uint8_t> ts = Packets(Pes({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "one"))}), 0x103, &cc);
    ASSERT_EQ(ts.size(), 188u);
    parser.ProcessSample(ts.data(), ts.size());
    EXPECT_EQ(parser.Pid(), 0x103);
    EXPECT_EQ(sink.writes, 0) << "the packet that set the PID is dropped";
    // The same packet again: the PID is known now, so this time it is decoded.
    parser.ProcessSample(ts.data(), ts.size());
    EXPECT_GT(sink.writes, 0);
    EXPECT_EQ(sink.pidChanges, 0) << "the first mapping is no change";
    sink.mappedPid = 0x203;
    cc = 0;
    std::vector<uint8_t> moved = Packets(Pes({Unit(HeaderPacket(h)), Unit(RowPacket(1, 2, "two"))}), 0x203, &cc);
    parser.ProcessSample(moved.data(), moved.size());
    // The first pass only makes the parser take over the new PID, and the second one is decoded.
    // The change must be counted once for both.
    parser.ProcessSample(moved.data(), moved.size());
    EXPECT_EQ(sink.pidChanges, 1);
    EXPECT_EQ(parser.Pid(), 0x203);
    EXPECT_EQ(sink.Text(0x100 * 25 + 2).substr(0, 3), "two");
}

TEST(TeletextParserPid, WithoutAMappingTheFirstTeletextPesNamesThePid)
{
    TeletextMemorySink sink;
    TeletextParser parser(sink);
    parser.Start();
    int cc = 0;
    Header h;
    // Stream id 0xE0 is video, so PID 0x100 must be passed over although it comes first and holds
    // teletext units.
    std::vector<uint8_t> other = Packets(Pes({Unit(HeaderPacket(h))}, -1, 0xE0), 0x100, &cc);
    std::vector<uint8_t> ts = Packets(Pes({Unit(HeaderPacket(h)), Unit(RowPacket(1, 1, "found"))}), 0x104, &cc);
    other.insert(other.end(), ts.begin(), ts.end());
    parser.ProcessSample(other.data(), other.size());
    EXPECT_EQ(parser.Pid(), 0x104);
    // The packet that reveals the PID is sent once, so it has to be decoded as well, unlike the
    // one that only confirms a mapping.
    EXPECT_EQ(sink.Text(0x100 * 25 + 1).substr(0, 5), "found");
    EXPECT_EQ(sink.pidChanges, 0);
}

} // namespace
