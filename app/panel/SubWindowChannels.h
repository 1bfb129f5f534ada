// Which channel a secondary display window steps to on the main multiplex:
// the candidates of the digital table, the step up or down among them
// (unsigned, so a window without a channel starts at either end), and the
// rotation of the sub-channel windows when no free channel is left.
//
// Platform-free.
#pragma once
#include <cstdint>
#include <vector>

#include "ChannelFile.h"

namespace tvx {

// Positions 1..1999 of the digital table whose record is enabled, not
// locked and on the frequency of position p, p itself left out; the main
// window's channel only when includeMain. Empty for p outside 0..1999.
std::vector<int> SameMultiplexChannels(const ChannelRecord* table, int p, int mainChannel, bool includeMain);

// The candidate after (up) or before (down) `from`, compared as unsigned
// 32-bit values; with none beyond, the first candidate. -1 without any.
int StepCandidate(const std::vector<int>& candidates, int from, bool up);

// One window of the rotation: its kind and its channel (-1 none).
struct RotationWindow {
    int kind = 0;
    int channel = -1;
};
struct RotationPost {
    int window = 0;
    int channel = 0;
};
// The 0x4C9 posts of a rotation over the windows in list order (at most 20
// slots). services: for an Up while a file plays, the number of its
// services (slot j starts as j), else -1. Channels 0 and -1 are never handed out.
std::vector<RotationPost> RotateSubChannels(const std::vector<RotationWindow>& windows, bool up, int services);

} // namespace tvx
