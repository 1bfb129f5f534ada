// What the PSI-parser stand-in answers, without COM: service selection (which
// PIDs the demultiplexer's named pins must carry, followed through PMT
// changes), the scrambling PID, and programme-guide event records in the
// 1,080-byte layout of TvixEpgEventRecord (shared/TvixOutsideInterfaces.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "PsiDatabase.h"

namespace tvx::ts {

constexpr size_t kEpgRecordSize = 1080;
constexpr uint16_t kNone16 = 0xFFFF;

// The PIDs the named pins carry: video on "Video"/"Video1", audio on
// "Audio"/"Audio1", teletext on "Teletext", DVB subtitles on "SubTitle".
// 0 = nothing mapped.
struct PinPlan {
    uint16_t video = 0, audio = 0, teletext = 0, subtitle = 0, pcr = 0;
    bool operator==(const PinPlan& o) const
    {
        return video == o.video && audio == o.audio && teletext == o.teletext && subtitle == o.subtitle && pcr == o.pcr;
    }
    bool operator!=(const PinPlan& o) const { return !(*this == o); }
};

// Writes one event record; `lang` is 0 (first language) or a packed ISO 639
// code; `utcOffset` turns the UTC start into local time.
void FillEpgRecord(const EitEvent& e, uint16_t sid, uint32_t lang, int64_t utcOffset, uint8_t* out);

class PsiParserCore {
public:
    // A section from the demultiplexer. Returns a new plan when the selected
    // service's PIDs changed with it.
    std::optional<PinPlan> AddSection(uint16_t pid, const uint8_t* s, size_t n);

    // Selects a service: kHz other than 0 is a new multiplex (the tables start
    // over). A PID given as 0xFFFF, or one that the service's PMT does not
    // list, is taken from the PMT once it is known. Service id 0 with kHz 0
    // keeps the selected service and changes only the PIDs given (non-zero).
    PinPlan Select(int kHz, uint16_t sid, uint16_t videoPid, uint16_t audioPid);
    const PinPlan& Plan() const { return m_plan; }
    uint16_t SelectedService() const { return m_sid; }

    // ECM PID of a scrambled service, 0x1FFF when marked scrambled without a
    // CA descriptor, 0 when free.
    uint16_t ScramblingPid(uint16_t sid) const;

    // Present/following into two records; the number found (0-2).
    int PresentFollowing(uint16_t sid, uint8_t* present, uint8_t* following) const;
    // Page `selector` of `capacity` schedule events; the number written.
    int EventList(uint16_t sid, uint16_t selector, int capacity, uint8_t* first) const;

    void SetLanguage(int packed) { m_lang = static_cast<uint32_t>(packed); }
    int Language() const { return static_cast<int>(m_lang); }
    void SetUtcOffset(int64_t seconds) { m_utcOffset = seconds; }

    const PsiDatabase& Db() const { return m_db; }

private:
    PinPlan Compute() const;

    PsiDatabase m_db;
    uint16_t m_sid = kNone16;
    uint16_t m_wantVideo = kNone16, m_wantAudio = kNone16;
    PinPlan m_plan;
    uint32_t m_lang = 0;
    int64_t m_utcOffset = 0;
};

} // namespace tvx::ts
