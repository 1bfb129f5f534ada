/*
 * Turns the PSI database into a plan of PIDs for the selected service and into fixed-size EPG
 * records. Select stores the wanted service and PIDs, and AddSection feeds the database; both
 * derive the plan again through Compute and keep it in m_plan, so AddSection can report only real
 * changes. The event queries read the database and write records through FillEpgRecord into
 * buffers the caller owns.
 */
#include "PsiParserCore.h"

#include <algorithm>
#include <cstring>

namespace tvx::ts {

namespace {

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(u >> (8 * k));
}

// UTF-16LE, cut to `chars` - 1 characters and terminated.
void PutText(uint8_t* p, const std::u16string& s, size_t chars)
{
    // `chars` counts the terminator and must be at least 1, or the subtraction wraps around.
    size_t n = std::min(s.size(), chars - 1);
    for (size_t i = 0; i < n; ++i)
        Put16(p + 2 * i, s[i]);
    Put16(p + 2 * n, 0);
}

// The first letter sits in bits 16-23, and OR with 0x20 makes it lower case: 0x444555 ("DEU")
// becomes "deu".
std::string Unpack(uint32_t lang)
{
    std::string s;
    for (int k = 2; k >= 0; --k)
        s += static_cast<char>(((lang >> (8 * k)) & 0xFF) | 0x20);
    return s;
}

bool Listed(const PmtTable& pmt, uint16_t pid)
{
    return std::any_of(pmt.streams.begin(), pmt.streams.end(), [&](const PmtStream& s) { return s.pid == pid; });
}

} // namespace

// Writes kEpgRecordSize bytes at fixed offsets, integers in little-endian order whatever the host.
void FillEpgRecord(const EitEvent& e, uint16_t sid, uint32_t lang, int64_t utcOffset, uint8_t* out)
{
    memset(out, 0, kEpgRecordSize);
    Put16(out + 0, sid);
    Put16(out + 2, e.eventId);
    out[4] = e.running;
    out[5] = e.freeCa ? 1 : 0;
    // An undefined start leaves the time fields zero; adding a negative offset to INT64_MIN would
    // overflow.
    if (e.start != EitEvent::kUndefinedTime) {
        CivilTime c = ToCivil(e.start + utcOffset);
        Put32(out + 8, c.minute);
        Put32(out + 12, c.hour);
        Put32(out + 16, c.day);
        Put32(out + 20, c.month);
        Put32(out + 24, c.year);
        Put32(out + 28, c.second);
    }
    Put32(out + 32, e.duration);
    Put32(out + 40, e.duration / 60);
    // The first text is the fallback when `lang` is 0 or matches none.
    const EventText* t = e.texts.empty() ? nullptr : &e.texts[0];
    if (lang) {
        std::string want = Unpack(lang);
        for (const EventText& x : e.texts) {
            std::string l = x.lang;
            for (char& c : l)
                c = static_cast<char>(c | 0x20);
            if (l == want)
                t = &x;
        }
    }
    if (t) {
        // At most three letters are copied, so the byte at offset 39 stays zero and ends the
        // string.
        memcpy(out + 36, t->lang.data(), std::min<size_t>(3, t->lang.size()));
        PutText(out + 48, t->name, 256);
        PutText(out + 560, t->text, 260);
    }
}

PinPlan PsiParserCore::Compute() const
{
    PinPlan p;
    if (m_sid == kNone16)
        return p;
    auto si = m_db.Service(m_sid);
    const PmtTable* pmt = m_db.Pmt(m_sid);
    auto given = [](uint16_t v) { return v != kNone16 ? v : uint16_t(0); };
    if (!si || !pmt) {
        // Tables not in yet: what the channel list says.
        p.video = given(m_wantVideo);
        p.audio = given(m_wantAudio);
        return p;
    }
    // A wanted PID counts only if the PMT lists it; otherwise the service's first video stream is
    // used. Audio follows the same rule, but the PID must belong to an audio stream.
    p.video = (m_wantVideo != kNone16 && m_wantVideo && Listed(*pmt, m_wantVideo)) ? m_wantVideo : si->videoPid;
    bool audioListed = m_wantAudio != kNone16 && m_wantAudio &&
                       std::find(si->audioPids.begin(), si->audioPids.end(), m_wantAudio) != si->audioPids.end();
    p.audio = audioListed ? m_wantAudio : (si->audioPids.empty() ? 0 : si->audioPids[0]);
    p.teletext = si->teletextPid;
    p.subtitle = si->subtitlePid;
    p.pcr = si->pcrPid == 0x1FFF ? 0 : si->pcrPid;
    return p;
}

PinPlan PsiParserCore::Select(int kHz, uint16_t sid, uint16_t videoPid, uint16_t audioPid)
{
    // Tables of the old multiplex must go before Compute runs, or the plan could come from them.
    if (kHz != 0)
        m_db.Clear();
    if (kHz == 0 && sid == 0) {
        // No service in the tuned multiplex: the selected one stays and only
        // a PID that is given changes (an audio track chosen on its own).
        if (videoPid != 0)
            m_wantVideo = videoPid;
        if (audioPid != 0)
            m_wantAudio = audioPid;
        m_plan = Compute();
        return m_plan;
    }
    m_sid = sid;
    m_wantVideo = videoPid;
    m_wantAudio = audioPid;
    m_plan = Compute();
    return m_plan;
}

std::optional<PinPlan> PsiParserCore::AddSection(uint16_t pid, const uint8_t* s, size_t n)
{
    if (!m_db.AddSection(pid, s, n))
        return std::nullopt;
    // Many changes, such as new EIT events, leave the PIDs alone, so the plans are compared before
    // anything is reported.
    PinPlan p = Compute();
    if (p == m_plan)
        return std::nullopt;
    m_plan = p;
    return p;
}

uint16_t PsiParserCore::ScramblingPid(uint16_t sid) const
{
    auto si = m_db.Service(sid);
    if (!si)
        return 0;
    // A known CA PID comes first; 0x1FFF means the SDT flags scrambling but no CA PID is known,
    // and 0 means neither.
    if (si->caPid)
        return si->caPid;
    return si->freeCa ? 0x1FFF : 0;
}

int PsiParserCore::PresentFollowing(uint16_t sid, uint8_t* present, uint8_t* following) const
{
    int n = 0;
    uint8_t* outs[2] = {present, following};
    for (int k = 0; k < 2; ++k) {
        if (!outs[k])
            continue;
        // Cleared first, so a missing event gives an all-zero record, not old data.
        memset(outs[k], 0, kEpgRecordSize);
        if (auto e = m_db.PresentFollowing(sid, k)) {
            FillEpgRecord(*e, sid, m_lang, m_utcOffset, outs[k]);
            ++n;
        }
    }
    return n;
}

int PsiParserCore::EventList(uint16_t sid, uint16_t selector, int capacity, uint8_t* first) const
{
    if (!first || capacity <= 0)
        return 0;
    std::vector<EitEvent> all = m_db.Schedule(sid);
    // `selector` is a page number: with 25 events and capacity 10, page 2 starts at 20 and yields
    // 5. `first` needs room for `capacity` records.
    size_t begin = size_t(selector) * size_t(capacity);
    int n = 0;
    for (size_t i = begin; i < all.size() && n < capacity; ++i, ++n)
        FillEpgRecord(all[i], sid, m_lang, m_utcOffset, first + size_t(n) * kEpgRecordSize);
    return n;
}

} // namespace tvx::ts
