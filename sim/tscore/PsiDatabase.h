// What a receiver knows of one multiplex: the PAT, the PMTs, the actual SDT
// and NIT, and the EIT present/following and schedule events of its
// services, built from whole sections as they arrive. Sizes are bounded:
// a stream cannot make it grow without limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Psi.h"

namespace tvx::ts {

struct ServiceInfo {
    uint16_t serviceId = 0;
    uint16_t pmtPid = 0;
    bool hasPmt = false;
    uint16_t pcrPid = 0x1FFF;
    uint16_t videoPid = 0; // 0 for radio
    uint8_t videoType = 0;
    std::vector<uint16_t> audioPids; // PMT order
    std::vector<std::string> audioLangs;
    uint16_t teletextPid = 0;
    std::vector<TeletextEntry> teletextPages;
    uint16_t subtitlePid = 0; // first DVB subtitle stream
    std::vector<SubtitleEntry> subtitlePages;
    uint16_t caPid = 0;  // ECM PID of a scrambled service, else 0
    bool freeCa = false; // SDT free_CA_mode
    uint8_t serviceType = 0;
    std::u16string name, provider;
};

class PsiDatabase {
public:
    enum Status : uint32_t {
        kHavePat = 0x01,
        kHaveAllPmts = 0x02,
        kHaveSdt = 0x04,
        kHaveNit = 0x08,
        kHaveEitPf = 0x10,
        kHaveEitSchedule = 0x20,
    };
    static constexpr size_t kMaxServices = 256;
    static constexpr size_t kMaxEventsPerService = 4096;

    // A whole section (CRC checked) that arrived on `pid`. Returns true when
    // it changed what is known (a new table version or new events).
    bool AddSection(uint16_t pid, const uint8_t* s, size_t size);
    void Clear();

    // PIDs whose sections the database wants: 0, 0x10, 0x11, 0x12 and the
    // PMT PIDs of the PAT.
    std::vector<uint16_t> WantedPids() const;
    bool IsPmtPid(uint16_t pid) const;

    uint32_t StatusBits() const;
    uint32_t ChangeCount() const { return m_changes; }
    uint16_t TransportStreamId() const { return m_pat ? m_pat->tsid : 0; }
    uint16_t OriginalNetworkId() const { return m_onid; }
    uint16_t NetworkId() const { return m_networkId; }
    const std::u16string& NetworkName() const { return m_networkName; }

    // Services in PAT order (program 0, the network PID, left out).
    std::vector<uint16_t> ServiceIds() const;
    std::optional<ServiceInfo> Service(uint16_t sid) const;
    const PmtTable* Pmt(uint16_t program) const;
    // The PCR PID of the program whose PMT lists `esPid`; 0x1FFF when none.
    uint16_t PcrPidFor(uint16_t esPid) const;

    // Present (0) and following (1) events; empty when not received.
    std::optional<EitEvent> PresentFollowing(uint16_t sid, int which) const;
    // Schedule events by start time, one per event id.
    std::vector<EitEvent> Schedule(uint16_t sid) const;

private:
    struct EitSection {
        uint8_t version;
        std::vector<EitEvent> events;
    };
    struct EitService {
        std::map<uint8_t, EitEvent> pf; // section number 0/1
        std::map<uint8_t, uint8_t> pfVersion;
        std::map<uint16_t, EitSection> sched;    // tid << 8 | section
        std::map<uint8_t, uint8_t> schedVersion; // tid -> version
        size_t eventCount = 0;
    };

    bool AddPat(const uint8_t* s, size_t n);
    bool AddPmt(const uint8_t* s, size_t n);
    bool AddSdt(const uint8_t* s, size_t n);
    bool AddNit(const uint8_t* s, size_t n);
    bool AddEit(const uint8_t* s, size_t n);

    std::optional<PatTable> m_pat;
    std::map<uint16_t, PmtTable> m_pmts;      // by program number
    std::map<uint16_t, SdtService> m_sdt;     // actual, by service id
    std::map<uint8_t, uint8_t> m_sdtSections; // section -> version
    uint8_t m_sdtVersion = 0xFF;
    uint16_t m_onid = 0;
    uint16_t m_networkId = 0;
    std::u16string m_networkName;
    uint8_t m_nitVersion = 0xFF;
    bool m_haveNit = false;
    std::map<uint16_t, EitService> m_eit;
    bool m_haveEitPf = false, m_haveEitSched = false;
    uint32_t m_changes = 0;
};

} // namespace tvx::ts
