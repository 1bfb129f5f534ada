// CComponentGraphManager: the body of the graph managers built from three
// parts (a capture, the recorder and the video renderer component). It
// holds the parts, the dump-error watcher, the volume and the stored DTV
// channel; it switches the graph modes (preview, record, time shift, idle)
// by disconnecting the capture and connecting it to the parts the mode
// needs; and it answers the commands every such manager handles the same
// way. Where the managers differ in a mode change, their rules row says so.
// Files: ComponentGraphManager.cpp parts and modes;
// ComponentGraphCommands.cpp the shared command handlers.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "DumpErrorWatcher.h"
#include "GraphManager.h"

class CDeviceEntry;
class CRecorderTarget;
class CVideoRendererComponent;

// How one manager's mode changes differ from another's.
struct ComponentModeRules {
    // Capability word 1 bits a mode change keeps.
    int32_t nCaps1Keep;
    // The process runs above normal priority while the graph is rebuilt.
    bool bRaisePriority;
    // Preview switches the capture's analog bypass off (GMC_SET_ANALOG_BYPASS)
    // before connecting.
    bool bBypassOffBeforeConnect;
    // Record mode reads the renderer's VMR answer back (GMC_HAS_VMR), as
    // preview always does in digital mode.
    bool bRecordReadsVmr;
    // Time shift releases the interfaces before it disconnects the capture.
    bool bTimeshiftReleasesInterfaces;
};

// Command code ranges, both ends included.
struct GraphCodeRange {
    int32_t first;
    int32_t last;
};
template <size_t N> bool InCodeRanges(const GraphCodeRange (&ranges)[N], int32_t code)
{
    for (const GraphCodeRange& r : ranges)
        if (code >= r.first && code <= r.last)
            return true;
    return false;
}

class CComponentGraphManager : public CGraphManager {
public:
    explicit CComponentGraphManager(const ComponentModeRules& rules);
    ~CComponentGraphManager() override;

    int SetGraphMode(int32_t nMode) override;
    int Command(int32_t nCode, void* pArg) override;
    // In record mode the recording pauses instead of the graph.
    int Pause() override;
    // In digital mode the capture forgets its tuning first.
    int Stop() override;
    int AcquireInterfaces() override;
    void ReleaseInterfaces() override;

    // Digital mode: no analog part, or a digital part with the digital
    // capture current.
    virtual bool IsDigitalMode() const;

    // The last digital channel {frequency Hz, bandwidth MHz, service id,
    // video PID, audio PID} at the head of a zeroed 512-byte area.
    int32_t m_DtvChannel[128] = {};
    CGraphComponent* m_pCapture = nullptr;
    CRecorderTarget* m_pEncoder = nullptr;
    CVideoRendererComponent* m_pRenderer = nullptr;
    CDumpErrorWatcher m_DumpWatcher;
    int32_t m_nCaptureKind = 0;
    CDeviceEntry* m_pDeviceEntry = nullptr;
    TvxComPtr<IMoniker> m_pDeviceMoniker; // the entry's moniker, once more
    int32_t m_nVolume = 100;

protected:
    // The card-part bits of the status word with the capture's and the
    // renderer's bits.
    int32_t PartsStatus();
    // Codes every component manager passes unchanged to its recorder.
    static bool IsRecorderCode(int32_t nCode);
    // The destructor's steps: first the watcher, the tuning state, the
    // graph and the capture's links; then the event interface, the
    // device's moniker and the parts.
    void StopForTeardown();
    void ReleaseForTeardown();
    // The parts in the order they always went: renderer, recorder, capture.
    void DestroyParts();
    void DestroyRenderer();

    int SetPreviewMode();
    int SetRecordMode();
    int SetTimeshiftMode();
    int SetIdleMode();
    // A failed change leaves no mode, so that the next request acts.
    int FailMode();
    int ConnectEncoderMode(int32_t nMode, int32_t nCaps1Bits, bool bApplySettings);
    void RestoreSound();
    void ApplyModeCaps(int32_t nCaps1Bits, int32_t nFlagsClear, int32_t nFlagsSet);
    // Each 0 without the part.
    int PassToEncoder(int32_t nCode, void* pArg);
    int PassToCapture(int32_t nCode, void* pArg);
    int PassToRenderer(int32_t nCode, void* pArg);

    // Shared command handlers.
    int SetAudioCaptureDevice(const char* pszName);
    int SetClosedCaptions(const int32_t* pOn);
    int SetAudioPreview(int32_t* pOn);
    int SetChannelCount(const int32_t* pCount);
    // Each word above 0 is stored, then the capture gets the channel.
    int SetDtvChannel(int32_t* pChannel);
    int PollGraphEvents();
    // A sub-channel graph on a free slot of the capture; the caller owns it.
    int CreateSubChannelGraph(CGraphManager** ppOut);
    int SetMute(int32_t* pOn);
    int SetVolume(int32_t* pLevel);
    int SetRecordFormat(int32_t* pFormat);
    int SetRendererOrder(int32_t* pFlag);
    int FinishBurn(void* pArg);
    // Stops a running or paused graph and restores that state.
    int32_t StopForChange();
    void RestoreRunState(int32_t nState);

private:
    ComponentModeRules m_Rules;
};
