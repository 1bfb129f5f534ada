// The process-wide number of sub-channel slots: the factory's constructor
// sets it, every digital capture and the playback stream size their slot
// arrays by it. A library of its own, so that the captures link it without
// the factory.
#include "DigitalCaptureBase.h"

int32_t g_nSubChannelSlots = 3;
