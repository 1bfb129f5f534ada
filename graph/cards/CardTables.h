// The card tables that ship in table/: the tuner modules of "tuner.tsf" and
// the channel-frequency files "<country code>.ccf" by channel plan.
#pragma once
#include <cstdint>
#include <vector>

#include "FreqTableTuner.h"
#include "TunerTable.h"

// The modules the cards' EEPROMs name.
std::vector<TunerRecord> DefaultTunerRecords();

// The antenna and cable lists of a country's plan, chosen by the country's
// video standard (the country table's AnalogVideoStandard bit).
void ChannelPlanFor(int32_t standard, ChannelFreqList* antenna, ChannelFreqList* cable);
