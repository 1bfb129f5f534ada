#include "DigitalTuning.h"

using tvx::ChannelRecord;
using tvx::ServiceDetailRecord;

int32_t DtvChannelFrequencyHz(const ChannelRecord& channel)
{
    // 2,147,483 kHz is the most a 32-bit request holds; DVB-T lies far below.
    if (channel.Frequency <= 0 || channel.Frequency > 2147483)
        return 0;
    return channel.Frequency * 1000;
}

bool DtvChannelCommand(const ChannelRecord& channel, const ServiceDetailRecord& service, int32_t out[5])
{
    const int32_t hz = DtvChannelFrequencyHz(channel);
    if (hz == 0 || service.SID == 0)
        return false;
    out[0] = hz;
    out[1] = service.BandWidth;
    out[2] = service.SID;
    out[3] = service.VideoPID;
    out[4] = service.AudioPID;
    return true;
}
