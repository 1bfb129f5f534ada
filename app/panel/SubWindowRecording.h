// What a secondary display window's own recording sends and how its file is
// named: the encoder choice and the encoder values from the recording
// settings, the temporary name of the start time, and the final name by the
// window's source with its collision suffixes.
//
// Platform-free.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RecordingNames.h"

namespace tvx {

// The settings and graph facts the start reads.
struct SubRecordSettings {
    int customCodec = 0, splitSw = 0, split = 0, hwScale = 0, vbr = 0, frameRate = 0, performance = 0;
    int quality = 0, recFormat = 2, videoBitrate = 0, recResX = 720, recResY = 576;
    int audioBitrate = 224, audioFreq = 48000, encMode = 0;
    std::string format; // analog video standard name
    // The graph: an analog input connector is routed; the card's hardware
    // encoder (word 1 bits 0x20 and 0x2000000); an analog tuner or digital
    // graph (the broadcast frame rate applies).
    bool analogConnector = false, hardwareEncoder = false, broadcastGraph = false;
};

struct SubRecordPlan {
    int software = 1, hardware = 0;
    int32_t split = 0, format = 2, level = 16, vbr = 0, size = (640 << 16) | 480;
    int32_t videoBitrate = 0, audioLayer = 2, audioMode = 2, audioIndex = 11, sampleRate = 48000;
    int32_t previewSizeOn = 0;
    float frameRate = 29.97f;
};
SubRecordPlan PlanSubWindowRecording(const SubRecordSettings& s);

// "pvr" + month, day, hour, minute, second, millisecond + ".tmp".
std::string SubRecordTempName(const RecordClock& start);

// The file-name prefix of the window's source: "CH%03d_" for an analog tuner
// or digital graph, "COMP_", "SVIDEO_" or "YRYBY_" by the routed connector
// (word 1 bits 19-22), else none.
std::string SubRecordPrefix(bool channelGraph, int channel, int32_t connector);

// The names a finished recording may take, in the order they are tried:
// prefix + "%02d%02d_%02d%02d" of the start + extension, then with
// "_%02d%02d" of its second and millisecond, then with "_2" ... "_9" after
// that. taken(name) tells which exist already; those are left out.
std::vector<std::string> SubRecordFinalNames(const std::string& prefix, const RecordClock& start,
                                             const std::string& extension,
                                             const std::function<bool(const std::string&)>& taken);

} // namespace tvx
