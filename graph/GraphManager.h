// CGraphManager: the abstract base of every TV graph of the main program. A
// manager owns one filter graph with its capture graph builder and the
// components that fill it; the rest of the program drives it only through
// the virtual operations below and the integer command operation.
#pragma once
#include <windows.h>
#include <dshow.h>
#include <d3d9.h>
#include <vmr9.h>
#include <cstdint>

#include "DShowExtra.h"
#include "CrossbarRouting.h"
#include "DsComPtr.h"
#include "GraphCommands.h"

class CGraphComponent;

// Run states.
enum : int32_t {
    GM_STATE_STOPPED = 100, // never run
    GM_STATE_RUNNING = 101,
    GM_STATE_PAUSED = 102,
    GM_STATE_STOPPED_AFTER_RUN = 103,
};

// Graph modes (0 before the first SetGraphMode).
enum : int32_t {
    GM_MODE_NONE = 0,
    GM_MODE_PREVIEW = 11,   // capture -> renderer
    GM_MODE_RECORD = 22,    // capture -> renderer and recorder
    GM_MODE_TIMESHIFT = 33, // capture -> recorder only
    GM_MODE_IDLE = 44,      // stopped and disconnected
    GM_MODE_FAMILY_66 = 66, // one analog family's extra mode
};

// Capability words.
enum : int32_t {
    GM_CAPS_ANTENNA = 0x10000, // word 0, bits 16-19: tuner input type
    GM_CAPS_CABLE = 0x20000,
    GM_CAPS_INPUT_TYPE_MASK = 0xF0000,
    GM_CAPS_CONNECTOR_SHIFT = 19, // word 1, bits 19-22: routed connector type
    GM_CAPS_CONNECTOR_MASK = 0x780000,
    GM_FLAG_RENDERER_ORDER = 0x20, // word 2
    GM_FLAG_CAPTURE_PART = 0x80,
    GM_FLAG_MUTED = 0x100,
};

// Status word bits.
enum : int32_t {
    GM_STATUS_INPUT_SELECTABLE = 0x10, // also set when the capture status has 0x4000
    GM_STATUS_FILE_READER = 0x40,
    GM_STATUS_INTERFACES_READY = 0x80,
    GM_STATUS_VIDEO_WINDOW = 0x100,
    GM_STATUS_BASIC_VIDEO = 0x200,
    GM_STATUS_MIXER_PIN = 0x400,
    GM_STATUS_HAS_ANALOG = 0x1000,
    GM_STATUS_HAS_DIGITAL = 0x2000,
    GM_STATUS_NO_CABLE_CHOICE = 0x4000,
};

// Physical connector types a manager accepts as the current video input.
enum : int32_t {
    GM_CONNECTOR_TUNER = 1,
    GM_CONNECTOR_COMPOSITE = 2,
    GM_CONNECTOR_SVIDEO = 3,
    GM_CONNECTOR_COMPONENT = 5,
};

// Message by which graph events reach the message drain (WM_TVX_GRAPH_EVENT).
constexpr UINT GM_MSG_GRAPH_EVENT = 0x8C5;

// The three capability words, in the order GetCapabilities copies them.
struct GM_CAPABILITIES {
    int32_t nCaps0;
    int32_t nCaps1;
    int32_t nFlags;
};

class CGraphManager {
public:
    CGraphManager();
    CGraphManager(const CGraphManager&) = delete;
    CGraphManager& operator=(const CGraphManager&) = delete;

    // Virtual operations, in the order every manager keeps.
    virtual ~CGraphManager();
    // Builds the graph for a device entry (or, in playback, a source flag);
    // 1 on success, 0 with g_LastError set by the failing step.
    virtual int Open(void* pArg) = 0;
    virtual int SetGraphMode(int32_t nMode) = 0;
    virtual int32_t GetStatus() = 0;
    virtual GM_CAPABILITIES* GetCapabilities(GM_CAPABILITIES* pCaps);
    // 1 when the request was carried out, 0 otherwise (unknown codes too).
    virtual int Command(int32_t nCode, void* pArg);
    virtual int32_t GetGraphMode();
    virtual int32_t GetGraphState();
    virtual int Run();
    virtual int Pause();
    virtual int Stop();
    virtual int Reserved(); // answers 0 in every manager
    virtual int32_t GetDeviceIndex();
    virtual void SetDeviceIndex(int32_t nIndex);
    virtual int AcquireInterfaces() = 0;
    virtual void ReleaseInterfaces() = 0;

    // Used by codes 132 and 133.
    int GetCurrentInputType(int32_t* pType);
    int SelectInputByType(int32_t nType);

protected:
    // In record mode (22) Pause and Run hold and resume the recording, not
    // the graph: GMC_REC_PAUSE or GMC_REC_RESUME through the manager's own
    // Command, and the state becomes 102 or 101. 1 when handled so; -1 in
    // other modes, or before the graph first ran (the graph is told then).
    int PauseRecording();
    int ResumeRecording();
    // The common acquisition: fetches 300-305, 310-312, 314 and, outside the
    // time-shift and idle modes, 313 through the manager's own Command; then
    // takes the graph's event interface anew. 1 when the event interface was
    // obtained (GM_STATUS_INTERFACES_READY is then set).
    int FetchInterfaces();
    // The common release: empties the cache (all but m_pSeeking), detaches the
    // event interface from any window and releases it.
    void DropInterfaces();
    // Drops a held event interface and queries a new one; 1 on success.
    int AcquireMediaEvent();
    // Forgets every borrowed interface pointer, m_pSeeking included: called
    // before a component that owns them goes away.
    void ForgetBorrowedInterfaces();
    // Deletes a component after emptying the cache, so that no cached pointer
    // outlives the component that owns it; empties the slot.
    void DestroyComponent(CGraphComponent** ppComponent);
    // A component's answer to a code it owns; 0 without the component.
    static int PassToComponent(CGraphComponent* pComponent, int32_t nCode, void* pArg);

private:
    int DestinationRect(const int* pRect);

public:
    TvxComPtr<ICaptureGraphBuilder2> m_pBuilder;
    TvxComPtr<IGraphBuilder> m_pGraph;
    IAMTVTuner* m_pTuner = nullptr; // borrowed from the components from here on
    IAMVideoProcAmp* m_pProcAmp = nullptr;
    IAMStreamConfig* m_pStreamConfig = nullptr;
    IAMAnalogVideoDecoder* m_pVideoDecoder = nullptr;
    IAMTVAudio* m_pTVAudio = nullptr;
    ICrossbarRouting* m_pCrossbar = nullptr;
    IMediaSeeking* m_pSeeking = nullptr;
    TvxComPtr<IMediaEventEx> m_pEvents;
    IVideoWindow* m_pVideoWindow = nullptr;
    IBasicVideo* m_pBasicVideo = nullptr;
    IMixerPinConfig* m_pMixerPinConfig = nullptr;
    IAMLine21Decoder* m_pLine21 = nullptr;
    IVMRMixerControl9* m_pVMRMixer = nullptr;
    int32_t m_nProcAmpMask = 0; // bit i: property i settable by hand; only ever grows
    int32_t m_nInputCount = 0;  // crossbar routes last read
    int32_t m_nState = GM_STATE_STOPPED;
    int32_t m_nMode = GM_MODE_NONE;
    HWND m_hOwner = nullptr; // video owner; also receives dump-error reports
    int32_t m_nCaps0 = 0;
    int32_t m_nCaps1 = 0;
    int32_t m_nFlags = GM_FLAG_CAPTURE_PART;
    int32_t m_nDeviceIndex = -1;
    int32_t m_bGraphReady = 0; // the builder accepted the graph

    // Kept here for the managers that tune through the frequency table.
    int32_t m_nStatus = 0; // side bits and GM_STATUS_INTERFACES_READY
    int32_t m_nChipChannel = 0;
    int32_t m_nChannelCount = 0;
    int32_t m_nChannelMin = 0;
    int32_t m_nChannelMax = 0;
    int32_t m_nLastAnalogChannel = 0;
    int32_t m_bCableInput = 0;
    char m_szChannelTablePath[MAX_PATH] = {};
    char m_szTunerSettingsPath[MAX_PATH] = {};
};
