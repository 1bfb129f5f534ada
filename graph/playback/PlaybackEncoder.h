// CPlaybackEncoder: the encoder/recorder component (kind 1001) of
// transport-stream playback, for recording from the file played or
// time-shifting it. It is the hybrid encoder with three differences: the
// Windows Media writer goes into the graph when it is made and its profile
// id is kept, and 528 configures the writer again with that id (no profile
// file); there is no second file name (435 is not known); the disc-burning
// codes always reach the disc muxer through the encoder proxy, made on first
// use, and 1500 and 1519 only set their out word to 1 when the proxy can be had.
#pragma once
#include "HybridEncoder.h"

class CPlaybackEncoder : public CHybridEncoder {
public:
    CPlaybackEncoder(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);

    int Command(int32_t nCode, void* pArg) override;
    IZorirMuxSettings* GetEncoderSettings() override;
};
