// Pieces the digital capture base's files share with the analog hybrid
// capture (the base has one file per role: DigitalCaptureBase.cpp commands,
// controls and snapshot; DigitalChainBuild.cpp the chain; DigitalTuning.cpp
// tuning; DigitalServiceTables.cpp service tables and guide;
// DigitalSubChannels.cpp the sub-channel slots; DigitalRecorderConnect.cpp
// the downstream links). Not for use outside the captures.
#pragma once
#include <windows.h>
#include <dshow.h>
#include <bdaiface.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TvixSnapShot.h"

namespace hybrid {

// The fixed types the demultiplexer's named pins get when the card's pins
// offer nothing to copy: MPEG-1 layer 2 48 kHz stereo sound, and MPEG-2
// 704 x 480 video with its sequence header. The format blocks live in the
// caller's storage.
extern const uint8_t kSequenceHeader[76];
struct DefaultVideoFormat {
    MPEG2VIDEOINFO info;
    uint8_t rest[sizeof(kSequenceHeader)];
};

void DefaultAudioType(AM_MEDIA_TYPE* mt, MPEG1WAVEFORMAT* wf);
void DefaultVideoType(AM_MEDIA_TYPE* mt, DefaultVideoFormat* fmt);

// Creates an output pin of the type and maps the PIDs with their contents.
bool CreateMappedPin(IMpeg2Demultiplexer* demux, const wchar_t* name, AM_MEDIA_TYPE* mt,
                     const std::vector<PID_MAP>& pids);

// Text between the ANSI code page and wide, cut to the buffer.
void Widen(const char* text, wchar_t* out, int cch);
void Narrow(const wchar_t* text, char* out, int cch);

// The card's instance key in a PCI device path: the piece after the
// hardware id ("ven_1131&dev_..." up to its '#'), up to the next '#'. Its
// other filters' paths carry it too, and it tells two cards of one model
// apart, whose hardware ids are the same. Only for the maker's bridge on
// Windows 2000, XP and Vista. False, with an empty text, when there is none.
bool PciInstancePart(const wchar_t* pszDevicePath, int nOSVersion, char* pszOut, size_t cch);

} // namespace hybrid
