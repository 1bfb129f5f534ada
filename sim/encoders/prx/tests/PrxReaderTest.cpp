/*
 * Checks ReadPrx against one small profile, kPal, with a sound stream and a picture stream. The
 * first two tests read it in its text encodings and compare the fields, including those the reader
 * derives when an attribute is left out. The last one breaks the same text in one place at a time
 * and expects a refusal that leaves the caller's profile as it was. The variants are made by text
 * replacement, so they depend on the exact wording and line breaks of kPal.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PrxReader.h"

using tvx::prx::PrxProfile;
using tvx::prx::ReadPrx;

namespace {

// A profile as the suite's "PAL_" files hold one: sound and a picture.
const char kPal[] = R"(<profile version="589824" storageformat="1" name="PAL_Test" description="">
  <streamconfig majortype="{73647561-0000-0010-8000-00AA00389B71}" streamnumber="1" streamname="Audio Stream"
                inputname="Audio409" bitrate="64016" bufferwindow="-1">
    <wmmediatype subtype="{00000161-0000-0010-8000-00AA00389B71}" bfixedsizesamples="1">
      <waveformatex wFormatTag="353" nChannels="2" nSamplesPerSec="44100" nAvgBytesPerSec="8002"/>
    </wmmediatype>
  </streamconfig>
  <!-- the picture -->
  <streamconfig majortype="{73646976-0000-0010-8000-00AA00389B71}" streamnumber="2" bitrate="800000">
    <videomediaprops maxkeyframespacing="80000000" quality="75"/>
    <wmmediatype subtype="{32564D57-0000-0010-8000-00AA00389B71}">
      <videoinfoheader dwbitrate="800000" avgtimeperframe="400000">
        <rcsource left="0" top="0" right="352" bottom="288"/>
        <bitmapinfoheader biwidth="352" biheight="288" biplanes="1" bibitcount="24"/>
      </videoinfoheader>
    </wmmediatype>
  </streamconfig>
</profile>)";

// Widens each character to a little-endian pair by adding a zero byte, which is right only for
// ASCII text such as kPal.
std::vector<uint8_t> Utf16(const std::string& s, bool bom)
{
    std::vector<uint8_t> out;
    if (bom)
        out = {0xFF, 0xFE};
    for (char c : s) {
        out.push_back(uint8_t(c));
        out.push_back(0);
    }
    return out;
}

// Changes the first occurrence only. It returns void because ASSERT_NE needs that, and a failed
// assertion leaves this helper but not the test that called it.
void Replace(std::string& s, const char* from, const char* to)
{
    const size_t at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, strlen(from), to);
}

TEST(PrxReader, ReadsStreamsOfUtf16AndPlainText)
{
    // Form 0 is UTF-16 with its mark, form 1 UTF-16 without one and form 2 plain 8-bit text; all
    // three must give the same profile.
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        // The subtraction leaves out the literal's closing NUL.
        std::vector<uint8_t> data =
            form == 2 ? std::vector<uint8_t>(kPal, kPal + sizeof kPal - 1) : Utf16(kPal, form == 0);
        PrxProfile p;
        ASSERT_TRUE(ReadPrx(data.data(), data.size(), p));
        EXPECT_EQ(p.name, "PAL_Test");
        ASSERT_EQ(p.streams.size(), 2u);
        EXPECT_FALSE(p.streams[0].video);
        EXPECT_EQ(p.streams[0].channels, 2);
        // Written as nSamplesPerSec in kPal, so this also covers attribute names in mixed case.
        EXPECT_EQ(p.streams[0].sampleRate, 44100);
        EXPECT_EQ(p.streams[0].bitRate, 64016u);
        EXPECT_TRUE(p.streams[1].video);
        EXPECT_EQ(p.streams[1].width, 352);
        EXPECT_EQ(p.streams[1].height, 288);
        // In units of 100 ns: 400000 is 40 ms, or 25 pictures per second.
        EXPECT_EQ(p.streams[1].frameTime, 400000);
        EXPECT_EQ(p.streams[1].bitRate, 800000u);
    }
}

// What the profile objects hand out beyond sizes and rates: names, numbers,
// the source rectangle, the subtype and the wave format, with the defaults
// a profile may leave out.
TEST(PrxReader, ReadsNamesNumbersAndFormatDetails)
{
    std::string text = kPal;
    // Mixes named references with a hexadecimal one, 3C being '<', to cover both ways through the
    // unescaping.
    Replace(text, "description=\"\"", "description=\"Sound &amp; picture &#x3C;PAL&gt;\"");
    PrxProfile p;
    ASSERT_TRUE(ReadPrx(reinterpret_cast<const uint8_t*>(text.data()), text.size(), p));
    EXPECT_EQ(p.description, "Sound & picture <PAL>");
    const auto& a = p.streams[0];
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(a.name, "Audio Stream");
    EXPECT_EQ(a.connection, "Audio409");
    EXPECT_EQ(a.bufferWindow, 0xFFFFFFFFu); // -1: the runtime's default
    EXPECT_EQ(a.subtype, 0x161u);
    EXPECT_EQ(a.formatTag, 353);
    EXPECT_EQ(a.avgBytesPerSec, 8002u);
    EXPECT_EQ(a.blockAlign, 4); // not written: channels x 2 bytes
    const auto& v = p.streams[1];
    EXPECT_EQ(v.number, 2);
    EXPECT_EQ(v.subtype, 0x32564D57u); // WMV2
    EXPECT_EQ(v.videoBitRate, 800000u);
    EXPECT_EQ(v.sourceRight, 352);
    EXPECT_EQ(v.sourceBottom, 288);
    EXPECT_EQ(v.bitCount, 24);

    // Without a source rectangle the picture is the source; a stream
    // without a number is numbered by its place.
    std::string bare = kPal;
    // Cuts from the rectangle up to the next element. The rectangle is an empty element without a
    // closing tag, so the rest stays balanced.
    bare.erase(bare.find("<rcsource"), bare.find("<bitmapinfoheader") - bare.find("<rcsource"));
    // The picture is the second stream, so its place gives the number 2 again.
    Replace(bare, " streamnumber=\"2\"", "");
    Replace(bare, "dwbitrate=\"800000\"", "");
    // Reads into the profile already filled above; a success replaces it whole, so no streams of
    // the first reading remain.
    ASSERT_TRUE(ReadPrx(reinterpret_cast<const uint8_t*>(bare.data()), bare.size(), p));
    EXPECT_EQ(p.streams[1].number, 2);
    EXPECT_EQ(p.streams[1].sourceRight, 352);
    EXPECT_EQ(p.streams[1].sourceBottom, 288);
    EXPECT_EQ(p.streams[1].videoBitRate, 800000u); // the stream's
}

// Each change makes the text malformed: no profile comes out.
TEST(PrxReader, MalformedTextGivesNoProfile)
{
    const std::string good = kPal;
    // The replacement hits the first match only. For the bit rate that is the attribute of the
    // stream element, which comes before the dwbitrate of the picture header. The unquoted value
    // sits in an element the reader does not use, which shows that the syntax is checked there
    // too.
    const struct {
        const char* what;
        const char* from;
        const char* to;
    } cases[] = {
        {"unbalanced", "</wmmediatype>\n  </streamconfig>\n</profile>", "</streamconfig>\n</profile>"},
        {"no kind", "{73646976-0000-0010-8000-00AA00389B71}", "{00000000-0000-0000-0000-000000000000}"},
        {"no picture size", "biwidth=\"352\" ", ""},
        {"size out of range", "biwidth=\"352\"", "biwidth=\"99999\""},
        {"rate not a number", "bitrate=\"800000\"", "bitrate=\"8x\""},
        {"no sample rate", "nSamplesPerSec=\"44100\"", "nSamplesPerSec=\"\""},
        {"unquoted value", "quality=\"75\"", "quality=75"},
        {"cut short", "</profile>", ""},
        {"no profile element", "<profile ", "<profiles "},
        {"stream number twice", "streamnumber=\"2\"", "streamnumber=\"1\""},
        {"stream number out of range", "streamnumber=\"2\"", "streamnumber=\"200\""},
        {"source rectangle out of range", "right=\"352\"", "right=\"5000\""},
        {"unknown character reference", "name=\"PAL_Test\"", "name=\"PAL&nbsp;Test\""},
        {"bare ampersand", "name=\"PAL_Test\"", "name=\"PAL & Test\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = good;
        const size_t at = s.find(c.from);
        // Without this, a later edit of kPal could leave a case with nothing to replace.
        ASSERT_NE(at, std::string::npos);
        s.replace(at, strlen(c.from), c.to);
        PrxProfile p;
        // A marker to show that a refused text leaves the caller's profile unchanged.
        p.name = "untouched";
        EXPECT_FALSE(ReadPrx(reinterpret_cast<const uint8_t*>(s.data()), s.size(), p));
        EXPECT_EQ(p.name, "untouched");
    }
    PrxProfile p;
    EXPECT_FALSE(ReadPrx(nullptr, 0, p));
    // Well formed and balanced, but refused because a profile needs at least one stream.
    const std::string empty = "<profile name=\"x\"></profile>";
    EXPECT_FALSE(ReadPrx(reinterpret_cast<const uint8_t*>(empty.data()), empty.size(), p)); // no stream
}

} // namespace
