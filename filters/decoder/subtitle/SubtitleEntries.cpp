/*
 * Keeps the subtitle entries and decides which of them are due, expired or drawn at a given
 * moment. DVB sets and index lines arrive decoded and run on the millisecond clock, while DVD
 * units are collected as bytes from samples and run on picture time in 100 ns. The dvb flag tells
 * the two kinds apart, and the times of one must never be compared with the other's clock. A
 * highlight that arrives before its unit waits in m_pending until a timed sample starts at the
 * same moment.
 */
#include "SubtitleEntries.h"

#include <algorithm>

namespace tvxsub {
namespace {

// DVD times of the highlight, 90 kHz to 100 ns.
int64_t PtmTime(uint32_t ptm)
{
    // Widened first, because the product can exceed 32 bits; 90000 ticks give 10000000, one
    // second.
    return int64_t(ptm) * 10000 / 90;
}

bool Holds(const SubtitleEntry& e, int64_t t)
{
    // The stop is exclusive, so an entry closed at its successor's start does not overlap it.
    return t >= e.start && t < e.stop;
}

// Maximum DVD unit: its size is a 16-bit number.
constexpr size_t kMaxDvdUnit = 65535;

} // namespace

void CSubtitleEntries::Clear()
{
    m_entries.clear();
}

void CSubtitleEntries::AddDvbSet(DisplaySet&& set)
{
    // Searches from the newest and closes just one entry: 1000 to 6000 is cut to 4000 by a set
    // starting there.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->dvb && (it->stop == kOpenTime || it->stop > set.start)) {
            it->stop = set.start;
            break;
        }
    SubtitleEntry e;
    e.start = set.start;
    e.stop = set.stop;
    e.display = true;
    e.dvb = true;
    e.pageId = set.pageId;
    e.items = std::move(set.items);
    m_entries.push_back(std::move(e));
}

void CSubtitleEntries::AddIndexEntries(std::vector<IndexEntry>&& entries)
{
    for (IndexEntry& ie : entries) {
        SubtitleEntry e;
        e.start = ie.line.start;
        e.stop = ie.line.stop;
        e.display = true;
        // Marked as DVB because index times are milliseconds too and the items are drawn the same
        // way.
        e.dvb = true;
        e.pageId = 1;
        e.filepos = ie.line.filepos;
        e.items = std::move(ie.items);
        m_entries.push_back(std::move(e));
    }
}

bool CSubtitleEntries::AddDvdSample(const uint8_t* data, size_t length, bool timed, int64_t start)
{
    bool attached = false;
    if (!timed) {
        if (m_entries.empty() || m_entries.back().dvb)
            return false;
        SubtitleEntry& e = m_entries.back();
        size_t room = kMaxDvdUnit - std::min(kMaxDvdUnit, e.data.size());
        // Once the size bytes are in, only the missing part is taken: a unit of 3000 bytes holding
        // 2048 accepts 952 more. Before that the 16-bit maximum is the limit.
        if (const size_t size = DvdUnitSize(e.data.data(), e.data.size()))
            room = size > e.data.size() ? size - e.data.size() : 0;
        e.data.insert(e.data.end(), data, data + std::min(room, length));
    } else {
        // A new unit ends the newest one still open; a unit with a stop time of its own keeps it.
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
            if (!it->dvb && it->stop == kOpenTime) {
                it->stop = start;
                break;
            }
        SubtitleEntry e;
        e.start = start;
        e.data.assign(data, data + std::min(length, kMaxDvdUnit));
        if (const size_t size = DvdUnitSize(e.data.data(), e.data.size()))
            if (e.data.size() > size)
                e.data.resize(size);
        // The converted times must be equal; the highlight then moves to the entry and is no
        // longer pending.
        if (m_pending && PtmTime(m_pending->startPtm) == start) {
            e.highlight = std::move(m_pending);
            attached = true;
        }
        m_entries.push_back(std::move(e));
    }
    SubtitleEntry& e = m_entries.back();
    DvdUnitInfo info;
    // Tried after each sample but false until the unit is whole, so the display flag and stop time
    // come with its last piece.
    if (ParseDvdUnit(e.data.data(), e.data.size(), e.start, &info)) {
        e.display = info.forced;
        if (info.stopped)
            e.stop = info.stop;
    }
    return attached;
}

bool CSubtitleEntries::SetHighlight(const DvdHighlight& hl)
{
    // Each call replaces or drops the highlight still waiting.
    m_pending.reset();
    bool changed = false;
    if (hl.hliss) {
        const int64_t t = PtmTime(hl.startPtm);
        bool matched = false;
        // Every DVD entry shown at the highlight's start gets its own copy; it waits only if there
        // is none.
        for (SubtitleEntry& e : m_entries)
            if (!e.dvb && Holds(e, t)) {
                e.highlight.reset(new DvdHighlight(hl));
                matched = changed = true;
            }
        if (!matched)
            m_pending.reset(new DvdHighlight(hl));
    } else {
        for (SubtitleEntry& e : m_entries)
            if (e.highlight) {
                e.highlight.reset();
                changed = true;
            }
    }
    return changed;
}

bool CSubtitleEntries::DvdDrawable(const SubtitleEntry& e, const ComposeState& s) const
{
    return Holds(e, s.time) && (s.composition || e.display || s.bitmapShown || e.highlight);
}

bool CSubtitleEntries::Due(const ComposeState& s) const
{
    for (const SubtitleEntry& e : m_entries) {
        // With an index loaded all entries are tested against the subtitle clock.
        if (s.indexLoaded || e.dvb) {
            if (Holds(e, s.clockMs))
                return true;
        } else if (DvdDrawable(e, s)) {
            return true;
        }
    }
    return false;
}

void CSubtitleEntries::Compose(const ComposeState& s, const Planes* planes, const uint8_t* palette)
{
    // Runs even without planes, so entries expire when no picture is drawn. With an index loaded
    // nothing is removed, and an entry can show again after the clock steps back.
    if (!s.indexLoaded)
        m_entries.remove_if(
            [&](const SubtitleEntry& e) { return e.dvb ? (!s.pcrSelected || e.stop <= s.clockMs) : e.stop <= s.time; });
    if (!planes)
        return;
    // One latch for the whole pass, so the page state 2 limit in DrawItems spans all DVB entries.
    bool latch = false;
    for (SubtitleEntry& e : m_entries) {
        if (e.dvb) {
            if (Holds(e, s.clockMs) && s.bitmapShown) {
                DrawItems(e.items, *planes, &latch);
                e.display = false;
            }
        } else if (DvdDrawable(e, s)) {
            DvdUnitInfo info;
            // The entry holds just the unit's bytes, so they are parsed again for each picture; a
            // unit not yet whole is skipped.
            if (ParseDvdUnit(e.data.data(), e.data.size(), e.start, &info))
                DrawDvdUnit(e.data.data(), e.data.size(), info, palette, e.highlight.get(), *planes);
        }
    }
}

} // namespace tvxsub
