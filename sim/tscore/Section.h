// PSI/SI sections: reassembly from transport packets (pointer field, several
// sections in one packet, sections across packets), length and CRC checks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvx::ts {

constexpr size_t kMaxSectionSize = 4096; // 3-byte header + 4093

// Header fields common to long-form sections.
struct SectionHeader {
    uint8_t tableId = 0;
    bool syntax = false;
    uint16_t sectionLength = 0; // bytes after the 3-byte header
    uint16_t tableIdExt = 0;
    uint8_t version = 0;
    bool currentNext = false;
    uint8_t sectionNumber = 0;
    uint8_t lastSectionNumber = 0;
};

// Reads the header of a whole section (`size` = 3 + section length). False
// for a long-form section shorter than its fixed fields.
bool ParseSectionHeader(const uint8_t* s, size_t size, SectionHeader& out);

// True when the section carries a CRC that checks (long form, and the time
// offset table), or carries none.
bool SectionCrcOk(const uint8_t* s, size_t size);

class SectionAssembler {
public:
    using SectionFn = std::function<void(const uint8_t* section, size_t size)>;

    void Push(const uint8_t* payload, size_t size, bool pusi, bool ccError, const SectionFn& fn);
    void Reset();

    uint64_t Sections() const { return m_sections; }
    uint64_t Dropped() const { return m_dropped; } // bad length or CRC, or cut by lost packets

private:
    void Take(const uint8_t* p, size_t n, const SectionFn& fn);

    std::vector<uint8_t> m_buf;
    bool m_active = false;
    uint64_t m_sections = 0;
    uint64_t m_dropped = 0;
};

} // namespace tvx::ts
