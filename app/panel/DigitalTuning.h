// The digital tuning request of a channel: the record of the channel table
// and its service details turned into the five values of GMC_SET_DTV_CHANNEL.
// Platform-free.
#pragma once
#include <cstdint>

#include "ChannelFile.h"

// "SystemType" of the reception system; satellite managers tune in kHz, the
// terrestrial and cable ones in Hz.
constexpr int kSystemSatellite = 2;

// The channel table keeps kHz; the request takes Hz, or kHz on a satellite
// system. 0 for no frequency or one a 32-bit request cannot hold.
int32_t TuningFrequency(int32_t kHz, int systemType);
// The terrestrial form (Hz).
int32_t DtvChannelFrequencyHz(const tvx::ChannelRecord& channel);

// The audio PID of a service: its selected index (0-7; any other value
// counts as none) picks it; a zero PID falls back to the PID at
// fallbackIndex, then to the first. *index: the index that gave the PID
// (0 for the first, also when every PID is 0).
int32_t ChooseAudioPid(const tvx::ServiceDetailRecord& service, int fallbackIndex, int* index);

// {frequency, bandwidth in MHz, service id, video PID, audio PID} of the
// service's chosen audio (see ChooseAudioPid, with fallbackIndex);
// false for an unused record (no frequency or no service id).
bool DtvChannelCommand(const tvx::ChannelRecord& channel, const tvx::ServiceDetailRecord& service, int systemType,
                       int fallbackIndex, int32_t out[5], int* audioIndex = nullptr);
