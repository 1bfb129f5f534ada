/*
 * Turns DVB subtitle PES packets into display sets, whose items are runs of colour codes placed on
 * the picture, each with its colour table. ParseSubtitlePes checks the packet, reads its time
 * stamp and hands each segment to a handler that stores pages, regions, colour tables and objects
 * in m_pages. Pixel data stays coded until the segment that ends a display set; EndOfDisplaySet
 * then joins the stored parts by id, decodes the runs and calls the sink. A page composition has
 * to come before the other segments of its page. The stored parts last from one packet to the next
 * until a new epoch clears them.
 */
#include "DvbSubtitle.h"

#include <algorithm>

namespace tvxsub {
namespace {

constexpr int kSync = 0x0F;
// Longest run list of one field: more than a 720 x 576 region can hold.
constexpr size_t kMaxRunsPerField = 720 * 576 / 2;

// The caller has to make sure that two bytes are there.
unsigned Be16(const uint8_t* p)
{
    return unsigned(p[0]) << 8 | p[1];
}

ClutEntry FromRgb(int id, int r, int g, int b, int opacity)
{
    // Studio-range BT.601, as the decoded pictures are: black is Y 16, and
    // Y 0 stays the value that means "not drawn".
    ClutEntry e;
    e.id = id;
    if (opacity == 0)
        return e; // transparent: all zero
    // The weights are scaled by 256 and 128 rounds the shift. White gives (220 * 255 + 128) >> 8 =
    // 219, plus 16 is 235, the top of studio range.
    e.y = uint16_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    e.cr = uint16_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    e.cb = uint16_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    e.opacity = uint16_t(opacity);
    return e;
}

// The colours used where a stream defines none, one table for each pixel depth. Each table has
// room for kTableEntries, but only the first 4, 16 or 256 entries are filled.
struct DefaultTables {
    std::array<ClutEntry, kTableEntries> t2{}, t4{}, t8{};
    DefaultTables()
    {
        const int c2[4][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 255}, {127, 127, 127, 255}};
        for (int i = 0; i < 4; ++i)
            t2[i] = FromRgb(i, c2[i][0], c2[i][1], c2[i][2], c2[i][3]);
        for (int i = 1; i < 16; ++i) {
            // Bits 0, 1 and 2 of the index switch red, green and blue on, and indices from 8 up
            // get half intensity. Entry 9 is therefore the half red 127, 0, 0.
            const int v = i < 8 ? 255 : 127;
            t4[i] = FromRgb(i, i & 1 ? v : 0, i & 2 ? v : 0, i & 4 ? v : 0, 255);
        }
        for (int i = 0; i < 16; ++i)
            t4[i].id = i;
        for (int i = 1; i < 256; ++i) {
            int r, g, b, a = 255;
            if (i < 8) {
                // Entries 1 to 7 are the full colours at about a quarter of full opacity.
                r = i & 1 ? 255 : 0, g = i & 2 ? 255 : 0, b = i & 4 ? 255 : 0, a = 63;
            } else {
                // Bits 7 and 3 choose one of four groups. Within a group each colour takes two
                // bits, a small step from the low half of the index and a large one from the high
                // half: red uses bits 0 and 4.
                switch (i & 0x88) {
                case 0x00:
                case 0x08:
                    r = (i & 1 ? 85 : 0) + (i & 0x10 ? 170 : 0);
                    g = (i & 2 ? 85 : 0) + (i & 0x20 ? 170 : 0);
                    b = (i & 4 ? 85 : 0) + (i & 0x40 ? 170 : 0);
                    // Both groups share the colour formula and differ only in opacity. Index 0x11
                    // is opaque red, 85 + 170 = 255, and 0x19 is the same red at half opacity.
                    a = (i & 0x88) ? 127 : 255;
                    break;
                case 0x80:
                    // The light group starts at 127 and its steps add up to 128, so it reaches 255
                    // at most. The default case below takes the same steps from 0.
                    r = 127 + (i & 1 ? 43 : 0) + (i & 0x10 ? 85 : 0);
                    g = 127 + (i & 2 ? 43 : 0) + (i & 0x20 ? 85 : 0);
                    b = 127 + (i & 4 ? 43 : 0) + (i & 0x40 ? 85 : 0);
                    break;
                default:
                    r = (i & 1 ? 43 : 0) + (i & 0x10 ? 85 : 0);
                    g = (i & 2 ? 43 : 0) + (i & 0x20 ? 85 : 0);
                    b = (i & 4 ? 43 : 0) + (i & 0x40 ? 85 : 0);
                    break;
                }
            }
            t8[i] = FromRgb(i, r, g, b, a);
        }
    }
};

const DefaultTables& Defaults()
{
    // Built at the first call and constant from then on, so references into it stay valid while
    // the program runs.
    static const DefaultTables tables;
    return tables;
}

int BitsOfDepth(int depth)
{
    // Depth is a three-bit field of the stream; values other than 1 and 2, undefined ones
    // included, are taken as 8 bits.
    return depth == 1 ? 2 : depth == 2 ? 4 : 8;
}

// Reads bits from the highest of each byte down and never touches memory past the given size.
// Reading beyond the end yields zero bits and sets a flag, so callers can read a whole code first
// and test Over() afterwards.
class BitReader {
public:
    BitReader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    unsigned Bits(int count)
    {
        unsigned v = 0;
        while (count-- > 0) {
            if (m_bit >= m_n * 8) {
                m_over = true;
                v <<= 1;
                continue;
            }
            v = v << 1 | ((m_p[m_bit >> 3] >> (7 - (m_bit & 7))) & 1);
            ++m_bit;
        }
        return v;
    }
    void Align() { m_bit = (m_bit + 7) & ~size_t(7); }
    // A byte that was read in part counts as used.
    size_t BytePos() const { return (m_bit + 7) >> 3; }
    bool Over() const { return m_over; }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_bit = 0;
    bool m_over = false;
};

// One pixel code string: (code, count) pairs until its end code. False when
// the data ran out before the end code.
template <class Emit> bool DecodeString(BitReader& br, int bits, Emit&& emit)
{
    // Over() is tested once per code, so a last run completed with zero bits may still be emitted
    // before the string is reported as cut short.
    for (;;) {
        if (br.Over())
            return false;
        if (bits == 2) {
            unsigned c = br.Bits(2);
            if (c) {
                emit(c, 1);
                continue;
            }
            if (br.Bits(1)) {
                // The count is read in a statement of its own because the order in which call
                // arguments are evaluated is not fixed, and the count comes first in the stream.
                // Bits 00 1 010 11 give 2 + 3 = 5 pixels of code 3.
                const unsigned n = br.Bits(3) + 3;
                emit(br.Bits(2), n);
            } else if (br.Bits(1)) {
                emit(0, 1);
            } else {
                switch (br.Bits(2)) {
                // The end code may stop inside a byte, while the next block starts on a whole one.
                case 0: br.Align(); return !br.Over();
                case 1: emit(0, 2); break;
                case 2: {
                    const unsigned n = br.Bits(4) + 12;
                    emit(br.Bits(2), n);
                    break;
                }
                default: {
                    const unsigned n = br.Bits(8) + 29;
                    emit(br.Bits(2), n);
                    break;
                }
                }
            }
        } else if (bits == 4) {
            unsigned c = br.Bits(4);
            if (c) {
                emit(c, 1);
                continue;
            }
            if (!br.Bits(1)) {
                // Three zero bits are the end code here; other values stand for 3 to 9 pixels of
                // code 0. Shorter runs of 0 have their own codes below.
                const unsigned n = br.Bits(3);
                if (!n) {
                    br.Align();
                    return !br.Over();
                }
                emit(0, n + 2);
            } else if (!br.Bits(1)) {
                const unsigned n = br.Bits(2) + 4;
                emit(br.Bits(4), n);
            } else {
                switch (br.Bits(2)) {
                case 0: emit(0, 1); break;
                case 1: emit(0, 2); break;
                case 2: {
                    const unsigned n = br.Bits(4) + 9;
                    emit(br.Bits(4), n);
                    break;
                }
                default: {
                    const unsigned n = br.Bits(8) + 25;
                    emit(br.Bits(4), n);
                    break;
                }
                }
            }
        } else {
            unsigned c = br.Bits(8);
            if (c) {
                emit(c, 1);
                continue;
            }
            if (!br.Bits(1)) {
                const unsigned n = br.Bits(7);
                // No alignment is needed: each code of this depth takes 8, 16 or 24 bits, so the
                // reader is on a byte boundary already.
                if (!n)
                    return !br.Over();
                emit(0, n);
            } else {
                const unsigned n = br.Bits(7);
                emit(br.Bits(8), n);
            }
        }
    }
}

// Pixel codes of a shallower string in a deeper region, by the standard's
// default map tables; a deeper string in a shallower region keeps its high
// bits.
unsigned MapCode(unsigned code, int stringBits, int regionBits)
{
    static const uint8_t map2to4[4] = {0x0, 0x7, 0x8, 0xF};
    static const uint8_t map2to8[4] = {0x00, 0x77, 0x88, 0xFF};
    if (stringBits == regionBits)
        return code;
    if (stringBits == 2)
        return regionBits == 4 ? map2to4[code & 3] : map2to8[code & 3];
    // Multiplying by 0x11 repeats the four bits in both halves, so 0xA becomes 0xAA and 15 reaches
    // 255.
    if (stringBits == 4 && regionBits == 8)
        return (code & 15) * 0x11;
    // An 8-bit code 0xC7 in a 4-bit region becomes 0xC, and in a 2-bit region 3.
    return code >> (stringBits - regionBits);
}

// Walks the blocks of one field and appends its runs in picture coordinates, clipped to the
// region. Pixel strings move x along, and end-of-line codes move to the field's next row. Bytes of
// an unknown type are skipped one at a time.
void DecodeField(const std::vector<uint8_t>& data, int x0, int row0, int regionBits, int left, int top, int right,
                 int bottom, std::vector<Run>* runs, bool* stopObject,
                 const std::function<void(const char*, int)>& trace)
{
    size_t pos = 0;
    int x = x0, row = row0;
    while (pos < data.size() && row < bottom) {
        const uint8_t type = data[pos++];
        if (type >= 0x10 && type <= 0x12) {
            const int bits = type == 0x10 ? 2 : type == 0x11 ? 4 : 8;
            BitReader br(data.data() + pos, data.size() - pos);
            const bool ended = DecodeString(br, bits, [&](unsigned code, unsigned count) {
                const int start = x;
                // The position moves on before any clipping, so that runs after a dropped one keep
                // their place. With right at 100, a run of 20 from 90 is stored with length 10 and
                // x becomes 110; later runs are dropped until the line ends.
                x += int(count);
                if (row < top || row >= bottom || start >= right || runs->size() >= kMaxRunsPerField)
                    return;
                const int end = std::min(x, right);
                Run r;
                r.colour = uint8_t(MapCode(code, bits, regionBits));
                r.x = start;
                r.y = row;
                r.length = int16_t(end - start);
                runs->push_back(r);
            });
            if (!ended)
                return; // cut short: the rest of the field is lost
            // The reader started at pos, so its byte count leads to the next block type.
            pos += br.BytePos();
        } else if (type == 0xF0) {
            x = x0;
            // The rows in between belong to the other field.
            row += 2;
        } else if (type == 0x20 || type == 0x21 || type == 0x22) {
            if (trace)
                trace("not support type %X\n", type);
            if (type != 0x20) {
                *stopObject = true;
                return;
            }
            // This may step past the end of the data; the loop condition then ends the field.
            pos += 2; // the 2-to-4 map table; the default one is used
        }
    }
}

} // namespace

const std::array<ClutEntry, kTableEntries>& DefaultTable(int bits)
{
    const DefaultTables& d = Defaults();
    return bits == 2 ? d.t2 : bits == 4 ? d.t4 : d.t8;
}

// Decodes both fields of an object into separate run lists. Position and clip rectangle are in
// picture coordinates; the top field fills rows y, y + 2 and so on, the bottom field the rows from
// y + 1.
void DecodeObjectRuns(const Object& object, int x, int y, int depth, int left, int top, int right, int bottom,
                      std::vector<Run>* topRuns, std::vector<Run>* bottomRuns,
                      const std::function<void(const char*, int)>& trace)
{
    const int bits = BitsOfDepth(depth);
    bool stop = false;
    DecodeField(object.top, x, y, bits, left, top, right, bottom, topRuns, &stop, trace);
    stop = false;
    DecodeField(object.bottom, x, y + 1, bits, left, top, right, bottom, bottomRuns, &stop, trace);
}

// The pointer leads into m_pages and must not be kept across a page composition, which may clear
// or extend that list.
Page* CDvbSubtitleDecoder::FindPage(int id)
{
    for (Page& p : m_pages)
        if (p.id == id)
            return &p;
    return nullptr;
}

bool CDvbSubtitleDecoder::IsTeletextPes(const uint8_t* pes, size_t length)
{
    if (length < 9 || pes[0] || pes[1] || pes[2] != 1 || pes[3] != 0xBD)
        return false;
    // The ninth byte gives the length of the optional header, so the payload starts that many
    // bytes after the fixed nine. Its first byte tells teletext from other private data.
    const size_t at = 9 + size_t(pes[8]);
    return at < length && pes[at] >= 0x10 && pes[at] <= 0x1F;
}

// Returns 1 for a teletext or DVB subtitle packet and 0 for anything else. A subtitle packet gives
// 1 even if its segments are broken or incomplete, so the result tells the kind of packet, not
// whether a set came out. The sink may be called several times in one call, once for each
// end-of-set segment handled.
int CDvbSubtitleDecoder::ParseSubtitlePes(const uint8_t* pes, size_t length, int64_t clockMs, int64_t lateMs,
                                          const SetSink& sink)
{
    if (length < 9 || pes[0] || pes[1] || pes[2] != 1 || pes[3] != 0xBD)
        return 0;
    // The PES's own length, when it gives one, bounds what is read.
    const size_t declared = Be16(pes + 4);
    // The length field does not count the six bytes up to its own end: 100 declared in a buffer of
    // 188 leaves 106 to read. The length is only ever reduced, so a declared value beyond the
    // buffer has no effect.
    if (declared && declared + 6 < length)
        length = declared + 6;
    const size_t payload = 9 + size_t(pes[8]);
    if (payload >= length)
        return 0;
    const uint8_t id = pes[payload];
    if (id >= 0x10 && id <= 0x1F)
        return 1; // teletext: traced by the pin
    if (id != 0x20)
        return 0;
    bool hasPts = false;
    int64_t ptsMs = 0;
    if ((pes[7] & 0x80) && pes[8] >= 5) {
        const uint8_t* p = pes + 9;
        // The 33 bits are spread over five bytes as 3, 8, 7, 8 and 7 bits; the shifts drop the
        // marker bits between them.
        const int64_t pts = int64_t(p[0] >> 1 & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 |
                            int64_t(p[3]) << 7 | (p[4] >> 1);
        // Converts 90 kHz ticks to milliseconds: 90000 * 100 / 9 / 1000 = 1000. A 33-bit value
        // times 100 fits easily in 64 bits.
        ptsMs = ((pts * 100) / 9) / 1000;
        hasPts = true;
    }
    // Skips the data identifier and the stream id after it.
    size_t at = payload + 2;
    // The first byte that is not a sync byte ends the walk, and so does a rest too short for the
    // six-byte segment header.
    while (at + 6 <= length && pes[at] == kSync) {
        const int type = pes[at + 1];
        const int pageId = int(Be16(pes + at + 2));
        const size_t segLength = Be16(pes + at + 4);
        if (at + 6 + segLength > length)
            break; // a segment that passes the PES is dropped with what follows
        const uint8_t* s = pes + at;
        const size_t n = segLength + 6;
        if (type == 0x10) {
            PageComposition(s, n, pageId);
        } else if ((type >= 0x11 && type <= 0x13) || type == 0x80) {
            // Segments for a page that no composition has announced are passed over, since there
            // is nothing to attach them to.
            if (Page* page = FindPage(pageId)) {
                if (type == 0x11)
                    RegionComposition(*page, s, n);
                else if (type == 0x12)
                    ClutDefinition(*page, s, n);
                else if (type == 0x13)
                    ObjectData(*page, s, n);
                else
                    EndOfDisplaySet(*page, ptsMs, hasPts, clockMs, lateMs, sink);
            }
        } else {
            TraceLine("Unkonw type %X\n", type);
        }
        at += n;
    }
    return 1;
}

void CDvbSubtitleDecoder::PageComposition(const uint8_t* s, size_t n, int pageId)
{
    if (n < 8)
        return;
    const int state = s[7] >> 2 & 3;
    // This drops every page with its regions, colour tables and objects, not just the one named
    // here. In the other states an existing page keeps them and only its placements are replaced.
    if (state == 1 || state == 2) // acquisition point or mode change: a new epoch
        m_pages.clear();
    Page* page = FindPage(pageId);
    if (!page) {
        if (m_pages.size() >= kMaxPages)
            return;
        m_pages.emplace_back();
        page = &m_pages.back();
        page->id = pageId;
    }
    page->timeout = s[6];
    page->version = s[7] >> 4;
    page->state = state;
    page->placements.clear();
    // Each placement takes six bytes, the second of which is not used. A segment of 20 bytes holds
    // (20 - 8) / 6 = 2, and a partial one at the end is ignored.
    for (size_t at = 8; at + 6 <= n && page->placements.size() < kMaxPlacements; at += 6)
        page->placements.push_back({s[at], int(Be16(s + at + 2)), int(Be16(s + at + 4))});
}

void CDvbSubtitleDecoder::RegionComposition(Page& page, const uint8_t* s, size_t n)
{
    if (n < 16)
        return;
    const int id = s[6], version = s[7] >> 4;
    Region* region = nullptr;
    for (Region& r : page.regions)
        if (r.id == id)
            region = &r;
    // Streams repeat regions for late joiners; the same version number means the same content, so
    // the stored region is kept as it is.
    if (region && region->version == version)
        return;
    if (!region) {
        if (page.regions.size() >= kMaxRegions)
            return;
        page.regions.emplace_back();
        region = &page.regions.back();
    }
    region->id = id;
    region->version = version;
    region->fill = s[7] >> 3 & 1;
    region->width = int(Be16(s + 8));
    region->height = int(Be16(s + 10));
    region->level = s[12] >> 5;
    region->depth = s[12] >> 2 & 7;
    region->clutId = s[13];
    region->bg8 = s[14];
    region->bg4 = s[15] >> 4;
    region->bg2 = s[15] >> 2 & 3;
    // A new version replaces the placements of the old one.
    region->objects.clear();
    size_t at = 16;
    while (at + 6 <= n && region->objects.size() < kMaxPlacements) {
        ObjectPlacement o;
        o.id = int(Be16(s + at));
        o.type = s[at + 2] >> 6;
        o.provider = s[at + 2] >> 4 & 3;
        o.x = int((s[at + 2] & 0x0F) << 8 | s[at + 3]);
        o.y = int((s[at + 4] & 0x0F) << 8 | s[at + 5]);
        at += 6;
        // These two types carry two more bytes for the foreground and background codes. They have
        // to be consumed here, or the next placement would be read from the wrong offset.
        if (o.type == 1 || o.type == 2) {
            if (at + 2 > n)
                break;
            o.fg = s[at];
            o.bg = s[at + 1];
            at += 2;
        }
        region->objects.push_back(o);
    }
}

void CDvbSubtitleDecoder::ClutDefinition(Page& page, const uint8_t* s, size_t n)
{
    if (n < 8)
        return;
    const int id = s[6], version = s[7] >> 4;
    Clut* clut = nullptr;
    for (Clut& c : page.cluts)
        if (c.id == id)
            clut = &c;
    // As with regions, an unchanged version leaves the table alone. A new version starts from an
    // empty list, so entries of the old one do not linger.
    if (clut && clut->version == version)
        return;
    if (!clut) {
        if (page.cluts.size() >= kMaxCluts)
            return;
        page.cluts.emplace_back();
        clut = &page.cluts.back();
    }
    clut->id = id;
    clut->version = version;
    clut->entries.clear();
    size_t at = 8;
    while (at + 2 <= n && clut->entries.size() < kMaxClutEntries) {
        ClutEntry e;
        e.id = s[at];
        const uint8_t flags = s[at + 1];
        e.flag2 = flags >> 7 & 1;
        e.flag4 = flags >> 6 & 1;
        e.flag8 = flags >> 5 & 1;
        e.fullRange = flags & 1;
        int y, cr, cb, t;
        if (e.fullRange) {
            if (at + 6 > n)
                break;
            y = s[at + 2], cr = s[at + 3], cb = s[at + 4], t = s[at + 5];
            at += 6;
        } else {
            if (at + 4 > n)
                break;
            const unsigned v = Be16(s + at + 2);
            // The short form packs 6 bits of Y, 4 of Cr, 4 of Cb and 2 of transparency into 16
            // bits, each moved up to the top of an 8-bit value. 0xFFFF gives 252, 240, 240 and
            // 192.
            y = int(v >> 10) << 2, cr = int(v >> 6 & 15) << 4, cb = int(v >> 2 & 15) << 4, t = int(v & 3) << 6;
            at += 4;
        }
        e.y = uint16_t(y);
        e.cr = uint16_t(y ? cr : 0);
        e.cb = uint16_t(y ? cb : 0);
        // The stream sends transparency and the entry holds opacity, hence the subtraction: 192
        // becomes 63. Y 0 means not drawn, so such an entry gets zero chroma and a fixed opacity
        // whatever was sent.
        e.opacity = uint16_t(y ? 255 - t : 255);
        clut->entries.push_back(e);
    }
}

// Stores an object still coded, since its depth and position come from the regions that use it.
// Method 0 carries two pixel fields and method 1 character codes; an object of another method is
// kept without data.
void CDvbSubtitleDecoder::ObjectData(Page& page, const uint8_t* s, size_t n)
{
    if (n < 9)
        return;
    Object o;
    o.id = int(Be16(s + 6));
    o.version = s[8] >> 4;
    o.method = s[8] >> 2 & 3;
    o.nonModifying = s[8] >> 1 & 1;
    if (o.method == 0) {
        if (n < 13)
            return;
        const size_t topLength = Be16(s + 9), bottomLength = Be16(s + 11);
        if (13 + topLength + bottomLength > n)
            return; // field lengths that pass the segment: the object is dropped
        o.top.assign(s + 13, s + 13 + topLength);
        o.bottom.assign(s + 13 + topLength, s + 13 + topLength + bottomLength);
    } else if (o.method == 1) {
        if (n < 10)
            return;
        const size_t count = std::min<size_t>(s[9], kMaxCharacterCodes);
        // The count from the stream is bounded both by the cap and by the bytes present, so a
        // count that is too large gives a shorter list.
        for (size_t i = 0; i < count && 10 + 2 * i + 2 <= n; ++i)
            o.chars.push_back(uint16_t(Be16(s + 10 + 2 * i)));
    }
    for (Object& old : page.objects)
        if (old.id == o.id) {
            // An object with a known id is replaced whatever its version, and this works even when
            // the page is full. Only new ids are subject to the limit below.
            old = std::move(o);
            return;
        }
    if (page.objects.size() < kMaxObjects)
        page.objects.push_back(std::move(o));
}

// Builds one display set from the page as it stands. Placements whose region is unknown and
// objects not received are left out, and the rest is still shown. The page itself is not changed,
// so a later set can use the same parts again.
void CDvbSubtitleDecoder::EndOfDisplaySet(Page& page, int64_t ptsMs, bool hasPts, int64_t clockMs, int64_t lateMs,
                                          const SetSink& sink)
{
    DisplaySet set;
    set.pageId = page.id;
    if (!hasPts)
        ptsMs = 0;
    // Before the first PCR there is no clock to be late against.
    if (ptsMs >= clockMs || clockMs == kOpenTime) {
        // A set that is on time is shown for the page's timeout, given in seconds: a stamp of
        // 10000 with a timeout of 5 lasts until 15000.
        set.start = ptsMs;
        set.stop = ptsMs + int64_t(page.timeout) * 1000;
    } else {
        // A late set starts at once and lasts lateMs instead of the timeout. With the clock at
        // 12000 and lateMs 2700 it ends at 14700.
        set.start = clockMs;
        set.stop = clockMs + lateMs;
    }
    for (const RegionPlacement& rp : page.placements) {
        const Region* region = nullptr;
        for (const Region& r : page.regions)
            if (r.id == rp.id)
                region = &r;
        if (!region)
            continue;
        const Clut* clut = nullptr;
        for (const Clut& c : page.cluts)
            if (c.id == region->clutId)
                clut = &c;
        const int bits = BitsOfDepth(region->depth);
        for (const ObjectPlacement& op : region->objects) {
            const Object* object = nullptr;
            for (const Object& o : page.objects)
                if (o.id == op.id)
                    object = &o;
            if (!object)
                continue;
            DisplayItem item;
            // Only the first item carries the page's state; the others have 0, so a new epoch is
            // signalled once per set.
            item.pageState = set.items.empty() ? page.state : 0;
            item.x = rp.x + op.x;
            item.y = rp.y + op.y;
            item.width = region->width;
            item.height = region->height;
            // Entries by id; those the CLUT leaves undefined keep the defaults.
            item.table = DefaultTable(bits);
            item.clutCount = bits == 2 ? 4 : bits == 4 ? 16 : 256;
            if (clut)
                for (const ClutEntry& e : clut->entries) {
                    // An entry counts only if it is flagged for the region's depth. The id test
                    // keeps a table meant for more colours from writing beyond the entries in use
                    // here.
                    const bool forDepth = bits == 2 ? e.flag2 : bits == 4 ? e.flag4 : e.flag8;
                    if (forDepth && e.id < item.clutCount)
                        item.table[size_t(e.id)] = e;
                }
            // The runs are clipped to the region's rectangle, not the object's, as an object may
            // reach beyond its region.
            DecodeObjectRuns(*object, item.x, item.y, region->depth, rp.x, rp.y, rp.x + region->width,
                             rp.y + region->height, &item.top, &item.bottom, m_trace);
            set.items.push_back(std::move(item));
        }
    }
    // The set is passed on even without items, and it is moved, so the receiver owns the runs.
    if (sink)
        sink(std::move(set));
}

} // namespace tvxsub
