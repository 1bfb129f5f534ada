/*
 * Turns a channel record and its service details into a tuning request. DtvChannelCommand gets the
 * frequency from TuningFrequency in the unit the system wants and the audio PID from
 * ChooseAudioPid, and fills the five values in a fixed order.
 */
#include "DigitalTuning.h"

using tvx::ChannelRecord;
using tvx::ServiceDetailRecord;

int32_t TuningFrequency(int32_t kHz, int systemType)
{
    if (kHz <= 0)
        return 0;
    if (systemType == kSystemSatellite)
        return kHz;
    // 2,147,483 kHz is the most a 32-bit request in Hz holds.
    if (kHz > 2147483)
        return 0;
    // 610,000 kHz gives 610,000,000; the largest accepted value gives 2,147,483,000, just below
    // the 32-bit limit of 2,147,483,647.
    return kHz * 1000;
}

int32_t DtvChannelFrequencyHz(const ChannelRecord& channel)
{
    // Any system type but kSystemSatellite gives Hz, so 1 serves here.
    return TuningFrequency(channel.Frequency, 1);
}

int32_t ChooseAudioPid(const ServiceDetailRecord& service, int fallbackIndex, int* index)
{
    const int32_t selected = service.AudioPID;
    if (selected >= 0 && selected < 8 && service.AudioPIDTable[selected]) {
        *index = selected;
        return service.AudioPIDTable[selected];
    }
    if (fallbackIndex >= 0 && fallbackIndex < 8 && service.AudioPIDTable[fallbackIndex]) {
        *index = fallbackIndex;
        return service.AudioPIDTable[fallbackIndex];
    }
    *index = 0;
    return service.AudioPIDTable[0];
}

bool DtvChannelCommand(const ChannelRecord& channel, const ServiceDetailRecord& service, int systemType,
                       int fallbackIndex, int32_t out[5], int* audioIndex)
{
    const int32_t frequency = TuningFrequency(channel.Frequency, systemType);
    // On false neither out nor *audioIndex has been touched.
    if (frequency == 0 || service.SID == 0)
        return false;
    int index = 0;
    out[0] = frequency;
    out[1] = service.BandWidth;
    out[2] = service.SID;
    out[3] = service.VideoPID;
    out[4] = ChooseAudioPid(service, fallbackIndex, &index);
    if (audioIndex)
        *audioIndex = index;
    return true;
}
