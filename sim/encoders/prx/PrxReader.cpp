/*
 * Turns the bytes of a profile into a PrxProfile in one forward pass: the text is narrowed to
 * 8-bit, cut into tags one at a time, and each tag updates a stack of open element names and the
 * stream being built. A stream's values may come in varying order, so it is checked, completed
 * with derived defaults and stored only at its closing tag. Text between tags is skipped, and
 * unknown elements count only for balance and depth. The first violation ends the reading, and the
 * caller's profile is replaced only once the whole text has passed.
 */
#include "PrxReader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace tvx::prx {

namespace {

// Compared in lower case on both sides, so a profile may write the hex digits in either case.
const char kVideoType[] = "{73646976-0000-0010-8000-00AA00389B71}";
const char kAudioType[] = "{73647561-0000-0010-8000-00AA00389B71}";

// UTF-16 (little-endian, with or without its mark) or 8-bit text to 8-bit:
// profiles are ASCII; other characters become '?'.
std::string Narrow(const uint8_t* d, size_t n)
{
    std::string s;
    bool utf16 = false;
    size_t at = 0;
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) {
        utf16 = true;
        at = 2;
    } else if (n >= 2 && d[1] == 0 && d[0] != 0) {
        // Text without a mark is told by its first character: '<' is 3C 00 in little-endian
        // UTF-16, while 8-bit text has no zero in second place.
        utf16 = true;
    }
    if (utf16) {
        s.reserve(n / 2);
        // Reads whole pairs only, so an odd last byte is dropped; a surrogate pair becomes two
        // '?'.
        for (; at + 1 < n; at += 2) {
            const unsigned c = d[at] | (unsigned(d[at + 1]) << 8);
            if (c == 0)
                break;
            s.push_back(c < 0x80 ? char(c) : '?');
        }
    } else {
        s.reserve(n);
        // A UTF-8 mark turns into three '?' here, which does no harm because NextTag skips
        // everything before the first '<'.
        for (; at < n && d[at]; ++at)
            s.push_back(d[at] < 0x80 ? char(d[at]) : '?');
    }
    return s;
}

struct Tag {
    std::string name; // lower case
    // Keys in lower case and values already unescaped, in the order written.
    std::vector<std::pair<std::string, std::string>> attrs;
    // An empty element has no closing tag to come, so ReadPrx must not push it on its stack.
    bool closing = false, empty = false;
    // The key must be given in lower case, since the stored ones are. If an attribute is written
    // twice the first one counts. The pointer leads into attrs and holds only until NextTag
    // refills the tag.
    const std::string* Attr(const char* key) const
    {
        for (const auto& a : attrs)
            if (a.first == key)
                return &a.second;
        return nullptr;
    }
};

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// XML's character references in an attribute value: the five named ones
// and numeric ones (non-ASCII ones become '?'); false for any other '&'.
bool Unescape(const std::string& in, std::string& out)
{
    static const struct {
        const char* name;
        char c;
    } kNamed[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '&') {
            out.push_back(in[i]);
            continue;
        }
        bool named = false;
        for (const auto& n : kNamed) {
            const size_t len = strlen(n.name);
            if (in.compare(i + 1, len, n.name) == 0) {
                out.push_back(n.c);
                // Moves to the ';' and lets the loop step past it: for "&lt;" the length is 3, so
                // i goes from the '&' to the ';'.
                i += len;
                named = true;
                break;
            }
        }
        if (named)
            continue;
        if (i + 2 >= in.size() || in[i + 1] != '#')
            return false;
        const bool hex = in[i + 2] == 'x' || in[i + 2] == 'X';
        size_t k = i + (hex ? 3 : 2);
        unsigned long code = 0;
        size_t digits = 0;
        // Six digits at most, so the code stays below 2^24 and cannot overflow. "&#x3C;" gives 3,
        // then 3 * 16 + 12 = 60, which is '<'.
        for (; k < in.size() && in[k] != ';'; ++k, ++digits) {
            const int c = static_cast<unsigned char>(in[k]);
            const int d = isdigit(c) ? c - '0' : (hex && isxdigit(c) ? (tolower(c) - 'a' + 10) : -1);
            if (d < 0 || digits >= 6)
                return false;
            code = code * (hex ? 16 : 10) + unsigned(d);
        }
        // Refuses a reference without its ';', one without digits, and code 0, which would put a
        // NUL inside the value.
        if (k >= in.size() || digits == 0 || code == 0)
            return false;
        out.push_back(code < 0x80 ? char(code) : '?');
        i = k;
    }
    return true;
}

// The next tag from `at`; false at the end or on a malformed tag.
bool NextTag(const std::string& s, size_t& at, Tag& t, bool& bad)
{
    // A false return has two meanings, and this flag tells them apart: it stays false at the plain
    // end of the text and is set for a malformed tag. The caller has to look at it after its loop.
    bad = false;
    for (;;) {
        at = s.find('<', at);
        if (at == std::string::npos)
            return false;
        // Comments and processing instructions are skipped before the search for '>', because they
        // may contain '<' and '>' themselves.
        if (s.compare(at, 4, "<!--") == 0) {
            const size_t end = s.find("-->", at + 4);
            if (end == std::string::npos)
                return bad = true, false;
            at = end + 3;
            continue;
        }
        if (s.compare(at, 2, "<?") == 0) {
            const size_t end = s.find("?>", at + 2);
            if (end == std::string::npos)
                return bad = true, false;
            at = end + 2;
            continue;
        }
        break;
    }
    const size_t end = s.find('>', at);
    if (end == std::string::npos)
        return bad = true, false;
    std::string body = s.substr(at + 1, end - at - 1);
    // Moved on before the body is parsed, so the next call starts behind this tag.
    at = end + 1;
    // Clears the attributes and flags of the previous tag, as the caller passes the same object
    // each time.
    t = Tag();
    if (!body.empty() && body[0] == '/') {
        t.closing = true;
        body.erase(0, 1);
    }
    // The slash has to go before the attributes are parsed, or it would be taken for the start of
    // a key without '='.
    if (!body.empty() && body.back() == '/') {
        t.empty = true;
        body.pop_back();
    }
    size_t i = 0;
    while (i < body.size() && !isspace(static_cast<unsigned char>(body[i])))
        ++i;
    t.name = Lower(body.substr(0, i));
    if (t.name.empty())
        return bad = true, false;
    while (i < body.size()) {
        while (i < body.size() && isspace(static_cast<unsigned char>(body[i])))
            ++i;
        if (i >= body.size())
            break;
        const size_t eq = body.find('=', i);
        // Each attribute needs a '=' and a quoted value; a bare word makes the tag malformed, even
        // in an element ReadPrx does not use.
        if (eq == std::string::npos)
            return bad = true, false;
        std::string key = body.substr(i, eq - i);
        while (!key.empty() && isspace(static_cast<unsigned char>(key.back())))
            key.pop_back();
        size_t q = eq + 1;
        while (q < body.size() && isspace(static_cast<unsigned char>(body[q])))
            ++q;
        if (q >= body.size() || (body[q] != '"' && body[q] != '\''))
            return bad = true, false;
        // Searches for the same kind of quote that opened the value, so a value in double quotes
        // may hold an apostrophe and the reverse.
        const size_t close = body.find(body[q], q + 1);
        if (close == std::string::npos || key.empty())
            return bad = true, false;
        std::string value;
        if (!Unescape(body.substr(q + 1, close - q - 1), value))
            return bad = true, false;
        t.attrs.push_back({Lower(key), std::move(value)});
        i = close + 1;
    }
    return true;
}

// A whole decimal number within [lo, hi].
bool Number(const std::string* v, int64_t lo, int64_t hi, int64_t& out)
{
    // Eighteen characters always fit in 64 bits, so strtoll below cannot overflow.
    if (!v || v->empty() || v->size() > 18)
        return false;
    size_t i = (*v)[0] == '-' ? 1 : 0;
    if (i == v->size())
        return false;
    // Digits only after the optional minus: strtoll alone would also take leading blanks, a plus
    // sign or trailing letters.
    for (size_t k = i; k < v->size(); ++k)
        if (!isdigit(static_cast<unsigned char>((*v)[k])))
            return false;
    const int64_t n = strtoll(v->c_str(), nullptr, 10);
    if (n < lo || n > hi)
        return false;
    out = n;
    return true;
}

// An optional number: absent leaves `out`; present must be in range.
bool Optional(const std::string* v, int64_t lo, int64_t hi, int64_t& out)
{
    // An attribute that is present but empty fails, because Number refuses empty text.
    return !v || Number(v, lo, hi, out);
}

// Data1 of a subtype of the four-character-code form, else 0.
uint32_t SubtypeCode(const std::string* v)
{
    static const char kTail[] = "-0000-0010-8000-00aa00389b71}";
    // The length check comes first, so the indexing and substr stay within the text: 9 characters
    // of brace and Data1 plus the 29 of the tail make 38.
    if (!v || v->size() != 38 || (*v)[0] != '{' || (*v)[9] != '-' || Lower(v->substr(9)) != kTail)
        return 0;
    uint32_t code = 0;
    for (size_t i = 1; i < 9; ++i) {
        const int c = static_cast<unsigned char>((*v)[i]);
        if (!isxdigit(c))
            return 0;
        // Eight hex digits fill the 32 bits exactly; "00000161" gives 0x161.
        code = code * 16 + uint32_t(isdigit(c) ? c - '0' : tolower(c) - 'a' + 10);
    }
    return code;
}

} // namespace

bool ReadPrx(const uint8_t* data, size_t size, PrxProfile& out)
{
    // At most 1 MiB, which bounds the memory and time one profile can take.
    if (!data || size == 0 || size > (1u << 20))
        return false;
    const std::string s = Narrow(data, size);
    PrxProfile p;
    // Names of the elements now open, outermost first; a closing tag must match the last one.
    std::vector<std::string> open;
    bool sawProfile = false, inStream = false;
    PrxStream cur;
    // Whether the current stream has shown a known major type and a source rectangle. The zeros in
    // cur cannot tell an absent rectangle from one written as 0.
    bool haveKind = false, haveSource = false;
    size_t at = 0;
    Tag t;
    bool bad = false;
    while (NextTag(s, at, t, bad)) {
        if (t.closing) {
            if (open.empty() || open.back() != t.name)
                return false; // unbalanced
            open.pop_back();
            if (t.name == "streamconfig") {
                if (!haveKind)
                    return false;
                // Zero means that the format element never came, since the ranges checked when
                // reading it exclude zero.
                if (cur.video ? (cur.width == 0 || cur.height == 0) : (cur.channels == 0 || cur.sampleRate == 0))
                    return false;
                if (p.streams.size() >= 16)
                    return false;
                if (cur.video) {
                    // Zero stands for "not written" in these fields, so a written 0 also takes the
                    // derived value.
                    if (!cur.videoBitRate)
                        cur.videoBitRate = cur.bitRate;
                    if (!haveSource)
                        cur.sourceRight = cur.width, cur.sourceBottom = cur.height;
                } else {
                    // For example 64016 bit/s gives 8002 bytes per second.
                    if (!cur.avgBytesPerSec)
                        cur.avgBytesPerSec = cur.bitRate / 8;
                    // Bits are rounded up to whole bytes: 2 channels of 16 bits give 2 * 2 = 4.
                    if (!cur.blockAlign)
                        cur.blockAlign = cur.channels * ((cur.bitsPerSample + 7) / 8);
                }
                // The place is taken before the duplicate check, so it can clash with a written
                // number: a first stream numbered 2 and a second without a number are refused.
                if (!cur.number)
                    cur.number = int(p.streams.size() + 1);
                for (const PrxStream& other : p.streams)
                    if (other.number == cur.number)
                        return false;
                p.streams.push_back(cur);
                inStream = false;
            }
            continue;
        }
        // Limits the nesting, and with it the size of the stack.
        if (open.size() >= 32)
            return false;
        if (t.name == "profile") {
            if (sawProfile || !open.empty())
                return false;
            sawProfile = true;
            if (const std::string* n = t.Attr("name"))
                p.name = *n;
            if (const std::string* d = t.Attr("description"))
                p.description = *d;
        } else if (t.name == "streamconfig") {
            // Streams stand one level deep, and they do not nest.
            if (!sawProfile || inStream || open.size() != 1)
                return false;
            inStream = true;
            cur = PrxStream();
            haveKind = false;
            // A missing or unknown major type is not refused here but at the closing tag, through
            // haveKind.
            const std::string* major = t.Attr("majortype");
            if (major) {
                const std::string m = Lower(*major);
                if (m == Lower(kVideoType))
                    cur.video = haveKind = true;
                else if (m == Lower(kAudioType))
                    haveKind = true;
            }
            haveSource = false;
            int64_t rate = 0, number = 0, window = 3000;
            if (!Number(t.Attr("bitrate"), 1000, 100000000, rate) ||
                !Optional(t.Attr("streamnumber"), 1, 127, number) ||
                !Optional(t.Attr("bufferwindow"), -1, 100000000, window))
                return false;
            cur.bitRate = uint32_t(rate);
            cur.number = int(number);
            // The conversion turns -1 into 0xFFFFFFFF, the value that stands for the default
            // window.
            cur.bufferWindow = uint32_t(window);
            if (const std::string* n = t.Attr("streamname"))
                cur.name = *n;
            if (const std::string* n = t.Attr("inputname"))
                cur.connection = *n;
        } else if (t.name == "wmmediatype" && inStream) {
            cur.subtype = SubtypeCode(t.Attr("subtype"));
        } else if (t.name == "videoinfoheader" && inStream) {
            int64_t ft = 0, rate = 0;
            if (!Optional(t.Attr("avgtimeperframe"), 0, 100000000, ft) ||
                !Optional(t.Attr("dwbitrate"), 0, 100000000, rate))
                return false;
            cur.frameTime = ft;
            cur.videoBitRate = uint32_t(rate);
        } else if (t.name == "rcsource" && inStream) {
            int64_t right = 0, bottom = 0;
            if (!Optional(t.Attr("right"), 0, 4096, right) || !Optional(t.Attr("bottom"), 0, 4096, bottom))
                return false;
            cur.sourceRight = int(right);
            cur.sourceBottom = int(bottom);
            haveSource = true;
        } else if (t.name == "bitmapinfoheader" && inStream) {
            int64_t w = 0, h = 0, bits = 24;
            if (!Number(t.Attr("biwidth"), 16, 4096, w) || !Number(t.Attr("biheight"), -4096, 4096, h) ||
                !Optional(t.Attr("bibitcount"), 0, 32, bits))
                return false;
            // A negative height marks a top-down bitmap; only its size matters here, so -288
            // becomes 288. The lower limit has to be tested after this, because the range above
            // lets small and negative values through.
            h = h < 0 ? -h : h;
            if (h < 16)
                return false;
            cur.width = int(w);
            cur.height = int(h);
            cur.bitCount = int(bits);
        } else if (t.name == "waveformatex" && inStream) {
            int64_t ch = 0, sr = 0, tag = 0x161, avg = 0, align = 0, bits = 16;
            if (!Number(t.Attr("nchannels"), 1, 8, ch) || !Number(t.Attr("nsamplespersec"), 1000, 192000, sr) ||
                !Optional(t.Attr("wformattag"), 1, 0xFFFF, tag) ||
                !Optional(t.Attr("navgbytespersec"), 0, 100000000, avg) ||
                !Optional(t.Attr("nblockalign"), 0, 0xFFFF, align) || !Optional(t.Attr("wbitspersample"), 0, 32, bits))
                return false;
            cur.channels = int(ch);
            cur.sampleRate = int(sr);
            cur.formatTag = int(tag);
            cur.avgBytesPerSec = uint32_t(avg);
            cur.blockAlign = int(align);
            cur.bitsPerSample = int(bits);
        }
        // Elements the reader does not know are pushed too, so their closing tags must match as
        // well.
        if (!t.empty)
            open.push_back(t.name);
    }
    // The loop also ends on a malformed tag, so bad is checked along with elements left open.
    if (bad || !open.empty() || !sawProfile || p.streams.empty())
        return false;
    out = std::move(p);
    return true;
}

} // namespace tvx::prx
