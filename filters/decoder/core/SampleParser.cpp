#include "SampleParser.h"

namespace {

bool StartCodeAt(const uint8_t* p, size_t size, size_t pos)
{
    return size - pos >= 4 && p[pos] == 0 && p[pos + 1] == 0 && p[pos + 2] == 1;
}

// Bytes of the pack header at p, or 0 when it does not fit.
size_t PackHeaderLength(const uint8_t* p, size_t size)
{
    if (size < 5)
        return 0;
    size_t length;
    if ((p[4] & 0xC0) == 0x40) { // MPEG-2: 14 bytes plus stuffing
        if (size < 14)
            return 0;
        length = 14 + (p[13] & 7);
    } else if ((p[4] & 0xF0) == 0x20) { // MPEG-1: fixed 12 bytes
        length = 12;
    } else {
        return 0;
    }
    return length <= size ? length : 0;
}

// Bytes of a packet with a 16-bit length field after its start code.
size_t LengthFieldPacket(const uint8_t* p, size_t size)
{
    if (size < 6)
        return 0;
    const size_t length = 6 + ((size_t(p[4]) << 8) | p[5]);
    return length <= size ? length : 0;
}

} // namespace

size_t SamplePayload::TotalLength() const
{
    size_t total = 0;
    for (const PayloadRange& r : ranges)
        total += r.length;
    return total;
}

size_t PesHeaderLength(const uint8_t* p, size_t size)
{
    if (size < 7)
        return 0;
    size_t i = 6;
    if ((p[6] & 0xC0) == 0x80) { // MPEG-2 syntax: flags, then the header data length
        if (size < 9)
            return 0;
        i = 9 + size_t(p[8]);
        return i <= size ? i : 0;
    }
    // MPEG-1 syntax: up to 16 stuffing bytes, an optional STD buffer field,
    // then PTS, PTS and DTS, or the 0x0F marker.
    for (int stuffing = 0; i < size && p[i] == 0xFF; ++i)
        if (++stuffing > 16)
            return 0;
    if (i < size && (p[i] & 0xC0) == 0x40)
        i += 2;
    if (i >= size)
        return 0;
    switch (p[i] & 0xF0) {
    case 0x20: i += 5; break;
    case 0x30: i += 10; break;
    default:
        if (p[i] != 0x0F)
            return 0;
        i += 1;
    }
    return i <= size ? i : 0;
}

SamplePayload StripSampleHeaders(const uint8_t* data, size_t size, VideoSubtype subtype)
{
    SamplePayload out;
    if (!data)
        return out;
    const bool stripPes = subtype == VideoSubtype::Mpeg2Video || subtype == VideoSubtype::Mpeg1Packet;
    size_t pos = 0;
    bool systemLayer = false; // a header was found: what follows is packets
    while (pos < size) {
        const uint8_t* p = data + pos;
        const size_t left = size - pos;
        const uint8_t id = StartCodeAt(data, size, pos) ? p[3] : 0;
        size_t skip = 0;
        if (id == 0xBA) {
            skip = PackHeaderLength(p, left);
        } else if (id == 0xBB) {
            skip = LengthFieldPacket(p, left);
        } else if (id >= 0xE0 && stripPes) {
            const size_t header = PesHeaderLength(p, left);
            if (header == 0)
                break;
            const size_t declared = (size_t(p[4]) << 8) | p[5];
            size_t end = left; // length 0: the packet runs to the end of the sample
            if (declared != 0) {
                if (6 + declared < header)
                    break;
                if (6 + declared < end)
                    end = 6 + declared;
            }
            if (end > header)
                out.ranges.push_back({pos + header, end - header});
            skip = end;
        } else if (systemLayer && id >= 0xBC && id < 0xE0) {
            // Padding, private and audio packets between the video ones.
            skip = LengthFieldPacket(p, left);
        } else {
            if (!systemLayer || (id >= 0xE0 && !stripPes))
                out.ranges.push_back({pos, left});
            break;
        }
        if (skip == 0)
            break; // a header longer than what is left: drop the rest
        systemLayer = true;
        pos += skip;
    }
    return out;
}
