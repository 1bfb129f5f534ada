// CPlaybackStream: the capture component of transport-stream playback. The
// suite's virtual device ("Virtual Device Capture") plays the file as if it
// were a card's transport-stream output, and the digital chain of the
// hybrid card's DVB-T capture follows: it is that component, with the file
// source in front instead of the tuner and without tuning.
#pragma once
#include "HybridDigitalCapture.h"

// Last-error codes of the stream's build.
enum : int32_t {
    LASTERR_STREAM_NO_SOURCE = 0x10010001,
    LASTERR_STREAM_NOT_LOADED = 0x10030002,
};

class CPlaybackStream : public CHybridDigitalCapture {
public:
    CPlaybackStream(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);
    ~CPlaybackStream() override;

    int Connect(CGraphComponent* pNext) override;
    int Command(int32_t nCode, void* pArg) override;
    int RemoveFilters() override;

    // Sub-channel slots are built one at a time, when a sub-channel graph
    // asks for one, and go when they are free again: a slot's renderers get
    // no data until its PIDs are mapped, and a graph that starts while a
    // renderer waits for its first sample never runs. Both need the graph
    // stopped. The new slot, or null.
    SubChannelSlot* AddSubChannelSlot();
    // Slots that no sub-channel graph uses leave the graph; how many.
    int RemoveFreeSubChannels();

    TvxComPtr<IMediaSeeking> m_pSeeking;
    TvxComPtr<IBaseFilter> m_pbfSource; // "Virtual Device Capture"

private:
    int BuildFromFile(const char* pszPath);
    int LoadSource(const char* pszPath);
    int BuildChain();
    int CreateFixedPins();
    int Reseek();
    int SelectPlaybackService(const int32_t* pChannel);
    int FetchSeeking(IMediaSeeking** ppOut);
    int ReadTime(int32_t nCode, int32_t* pOut);
    int SeekSeconds(const int32_t* pSeconds);
};
