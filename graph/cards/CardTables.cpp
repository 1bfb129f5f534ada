/*
 * Builds the tuner records and channel plans in code from fixed numbers. ChannelPlanFor clears
 * both lists and picks a plan function by standard; that function fills channel ranges in MHz with
 * Range and closes a list with Finish. Channel numbers without a carrier stay at 0.0, which
 * CFreqTableTuner refuses to tune.
 */
#include "CardTables.h"

#include "TunerChip.h"

namespace {

// Records differ only in type, variant and SECAM L intermediate frequency; the band edges and band
// words are the same for each.
TunerRecord Module(int32_t type, int32_t variant, double secamL)
{
    TunerRecord t;
    t.type = type;
    t.variant = variant;
    t.lowStart = 44.0;
    t.midStart = 160.0;
    t.highStart = 442.0;
    t.highEnd = 863.25;
    t.intermediate = 38.9;
    t.intermediateSecamL = secamL;
    t.bandLow = 0x8EA1;
    t.bandMid = 0x8E92;
    t.bandHigh = 0x8E34;
    return t;
}

// Channels from..to at first + step x (k - from), into a list whose
// position k - 1 holds channel k.
void Range(ChannelFreqList* l, int from, int to, double first, double step)
{
    // Only grows the list, so ranges may be added in any order and gaps hold 0.0.
    if (l->mhz.size() < static_cast<size_t>(to))
        l->mhz.resize(static_cast<size_t>(to), 0.0);
    for (int k = from; k <= to; ++k)
        l->mhz[static_cast<size_t>(k - 1)] = first + step * (k - from);
}

// The count is the highest channel number, not the number of carriers: 69 for Ccir's antenna list
// although 13 to 20 are empty. Call it after the last Range.
void Finish(ChannelFreqList* l, uint16_t lowest)
{
    l->count = static_cast<uint16_t>(l->mhz.size());
    l->lowest = lowest;
}

void Ccir(ChannelFreqList* a, ChannelFreqList* c)
{
    Range(a, 2, 4, 48.25, 7.0);
    // Channel 12 comes to 175.25 + 7 x 7 = 224.25 MHz.
    Range(a, 5, 12, 175.25, 7.0);
    Range(a, 21, 69, 471.25, 8.0);
    Finish(a, 2);
    // Cable: the same carriers, then the special channels S1-S41 as 70-110.
    *c = *a;
    Range(c, 70, 79, 105.25, 7.0);
    Range(c, 80, 90, 231.25, 7.0);
    Range(c, 91, 110, 303.25, 8.0);
    Finish(c, 2);
}

void Oirt(ChannelFreqList* a, ChannelFreqList* c)
{
    Range(a, 1, 1, 49.75, 0);
    Range(a, 2, 2, 59.25, 0);
    Range(a, 3, 5, 77.25, 8.0);
    Range(a, 6, 12, 175.25, 8.0);
    Range(a, 21, 69, 471.25, 8.0);
    Finish(a, 1);
    *c = *a;
    Range(c, 70, 79, 111.25, 8.0);
    Range(c, 80, 90, 231.25, 8.0);
    Finish(c, 1);
}

void Uk(ChannelFreqList* a, ChannelFreqList* c)
{
    Range(a, 21, 69, 471.25, 8.0);
    Finish(a, 21);
    *c = *a;
}

void France(ChannelFreqList* a, ChannelFreqList* c)
{
    const double vhf[] = {55.75, 60.5, 63.75, 176.0, 184.0, 192.0, 200.0, 208.0, 216.0};
    for (int k = 2; k <= 10; ++k)
        Range(a, k, k, vhf[k - 2], 0);
    Range(a, 21, 69, 471.25, 8.0);
    Finish(a, 2);
    *c = *a;
}

void America(ChannelFreqList* a, ChannelFreqList* c)
{
    Range(a, 2, 4, 55.25, 6.0);
    Range(a, 5, 6, 77.25, 6.0);
    Range(a, 7, 13, 175.25, 6.0);
    Range(a, 14, 69, 471.25, 6.0);
    Finish(a, 2);
    // Cable is not copied from the antenna list because the plans part from 14 up: channel 14 is
    // 471.25 MHz on antenna and 121.25 on cable.
    Range(c, 1, 1, 73.25, 0);
    Range(c, 2, 4, 55.25, 6.0);
    Range(c, 5, 6, 77.25, 6.0);
    Range(c, 7, 13, 175.25, 6.0);
    Range(c, 14, 22, 121.25, 6.0);
    Range(c, 23, 94, 217.25, 6.0);
    Range(c, 95, 99, 91.25, 6.0);
    Range(c, 100, 125, 649.25, 6.0);
    Finish(c, 1);
}

void Japan(ChannelFreqList* a, ChannelFreqList* c)
{
    Range(a, 1, 3, 91.25, 6.0);
    // Channel 7 is 189.25 MHz and channel 8 is 193.25, only 4 apart, so one range with a 6 MHz
    // step could not cover both.
    Range(a, 4, 7, 171.25, 6.0);
    Range(a, 8, 12, 193.25, 6.0);
    Range(a, 13, 62, 471.25, 6.0);
    Finish(a, 1);
    *c = *a;
}

} // namespace

std::vector<TunerRecord> DefaultTunerRecords()
{
    // Old EEPROM formats name types 1, 2, 4, 6 and 7 (variant 0); the newer
    // ones type and variant directly.
    return {Module(1, 0, 38.9),  Module(2, 0, 38.9),  Module(4, 0, 38.9),   Module(6, 0, 38.9),
            Module(7, 0, 33.95), Module(7, 1, 33.95), Module(23, 0, 33.95), Module(23, 1, 33.95)};
}

void ChannelPlanFor(int32_t standard, ChannelFreqList* antenna, ChannelFreqList* cable)
{
    *antenna = ChannelFreqList{};
    *cable = ChannelFreqList{};
    // The country table's standard bits.
    switch (standard) {
    case TVX_STD_NTSC_M:
    case TVX_STD_PAL_M:
    case TVX_STD_PAL_N: America(antenna, cable); break;
    case TVX_STD_NTSC_M_J: Japan(antenna, cable); break;
    case TVX_STD_PAL_I: Uk(antenna, cable); break;
    case TVX_STD_PAL_D:
    case TVX_STD_SECAM_D:
    case TVX_STD_SECAM_K: Oirt(antenna, cable); break;
    case TVX_STD_SECAM_L: France(antenna, cable); break;
    // Any standard not listed above ends here, so the lists are never returned empty.
    default: Ccir(antenna, cable); break;
    }
}
