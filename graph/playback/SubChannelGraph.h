// CSubChannelGraph: a second service of the multiplex shown beside the main
// one. It lives inside its parent manager's filter graph, on a sub-channel
// slot (demultiplexer, decoders, renderers) that the parent's digital
// capture prepared: it only selects its demultiplexer's PIDs, drives its own
// video window and sound, and takes snapshots. Tuning questions go to the
// parent.
#pragma once
#include <windows.h>

#include "GraphManager.h"
#include "DigitalCaptureBase.h"

class CSubChannelGraph : public CGraphManager {
public:
    // A manager answering GMC_CREATE_SUBCHANNEL_GRAPH makes one on a free
    // slot (GMC_GET_FREE_SUBCHANNEL) and hands it out; the owner destroys it
    // through CGraphFactory::DestroyGraph before the parent goes. The slot
    // is marked in use until then.
    CSubChannelGraph(CGraphManager* pParent, SubChannelSlot* pSlot, ICaptureGraphBuilder2* pBuilder,
                     IGraphBuilder* pGraph);
    ~CSubChannelGraph() override;

    int Open(void* pArg) override;
    int SetGraphMode(int32_t nMode) override;
    int32_t GetStatus() override;
    int Command(int32_t nCode, void* pArg) override;
    // The parent runs the shared graph.
    int Run() override { return 1; }
    int Pause() override { return 1; }
    int Stop() override { return 1; }
    int AcquireInterfaces() override;
    void ReleaseInterfaces() override;

    CGraphManager* GetParent() const { return m_pParent; }
    // Unmaps every PID of the demultiplexer's "Video", "Video1", "Audio" and
    // "Audio1" pins, then maps the non-zero PIDs as elementary streams; 0
    // without a demultiplexer.
    int MapPids(IBaseFilter* pDemux, int32_t nVideoPid, int32_t nAudioPid);
    // SNAPSHOT_OK or SNAPSHOT_FAILED (GraphSnapshot.h).
    int Snapshot(const char* pszPath);

    CGraphManager* m_pParent = nullptr;
    SubChannelSlot* m_pSlot = nullptr;
    int32_t m_nMaxChannel = 0;
    int32_t m_nMinChannel = 0;
    CRITICAL_SECTION m_csPids;

private:
    void SetCapabilityWords();
    int DetachVideoWindow();
    int Forward(int32_t nCode, void* pArg);

    TvxComPtr<IVideoWindow> m_pOwnVideoWindow;
    TvxComPtr<IBasicVideo> m_pOwnBasicVideo;
};
