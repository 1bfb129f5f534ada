// The digital tuning request of a channel: the record of the channel table
// and its service details turned into the five values of GMC_SET_DTV_CHANNEL.
// Platform-free.
#pragma once
#include <cstdint>

#include "ChannelFile.h"

// The tuning request is in Hz; the channel table keeps kHz.
int32_t DtvChannelFrequencyHz(const tvx::ChannelRecord& channel);
// {frequency in Hz, bandwidth in MHz, service id, video PID, audio PID};
// false for an unused record (no frequency or no service id).
bool DtvChannelCommand(const tvx::ChannelRecord& channel, const tvx::ServiceDetailRecord& service, int32_t out[5]);
