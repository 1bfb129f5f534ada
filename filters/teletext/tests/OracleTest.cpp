// The composed teletext of the test streams against libzvbi's reading of it
// (ffmpeg's teletext decoder, run at build time into one .srt file per
// page): every stored row through the national table is libzvbi's text, and
// the subtitle page handed to the decoder is that text in Windows-1252.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TeletextMemorySink.h"
#include "TeletextNational.h"
#include "TeletextParser.h"
#include "TestStreams.h"

using namespace tvx::ttx;

namespace {

// Decodes sequences of one to three bytes, enough for a char16_t without surrogates. A longer, cut
// off or stray sequence gives one question mark per byte that cannot be read, so it shows up as a
// mismatch.
std::u16string FromUtf8(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out += c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            out += static_cast<char16_t>((c & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            out += static_cast<char16_t>((c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            out += u'?';
            i += 1;
        }
    }
    return out;
}

// Drops spaces at both ends but a carriage return only at the back; a string of spaces becomes
// empty.
template <class S> S Trim(S s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && s[b] == ' ')
        ++b;
    return s.substr(b);
}

// The lines of the last subtitle event of libzvbi's output for a page, with
// the format's escapes undone.
std::vector<std::u16string> ZvbiLines(const std::string& stream, int page)
{
    std::string path = tvx::ts::test::StreamPath(stream) + ".ttx" + std::to_string(page) + ".srt";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> block, last;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An empty line ends an event. Several in a row do not wipe last, because only a block
        // with lines replaces it.
        if (line.empty()) {
            if (!block.empty())
                last = block;
            block.clear();
        } else {
            block.push_back(line);
        }
    }
    // Takes the final event when the file ends without an empty line after it.
    if (!block.empty())
        last = block;
    std::vector<std::u16string> out;
    for (size_t i = 2; i < last.size(); ++i) { // after the number and the times
        std::string t;
        for (size_t k = 0; k < last[i].size(); ++k) {
            // Drops the backslash and keeps the character after it; a backslash at the end of a
            // line stays.
            if (last[i][k] == '\\' && k + 1 < last[i].size())
                ++k;
            t += last[i][k];
        }
        out.push_back(Trim(FromUtf8(t)));
    }
    return out;
}

// Turns stored codes into comparable text: cells that TeletextTextCells does not mark as text
// become spaces, the others go through the national table. The flag array limits codes to 40, one
// row.
std::u16string StoredText(int option, const std::string& codes)
{
    std::vector<uint8_t> c(codes.begin(), codes.end());
    bool text[40];
    TeletextTextCells(c.data(), c.size(), text);
    std::u16string out;
    for (size_t i = 0; i < c.size(); ++i)
        out += text[i] ? static_cast<char16_t>(TeletextNationalUnicode(option, c[i])) : u' ';
    return Trim(out);
}

std::string ToWindows1252(const std::u16string& s)
{
    std::string out;
    for (char16_t ch : s)
        out += static_cast<char>(TeletextUnicodeToWindows1252(ch));
    return out;
}

// The stream's teletext PID, packet by packet, as the demultiplexer hands it.
void ParseStream(const std::string& name, TeletextMemorySink& sink)
{
    // A failed ASSERT leaves only this function, so the calling test goes on with a sink that got
    // no pages.
    const std::vector<uint8_t> ts = tvx::ts::test::ReadStream(name);
    ASSERT_FALSE(ts.empty()) << name;
    const int pid = tvx::ts::test::ReadManifest(name).services.at(0).teletext;
    ASSERT_GT(pid, 0);
    sink.mappedPid = pid;
    TeletextParser parser(sink);
    parser.Start();
    std::vector<uint8_t> sample;
    for (size_t off = 0; off + 188 <= ts.size(); off += 188) {
        const uint8_t* p = ts.data() + off;
        if (((p[1] & 0x1F) << 8 | p[2]) != pid)
            continue;
        sample.insert(sample.end(), p, p + 188);
        // Hands over eight packets at a time, 1504 bytes, so the parser has to carry a PES across
        // samples.
        if (sample.size() == 188 * 8) {
            parser.ProcessSample(sample.data(), sample.size());
            sample.clear();
        }
    }
    // The remaining packets, fewer than eight, would otherwise be lost.
    parser.ProcessSample(sample.data(), sample.size());
}

// Compares a whole page: the header on its own, then the rows with visible text in order. Row
// numbers are not compared, since the .srt lines carry none.
void ExpectPageAgrees(const TeletextMemorySink& sink, const std::string& stream, int page)
{
    SCOPED_TRACE(page);
    // Reads the decimal digits as hexadecimal, since the store numbers pages that way: 100 becomes
    // 0x100, or 256, and its header is record 256 * 25 = 6400.
    const int number = std::stoi(std::to_string(page), nullptr, 16);
    const std::vector<std::u16string> zvbi = ZvbiLines(stream, page);
    ASSERT_FALSE(zvbi.empty());
    const TeletextRowRecord header = sink.Record(number * 25);
    ASSERT_EQ(header.present, 1);
    ASSERT_GE(header.nationalOption, 0);
    ASSERT_LE(header.nationalOption, 6);
    // libzvbi shows the page number ("300.00 ") before the header's text.
    EXPECT_EQ(StoredText(header.nationalOption, sink.Text(number * 25).substr(0, 32)), zvbi[0].substr(7));
    std::vector<std::u16string> rows;
    for (int r = 1; r < 24; ++r) {
        const TeletextRowRecord rec = sink.Record(number * 25 + r);
        if (rec.present) {
            std::u16string t = StoredText(header.nationalOption, sink.Text(number * 25 + r));
            // A blank row is left out because an empty line would end the event in the .srt file,
            // so it has no counterpart there.
            if (!t.empty())
                rows.push_back(t);
        }
    }
    EXPECT_EQ(rows, std::vector<std::u16string>(zvbi.begin() + 1, zvbi.end()));
}

void ExpectSubtitleAgrees(const TeletextMemorySink& sink, const std::string& stream, int page)
{
    SCOPED_TRACE(page);
    ASSERT_FALSE(sink.subtitles.empty());
    const std::vector<std::u16string> zvbi = ZvbiLines(stream, page);
    ASSERT_FALSE(zvbi.empty());
    // The parser hands over a text page after each packet of a subtitle page, so only the last one
    // has all the rows.
    const TeletextTextPage& p = sink.subtitles.back();
    // The first seven characters are the page number that libzvbi puts before the header text, as
    // in "888.00 ".
    EXPECT_EQ(Trim(std::string(p.rows[0])), ToWindows1252(zvbi[0].substr(7)));
    std::vector<std::string> rows, want;
    for (int r = 1; r < kTeletextTextPageRows; ++r)
        if (p.rows[r][0])
            rows.push_back(Trim(std::string(p.rows[r])));
    for (size_t i = 1; i < zvbi.size(); ++i)
        want.push_back(ToWindows1252(zvbi[i]));
    EXPECT_EQ(rows, want);
}

TEST(TeletextOracle, ComposedPagesAsLibzvbiReadsThem)
{
    TeletextMemorySink sink;
    ParseStream("basic188", sink);
    for (int page : {100, 101})
        ExpectPageAgrees(sink, "basic188", page);
    ExpectSubtitleAgrees(sink, "basic188", 888);
    EXPECT_FALSE(sink.pages.empty());
}

TEST(TeletextOracle, EveryNationalOptionAsLibzvbiReadsIt)
{
    TeletextMemorySink sink;
    ParseStream("national", sink);
    for (int option = 0; option <= 6; ++option) {
        // Adding to the decimal number works because option stays below 10: 300 + 6 is read as
        // page 0x306.
        ExpectPageAgrees(sink, "national", 300 + option);
        // Each page takes 25 records, so this is the header record of page 0x300 + option.
        EXPECT_EQ(sink.Record(0x300 * 25 + option * 25).nationalOption, option);
    }
    ExpectSubtitleAgrees(sink, "national", 399);
    // Option 7 is English (libzvbi reads it as a plain subset).
    EXPECT_EQ(sink.Record(0x307 * 25).nationalOption, 7);
    EXPECT_EQ(StoredText(7, sink.Text(0x307 * 25 + 2)), StoredText(0, sink.Text(0x300 * 25 + 2)));
}

} // namespace
