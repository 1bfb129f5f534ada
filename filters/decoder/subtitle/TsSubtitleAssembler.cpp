/*
 * Finds the packet stride of a transport stream sample, reports the PCR clock and joins the
 * payloads of one PID into PES packets for a sink. Allocate must succeed before Walk does
 * anything, and Reset starts a new run while keeping the buffer. Collection state outlives a Walk
 * call, so a PES may span samples.
 */
#include "TsSubtitleAssembler.h"

#include <cstring>
#include <new>

namespace tvxsub {
namespace {
constexpr size_t kPacket = 188;
} // namespace

void CTsSubtitleAssembler::Reset()
{
    m_length = 0;
    m_expected = -1;
    m_collecting = false;
    m_lost = false;
    m_stride = -1;
    m_offset = 0;
}

bool CTsSubtitleAssembler::Allocate()
{
    if (!m_buffer)
        m_buffer.reset(new (std::nothrow) uint8_t[kPesBufferBytes]);
    return m_buffer != nullptr;
}

bool CTsSubtitleAssembler::IsComplete(const uint8_t* pes, size_t length)
{
    if (length < 6 || pes[0] || pes[1] || pes[2] != 1)
        return false;
    const size_t declared = size_t(pes[4]) << 8 | pes[5];
    // Stream ids from 0xE0 up count as complete only with a declared length of 0; others must
    // match exactly, so 178 declared needs 184 bytes.
    if (pes[3] >= 0xE0)
        return declared == 0;
    return declared + 6 == length;
}

void CTsSubtitleAssembler::Detect(const uint8_t* d, size_t n)
{
    m_stride = 188;
    m_offset = 0;
    // Three sync bytes one stride apart are required, hence at least 576 or 612 bytes; anything
    // else falls back to 188.
    if (n > 575 && d[0] == 0x47 && d[192] == 0x47 && d[384] == 0x47)
        m_stride = 192;
    else if (n > 575 && d[4] == 0x47 && d[196] == 0x47 && d[388] == 0x47)
        m_stride = 192, m_offset = 4;
    else if (n > 611 && d[0] == 0x47 && d[204] == 0x47 && d[408] == 0x47)
        m_stride = 204;
}

void CTsSubtitleAssembler::Walk(const uint8_t* data, size_t length, int pcrPid, int subtitlePid, const Sinks& sinks)
{
    if (!data || !m_buffer)
        return;
    if (m_stride < 0)
        Detect(data, length);
    for (size_t at = 0; at + size_t(m_stride) <= length; at += size_t(m_stride)) {
        const uint8_t* p = data + at + m_offset;
        if (p[0] != 0x47)
            continue;
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        // The adaptation field must hold its flags byte and six PCR bytes, hence a length above 6.
        // The clock is reported before this packet's payload is handled, so the PES sink already
        // sees the new time.
        if (pid == pcrPid && (p[3] & 0x20) && p[4] > 6 && (p[5] & 0x10) && sinks.pcr) {
            const int64_t base =
                int64_t(p[6]) << 25 | int64_t(p[7]) << 17 | int64_t(p[8]) << 9 | int64_t(p[9]) << 1 | (p[10] >> 7);
            sinks.pcr(base / 90);
        }
        if (pid == subtitlePid && !Packet(p, sinks))
            return;
    }
}

bool CTsSubtitleAssembler::Packet(const uint8_t* p, const Sinks& sinks)
{
    const int c = p[3] >> 4 & 3;
    const int counter = p[3] & 15;
    const bool discontinuity = (c == 2 || c == 3) && p[4] != 0 && (p[5] & 0x80);
    if (m_expected < 0) {
        m_expected = counter;
    } else {
        // The counter wraps from 15 to 0; a packet without payload must repeat the previous value.
        if (c & 1) // a packet with payload advances the counter
            m_expected = (m_expected + 1) & 15;
        if (counter != m_expected) {
            if (!discontinuity)
                m_lost = true;
            m_expected = counter;
        }
    }
    if (p[1] & 0x40) {
        // A PES still being collected here was not delivered early, as happens with a declared
        // length of 0. A gap found on this very packet also discards it, since its tail may be
        // missing; m_lost is cleared only afterwards.
        if (m_collecting && !m_lost && IsComplete(m_buffer.get(), m_length) && sinks.pes &&
            !sinks.pes(m_buffer.get(), m_length)) {
            m_collecting = false;
            return false;
        }
        m_lost = false;
        m_collecting = true;
        m_length = 0;
    }
    if (!m_collecting)
        return true;
    size_t header = 4;
    if (c == 2 || c == 3) {
        // At most 182 keeps the header within 187 bytes, so n below is at least 1 and cannot wrap.
        if (p[4] > 182) {
            m_collecting = false;
            return false;
        }
        header = size_t(p[4]) + 5;
    }
    if (!(c & 1))
        return true;
    // The payload ends at byte 188 whatever the stride: the trailing bytes of
    // 192- and 204-byte packets are not PES data.
    const size_t n = kPacket - header;
    if (m_length + n > kPesBufferBytes) {
        if (sinks.trace)
            sinks.trace("PesPacketBuffer overflow !\n");
        m_collecting = false;
        return false;
    }
    std::memcpy(m_buffer.get() + m_length, p + header, n);
    m_length += n;
    // A PES of known length goes on as soon as it is whole, not only when the
    // next one starts.
    if (!m_lost && m_length >= 6 && m_buffer[3] < 0xE0 && IsComplete(m_buffer.get(), m_length)) {
        // Cleared before delivery so that the next unit start does not deliver the same PES again.
        m_collecting = false;
        if (sinks.pes && !sinks.pes(m_buffer.get(), m_length))
            return false;
    }
    return true;
}

} // namespace tvxsub
