/*
 * Turns the text of a reception table into a SimReception and answers tuning questions from it.
 * ForEachSimLine hands the words of each line to ParseLine, which picks a branch by the first word
 * and adds to a local table that reaches the caller only when the whole text parsed. After that
 * the lookups only read: a channel number goes through Plan to a frequency, and Find turns a
 * frequency into a station and an AFC position. The pointers they return lead into the table's
 * vectors, so they last only as long as those stay unchanged.
 */
#include "SimReception.h"

#include <cstdlib>

#include "SimTextFile.h"

namespace {

struct NamedValue {
    const char* name;
    uint32_t value;
};

// A standard can be written in the text file only if it has a row here; one of 525 lines must also
// be in the mask of SimStandardIs525.
const NamedValue kStandards[] = {
    {"NTSC_M", SIM_STD_NTSC_M},     {"NTSC_M_J", SIM_STD_NTSC_M_J},
    {"NTSC_433", SIM_STD_NTSC_433}, {"PAL_B", SIM_STD_PAL_B},
    {"PAL_D", SIM_STD_PAL_D},       {"PAL_G", SIM_STD_PAL_G},
    {"PAL_H", SIM_STD_PAL_H},       {"PAL_I", SIM_STD_PAL_I},
    {"PAL_M", SIM_STD_PAL_M},       {"PAL_N", SIM_STD_PAL_N},
    {"PAL_60", SIM_STD_PAL_60},     {"SECAM_B", SIM_STD_SECAM_B},
    {"SECAM_D", SIM_STD_SECAM_D},   {"SECAM_G", SIM_STD_SECAM_G},
    {"SECAM_H", SIM_STD_SECAM_H},   {"SECAM_K", SIM_STD_SECAM_K},
    {"SECAM_K1", SIM_STD_SECAM_K1}, {"SECAM_L", SIM_STD_SECAM_L},
    {"SECAM_L1", SIM_STD_SECAM_L1}, {"PAL_N_COMBO", SIM_STD_PAL_N_COMBO},
};

const NamedValue kAudioModes[] = {
    {"mono", SIM_AUDIO_MONO},     {"stereo", SIM_AUDIO_STEREO}, {"lang-a", SIM_AUDIO_LANG_A},
    {"lang-b", SIM_AUDIO_LANG_B}, {"lang-c", SIM_AUDIO_LANG_C},
};

// Ors the modes of a comma-separated word together: "mono,lang-a" gives 0x1 | 0x10 = 0x11. On
// failure *modes may hold the pieces read so far.
bool ParseAudioModes(const std::string& word, uint32_t* modes)
{
    *modes = 0;
    size_t start = 0;
    // The <= lets an empty last piece be seen: in "mono," the next start is 5, the size of the
    // word, and the empty piece matches no mode, so the word is refused. An empty word fails the
    // same way.
    while (start <= word.size()) {
        size_t comma = word.find(',', start);
        if (comma == std::string::npos)
            comma = word.size();
        const std::string one = word.substr(start, comma - start);
        bool known = false;
        for (const NamedValue& m : kAudioModes) {
            if (one == m.name) {
                *modes |= m.value;
                known = true;
            }
        }
        if (!known)
            return false;
        start = comma + 1;
    }
    return *modes != 0;
}

// Zero is refused because ChannelFrequency returns 0 for a channel outside the plan. The upper
// limit keeps the value within uint32_t.
bool Hz(const std::string& word, uint32_t* out)
{
    uint64_t v = 0;
    if (!ParseSimNumber(word, 2000000000u, &v) || v == 0)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Needs at least one word, which ForEachSimLine ensures by skipping blank and comment lines. A
// repeated lock-delay or standard replaces the earlier one, stations add up, and a second plan or
// line source of the same key is refused.
bool ParseLine(const std::vector<std::string>& w, SimReception* r, std::string* why)
{
    const std::string& key = w[0];
    // Counts the keyword too, so "station" with its four values needs 5. A quoted caption is one
    // word; the same caption without quotes would be refused as extra words.
    auto need = [&](size_t n) {
        if (w.size() < n)
            *why = "too few words for " + key;
        else if (w.size() > n)
            *why = "extra words after " + key;
        return w.size() == n;
    };
    if (key == "lock-delay") {
        uint64_t ms = 0;
        if (!need(2))
            return false;
        if (!ParseSimNumber(w[1], 600000, &ms)) {
            *why = "bad lock delay";
            return false;
        }
        r->lockDelayMs = static_cast<uint32_t>(ms);
        return true;
    }
    if (key == "standard") {
        if (!need(2))
            return false;
        if (!ParseSimStandard(w[1], &r->standard)) {
            *why = "unknown standard " + w[1];
            return false;
        }
        return true;
    }
    if (key == "station") {
        SimStation s;
        if (!need(5))
            return false;
        if (!Hz(w[1], &s.frequencyHz)) {
            *why = "bad frequency";
            return false;
        }
        if (!ParseSimStandard(w[2], &s.standard)) {
            *why = "unknown standard " + w[2];
            return false;
        }
        if (!ParseAudioModes(w[3], &s.audioModes)) {
            *why = "bad audio modes " + w[3];
            return false;
        }
        if (w[4].empty()) {
            *why = "empty caption";
            return false;
        }
        s.caption = w[4];
        // Counted before the push, so the first station gets 0 + 1 = 1.
        s.number = static_cast<unsigned>(r->stations.size() + 1);
        r->stations.push_back(s);
        return true;
    }
    if (key == "plan") {
        SimChannelPlan p;
        uint64_t country = 0, lowest = 0;
        // A plan has no fixed length, so only the minimum is checked: keyword, country, input,
        // lowest channel and one frequency.
        if (w.size() < 5) {
            *why = "too few words for plan";
            return false;
        }
        if (!ParseSimNumber(w[1], 9999, &country)) {
            *why = "bad country";
            return false;
        }
        p.country = static_cast<long>(country);
        if (w[2] == "cable")
            p.input = SIM_INPUT_CABLE;
        else if (w[2] == "antenna")
            p.input = SIM_INPUT_ANTENNA;
        else {
            *why = "unknown input " + w[2];
            return false;
        }
        if (!ParseSimNumber(w[3], 9999, &lowest)) {
            *why = "bad channel number";
            return false;
        }
        p.lowest = static_cast<long>(lowest);
        // The position gives the channel: in "plan 0 antenna 5 175250000 182250000" the word w[4]
        // lands at position 0 as channel 5, and w[5] at position 1 as channel 6.
        for (size_t i = 4; i < w.size(); ++i) {
            uint32_t f = 0;
            if (!Hz(w[i], &f)) {
                *why = "bad frequency " + w[i];
                return false;
            }
            p.frequenciesHz.push_back(f);
        }
        // Keeps each pair of country and input unique. With two plans for country 0, Plan would
        // return the first when asked for 0 itself but the last as the fallback.
        for (const SimChannelPlan& other : r->plans) {
            if (other.country == p.country && other.input == p.input) {
                *why = "a second plan for country " + w[1] + " " + w[2];
                return false;
            }
        }
        r->plans.push_back(p);
        return true;
    }
    if (key == "composite" || key == "svideo") {
        SimLineSource s;
        if (!need(3))
            return false;
        s.kind = key == "composite" ? SIM_SOURCE_COMPOSITE : SIM_SOURCE_SVIDEO;
        if (!ParseSimStandard(w[1], &s.standard)) {
            *why = "unknown standard " + w[1];
            return false;
        }
        s.caption = w[2];
        // One source of each kind, since Source returns the first match and a second would never
        // be reached.
        if (r->Source(s.kind)) {
            *why = "a second " + key + " source";
            return false;
        }
        r->sources.push_back(s);
        return true;
    }
    *why = "unknown word " + key;
    return false;
}

} // namespace

// The match is exact and minds the case. An unknown name leaves *standard as it was.
bool ParseSimStandard(const std::string& name, uint32_t* standard)
{
    for (const NamedValue& s : kStandards) {
        if (name == s.name) {
            *standard = s.value;
            return true;
        }
    }
    return false;
}

// A mask of several standards counts as 525-line as soon as one of these bits is set; SIM_STD_NONE
// counts as the other group.
bool SimStandardIs525(uint32_t standard)
{
    return (standard & (SIM_STD_NTSC_M | SIM_STD_NTSC_M_J | SIM_STD_NTSC_433 | SIM_STD_PAL_M | SIM_STD_PAL_60)) != 0;
}

const SimStation* SimReception::Find(uint32_t hz, int* afc) const
{
    // The nearest station within one step and a half.
    const SimStation* best = nullptr;
    int64_t bestOff = 0;
    for (const SimStation& s : stations) {
        // Widened to a signed 64-bit value before subtracting, so a frequency below the station
        // gives a negative offset instead of wrapping around.
        const int64_t off = static_cast<int64_t>(hz) - s.frequencyHz;
        // The limit is 62500 * 3 / 2 = 93750 Hz. The strict comparison keeps the station listed
        // first when two are equally near.
        if (std::llabs(off) <= kSimAfcStepHz * 3 / 2 && (!best || std::llabs(off) < std::llabs(bestOff))) {
            best = &s;
            bestOff = off;
        }
    }
    // Centred means at most 31250 Hz off. Tuned 40000 Hz above the station the answer is 1, and
    // 40000 Hz below it is 3. A caller that needs only the station may pass null.
    if (afc) {
        if (!best)
            *afc = kSimAfcNoLock;
        else if (std::llabs(bestOff) <= kSimAfcStepHz / 2)
            *afc = kSimAfcCentred;
        else
            *afc = bestOff > 0 ? kSimAfcCentred - 1 : kSimAfcCentred + 1;
    }
    return best;
}

// An exact country returns at once, while country 0 is only remembered, so the order of the plans
// in the file does not decide between them.
const SimChannelPlan* SimReception::Plan(long country, int input) const
{
    const SimChannelPlan* fallback = nullptr;
    for (const SimChannelPlan& p : plans) {
        if (p.input != input)
            continue;
        if (p.country == country)
            return &p;
        if (p.country == 0)
            fallback = &p;
    }
    return fallback;
}

// With lowest 5 and two frequencies, channel 6 reads position 1, and channel 7 gives 2, which is
// not below the size, so the result is 0. The test against lowest comes first because it keeps the
// difference from being negative when it is cast to unsigned.
uint32_t SimReception::ChannelFrequency(long country, int input, long channel) const
{
    const SimChannelPlan* p = Plan(country, input);
    if (!p || channel < p->lowest || static_cast<uint64_t>(channel - p->lowest) >= p->frequenciesHz.size())
        return 0;
    return p->frequenciesHz[static_cast<size_t>(channel - p->lowest)];
}

const SimLineSource* SimReception::Source(int kind) const
{
    for (const SimLineSource& s : sources)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

bool ParseSimReception(const std::string& text, SimReception* out, std::string* error)
{
    // Filled apart from *out, so that a text failing on a late line leaves the caller's table
    // untouched.
    SimReception r;
    if (!ForEachSimLine(text, error,
                        [&r](const std::vector<std::string>& w, std::string* why) { return ParseLine(w, &r, why); }))
        return false;
    *out = r;
    return true;
}

bool LoadSimReception(const std::string& path, SimReception* out, std::string* error)
{
    std::string text;
    if (!ReadSimTextFile(path, &text, error))
        return false;
    if (!ParseSimReception(text, out, error)) {
        if (error)
            *error = path + ": " + *error;
        return false;
    }
    return true;
}
