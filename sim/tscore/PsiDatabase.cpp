/*
 * Builds the picture of one multiplex section by section and answers queries from it. AddSection
 * routes a section by PID and table id to one helper, which parses it into a local table first, so
 * a section that does not parse changes nothing. The PAT is the root: PMTs are taken only for
 * programs it lists, and once it is known, SDT and EIT sections of another transport stream are
 * refused. Version numbers tell a repeat from news. The const queries join the stored maps on each
 * call and cache nothing.
 */
#include "PsiDatabase.h"

#include <algorithm>

#include "Section.h"

namespace tvx::ts {

// Forgets the tables but counts up m_changes instead of resetting it, so a caller that compares
// ChangeCount values notices the reset too.
void PsiDatabase::Clear()
{
    m_pat.reset();
    m_pmts.clear();
    m_sdt.clear();
    m_sdtSections.clear();
    // The version field of a section has five bits, so 0xFF matches no real version and the next
    // SDT section starts a fresh table.
    m_sdtVersion = 0xFF;
    m_onid = m_networkId = 0;
    m_networkName.clear();
    m_nitVersion = 0xFF;
    m_haveNit = m_haveEitPf = m_haveEitSched = false;
    m_eit.clear();
    ++m_changes;
}

// Only tables of the actual multiplex on their expected PIDs are stored. The PMT test depends on
// the PAT already held, so a PMT section that comes before it is dropped and has to arrive again.
bool PsiDatabase::AddSection(uint16_t pid, const uint8_t* s, size_t size)
{
    if (size < 3)
        return false;
    uint8_t tid = s[0];
    bool changed = false;
    if (pid == 0x00 && tid == kTidPat)
        changed = AddPat(s, size);
    else if (tid == kTidPmt && IsPmtPid(pid))
        changed = AddPmt(s, size);
    else if (pid == 0x10 && tid == kTidNitActual)
        changed = AddNit(s, size);
    else if (pid == 0x11 && tid == kTidSdtActual)
        changed = AddSdt(s, size);
    else if (pid == 0x12 && (tid == kTidEitPfActual || (tid >= 0x50 && tid <= 0x5F)))
        changed = AddEit(s, size);
    if (changed)
        ++m_changes;
    return changed;
}

bool PsiDatabase::AddPat(const uint8_t* s, size_t n)
{
    PatTable pat;
    SectionHeader h;
    if (!ParseSectionHeader(s, n, h) || !h.currentNext || !ParsePat(s, n, pat))
        return false;
    if (pat.programs.size() > kMaxServices)
        pat.programs.resize(kMaxServices);
    // This test comes before the repeat test below, since a second section with the same version
    // would otherwise count as a repeat and its programs would be lost.
    if (h.lastSectionNumber > 0 && m_pat && m_pat->version == pat.version && m_pat->tsid == pat.tsid) {
        // A further section of the same PAT: merge its programs.
        bool added = false;
        for (const auto& p : pat.programs) {
            // The first entry for a program number wins; a later one with another PID is ignored.
            bool known = std::any_of(m_pat->programs.begin(), m_pat->programs.end(),
                                     [&](const PatTable::Program& q) { return q.number == p.number; });
            if (!known && m_pat->programs.size() < kMaxServices) {
                m_pat->programs.push_back(p);
                added = true;
            }
        }
        return added;
    }
    if (m_pat && m_pat->version == pat.version && m_pat->tsid == pat.tsid)
        return false;
    // Service ids mean nothing across multiplexes, so all tables go, not just the PMTs. Clear also
    // counts a change, so such a PAT raises ChangeCount by two.
    if (m_pat && m_pat->tsid != pat.tsid)
        Clear(); // another multiplex
    // PMTs of programs that left the PAT, or moved to another PID, go.
    for (auto it = m_pmts.begin(); it != m_pmts.end();) {
        bool kept = std::any_of(pat.programs.begin(), pat.programs.end(),
                                [&](const PatTable::Program& p) { return p.number == it->first; });
        it = kept ? std::next(it) : m_pmts.erase(it);
    }
    // The move has to follow the loop above, which still reads pat.programs.
    m_pat = std::move(pat);
    return true;
}

bool PsiDatabase::IsPmtPid(uint16_t pid) const
{
    if (!m_pat)
        return false;
    for (const auto& p : m_pat->programs)
        if (p.number != 0 && p.pid == pid)
            return true;
    return false;
}

bool PsiDatabase::AddPmt(const uint8_t* s, size_t n)
{
    PmtTable pmt;
    SectionHeader h;
    if (!ParseSectionHeader(s, n, h) || !h.currentNext || !ParsePmt(s, n, pmt))
        return false;
    if (!m_pat)
        return false;
    bool listed = std::any_of(m_pat->programs.begin(), m_pat->programs.end(),
                              [&](const PatTable::Program& p) { return p.number == pmt.program; });
    if (!listed)
        return false;
    // A PMT with the stored version is a repeat, and returning false keeps it from counting as a
    // change.
    auto it = m_pmts.find(pmt.program);
    if (it != m_pmts.end() && it->second.version == pmt.version)
        return false;
    m_pmts[pmt.program] = std::move(pmt);
    return true;
}

bool PsiDatabase::AddSdt(const uint8_t* s, size_t n)
{
    SdtTable sdt;
    SectionHeader h;
    if (!ParseSectionHeader(s, n, h) || !h.currentNext || !ParseSdt(s, n, sdt))
        return false;
    if (m_pat && sdt.tsid != m_pat->tsid)
        return false;
    // A new version drops all services at once, so one that has left the SDT does not linger. The
    // sections of the new version then fill the map one by one.
    if (sdt.version != m_sdtVersion) {
        m_sdt.clear();
        m_sdtSections.clear();
        m_sdtVersion = sdt.version;
    }
    auto sec = m_sdtSections.find(h.sectionNumber);
    if (sec != m_sdtSections.end())
        return false;
    m_sdtSections[h.sectionNumber] = sdt.version;
    m_onid = sdt.onid;
    // At the limit, a service already in the map is still updated; only unknown ids are dropped.
    for (SdtService& sv : sdt.services)
        if (m_sdt.size() < kMaxServices || m_sdt.count(sv.serviceId))
            m_sdt[sv.serviceId] = std::move(sv);
    return true;
}

bool PsiDatabase::AddNit(const uint8_t* s, size_t n)
{
    NitTable nit;
    SectionHeader h;
    if (!ParseSectionHeader(s, n, h) || !h.currentNext || !ParseNit(s, n, nit))
        return false;
    if (m_haveNit && nit.version == m_nitVersion && nit.networkId == m_networkId)
        return false;
    m_haveNit = true;
    m_nitVersion = nit.version;
    m_networkId = nit.networkId;
    // A later section without a name leaves the stored one alone, while section 0 overwrites it
    // even with an empty name.
    if (!nit.name.empty() || h.sectionNumber == 0)
        m_networkName = nit.name;
    return true;
}

bool PsiDatabase::AddEit(const uint8_t* s, size_t n)
{
    EitTable eit;
    SectionHeader h;
    if (!ParseSectionHeader(s, n, h) || !h.currentNext || !ParseEit(s, n, eit))
        return false;
    if (m_pat && eit.tsid != m_pat->tsid)
        return false;
    auto svIt = m_eit.find(eit.serviceId);
    // The limit is tested before the entry is made, so a stream that invents service ids cannot
    // grow the map past kMaxServices.
    if (svIt == m_eit.end()) {
        if (m_eit.size() >= kMaxServices)
            return false;
        svIt = m_eit.emplace(eit.serviceId, EitService()).first;
    }
    EitService& sv = svIt->second;
    if (eit.tableId == kTidEitPfActual) {
        if (eit.sectionNumber > 1)
            return false;
        // Present (section 0) and following (section 1) keep separate versions, as one can arrive
        // without the other.
        auto v = sv.pfVersion.find(eit.sectionNumber);
        if (v != sv.pfVersion.end() && v->second == eit.version)
            return false;
        sv.pfVersion[eit.sectionNumber] = eit.version;
        // An empty section means there is no such event, so the old one is removed. Its version is
        // stored all the same, which makes a resend count as a repeat.
        if (eit.events.empty())
            sv.pf.erase(eit.sectionNumber);
        else
            sv.pf[eit.sectionNumber] = eit.events.front();
        m_haveEitPf = true;
        return true;
    }
    // Versions are kept per table id, so a new version of 0x50 leaves the sections of 0x51 in
    // place.
    auto tv = sv.schedVersion.find(eit.tableId);
    if (tv != sv.schedVersion.end() && tv->second != eit.version) {
        // A new version of this sub-table replaces all its sections.
        for (auto it = sv.sched.begin(); it != sv.sched.end();) {
            if ((it->first >> 8) == eit.tableId) {
                // The count has to be lowered before the erase, which destroys the event list it
                // is read from.
                sv.eventCount -= it->second.events.size();
                it = sv.sched.erase(it);
            } else {
                ++it;
            }
        }
    }
    sv.schedVersion[eit.tableId] = eit.version;
    // Table 0x51, section 0x08 gives key 0x5108, and key >> 8 gives the table id back. Map order
    // is therefore table id, then section.
    uint16_t key = static_cast<uint16_t>((eit.tableId << 8) | eit.sectionNumber);
    if (sv.sched.count(key))
        return false;
    // The limit is all or nothing per section: with 4090 events held, a section of 6 fits and one
    // of 7 is refused whole.
    if (sv.eventCount + eit.events.size() > kMaxEventsPerService)
        return false;
    // Counted before the next line moves the events away.
    sv.eventCount += eit.events.size();
    sv.sched[key] = {eit.version, std::move(eit.events)};
    m_haveEitSched = true;
    return true;
}

std::vector<uint16_t> PsiDatabase::WantedPids() const
{
    std::vector<uint16_t> pids = {0x00, 0x10, 0x11, 0x12};
    // Programs may share a PMT PID, so each PID is added once.
    if (m_pat)
        for (const auto& p : m_pat->programs)
            if (p.number != 0 && std::find(pids.begin(), pids.end(), p.pid) == pids.end())
                pids.push_back(p.pid);
    return pids;
}

uint32_t PsiDatabase::StatusBits() const
{
    uint32_t s = 0;
    if (m_pat) {
        s |= kHavePat;
        // A program without a PMT clears the flag; a PAT that lists no program but number 0 leaves
        // it set.
        bool all = true;
        for (const auto& p : m_pat->programs)
            if (p.number != 0 && !m_pmts.count(p.number))
                all = false;
        if (all)
            s |= kHaveAllPmts;
    }
    if (!m_sdt.empty())
        s |= kHaveSdt;
    if (m_haveNit)
        s |= kHaveNit;
    if (m_haveEitPf)
        s |= kHaveEitPf;
    if (m_haveEitSched)
        s |= kHaveEitSchedule;
    return s;
}

std::vector<uint16_t> PsiDatabase::ServiceIds() const
{
    std::vector<uint16_t> ids;
    if (m_pat)
        for (const auto& p : m_pat->programs)
            if (p.number != 0)
                ids.push_back(p.number);
    return ids;
}

// The pointer leads into m_pmts. It stays valid until that program's PMT is erased or Clear runs,
// and a new PMT version changes the table behind it.
const PmtTable* PsiDatabase::Pmt(uint16_t program) const
{
    auto it = m_pmts.find(program);
    return it == m_pmts.end() ? nullptr : &it->second;
}

// A PCR PID matches itself even when no stream uses it. If several programs list the PID, the
// lowest program number wins.
uint16_t PsiDatabase::PcrPidFor(uint16_t esPid) const
{
    for (const auto& [num, pmt] : m_pmts) {
        if (pmt.pcrPid == esPid)
            return pmt.pcrPid;
        for (const PmtStream& st : pmt.streams)
            if (st.pid == esPid)
                return pmt.pcrPid;
    }
    return 0x1FFF;
}

// Needs only the PAT entry; PMT and SDT fields keep their defaults until those tables arrive.
std::optional<ServiceInfo> PsiDatabase::Service(uint16_t sid) const
{
    if (!m_pat)
        return std::nullopt;
    auto prog = std::find_if(m_pat->programs.begin(), m_pat->programs.end(),
                             [&](const PatTable::Program& p) { return p.number == sid && sid != 0; });
    if (prog == m_pat->programs.end())
        return std::nullopt;
    ServiceInfo si;
    si.serviceId = sid;
    si.pmtPid = prog->pid;
    if (const PmtTable* pmt = Pmt(sid)) {
        si.hasPmt = true;
        si.pcrPid = pmt->pcrPid;
        si.caPid = pmt->caPid;
        for (const PmtStream& st : pmt->streams) {
            // A CA PID at program level wins; otherwise the first stream that has one supplies it.
            if (!si.caPid && st.caPid)
                si.caPid = st.caPid;
            // The first video, teletext and subtitle streams are kept, but every audio stream is.
            // The two audio vectors grow together, so the same index means the same stream.
            if (IsVideoStreamType(st.type) && !si.videoPid) {
                si.videoPid = st.pid;
                si.videoType = st.type;
            } else if (IsAudioStream(st)) {
                si.audioPids.push_back(st.pid);
                si.audioLangs.push_back(st.lang);
            } else if (st.type == 0x06 && !st.teletext.empty() && !si.teletextPid) {
                si.teletextPid = st.pid;
                si.teletextPages = st.teletext;
            } else if (st.type == 0x06 && !st.subtitles.empty() && !si.subtitlePid) {
                si.subtitlePid = st.pid;
                si.subtitlePages = st.subtitles;
            }
        }
    }
    auto sdt = m_sdt.find(sid);
    if (sdt != m_sdt.end()) {
        si.name = sdt->second.name;
        si.provider = sdt->second.provider;
        si.serviceType = sdt->second.serviceType;
        si.freeCa = sdt->second.freeCa;
    }
    return si;
}

std::optional<EitEvent> PsiDatabase::PresentFollowing(uint16_t sid, int which) const
{
    auto it = m_eit.find(sid);
    if (it == m_eit.end())
        return std::nullopt;
    auto e = it->second.pf.find(static_cast<uint8_t>(which));
    if (e == it->second.pf.end())
        return std::nullopt;
    return e->second;
}

std::vector<EitEvent> PsiDatabase::Schedule(uint16_t sid) const
{
    std::vector<EitEvent> out;
    auto it = m_eit.find(sid);
    if (it == m_eit.end())
        return out;
    // emplace keeps the first entry for an event id, so a duplicate in a higher table or section
    // is ignored. The pointers stay good because nothing changes m_eit here.
    std::map<uint16_t, const EitEvent*> byId;
    for (const auto& [key, sec] : it->second.sched)
        for (const EitEvent& e : sec.events)
            byId.emplace(e.eventId, &e);
    for (const auto& [id, e] : byId)
        out.push_back(*e);
    // Events with equal start times stay in event id order. Those with an undefined start
    // (INT64_MIN) come first.
    std::stable_sort(out.begin(), out.end(), [](const EitEvent& a, const EitEvent& b) { return a.start < b.start; });
    return out;
}

} // namespace tvx::ts
