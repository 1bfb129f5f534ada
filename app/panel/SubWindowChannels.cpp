/*
 * Picks channels for secondary windows from plain tables and lists, and changes none of them.
 * SameMultiplexChannels builds its list in ascending order, which StepCandidate relies on to find
 * the nearest neighbour. RotateSubChannels instead passes the channels already in use from window
 * to window and returns the changes as posts.
 */
#include "SubWindowChannels.h"

namespace tvx {

namespace {
constexpr int kRotationSlots = 20;
}

std::vector<int> SameMultiplexChannels(const ChannelRecord* table, int p, int mainChannel, bool includeMain)
{
    std::vector<int> found;
    if (!table || p < 0 || p >= kChannelsPerTable)
        return found;
    const int32_t frequency = table[p].Frequency;
    // Starts at 1, so position 0 is never a candidate, though p itself may be 0.
    for (int i = 1; i < kChannelsPerTable; ++i) {
        const ChannelRecord& r = table[i];
        if (i == p || !r.Enable || r.Lock || r.Frequency != frequency)
            continue;
        if (i == mainChannel && !includeMain)
            continue;
        found.push_back(i);
    }
    return found;
}

int StepCandidate(const std::vector<int>& candidates, int from, bool up)
{
    if (candidates.empty())
        return -1;
    // As unsigned, -1 is the largest value. With 3, 7 and 12, going up from -1 finds nothing
    // higher and takes 3, while going down takes 12.
    const uint32_t f = static_cast<uint32_t>(from);
    if (up) {
        for (int c : candidates)
            if (static_cast<uint32_t>(c) > f)
                return c;
        return candidates.front();
    }
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if (static_cast<uint32_t>(*it) < f)
            return *it;
    return candidates.front();
}

std::vector<RotationPost> RotateSubChannels(const std::vector<RotationWindow>& windows, bool up, int services)
{
    std::vector<RotationPost> posts;
    const int n = int(windows.size()) < kRotationSlots ? int(windows.size()) : kRotationSlots;
    int slots[kRotationSlots];
    for (int& s : slots)
        s = -1;
    if (up && services > 0)
        for (int j = 0; j < services && j < kRotationSlots; ++j)
            slots[j] = j;
    // A window's own channel replaces the service number; a window without one keeps it for its
    // neighbour to take.
    for (int i = 0; i < n; ++i)
        if (windows[size_t(i)].channel != -1)
            slots[i] = windows[size_t(i)].channel;
    // Highest and lowest mean the slot's position, not the channel number.
    auto highest = [&]() {
        for (int j = n - 1; j >= 0; --j)
            if (slots[j] != -1)
                return slots[j];
        return -1;
    };
    auto lowest = [&]() {
        for (int j = 0; j < n; ++j)
            if (slots[j] != -1)
                return slots[j];
        return -1;
    };
    auto hand = [&](int i, int channel) {
        if (channel != 0 && channel != -1)
            posts.push_back({i, channel});
    };
    if (up) {
        for (int i = n - 1; i >= 0; --i) {
            const RotationWindow& w = windows[size_t(i)];
            if (w.kind != 5 || w.channel == -1)
                continue;
            // Windows of kind 5 with channels 4, 5 and 6 get 6, 4 and 5. The slots aren't changed
            // meanwhile, so each window takes its neighbour's old channel.
            hand(i, i > 0 && slots[i - 1] != -1 ? slots[i - 1] : highest());
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const RotationWindow& w = windows[size_t(i)];
            if (w.kind != 5 || w.channel == -1)
                continue;
            // The same windows going down get 5, 6 and 4.
            hand(i, i + 1 < n && slots[i + 1] != -1 ? slots[i + 1] : lowest());
        }
    }
    return posts;
}

} // namespace tvx
