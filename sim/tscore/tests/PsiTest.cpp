// PSI/SI parsing of hand-made tables: DVB text tables, times, and tables
// whose inner lengths do not add up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Crc32.h"
#include "Psi.h"

using namespace tvx::ts;

namespace {

// Builds a section in the long form: 8 header bytes, the body and a valid CRC. The length field
// counts what follows its own two bytes, so a 3-byte body gives 5 + 3 + 4 = 12 and a section of 15
// bytes. The body must keep that length within 12 bits, or it would spill into the flag bits of
// 0xB0. The byte 0xC1 means version 0, currently valid.
std::vector<uint8_t> Long(uint8_t tid, uint16_t ext, const std::vector<uint8_t>& body)
{
    size_t len = 5 + body.size() + 4;
    std::vector<uint8_t> s = {tid,
                              static_cast<uint8_t>(0xB0 | (len >> 8)),
                              static_cast<uint8_t>(len & 0xFF),
                              static_cast<uint8_t>(ext >> 8),
                              static_cast<uint8_t>(ext),
                              0xC1,
                              0,
                              0};
    s.resize(8 + body.size());
    std::copy(body.begin(), body.end(), s.begin() + 8);
    // Taken before the CRC bytes are appended, and stored high byte first, as the section format
    // requires.
    uint32_t crc = Crc32Mpeg(s.data(), s.size());
    for (int k = 3; k >= 0; --k)
        s.push_back(static_cast<uint8_t>(crc >> (8 * k)));
    return s;
}

std::string Text(std::vector<uint8_t> b)
{
    return Utf16ToUtf8(DecodeDvbText(b.data(), b.size()));
}

} // namespace

TEST(DvbText, CharacterTables)
{
    struct Case {
        std::vector<uint8_t> in;
        std::string out;
    };
    // A first byte below 0x20 selects the character table; text without one is read as ISO 6937,
    // where the accent comes before its letter. Unicode puts a combining mark after the base,
    // hence '#' and then CC 81. Some expected strings are split in two because a hex escape would
    // otherwise swallow the letters after it, such as the "be" of "ber".
    std::vector<Case> cases = {
        {{'A', 'b', 'c'}, "Abc"},
        {{0xC8, 'u', 'b', 'e', 'r', 0xFB},
         "\xC3\xBC"
         "ber\xC3\x9F"},                                     // ISO 6937 diacritic + sharp s
        {{0xC2, 'e', 't', 0xC2, '#'}, "\xC3\xA9t#\xCC\x81"}, // no composed form: base + mark
        {{0x05, 'G', 0xFC, 0xDD}, "G\xC3\xBC\xC4\xB0"},      // ISO 8859-9
        {{0x10, 0x00, 0x01, 0xE9}, "\xC3\xA9"},              // ISO 8859-1 by number
        {{0x01, 0xB0, 0xE0}, "\xD0\x90\xD1\x80"},            // ISO 8859-5 Cyrillic
        {{0x15, 0xC3, 0xA7, 'a'},
         "\xC3\xA7"
         "a"},                                        // UTF-8
        {{0x15, 0xC3}, "\xEF\xBF\xBD"},               // cut UTF-8
        {{0x11, 0x00, 'h', 0x04, 0x10}, "h\xD0\x90"}, // UCS-2
        {{'a', 0x86, 'b', 0x8A, 'c'}, "ab\nc"},       // emphasis and line break
        {{0x10, 0x00}, ""},                           // cut selector
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.in), c.out);
}

TEST(DvbTime, MjdAndBcd)
{
    // The first two bytes are the Modified Julian Date, 0xC079 = 49273; the other three are hours,
    // minutes and seconds in BCD.
    const uint8_t t[5] = {0xC0, 0x79, 0x12, 0x45, 0x00}; // 1993-10-13 12:45:00
    CivilTime c = ToCivil(DecodeMjdTime(t));
    EXPECT_EQ(c.year, 1993);
    EXPECT_EQ(c.month, 10);
    EXPECT_EQ(c.day, 13);
    EXPECT_EQ(c.hour, 12);
    EXPECT_EQ(c.minute, 45);
    // The low digit of 0x1A is 10, which is not BCD, so the whole time is undefined although the
    // date is good.
    const uint8_t bad[5] = {0xC0, 0x79, 0x1A, 0x45, 0x00};
    EXPECT_EQ(DecodeMjdTime(bad), EitEvent::kUndefinedTime);
    const uint8_t undef[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(DecodeMjdTime(undef), EitEvent::kUndefinedTime);
    // 1 h 30 min 5 s: 3600 + 1800 + 5 = 5405 seconds.
    const uint8_t d[3] = {0x01, 0x30, 0x05};
    EXPECT_EQ(DecodeBcdDuration(d), 5405);
}

TEST(PsiParse, PmtWithDescriptors)
{
    std::vector<uint8_t> body = {0xE1, 0x00, 0xF0, 0x00}; // PCR PID 0x100, no program info
    // Each stream entry is a type, a 13-bit PID under three set bits (0xE100 is PID 0x100) and a
    // 12-bit length of the descriptors that follow. The lengths must match the bytes given: 0xF006
    // in the audio entry covers tag, length, three letters and the audio type.
    std::vector<uint8_t> video = {0x02, 0xE1, 0x00, 0xF0, 0x00};
    std::vector<uint8_t> audio = {0x03, 0xE1, 0x01, 0xF0, 0x06, 0x0A, 0x04, 'd', 'e', 'u', 0x00};
    std::vector<uint8_t> ttx = {0x06, 0xE1, 0x03, 0xF0, 0x07, 0x56, 0x05, 'e', 'n', 'g', 0x10, 0x88};
    std::vector<uint8_t> sub = {0x06, 0xE1, 0x04, 0xF0, 0x0A, 0x59, 0x08, 'f', 'r', 'a', 0x10, 0x00, 0x01, 0x00, 0x02};
    for (auto* v : {&video, &audio, &ttx, &sub})
        body.insert(body.end(), v->begin(), v->end());
    auto s = Long(0x02, 0x0101, body);
    PmtTable pmt;
    ASSERT_TRUE(ParsePmt(s.data(), s.size(), pmt));
    EXPECT_EQ(pmt.program, 0x0101);
    EXPECT_EQ(pmt.pcrPid, 0x100);
    ASSERT_EQ(pmt.streams.size(), 4u);
    EXPECT_TRUE(IsVideoStreamType(pmt.streams[0].type));
    EXPECT_TRUE(IsAudioStream(pmt.streams[1]));
    EXPECT_EQ(pmt.streams[1].lang, "deu");
    // Teletext and subtitles share stream type 0x06, so only the descriptors 0x56 and 0x59 tell
    // them apart. In the teletext byte 0x10 the upper five bits give type 2 and the lower three
    // magazine 0.
    ASSERT_EQ(pmt.streams[2].teletext.size(), 1u);
    EXPECT_EQ(pmt.streams[2].teletext[0].type, 2);     // subtitle page
    EXPECT_EQ(pmt.streams[2].teletext[0].magazine, 0); // magazine 8
    EXPECT_EQ(pmt.streams[2].teletext[0].page, 0x88);
    ASSERT_EQ(pmt.streams[3].subtitles.size(), 1u);
    EXPECT_EQ(pmt.streams[3].subtitles[0].compositionPage, 1);
    EXPECT_EQ(pmt.streams[3].subtitles[0].ancillaryPage, 2);
}

TEST(PsiParse, InnerLengthsPastTheSectionAreRefused)
{
    struct Case {
        const char* what;
        uint8_t tid;
        std::vector<uint8_t> body;
    };
    // Long gives each of these a correct outer length and CRC, so only the inner length is wrong.
    // The ES info case, for instance, claims 9 bytes where 2 are left in the body, and the PAT
    // entry has 3 of its 4 bytes.
    std::vector<Case> cases = {
        {"PMT program info past the end", 0x02, {0xE1, 0x00, 0xF0, 0x40}},
        {"PMT ES info past the end", 0x02, {0xE1, 0x00, 0xF0, 0x00, 0x02, 0xE1, 0x00, 0xF0, 0x09, 0x0A, 0x01}},
        {"PMT descriptor past its loop", 0x02, {0xE1, 0x00, 0xF0, 0x02, 0x0A, 0x05}},
        {"SDT service loop past the end", 0x42, {0x00, 0x01, 0xFF, 0x00, 0x01, 0xFF, 0x80, 0x30}},
        {"NIT network loop past the end", 0x40, {0xF0, 0x20, 0x40, 0x01}},
        {"EIT event past the end",
         0x4E,
         {0, 1, 0, 2, 1, 0x4E, 0x00, 0x01, 0xC0, 0x79, 0x12, 0x00, 0x00, 0x00, 0x30, 0x00, 0x80, 0x40}},
        {"PAT with a cut entry", 0x00, {0x00, 0x01, 0xE0}},
    };
    for (const Case& c : cases) {
        auto s = Long(c.tid, 1, c.body);
        // Starts as true so that only a parser's refusal can make the case pass.
        bool ok = true;
        switch (c.tid) {
        case 0x00: {
            PatTable t;
            ok = ParsePat(s.data(), s.size(), t);
            break;
        }
        case 0x02: {
            PmtTable t;
            ok = ParsePmt(s.data(), s.size(), t);
            break;
        }
        case 0x40: {
            NitTable t;
            ok = ParseNit(s.data(), s.size(), t);
            break;
        }
        case 0x42: {
            SdtTable t;
            ok = ParseSdt(s.data(), s.size(), t);
            break;
        }
        default: {
            EitTable t;
            ok = ParseEit(s.data(), s.size(), t);
            break;
        }
        }
        EXPECT_FALSE(ok) << c.what;
    }
}
