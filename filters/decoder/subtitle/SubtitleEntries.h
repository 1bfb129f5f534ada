// The subtitle entries of the "SubPicture" pin in time order: DVB display
// sets, DVD subpicture units and loaded index lines, with the due test,
// expiry and composition onto a picture. Platform-free; the pin holds its
// lock around every call.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "DvbSubtitle.h"
#include "DvdSubpicture.h"
#include "SubtitleIndex.h"

namespace tvxsub {

struct SubtitleEntry {
    int64_t start = 0, stop = kOpenTime; // DVB and index: ms; DVD: 100 ns
    bool display = false;
    bool dvb = false;
    int pageId = 0;
    uint32_t filepos = 0;
    std::vector<uint8_t> data; // DVD unit bytes
    std::vector<DisplayItem> items;
    std::unique_ptr<DvdHighlight> highlight;
};

// What a composition is told besides the time.
struct ComposeState {
    int64_t clockMs = kOpenTime; // the subtitle clock
    int64_t time = 0;            // picture start, 100 ns
    bool indexLoaded = false;
    bool composition = true;  // DVD composition flag
    bool bitmapShown = true;  // byte option 1
    bool pcrSelected = false; // without a PCR PID live DVB entries expire
};

class CSubtitleEntries {
public:
    void Clear();
    size_t Size() const { return m_entries.size(); }
    const std::list<SubtitleEntry>& Entries() const { return m_entries; }

    // A DVB display set: the newest DVB entry still open, or ending after
    // this start, is closed at it.
    void AddDvbSet(DisplaySet&& set);
    void AddIndexEntries(std::vector<IndexEntry>&& entries);

    // One DVD sample: with a time it begins a unit, without one it continues
    // the newest (which grows no further than its size). True when the
    // pending highlight went to the new unit (the picture is to be shown again).
    bool AddDvdSample(const uint8_t* data, size_t length, bool timed, int64_t start);
    // The highlight property; true when an entry gained or lost one.
    bool SetHighlight(const DvdHighlight& hl);

    bool Due(const ComposeState& s) const;
    // Expiry (not while an index is loaded), then, with planes, drawing.
    void Compose(const ComposeState& s, const Planes* planes, const uint8_t* palette);

private:
    bool DvdDrawable(const SubtitleEntry& e, const ComposeState& s) const;

    std::list<SubtitleEntry> m_entries;
    std::unique_ptr<DvdHighlight> m_pending;
};

} // namespace tvxsub
