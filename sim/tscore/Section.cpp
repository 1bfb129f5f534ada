#include "Section.h"

#include "Crc32.h"

namespace tvx::ts {

bool ParseSectionHeader(const uint8_t* s, size_t size, SectionHeader& out)
{
    out = SectionHeader();
    if (size < 3)
        return false;
    out.tableId = s[0];
    out.syntax = (s[1] & 0x80) != 0;
    out.sectionLength = static_cast<uint16_t>(((s[1] & 0x0F) << 8) | s[2]);
    if (size < 3 + size_t(out.sectionLength))
        return false;
    if (out.syntax) {
        if (out.sectionLength < 9) // 5 header bytes + CRC
            return false;
        out.tableIdExt = static_cast<uint16_t>((s[3] << 8) | s[4]);
        out.version = (s[5] >> 1) & 0x1F;
        out.currentNext = (s[5] & 1) != 0;
        out.sectionNumber = s[6];
        out.lastSectionNumber = s[7];
    }
    return true;
}

bool SectionCrcOk(const uint8_t* s, size_t size)
{
    if (size < 3)
        return false;
    bool syntax = (s[1] & 0x80) != 0;
    if (!syntax && s[0] != 0x73)
        return true;
    if (size < 7)
        return false;
    return Crc32Mpeg(s, size) == 0;
}

void SectionAssembler::Reset()
{
    m_buf.clear();
    m_active = false;
}

// Appends bytes to the section being collected and hands out every section
// that becomes whole; bytes after the last section up to stuffing stay.
void SectionAssembler::Take(const uint8_t* p, size_t n, const SectionFn& fn)
{
    while (n > 0) {
        if (!m_active) {
            if (p[0] == 0xFF)
                return; // stuffing up to the end of the packet
            m_active = true;
            m_buf.clear();
        }
        size_t need;
        if (m_buf.size() < 3) {
            size_t h = std::min(n, 3 - m_buf.size());
            m_buf.insert(m_buf.end(), p, p + h);
            p += h;
            n -= h;
            if (m_buf.size() < 3)
                return;
        }
        size_t len = ((size_t(m_buf[1]) & 0x0F) << 8) | m_buf[2];
        if (len > kMaxSectionSize - 3) {
            ++m_dropped;
            m_active = false;
            m_buf.clear();
            return; // cannot tell where the next section starts
        }
        need = 3 + len - m_buf.size();
        size_t t = std::min(n, need);
        m_buf.insert(m_buf.end(), p, p + t);
        p += t;
        n -= t;
        if (m_buf.size() == 3 + len) {
            SectionHeader h;
            if (ParseSectionHeader(m_buf.data(), m_buf.size(), h) && SectionCrcOk(m_buf.data(), m_buf.size())) {
                ++m_sections;
                fn(m_buf.data(), m_buf.size());
            } else {
                ++m_dropped;
            }
            m_active = false;
            m_buf.clear();
        }
    }
}

void SectionAssembler::Push(const uint8_t* payload, size_t size, bool pusi, bool ccError, const SectionFn& fn)
{
    if (ccError && m_active) {
        ++m_dropped;
        m_active = false;
        m_buf.clear();
    }
    if (size == 0)
        return;
    if (!pusi) {
        if (m_active)
            Take(payload, size, fn);
        return;
    }
    size_t pointer = payload[0];
    if (1 + pointer > size) {
        // A pointer past the packet: the packet is unusable.
        if (m_active)
            ++m_dropped;
        m_active = false;
        m_buf.clear();
        return;
    }
    if (m_active)
        Take(payload + 1, pointer, fn);
    if (m_active) {
        // The previous section did not end where the new one starts.
        ++m_dropped;
        m_active = false;
        m_buf.clear();
    }
    Take(payload + 1 + pointer, size - 1 - pointer, fn);
}

} // namespace tvx::ts
