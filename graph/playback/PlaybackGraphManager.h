// CPlaybackGraphManager: the manager of the "Playback Device". Files that
// are not MPEG transport streams, and the time-shift buffer, play through
// CFilePlaybackGraph; a transport stream (found by a probe of its first
// bytes) plays through a digital-television graph whose source is the
// suite's virtual device: the same chain as for a DVB card follows, with
// sub-channels, renderer and the recorder.
#pragma once
#include "DumpErrorWatcher.h"
#include "FilePlaybackGraph.h"
#include "PlaybackEncoder.h"
#include "PlaybackStream.h"
#include "VideoRendererComponent.h"

// Packet size of a transport-stream file (0 when it is not one, or cannot
// be read).
int ProbeTransportStream(const char* pszPath);

// User event by which the stream's graph asks for a GMC_POLL_GRAPH_EVENTS.
constexpr long PLAYBACK_EVENT_POLL = 0x8078;

class CPlaybackGraphManager : public CFilePlaybackGraph {
public:
    CPlaybackGraphManager();
    ~CPlaybackGraphManager() override;

    int SetGraphMode(int32_t nMode) override;
    int32_t GetStatus() override;
    int Command(int32_t nCode, void* pArg) override;
    int Run() override;
    int Pause() override;
    int AcquireInterfaces() override;
    void ReleaseInterfaces() override;
    // Builds the transport-stream graph for the file; 1 on success. On
    // failure nothing of it is left in the graph.
    virtual int LoadTransportStream(const char* pszPath);

    union {
        int32_t m_Channel[5]; // frequency, bandwidth, service id, video PID, audio PID
        uint8_t m_ChannelBlock[512];
    };
    int32_t m_nMaxChannel = 0;
    int32_t m_nMinChannel = 0;
    int32_t m_nPacketSize = 0;
    CPlaybackStream* m_pStream = nullptr;
    CPlaybackEncoder* m_pEncoder = nullptr;
    CVideoRendererComponent* m_pRenderer = nullptr;
    // Runs in modes 22 and 33 only.
    CDumpErrorWatcher m_DumpWatcher;
    int32_t m_nTsStatus = 0;
    int32_t m_nVolume = 100;

private:
    int OpenFile(const char* pszPath);
    int SetTsMode(int32_t nMode);
    int SetRecordMode();
    int SetTimeshiftMode();
    int SetViewingMode();
    void ApplyModeCaps(int32_t nCaps1Bits);
    void ApplyEncoderSettings();
    int SetAudioCaptureDevice(void* pArg);
    int PollGraphEvents();
    int CreateSubChannelGraph(CGraphManager** ppOut);
    int TsCommand(int32_t nCode, void* pArg);
    void DestroyTransportStream();
    void ApplySound();
};
