/*
 * Turns PSI/SI sections into tables, and DVB text, dates and durations into plain values. The
 * table parsers first have LongBody check the header and cut out the body, then walk its loops,
 * testing each length against the enclosing loop before reading on; descriptor blocks go through
 * ParseDescriptors. A parser clears its output once the header has passed, so a false return after
 * that can leave it partly filled, and it should be used only on true. Nothing here keeps state
 * between calls, so tables spread over several sections must be joined by the caller.
 */
#include "Psi.h"

#include "Section.h"

namespace tvx::ts {

namespace {

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint16_t Len12(const uint8_t* p)
{
    return static_cast<uint16_t>(((p[0] & 0x0F) << 8) | p[1]);
}

// The body of a long-form section: after the 8 header bytes, before the CRC.
bool LongBody(const uint8_t* s, size_t size, uint8_t wantMin, uint8_t wantMax, SectionHeader& h, const uint8_t*& body,
              size_t& bodySize)
{
    // The section length counts from byte 3 on, so the whole section is 3 more than it. A length
    // of 13 gives 3 + 13 - 8 - 4 = 4 body bytes, one PAT entry. The sum is unsigned, so it needs a
    // length of at least 9.
    if (!ParseSectionHeader(s, size, h) || !h.syntax)
        return false;
    if (h.tableId < wantMin || h.tableId > wantMax)
        return false;
    body = s + 8;
    bodySize = 3 + size_t(h.sectionLength) - 8 - 4;
    return true;
}

// Needs three readable bytes and gives three characters back; unprintable bytes become '?', so the
// result can be compared and shown as plain ASCII.
std::string Lang(const uint8_t* p)
{
    std::string s;
    for (int i = 0; i < 3; ++i)
        s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return s;
}

// Which table a DVB text uses after its selector bytes.
enum class Charset {
    Iso6937,
    Latin1,
    Iso8859_5,
    Iso8859_7,
    Iso8859_9,
    Iso8859_15,
    Ucs2,
    Utf8
};

// Looks up the single character for a mark and its letter, such as 0xC2 and 'e' for 0xE9. A result
// of 0 means that there is none here, and DecodeDvbText then writes the letter and a combining
// mark instead.
char16_t ComposeDiacritic(uint8_t mark, char16_t base)
{
    struct C {
        uint8_t mark;
        char base;
        char16_t out;
    };
    static const C kTable[] = {
        {0xC1, 'A', 0xC0},  {0xC1, 'E', 0xC8},  {0xC1, 'I', 0xCC},  {0xC1, 'O', 0xD2},  {0xC1, 'U', 0xD9},
        {0xC1, 'a', 0xE0},  {0xC1, 'e', 0xE8},  {0xC1, 'i', 0xEC},  {0xC1, 'o', 0xF2},  {0xC1, 'u', 0xF9},
        {0xC2, 'A', 0xC1},  {0xC2, 'E', 0xC9},  {0xC2, 'I', 0xCD},  {0xC2, 'O', 0xD3},  {0xC2, 'U', 0xDA},
        {0xC2, 'Y', 0xDD},  {0xC2, 'a', 0xE1},  {0xC2, 'e', 0xE9},  {0xC2, 'i', 0xED},  {0xC2, 'o', 0xF3},
        {0xC2, 'u', 0xFA},  {0xC2, 'y', 0xFD},  {0xC2, 'C', 0x106}, {0xC2, 'c', 0x107}, {0xC2, 'N', 0x143},
        {0xC2, 'n', 0x144}, {0xC2, 'S', 0x15A}, {0xC2, 's', 0x15B}, {0xC2, 'Z', 0x179}, {0xC2, 'z', 0x17A},
        {0xC3, 'A', 0xC2},  {0xC3, 'E', 0xCA},  {0xC3, 'I', 0xCE},  {0xC3, 'O', 0xD4},  {0xC3, 'U', 0xDB},
        {0xC3, 'a', 0xE2},  {0xC3, 'e', 0xEA},  {0xC3, 'i', 0xEE},  {0xC3, 'o', 0xF4},  {0xC3, 'u', 0xFB},
        {0xC4, 'A', 0xC3},  {0xC4, 'N', 0xD1},  {0xC4, 'O', 0xD5},  {0xC4, 'a', 0xE3},  {0xC4, 'n', 0xF1},
        {0xC4, 'o', 0xF5},  {0xC8, 'A', 0xC4},  {0xC8, 'E', 0xCB},  {0xC8, 'I', 0xCF},  {0xC8, 'O', 0xD6},
        {0xC8, 'U', 0xDC},  {0xC8, 'a', 0xE4},  {0xC8, 'e', 0xEB},  {0xC8, 'i', 0xEF},  {0xC8, 'o', 0xF6},
        {0xC8, 'u', 0xFC},  {0xC8, 'y', 0xFF},  {0xC8, 'Y', 0x178}, {0xCA, 'A', 0xC5},  {0xCA, 'a', 0xE5},
        {0xCA, 'U', 0x16E}, {0xCA, 'u', 0x16F}, {0xCB, 'C', 0xC7},  {0xCB, 'c', 0xE7},  {0xCB, 'S', 0x15E},
        {0xCB, 's', 0x15F}, {0xCF, 'C', 0x10C}, {0xCF, 'c', 0x10D}, {0xCF, 'S', 0x160}, {0xCF, 's', 0x161},
        {0xCF, 'Z', 0x17D}, {0xCF, 'z', 0x17E}, {0xCF, 'E', 0x11A}, {0xCF, 'e', 0x11B}, {0xCF, 'R', 0x158},
        {0xCF, 'r', 0x159}, {0xCF, 'N', 0x147}, {0xCF, 'n', 0x148},
    };
    for (const C& c : kTable)
        if (c.mark == mark && char16_t(c.base) == base)
            return c.out;
    return 0;
}

// A result of 0 means no character, and the caller skips it. The row from 0xC0 is empty because
// DecodeDvbText takes the marks 0xC1 to 0xCF before it gets here.
char16_t Iso6937(uint8_t b)
{
    static const char16_t kHigh[96] = {
        0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x0024, 0x00A5, 0x0023, 0x00A7, 0x00A4, 0x2018, 0x201C, 0x00AB, 0x2190, 0x2191,
        0x2192, 0x2193, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00D7, 0x00B5, 0x00B6, 0x00B7, 0x00F7, 0x2019, 0x201D, 0x00BB,
        0x00BC, 0x00BD, 0x00BE, 0x00BF, 0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
        0,      0,      0,      0,      0,      0,      0x2015, 0x00B9, 0x00AE, 0x00A9, 0x2122, 0x266A, 0x00AC, 0x00A6,
        0,      0,      0,      0,      0x215B, 0x215C, 0x215D, 0x215E, 0x2126, 0x00C6, 0x0110, 0x00AA, 0x0126, 0,
        0x0132, 0x013F, 0x0141, 0x00D8, 0x0152, 0x00BA, 0x00DE, 0x0166, 0x014A, 0x0149, 0x0138, 0x00E6, 0x0111, 0x00F0,
        0x0127, 0x0131, 0x0133, 0x0140, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x0167, 0x014B, 0x00AD,
    };
    if (b < 0xA0)
        return b;
    return kHigh[b - 0xA0];
}

char16_t SingleByte(Charset cs, uint8_t b)
{
    if (b < 0xA0)
        return b;
    switch (cs) {
    // Apart from the four bytes tested first, this half follows the Unicode Cyrillic block at a
    // fixed distance: 0xB0 gives 0x0400 + 0x10 = 0x0410.
    case Charset::Iso8859_5:
        if (b == 0xA0)
            return 0xA0;
        if (b == 0xAD)
            return 0xAD;
        if (b == 0xF0)
            return 0x2116;
        if (b == 0xFD)
            return 0xA7;
        return static_cast<char16_t>(0x0400 + (b - 0xA0));
    case Charset::Iso8859_7:
        if (b == 0xA1)
            return 0x2018;
        if (b == 0xA2)
            return 0x2019;
        // Greek letters also sit at a fixed distance, so 0xC1 gives 0x0384 + 0x0D = 0x0391. The
        // bytes exempted in the test keep their own value.
        if (b >= 0xB4 && b != 0xB7 && b != 0xBB && b != 0xBD && b != 0xD2)
            return static_cast<char16_t>(0x0384 + (b - 0xB4));
        return b;
    case Charset::Iso8859_9:
        switch (b) {
        case 0xD0: return 0x11E;
        case 0xDD: return 0x130;
        case 0xDE: return 0x15E;
        case 0xF0: return 0x11F;
        case 0xFD: return 0x131;
        case 0xFE: return 0x15F;
        default: return b;
        }
    case Charset::Iso8859_15:
        switch (b) {
        case 0xA4: return 0x20AC;
        case 0xA6: return 0x160;
        case 0xA8: return 0x161;
        case 0xB4: return 0x17D;
        case 0xB8: return 0x17E;
        case 0xBC: return 0x152;
        case 0xBD: return 0x153;
        case 0xBE: return 0x178;
        default: return b;
        }
    default: return b;
    }
}

// A malformed sequence yields one U+FFFD and a step of one byte, so decoding picks up again at the
// next good lead byte. A sequence cut off by the end of the text yields one U+FFFD and stops.
void AppendUtf8(std::u16string& out, const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        uint8_t c = p[i];
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        if (i + len > n) {
            out += char16_t(0xFFFD);
            break;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Surrogate values, values past the Unicode range and overlong forms are refused. C0 80,
        // for example, decodes to 0 in two bytes, below the 0x80 that two bytes must at least
        // reach.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000) ||
            (len > 1 && cp < (len == 2   ? 0x80u
                              : len == 3 ? 0x800u
                                         : 0x10000u))) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        i += len;
        // DVB puts its control codes in the private range from 0xE080 to 0xE09F when text is
        // Unicode. The line break must be picked out before the test below drops the rest.
        if (cp == 0xE08A) {
            out += u'\n';
            continue;
        }
        if (cp >= 0xE080 && cp <= 0xE09F)
            continue;
        if (cp >= 0x10000) {
            // UTF-16 needs a surrogate pair here: 0x1F600 leaves 0xF600, which splits into 0xD83D
            // and 0xDE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
}

std::u16string DecodeLoopText(const uint8_t* p, size_t n)
{
    return DecodeDvbText(p, n);
}

} // namespace

// A first byte below 0x20 selects the character table and is not text; without one the text is ISO
// 6937. Selectors not listed are read as Latin-1. An empty text, or one that ends inside its
// selector, gives an empty string.
std::u16string DecodeDvbText(const uint8_t* p, size_t n)
{
    std::u16string out;
    if (n == 0)
        return out;
    Charset cs = Charset::Iso6937;
    size_t i = 0;
    uint8_t sel = p[0];
    if (sel < 0x20) {
        i = 1;
        switch (sel) {
        case 0x01: cs = Charset::Iso8859_5; break;
        case 0x03: cs = Charset::Iso8859_7; break;
        case 0x05: cs = Charset::Iso8859_9; break;
        case 0x0B: cs = Charset::Iso8859_15; break;
        case 0x10:
            if (n < 3)
                return out;
            i = 3;
            // The selector 0x10 is followed by a two-byte part number of ISO 8859, so 10 00 05
            // means Cyrillic and the text starts at the fourth byte.
            switch (Be16(p + 1)) {
            case 5: cs = Charset::Iso8859_5; break;
            case 7: cs = Charset::Iso8859_7; break;
            case 9: cs = Charset::Iso8859_9; break;
            case 15: cs = Charset::Iso8859_15; break;
            default: cs = Charset::Latin1; break;
            }
            break;
        case 0x11: cs = Charset::Ucs2; break;
        case 0x15: cs = Charset::Utf8; break;
        case 0x1F:
            if (n < 2)
                return out;
            i = 2;
            cs = Charset::Latin1;
            break;
        default: cs = Charset::Latin1; break;
        }
    }
    if (cs == Charset::Utf8) {
        AppendUtf8(out, p + i, n - i);
        return out;
    }
    if (cs == Charset::Ucs2) {
        // An odd byte left at the end is ignored, as it is only half a character.
        for (; i + 1 < n; i += 2) {
            char16_t c = Be16(p + i);
            if (c == 0xE08A)
                out += u'\n';
            else if (c >= 0xE080 && c <= 0xE09F)
                continue;
            else
                out += c;
        }
        return out;
    }
    for (; i < n; ++i) {
        uint8_t b = p[i];
        // In the single-byte tables 0x80 to 0x9F are control codes. Only the line break 0x8A has
        // an effect; emphasis marks and the like are dropped, so they never reach SingleByte or
        // Iso6937.
        if (b >= 0x80 && b < 0xA0) {
            if (b == 0x8A)
                out += u'\n';
            continue;
        }
        if (b < 0x20)
            continue;
        if (cs != Charset::Iso6937) {
            out += SingleByte(cs, b);
            continue;
        }
        if (b >= 0xC1 && b <= 0xCF) {
            // A diacritical mark comes before its letter.
            if (i + 1 < n) {
                char16_t base = p[i + 1];
                char16_t c = ComposeDiacritic(b, base);
                // The letter is used up together with its mark, whether or not a match was found;
                // otherwise the loop would write it a second time.
                ++i;
                if (c) {
                    out += c;
                } else if (base >= 0x20 && base < 0x80) {
                    static const char16_t kMarks[16] = {0,     0x300, 0x301, 0x302, 0x303, 0x304, 0x306, 0x307,
                                                        0x308, 0,     0x30A, 0x327, 0,     0x30B, 0x328, 0x30C};
                    // Unicode wants the combining mark after its letter, the reverse of the order
                    // in the stream: 0xC5 'a' has no entry in ComposeDiacritic and becomes 'a'
                    // followed by 0x304.
                    out += base;
                    if (kMarks[b - 0xC0])
                        out += kMarks[b - 0xC0];
                }
            }
            continue;
        }
        char16_t c = Iso6937(b);
        if (c)
            out += c;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Joins a surrogate pair back into one code point, which takes four bytes below:
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step skips the
            // second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Each half byte is one decimal digit, so 0x45 is 45. A digit above 9 gives -1, which the callers
// take as an invalid field.
static int Bcd(uint8_t b)
{
    int hi = b >> 4, lo = b & 0x0F;
    if (hi > 9 || lo > 9)
        return -1;
    return hi * 10 + lo;
}

// Takes three BCD bytes for hours, minutes and seconds: 01 30 00 is 5400 seconds. One bad digit
// makes the whole value -1.
int32_t DecodeBcdDuration(const uint8_t* p)
{
    int h = Bcd(p[0]), m = Bcd(p[1]), s = Bcd(p[2]);
    if (h < 0 || m < 0 || s < 0)
        return -1;
    return h * 3600 + m * 60 + s;
}

// Reads two bytes of Modified Julian Date and three of BCD time. Day 40587 is 1970-01-01, so 9E 8C
// 01 00 00 is day 40588 at one o'clock and gives 86400 + 3600 = 90000. All bits set, or a bad
// digit, gives kUndefinedTime.
int64_t DecodeMjdTime(const uint8_t* p)
{
    if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF && p[4] == 0xFF)
        return EitEvent::kUndefinedTime;
    int64_t mjd = Be16(p);
    int32_t t = DecodeBcdDuration(p + 2);
    if (t < 0)
        return EitEvent::kUndefinedTime;
    return (mjd - 40587) * 86400 + t;
}

// Does not look for kUndefinedTime, so callers must test for that value first.
CivilTime ToCivil(int64_t t)
{
    // Rounds down for times before 1970 as well: -1 becomes day -1 and second 86399, where plain
    // division would give day 0 and a negative second.
    int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int64_t secs = t - days * 86400;
    // Days since 1970-01-01 to a proleptic Gregorian date.
    int64_t z = days + 719468;
    // Counts in eras of 400 years, 146097 days each, with years that begin in March so that a leap
    // day comes last. Day 0 gives z 719468, era 4, day of era 135080, year of era 369 and day of
    // year 306.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // Turns the month counted from March into a calendar month. January and February belong to the
    // next calendar year, hence the added year below: day 306 gives mp 10, so month 1, day 1, and
    // 1969 becomes 1970.
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    CivilTime c;
    c.year = static_cast<int>(y + (m <= 2));
    c.month = static_cast<int>(m);
    c.day = static_cast<int>(d);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

// Splits a block into tag, length and data. An empty block is valid and gives an empty list. A
// length that runs past the block gives false, with the descriptors before it left in the output.
bool ParseDescriptors(const uint8_t* p, size_t n, std::vector<Descriptor>& out)
{
    out.clear();
    size_t i = 0;
    while (i < n) {
        if (i + 2 > n)
            return false;
        size_t len = p[i + 1];
        if (i + 2 + len > n)
            return false;
        Descriptor d;
        d.tag = p[i];
        d.data.assign(p + i + 2, p + i + 2 + len);
        out.push_back(std::move(d));
        i += 2 + len;
    }
    return true;
}

bool IsVideoStreamType(uint8_t t)
{
    return t == 0x01 || t == 0x02 || t == 0x10 || t == 0x1B || t == 0x24;
}

bool IsAudioStream(const PmtStream& s)
{
    if (s.type == 0x03 || s.type == 0x04 || s.type == 0x0F || s.type == 0x11 || s.type == 0x81)
        return true;
    // Type 0x06 is private data and could be teletext or subtitles, so it counts as audio only
    // when ParsePmt has found the AC-3 descriptor.
    return s.type == 0x06 && s.ac3;
}

bool ParsePat(const uint8_t* s, size_t size, PatTable& out)
{
    SectionHeader h;
    const uint8_t* b;
    size_t n;
    // An entry is four bytes, so a body that does not divide evenly is damaged and refused as a
    // whole.
    if (!LongBody(s, size, kTidPat, kTidPat, h, b, n) || n % 4)
        return false;
    out = PatTable();
    out.tsid = h.tableIdExt;
    out.version = h.version;
    // The upper three bits of the PID field are reserved and masked off. Program number 0, which
    // names the network PID, is listed like the others.
    for (size_t i = 0; i < n; i += 4)
        out.programs.push_back({Be16(b + i), static_cast<uint16_t>(Be16(b + i + 2) & 0x1FFF)});
    return true;
}

// Gives the PID from the first usable CA descriptor, or 0 when there is none. The first two data
// bytes name the CA system and are passed over: 05 00 E1 23 gives 0x123.
static uint16_t CaPid(const std::vector<Descriptor>& ds)
{
    for (const Descriptor& d : ds)
        if (d.tag == 0x09 && d.data.size() >= 4)
            return static_cast<uint16_t>(((d.data[2] & 0x1F) << 8) | d.data[3]);
    return 0;
}

bool ParsePmt(const uint8_t* s, size_t size, PmtTable& out)
{
    SectionHeader h;
    const uint8_t* b;
    size_t n;
    if (!LongBody(s, size, kTidPmt, kTidPmt, h, b, n) || n < 4)
        return false;
    out = PmtTable();
    out.program = h.tableIdExt;
    out.version = h.version;
    out.pcrPid = Be16(b) & 0x1FFF;
    size_t infoLen = Len12(b + 2);
    if (4 + infoLen > n || !ParseDescriptors(b + 4, infoLen, out.descriptors))
        return false;
    out.caPid = CaPid(out.descriptors);
    size_t i = 4 + infoLen;
    while (i < n) {
        if (i + 5 > n)
            return false;
        PmtStream st;
        st.type = b[i];
        st.pid = Be16(b + i + 1) & 0x1FFF;
        // The length covers only the stream's descriptors, so the next entry starts 5 bytes plus
        // this length further on.
        size_t esLen = Len12(b + i + 3);
        if (i + 5 + esLen > n || !ParseDescriptors(b + i + 5, esLen, st.descriptors))
            return false;
        for (const Descriptor& d : st.descriptors) {
            const std::vector<uint8_t>& v = d.data;
            if (d.tag == 0x0A && v.size() >= 3) {
                st.lang = Lang(v.data());
            } else if (d.tag == 0x56) {
                // One descriptor can list several pages of five bytes each; an incomplete one at
                // the end is ignored. The fourth byte holds the type in its upper five bits and
                // the magazine in the lower three, so 0x09 is type 1, magazine 1.
                for (size_t k = 0; k + 5 <= v.size(); k += 5)
                    st.teletext.push_back({Lang(&v[k]), static_cast<uint8_t>(v[k + 3] >> 3),
                                           static_cast<uint8_t>(v[k + 3] & 7), v[k + 4]});
            } else if (d.tag == 0x59) {
                for (size_t k = 0; k + 8 <= v.size(); k += 8)
                    st.subtitles.push_back({Lang(&v[k]), v[k + 3], Be16(&v[k + 4]), Be16(&v[k + 6])});
            } else if (d.tag == 0x6A) {
                st.ac3 = true;
            }
        }
        st.caPid = CaPid(st.descriptors);
        // Runs after all descriptors are read, so an explicit language descriptor wins wherever it
        // stands; then come the first subtitle and the first teletext entry.
        if (st.lang.empty() && !st.subtitles.empty())
            st.lang = st.subtitles[0].lang;
        if (st.lang.empty() && !st.teletext.empty())
            st.lang = st.teletext[0].lang;
        out.streams.push_back(std::move(st));
        i += 5 + esLen;
    }
    return true;
}

bool ParseSdt(const uint8_t* s, size_t size, SdtTable& out)
{
    SectionHeader h;
    const uint8_t* b;
    size_t n;
    // LongBody tests only a range, and the ids between these two are not service tables, so both
    // are tested again by name.
    if (!LongBody(s, size, kTidSdtActual, kTidSdtOther, h, b, n) ||
        (h.tableId != kTidSdtActual && h.tableId != kTidSdtOther) || n < 3)
        return false;
    out = SdtTable();
    out.actual = h.tableId == kTidSdtActual;
    out.tsid = h.tableIdExt;
    out.version = h.version;
    out.onid = Be16(b);
    // The network id takes two bytes and a reserved byte follows it, so the services start at 3.
    size_t i = 3;
    while (i < n) {
        if (i + 5 > n)
            return false;
        SdtService sv;
        sv.serviceId = Be16(b + i);
        sv.eitSchedule = (b[i + 2] & 0x02) != 0;
        sv.eitPf = (b[i + 2] & 0x01) != 0;
        sv.running = b[i + 3] >> 5;
        sv.freeCa = (b[i + 3] & 0x10) != 0;
        size_t len = Len12(b + i + 3);
        std::vector<Descriptor> ds;
        if (i + 5 + len > n || !ParseDescriptors(b + i + 5, len, ds))
            return false;
        for (const Descriptor& d : ds) {
            if (d.tag != 0x48 || d.data.size() < 2)
                continue;
            const std::vector<uint8_t>& v = d.data;
            size_t pl = v[1];
            // The provider's length is followed by its text, the name's length and the name. With
            // a provider of 3 bytes the name's length is at 5 and the name starts at 6. Lengths
            // that do not fit skip this descriptor only; the service stays, without names from it.
            if (2 + pl + 1 > v.size())
                continue;
            size_t nl = v[2 + pl];
            if (3 + pl + nl > v.size())
                continue;
            sv.serviceType = v[0];
            sv.provider = DecodeDvbText(&v[2], pl);
            sv.name = DecodeDvbText(&v[3 + pl], nl);
        }
        out.services.push_back(std::move(sv));
        i += 5 + len;
    }
    return true;
}

bool ParseNit(const uint8_t* s, size_t size, NitTable& out)
{
    SectionHeader h;
    const uint8_t* b;
    size_t n;
    if (!LongBody(s, size, kTidNitActual, kTidNitOther, h, b, n) || n < 2)
        return false;
    out = NitTable();
    out.actual = h.tableId == kTidNitActual;
    out.networkId = h.tableIdExt;
    out.version = h.version;
    size_t netLen = Len12(b);
    std::vector<Descriptor> ds;
    // The two extra bytes are the length of the transport loop, which is read right after the
    // network descriptors.
    if (2 + netLen + 2 > n || !ParseDescriptors(b + 2, netLen, ds))
        return false;
    for (const Descriptor& d : ds)
        if (d.tag == 0x40)
            out.name = DecodeDvbText(d.data.data(), d.data.size());
    size_t i = 2 + netLen;
    size_t loopLen = Len12(b + i);
    i += 2;
    if (i + loopLen > n)
        return false;
    // Transports are bounded by their own loop length, not by the body, so bytes after the loop
    // are not read as entries.
    size_t end = i + loopLen;
    while (i < end) {
        if (i + 6 > end)
            return false;
        NitTransport t{Be16(b + i), Be16(b + i + 2), {}};
        size_t len = Len12(b + i + 4);
        if (i + 6 + len > end || !ParseDescriptors(b + i + 6, len, ds))
            return false;
        for (const Descriptor& d : ds)
            if (d.tag == 0x41)
                for (size_t k = 0; k + 3 <= d.data.size(); k += 3)
                    t.services.push_back(Be16(&d.data[k]));
        out.transports.push_back(std::move(t));
        i += 6 + len;
    }
    return true;
}

// Keeps one text per language and adds an empty one when needed. The reference points into the
// event's vector, so it holds only until the next text is added.
static EventText& TextFor(EitEvent& e, const std::string& lang)
{
    for (EventText& t : e.texts)
        if (t.lang == lang)
            return t;
    e.texts.push_back({lang, {}, {}});
    return e.texts.back();
}

bool ParseEit(const uint8_t* s, size_t size, EitTable& out)
{
    SectionHeader h;
    const uint8_t* b;
    size_t n;
    if (!LongBody(s, size, kTidEitPfActual, kTidEitSchedLast, h, b, n) || n < 6)
        return false;
    out = EitTable();
    out.tableId = h.tableId;
    out.serviceId = h.tableIdExt;
    out.version = h.version;
    out.sectionNumber = h.sectionNumber;
    out.lastSectionNumber = h.lastSectionNumber;
    out.tsid = Be16(b);
    out.onid = Be16(b + 2);
    out.segmentLastSection = b[4];
    out.lastTableId = b[5];
    size_t i = 6;
    while (i < n) {
        // The fixed part of an event is 12 bytes: id 2, start 5, duration 3, and 2 that share
        // running status, the scrambling flag and the descriptor length.
        if (i + 12 > n)
            return false;
        EitEvent e;
        e.eventId = Be16(b + i);
        e.start = DecodeMjdTime(b + i + 2);
        e.duration = DecodeBcdDuration(b + i + 7);
        // An unreadable duration becomes 0 rather than failing the table, so 0 can also mean
        // unknown.
        if (e.duration < 0)
            e.duration = 0;
        e.running = b[i + 10] >> 5;
        e.freeCa = (b[i + 10] & 0x10) != 0;
        size_t len = Len12(b + i + 10);
        std::vector<Descriptor> ds;
        if (i + 12 + len > n || !ParseDescriptors(b + i + 12, len, ds))
            return false;
        for (const Descriptor& d : ds) {
            const std::vector<uint8_t>& v = d.data;
            if (d.tag == 0x4D && v.size() >= 4) {
                size_t nl = v[3];
                if (4 + nl + 1 > v.size())
                    continue;
                size_t tl = v[4 + nl];
                if (5 + nl + tl > v.size())
                    continue;
                EventText& t = TextFor(e, Lang(v.data()));
                t.name = DecodeLoopText(&v[4], nl);
                // The short text goes in front of what is there, because an extended text may have
                // come first: "B" already stored and "A" arriving here give "AB".
                t.text = DecodeLoopText(&v[5 + nl], tl) + t.text;
            } else if (d.tag == 0x4E && v.size() >= 5) {
                // Items first, then the text, which continues the short text.
                size_t il = v[4];
                if (5 + il + 1 > v.size())
                    continue;
                size_t tl = v[5 + il];
                if (6 + il + tl > v.size())
                    continue;
                // The language is one byte further on than in the short descriptor, after the
                // descriptor's own numbering. Those numbers are not used, so the parts are joined
                // in the order they arrive.
                EventText& t = TextFor(e, Lang(&v[1]));
                t.text += DecodeLoopText(&v[6 + il], tl);
            }
        }
        out.events.push_back(std::move(e));
        i += 12 + len;
    }
    return true;
}

} // namespace tvx::ts
