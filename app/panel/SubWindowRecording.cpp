/*
 * Turns the settings and clock values a caller passes in into encoder parameters and file names.
 * The functions keep no state and touch no device or file. The source prefix is built separately
 * and handed to the final-name list, which learns through the caller's callback which names exist.
 */
#include "SubWindowRecording.h"

#include <cstdio>

namespace tvx {

namespace {

std::string Format2(const char* format, int a, int b)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

} // namespace

SubRecordPlan PlanSubWindowRecording(const SubRecordSettings& s)
{
    SubRecordPlan p;
    p.previewSizeOn = s.hwScale ? 0 : 1;
    p.split = s.splitSw ? s.split : 0;
    // The order matters: a custom codec on an analog connector wins even when the hardware encoder
    // is present, and leaves both flags 0.
    if (s.customCodec && s.analogConnector) {
        p.software = 0, p.hardware = 0;
    } else if (s.hardwareEncoder && s.encMode == 21) {
        p.software = 0, p.hardware = 1;
    } else {
        p.software = 1;
    }
    p.videoBitrate = s.videoBitrate * 1000;
    // Width goes in the high word, height in the low: 720 by 576 gives 0x02D00240. The mask keeps
    // an oversized height out of the width.
    p.size = (s.recResX << 16) | (s.recResY & 0xFFFF);
    p.vbr = s.vbr;
    p.sampleRate = s.audioFreq;
    p.audioIndex = AudioBitrateIndex(s.audioBitrate);
    p.frameRate = RecordFrameRate(s.broadcastGraph, s.format, s.frameRate, s.quality);
    p.format = RecordSystem(s.recFormat, s.quality);
    p.level = RecordEncoderLevel(s.performance, s.recFormat);
    return p;
}

std::string SubRecordTempName(const RecordClock& t)
{
    char text[64];
    std::snprintf(text, sizeof(text), "pvr%02d%02d_%02d%02d_%02d%02d.tmp", t.month, t.day, t.hour, t.minute, t.second,
                  t.milliseconds);
    return text;
}

std::string SubRecordPrefix(bool channelGraph, int channel, int32_t connector)
{
    if (channelGraph) {
        char text[32];
        std::snprintf(text, sizeof(text), "CH%03d_", channel);
        return text;
    }
    switch (connector) {
    case 0x100000: return "COMP_";
    case 0x180000: return "SVIDEO_";
    case 0x280000: return "YRYBY_";
    default: return "";
    }
}

std::vector<std::string> SubRecordFinalNames(const std::string& prefix, const RecordClock& start,
                                             const std::string& extension,
                                             const std::function<bool(const std::string&)>& taken)
{
    const std::string base =
        prefix + Format2("%02d%02d", start.month, start.day) + "_" + Format2("%02d%02d", start.hour, start.minute);
    // %02d is only a minimum width, so second 9 with millisecond 7 gives "_0907", but with
    // millisecond 123 "_09123".
    const std::string precise = base + Format2("_%02d%02d", start.second, start.milliseconds);
    std::vector<std::string> all = {base + extension, precise + extension};
    for (int n = 2; n <= 9; ++n)
        all.push_back(precise + "_" + std::to_string(n) + extension);
    std::vector<std::string> names;
    // An empty callback keeps all ten names; if every name is taken the result is empty, so
    // callers must handle that.
    for (const std::string& name : all)
        if (!taken || !taken(name))
            names.push_back(name);
    return names;
}

} // namespace tvx
