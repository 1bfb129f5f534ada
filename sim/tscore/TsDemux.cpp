/*
 * Turns a byte stream into packets, PES payloads and sections for numbered outputs, and times the
 * PES payloads. Feed passes bytes to the framer, which calls FeedPacket per packet; HandlePacket
 * then updates the PCR clock and the PAT/PMT tables before delivering, so that data in the same
 * packet already uses them. Outputs of one PID share its PidState, with one continuity counter and
 * at most one assembler of each kind. Mapping changes made during a delivery are queued in
 * m_pending and applied once the packet, or the final flush, is done.
 */
#include "TsDemux.h"

#include <algorithm>

namespace tvx::ts {

namespace {
// PTS and PCR base are 33-bit counters at 90 kHz, so they wrap to 0 after about 26.5 hours.
constexpr uint64_t kWrap = uint64_t(1) << 33;
constexpr uint64_t kMask = kWrap - 1;

// Difference a - b of two 33-bit times, as a signed value.
int64_t Diff33(uint64_t a, uint64_t b)
{
    // The mask makes the subtraction wrap, and the upper half of the range stands for negative
    // values. With a = 5 and b = 2^33 - 5, d is 10, a small step forward across the wrap; swapped,
    // d is 2^33 - 10 and the result is -10.
    uint64_t d = (a - b) & kMask;
    return d >= kWrap / 2 ? int64_t(d) - int64_t(kWrap) : int64_t(d);
}
} // namespace

// One slot per 13-bit PID; a slot stays null until the PID is first mapped, and code that walks
// m_pids must test for that.
TsDemux::TsDemux(OutputFn fn) : m_fn(std::move(fn)), m_framer([this](const uint8_t* p) { FeedPacket(p); }), m_pids(8192)
{}

TsDemux::~TsDemux() = default;

TsDemux::PidState& TsDemux::State(uint16_t pid)
{
    auto& p = m_pids[pid];
    if (!p)
        p = std::make_unique<PidState>();
    return *p;
}

bool TsDemux::Map(int output, uint16_t pid, MapContent content)
{
    if (pid > 0x1FFF)
        return false;
    // HandlePacket and the assembler callbacks are walking subs at this point; changing it now
    // would invalidate their iterators, and Prune could destroy the assembler that is calling.
    if (m_dispatching) {
        m_pending.push_back({0, output, pid, content});
        return true;
    }
    return DoMap(output, pid, content);
}

bool TsDemux::Unmap(int output, uint16_t pid)
{
    if (pid > 0x1FFF)
        return false;
    if (m_dispatching) {
        // Mappings includes the queued changes, so a PID mapped earlier in the same delivery
        // counts as mapped here.
        bool mapped = false;
        for (const auto& [p, c] : Mappings(output))
            mapped = mapped || p == pid;
        if (mapped)
            m_pending.push_back({1, output, pid, MapContent::TransportPacket});
        return mapped;
    }
    return DoUnmap(output, pid);
}

void TsDemux::ApplyPending()
{
    // Operations run in the order they were queued, so an unmap followed by a map of the same PID
    // leaves it mapped, as a new mapping.
    std::vector<PendingOp> ops;
    ops.swap(m_pending);
    for (const PendingOp& op : ops) {
        if (op.kind == 0)
            DoMap(op.output, op.pid, op.content);
        else
            DoUnmap(op.output, op.pid);
    }
}

bool TsDemux::DoMap(int output, uint16_t pid, MapContent content)
{
    PidState& st = State(pid);
    // An output has at most one entry per PID, so mapping again replaces the content kind instead
    // of delivering twice.
    auto it = std::find_if(st.subs.begin(), st.subs.end(), [&](const Sub& s) { return s.output == output; });
    if (it != st.subs.end()) {
        // Repeating an identical mapping keeps started, so newMapping is not signalled again in
        // mid-stream.
        if (it->content != content)
            it->started = false;
        it->content = content;
    } else {
        st.subs.push_back({output, content});
    }
    if (content == MapContent::ElementaryStream && !st.pes)
        st.pes = std::make_unique<PesAssembler>();
    if (content == MapContent::Psi && !st.sections)
        st.sections = std::make_unique<SectionAssembler>();
    // Must follow the change of content: the assembler of the former kind may have lost its last
    // user.
    Prune(pid);
    return true;
}

// Drops assemblers that no output uses any more.
void TsDemux::Prune(uint16_t pid)
{
    PidState& st = *m_pids[pid];
    auto uses = [&](MapContent c) {
        return std::any_of(st.subs.begin(), st.subs.end(), [&](const Sub& s) { return s.content == c; });
    };
    if (st.pes && !uses(MapContent::ElementaryStream)) {
        // The assembler's count goes into m_stats before it is destroyed, otherwise the totals
        // from GetStats would fall after an unmap.
        m_stats.droppedPes += st.pes->Dropped();
        st.pes.reset();
    }
    if (st.sections && !uses(MapContent::Psi)) {
        m_stats.droppedSections += st.sections->Dropped();
        st.sections.reset();
    }
}

bool TsDemux::DoUnmap(int output, uint16_t pid)
{
    if (!m_pids[pid])
        return false;
    PidState& st = *m_pids[pid];
    auto it = std::find_if(st.subs.begin(), st.subs.end(), [&](const Sub& s) { return s.output == output; });
    if (it == st.subs.end())
        return false;
    // The PidState itself stays, so continuity is still tracked while the PID has no outputs.
    st.subs.erase(it);
    Prune(pid);
    return true;
}

void TsDemux::UnmapAll(int output)
{
    // Mappings returns a copy, so Unmap may change the subscriptions during the loop.
    for (const auto& [pid, c] : Mappings(output))
        Unmap(output, pid);
}

std::vector<std::pair<uint16_t, MapContent>> TsDemux::Mappings(int output) const
{
    std::vector<std::pair<uint16_t, MapContent>> out;
    for (uint16_t pid = 0; pid < 8192; ++pid)
        if (m_pids[pid])
            for (const Sub& s : m_pids[pid]->subs)
                if (s.output == output)
                    out.emplace_back(pid, s.content);
    // Replays the queued changes over the current state, giving the mappings as they will be after
    // ApplyPending.
    for (const PendingOp& op : m_pending) {
        if (op.output != output)
            continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& m) { return m.first == op.pid; });
        if (op.kind == 0 && it == out.end())
            out.emplace_back(op.pid, op.content);
        else if (op.kind == 0)
            it->second = op.content;
        else if (it != out.end())
            out.erase(it);
    }
    return out;
}

void TsDemux::Feed(const uint8_t* data, size_t size)
{
    m_framer.Feed(data, size);
}

void TsDemux::Flush()
{
    // Comes first because the framer may still hold a last packet, whose payload belongs to the
    // PES packets flushed below.
    m_framer.Flush();
    m_dispatching = true;
    for (uint16_t pid = 0; pid < 8192; ++pid) {
        PidState* st = m_pids[pid].get();
        if (!st || !st->pes)
            continue;
        st->pes->Flush([&](const PesAssembler::Packet& p) {
            DemuxData d;
            d.pid = pid;
            d.content = MapContent::ElementaryStream;
            d.data = p.payload;
            d.size = p.payloadSize;
            d.discontinuity = p.discontinuity;
            d.unitStart = true;
            bool broken = false;
            if (p.header->hasPts)
                d.hasTime = TimeFor(*st, pid, p.header->pts, d.time, broken);
            for (Sub& s : st->subs)
                if (s.content == MapContent::ElementaryStream) {
                    d.output = s.output;
                    d.newMapping = !s.started;
                    s.started = true;
                    m_fn(d);
                }
        });
    }
    m_dispatching = false;
    ApplyPending();
}

void TsDemux::Reset(bool keepTiming)
{
    m_framer.Reset();
    for (auto& p : m_pids) {
        if (!p)
            continue;
        // After a jump the next counter value is unrelated to the last one; forgetting it avoids a
        // false continuity error.
        p->ccValid = false;
        p->pendingLoss = false;
        if (p->pes)
            p->pes->Reset();
        if (p->sections)
            p->sections->Reset();
    }
    for (auto& [pid, a] : m_internal)
        a.Reset();
    if (!keepTiming) {
        // With no clock left, the next PCR of each program becomes time 0 again. The tables in
        // m_psi are kept, so timing need not wait for a new PAT and PMT.
        m_clocks.clear();
        return;
    }
    // The next PCR of each program is taken as a break.
    for (auto& [pid, c] : m_clocks)
        if (c.valid)
            c.pendingBreak = true;
}

TsDemux::Stats TsDemux::GetStats() const
{
    Stats s = m_stats;
    s.syncLosses = m_framer.SyncLosses();
    for (const auto& p : m_pids) {
        if (!p)
            continue;
        // Adds the live assemblers to what Prune has already saved; the internal PAT/PMT
        // assemblers are not counted.
        if (p->pes)
            s.droppedPes += p->pes->Dropped();
        if (p->sections)
            s.droppedSections += p->sections->Dropped();
    }
    return s;
}

void TsDemux::FeedPacket(const uint8_t* raw)
{
    TsPacket pkt;
    ++m_stats.packets;
    // A rejected packet leaves the stored continuity counter alone, so the next good packet of a
    // mapped PID can reveal the gap.
    if (!ParseTsPacket(raw, pkt) || pkt.tei) {
        ++m_stats.badPackets;
        return;
    }
    m_dispatching = true;
    HandlePacket(pkt);
    m_dispatching = false;
    if (!m_pending.empty())
        ApplyPending();
}

void TsDemux::OnPcr(uint16_t pid, uint64_t pcr, bool discontinuity)
{
    Clock& c = m_clocks[pid];
    if (!c.valid) {
        c.valid = true;
        c.origin = pcr;
        c.last = pcr;
        return;
    }
    int64_t step = Diff33(pcr, c.last);
    // PCRs come at least every 100 ms; a step back or a leap of more than
    // a few seconds is a break in the time base. Keep the times running on
    // from where they were.
    if (discontinuity || c.pendingBreak || step < -90000 / 10 || step > 90000 * 5) {
        // Moves the origin so that the new PCR maps to the time the last one had reached. With
        // origin 1,000, last 91,000 and a new PCR of 500,000, elapsed is 90,000 and the origin
        // becomes 410,000; a PTS of 500,000 then still means 1 s.
        uint64_t elapsed = (c.last - c.origin) & kMask;
        c.origin = (pcr - elapsed) & kMask;
        c.broken = true;
    }
    c.pendingBreak = false;
    c.last = pcr;
}

bool TsDemux::TimeFor(PidState& st, uint16_t pid, uint64_t pts, int64_t& out, bool& broken)
{
    // The PCR PID is looked up again only when the tables have changed; the initial ~0u forces the
    // first lookup.
    if (st.pcrLookup != m_psi.ChangeCount()) {
        st.pcrLookup = m_psi.ChangeCount();
        st.pcrPid = m_psi.PcrPidFor(pid);
    }
    auto it = m_clocks.find(st.pcrPid);
    if (st.pcrPid == 0x1FFF || it == m_clocks.end() || !it->second.valid)
        return false;
    Clock& c = it->second;
    broken = c.broken;
    c.broken = false;
    // One 90 kHz tick is 1000/9 units of 100 ns: 90,000 ticks give 10,000,000, or 1 s. Multiplying
    // first keeps the precision, and a PTS before the origin gives a negative time.
    out = Diff33(pts, c.origin) * 1000 / 9;
    return true;
}

void TsDemux::Internal(const TsPacket& pkt, bool ccError)
{
    // PAT and PMTs are followed whatever is mapped: they tell which PCR
    // times a PID.
    if (pkt.pid != 0 && !m_psi.IsPmtPid(pkt.pid))
        return;
    if (!pkt.hasPayload || pkt.scrambling)
        return;
    // These assemblers are separate from the mapped ones, so mapping or unmapping a PMT PID does
    // not disturb the timing.
    SectionAssembler& a = m_internal[pkt.pid];
    a.Push(pkt.payload, pkt.payloadSize, pkt.pusi, ccError, [&](const uint8_t* s, size_t n) {
        if (s[0] == kTidPat || s[0] == kTidPmt)
            m_psi.AddSection(pkt.pid, s, n);
    });
}

void TsDemux::HandlePacket(const TsPacket& pkt)
{
    if (pkt.hasPcr)
        OnPcr(pkt.pid, pkt.pcrBase, pkt.discontinuity);
    PidState* st = m_pids[pkt.pid].get();
    bool ccError = false;
    if (st && pkt.pid != kNullPid) {
        // The counter advances only with packets that have a payload, so others are not checked.
        // It runs modulo 16: after 15 comes 0. A signalled discontinuity skips the check and takes
        // the new value as it is.
        if (pkt.hasPayload) {
            if (st->ccValid && !pkt.discontinuity) {
                uint8_t want = (st->lastCc + 1) & 0x0F;
                if (pkt.cc == st->lastCc)
                    return; // a repeated packet: the copy carries nothing new
                if (pkt.cc != want) {
                    ccError = true;
                    ++m_stats.ccErrors;
                }
            }
            st->ccValid = true;
            st->lastCc = pkt.cc;
        }
    }
    Internal(pkt, ccError);
    if (!st || st->subs.empty())
        return;
    if (ccError)
        st->pendingLoss = true;

    DemuxData d;
    d.pid = pkt.pid;
    // Raw outputs also get scrambled packets, and whole packets go out even without a payload; the
    // assemblers below need a clear payload.
    for (const Sub& s : st->subs) {
        if (s.content == MapContent::TransportPacket) {
            d.content = s.content;
            d.output = s.output;
            d.data = pkt.raw;
            d.size = kTsPacketSize;
            d.discontinuity = st->pendingLoss || pkt.discontinuity;
            d.unitStart = pkt.pusi;
            m_fn(d);
        } else if (s.content == MapContent::TransportPayload && pkt.hasPayload) {
            d.content = s.content;
            d.output = s.output;
            d.data = pkt.payload;
            d.size = pkt.payloadSize;
            d.discontinuity = st->pendingLoss || pkt.discontinuity;
            d.unitStart = pkt.pusi;
            m_fn(d);
        }
    }
    bool hasRaw = std::any_of(st->subs.begin(), st->subs.end(), [](const Sub& s) {
        return s.content == MapContent::TransportPacket || s.content == MapContent::TransportPayload;
    });
    // Cleared after the loop, so that each raw output of the PID sees the same loss.
    if (hasRaw)
        st->pendingLoss = false;
    if (!pkt.hasPayload || pkt.scrambling)
        return;
    const uint16_t pid = pkt.pid;
    if (st->pes) {
        st->pes->Push(pkt.payload, pkt.payloadSize, pkt.pusi, ccError, [&](const PesAssembler::Packet& p) {
            DemuxData e;
            e.pid = pid;
            e.content = MapContent::ElementaryStream;
            e.data = p.payload;
            e.size = p.payloadSize;
            e.discontinuity = p.discontinuity;
            e.unitStart = true;
            bool broken = false;
            // TimeFor clears the clock's break mark when it reads it, so it is called once per PES
            // packet, before the loop; a call for each output would mark the break for the first
            // one only.
            if (p.header->hasPts)
                e.hasTime = TimeFor(*st, pid, p.header->pts, e.time, broken);
            e.discontinuity = e.discontinuity || broken;
            for (Sub& s : st->subs)
                if (s.content == MapContent::ElementaryStream) {
                    e.output = s.output;
                    e.newMapping = !s.started;
                    s.started = true;
                    m_fn(e);
                }
        });
    }
    if (st->sections) {
        // Sections carry no time and no loss mark: the assembler drops a section cut by a loss and
        // hands out whole ones that pass its checks.
        st->sections->Push(pkt.payload, pkt.payloadSize, pkt.pusi, ccError, [&](const uint8_t* sec, size_t n) {
            DemuxData e;
            e.pid = pid;
            e.content = MapContent::Psi;
            e.data = sec;
            e.size = n;
            e.unitStart = true;
            for (const Sub& s : st->subs)
                if (s.content == MapContent::Psi) {
                    e.output = s.output;
                    m_fn(e);
                }
        });
    }
}

} // namespace tvx::ts
