// CDigitalCaptureBase: what the DVB-T capture components of the cards share
// (the hybrid card's, the dual card's digital half, the playback stream).
// It builds the BDA chain (network provider, the card's tuner and receiver,
// the maker's stream filter, the MPEG-2 demultiplexer with its named pins,
// the PSI parser, the decoders and the sound renderer), tunes with DVB-T
// tune requests until the signal locks, reads the service tables and the
// guide, owns the sub-channel slots, and connects the demultiplexer outputs
// to the renderer or the recorder by graph mode and record kind. Where the
// cards differ (lock retries, waits, pre-tuning) the derived component sets
// the parameters below or overrides the virtual steps.
#pragma once
#include <windows.h>
#include <dshow.h>
#include <bdaiface.h>
#include <tuner.h>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GraphComponent.h"
#include "TvixDec.h"
#include "TvixOutsideInterfaces.h"

// One sub-channel filter set; the sub-channel graph takes a free slot (one
// whose demultiplexer exists and whose in-use word is 0) and marks it.
struct SubChannelSlot {
    void* pReserved = nullptr;
    TvxComPtr<IBaseFilter> pDemux;         // "Sub-Channel Demux %d"
    TvxComPtr<IBaseFilter> pVideoDecoder;  // "Sub-Chn Video Decoder %d"
    TvxComPtr<IBaseFilter> pAudioDecoder;  // "Sub-Chn Audio Decoder %d"
    TvxComPtr<IBaseFilter> pAudioRenderer; // "Sub-Chn Audio Renderer %d"
    TvxComPtr<IBaseFilter> pVideoRenderer; // "Sub-Chn Video Renderer %d"
    int32_t nStatus = 0;                   // read by the sub-channel graph
    int32_t bInUse = 0;
};

// Number of sub-channel slots each digital capture prepares; the graph
// factory sets it before it creates a manager.
extern int32_t g_nSubChannelSlots;

// One record of GMC_GET_SERVICE_TABLE (512 bytes); the caller's table holds
// TVX_SERVICE_TABLE_RECORDS of them.
#pragma pack(push, 4)
struct DigitalServiceRecord {
    int32_t nFrequencyHz;
    int32_t nBandwidthMHz;
    int32_t nServiceId;
    int32_t nVideoPid;
    int32_t nAudioPid;
    int32_t nAudioPids[8];
    char szNetworkName[128];
    char szProviderName[128];
    char szServiceName[128];
    uint8_t reserved[76];
};
#pragma pack(pop)
static_assert(sizeof(DigitalServiceRecord) == 512, "service record is 512 bytes");
constexpr int TVX_SERVICE_TABLE_RECORDS = 200;

// Programme-guide request of GMC_GET_PRESENT_EVENT and GMC_GET_EVENT_LIST.
constexpr int TVX_GUIDE_EVENTS = 80;
#pragma pack(push, 2)
struct DigitalGuideRequest {
    uint16_t nServiceId;
    uint16_t nStartIndex;
    uint16_t nEventCount;
    uint16_t nReserved;
    uint8_t events[TVX_GUIDE_EVENTS][1080];
};
#pragma pack(pop)
static_assert(offsetof(DigitalGuideRequest, events) == 8, "the second event record lies at offset 1088");

// Last-error codes of the digital chain.
enum : int32_t {
    LASTERR_DTV_NO_DEVICE_ENUM = 0x10000001,
    LASTERR_DTV_NO_RECEIVER = 0x10010001,
    LASTERR_DTV_NO_TUNER = 0x10010002,
    LASTERR_DTV_DSOUND = 0x10010015,
    LASTERR_DTV_DEMUX = 0x1001001B,
    LASTERR_DTV_VIDEO_DECODER = 0x1001001C,
    LASTERR_DTV_AUDIO_DECODER = 0x1001001D,
    LASTERR_DTV_PSI_PARSER = 0x1001001E,
    LASTERR_DTV_NETWORK_PROVIDER = 0x1001001F,
    LASTERR_DTV_NO_TIF = 0x10010022,
    LASTERR_DTV_TELETEXT = 0x10010023,
    LASTERR_DTV_STREAM_TO_DEMUX = 0x10020008,
    LASTERR_DTV_DEMUX_TO_PSI = 0x10020009,
    LASTERR_DTV_VIDEO_TO_DECODER = 0x1002000A,
    LASTERR_DTV_AUDIO_TO_DECODER = 0x1002000B,
    LASTERR_DTV_AUDIO_TO_RENDERER = 0x1002000C,
    LASTERR_DTV_DECODER_TO_RENDERER = 0x1002000D,
    LASTERR_DTV_MIXER_TO_RENDERER = 0x1002000E,
    LASTERR_DTV_VIDEO_TO_MUX = 0x1002000F,
    LASTERR_DTV_AUDIO_TO_MUX = 0x10020010,
    LASTERR_DTV_MUX_TO_SINK = 0x10020011,
    LASTERR_DTV_STREAM_TO_SINK = 0x10020012,
    LASTERR_DTV_AUDIO_TO_SINK = 0x10020013,
    LASTERR_DTV_PROVIDER_TO_TUNER = 0x10020014,
    LASTERR_DTV_TUNER_TO_RECEIVER = 0x10020015,
    LASTERR_DTV_RECEIVER_TO_STREAM = 0x10020016,
    LASTERR_DTV_DEMUX_TO_TIF = 0x10020017,
};

#define TVX_DVBT_TUNING_SPACE_NAME     L"ZentavoHybridTV_DVBT2"
#define TVX_DVBT_TUNING_SPACE_FRIENDLY L"ZentavoHybridTV DVBT2 Network Tuning Spaces"

// The one place where a frequency crosses from the commands' Hz to the tune
// requests' and the PSI parser's kHz.
constexpr int32_t DtvFrequencyHzToKHz(int32_t hz)
{
    return hz / 1000;
}

// A demultiplexer pin's first media type and PID map, as read by
// CDigitalCaptureBase::GetDemuxPidMap.
struct DemuxPinMap {
    AM_MEDIA_TYPE* pType = nullptr;
    std::vector<PID_MAP> pids;
    DemuxPinMap() = default;
    DemuxPinMap(const DemuxPinMap&) = delete;
    DemuxPinMap& operator=(const DemuxPinMap&) = delete;
    ~DemuxPinMap();
};
constexpr size_t kDemuxPinMaxPids = 64;

class CDigitalCaptureBase : public CGraphComponent {
public:
    CDigitalCaptureBase(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);
    ~CDigitalCaptureBase() override;

    int Connect(CGraphComponent* pNext) override;
    int Disconnect() override;
    int Command(int32_t nCode, void* pArg) override;
    virtual int RemoveFilters();

    // The receiver and tuner filters' friendly names the build looks for.
    char m_szDigitalCaptureName[MAX_PATH] = {};
    char m_szDVBTTunerName[MAX_PATH] = {};
    int32_t m_nScanFrequency = 0; // kHz
    TvxComPtr<IGuideData> m_pGuideData;
    TvxComPtr<IDVBTuningSpace2> m_pTuningSpace;
    TvxComPtr<ITuner> m_pBdaTuner;
    int32_t m_nRequestBandwidth = 0;
    int32_t m_nBandwidth = 0;
    TvxComPtr<IMoniker> m_pMoniker;
    TvxComPtr<IBaseFilter> m_pbfNetworkProvider;
    TvxComPtr<IBaseFilter> m_pbfBDA_DVBT_DigitalCap;
    TvxComPtr<IBaseFilter> m_pbfBDA_DVBT_Tuner;
    TvxComPtr<IBaseFilter> m_pbfTIF;
    TvxComPtr<IBaseFilter> m_pbfBDA_Stream;
    TvxComPtr<IBaseFilter> m_pbfDemux;
    TvxComPtr<IBaseFilter> m_pbfVideoDecoder;
    TvxComPtr<IBaseFilter> m_pbfAudioDecoder;
    TvxComPtr<IBaseFilter> m_pbfPsiParser;
    TvxComPtr<IBaseFilter> m_pbfAudioRenderer;
    TvxComPtr<IBaseFilter> m_pbfTeletextParser;
    SubChannelSlot* m_pSubChannels = nullptr;
    int32_t m_nSubChannelSlots = 0; // size of m_pSubChannels
    int32_t m_nSubChannelsBuilt = 0;
    // The slots' video renderer: 1 the VMR-9 (else the VMR), 0 the old
    // Video Renderer, as the manager's renderer order says.
    int32_t m_bSlotsVmrFirst = 1;
    int32_t m_nMode = 11;
    int32_t m_nLockWait = 1;
    int32_t m_nLastFrequency = 0; // Hz
    int32_t m_nVideoPid = 255;
    int32_t m_nAudioPid = 255;
    int32_t m_nRecordKind = 1;
    int32_t m_nConnectedRecordKind = 1;
    uint16_t m_nTuneCount = 0;
    int32_t m_nPsiProgramValue = 0;

    // Parts of the build and of tuning, public for the manager's scan and
    // for tests.
    int BuildGraph(void* pDeviceEntry);
    int FindTuningSpace();
    int CreateTuningSpace();
    // S_OK when the provider took the request.
    HRESULT SubmitTuneRequest(int32_t nKHz, int32_t nServiceId);
    int SetBandwidth(uint16_t nMHz);
    int SetChannel(const int32_t* pChannel);
    int ScanTune(int32_t nFrequencyHz);
    int TuneAndWaitLock(const int32_t* pFrequencyHz);
    int IsSignalLocked();
    int GetSignalQuality(int32_t* pOut);
    int GetServiceTable(DigitalServiceRecord* pTable);
    int SaveSnapshot(const char* pszPath);
    int BuildSubChannels();
    // Slots built with the other renderer and none in use are built again.
    int SetSlotRendererOrder(const int32_t* pFlag);
    // Slot n built and linked to the stream filter (the capture graph
    // builder renders into its demultiplexer, or with bLinkPins the stream
    // filter's free output is joined to its input); a failure takes the
    // slot apart. 1 when it is complete.
    int BuildSubChannelSlot(int nIndex, bool bLinkPins);
    void RemoveSubChannels();
    void RemoveSubChannelChain(SubChannelSlot* pSlot);

protected:
    // When the decoder cannot feed the overlay mixer, the renderer may be
    // rebuilt with the VMR first; the playback stream never asks it to.
    bool m_bMayReorderRenderer = true;

    // Where the cards' captures differ; the defaults are the hybrid card's.
    // A channel change waits for the lock, tunes again up to this many times
    // and fails when it never locks; without it the change answers once the
    // request is taken.
    bool m_bChannelNeedsLock = true;
    int m_nChannelLockRetries = 3;
    // A channel change tunes again when the bandwidth changed too.
    bool m_bRetuneOnBandwidth = false;
    // The lock wait's poll interval.
    DWORD m_nLockPollMs = 100;
    // Before a scan tune: a pause, then a request for a frequency outside
    // every band (0: none), so that the next one is always a change.
    DWORD m_nPreTuneSleepMs = 0;
    int32_t m_nPreTuneKHz = 0;
    // The PSI wait's poll interval, and the pause once the tables are there.
    DWORD m_nPsiPollMs = 100;
    DWORD m_nPsiSettleMs = 0;
    // A tuner without a property set still takes the bandwidth as set.
    bool m_bBandwidthWithoutPropertySet = false;
    // GMC_RESET_TUNING_STATE first tunes this frequency (Hz) when nothing is
    // tuned, so that the tuner leaves the last multiplex; 0: none.
    int32_t m_nIdleTuneHz = 0;
    // The build fails without the teletext parser.
    bool m_bTeletextRequired = false;

    // The build's first step, after the device entry's moniker and the
    // instance key are known; 1 to go on.
    virtual int PrepareBuild() { return 1; }
    // The 0..100 signal value of a locked tuner.
    virtual int32_t QualityFromStatistics(IBDA_SignalStatistics* pStats);

    // The filter's interface of that id; empty without the filter or the
    // interface.
    template <class T> static TvxComPtr<T> QueryFilter(IBaseFilter* pFilter, REFIID riid)
    {
        TvxComPtr<T> p;
        if (pFilter && p.QueryFrom(pFilter, riid) != S_OK)
            p.Reset();
        return p;
    }
    TvxComPtr<IBDA_SignalStatistics> GetSignalStatistics();
    int AddDeviceFilter(REFCLSID category, const char* pszName, const char* pszInstance, TvxComPtr<IBaseFilter>& slot,
                        int32_t nNotFound);
    // The named output pin's first media type and at most kDemuxPinMaxPids
    // of its PIDs; false when the pin or its type is missing.
    static bool GetDemuxPidMap(IBaseFilter* pDemux, const wchar_t* pszPin, DemuxPinMap* pOut);
    int CreateNamedPins();
    int ConnectToRenderer(CGraphComponent* pRenderer);
    int ConnectToRecorder(CGraphComponent* pRecorder);
    int ConnectMuxAndSink(IBaseFilter* pMux, IBaseFilter* pSink);
    int DownstreamFrameRate();
    void ConfigureDiscMuxer(IBaseFilter* pBurn);
    int ConnectPin(IBaseFilter* pOut, const char* pszOut, IBaseFilter* pIn, const char* pszIn, int32_t nError);
    int LinkStreamToDemux(IBaseFilter* pDemux, bool bLinkPins);
    int SelectService(int32_t nKHz, int32_t nServiceId, int32_t nVideoPid, int32_t nAudioPid);
    int SetVolume(long nVolume);
    int SetBalance(const int32_t* pChannel);
    TvxComPtr<ITvixPsiEpg> BeginGuideRead(DigitalGuideRequest* pRequest);
    int GetPresentEvent(DigitalGuideRequest* pRequest);
    int GetEventList(DigitalGuideRequest* pRequest);
    int GetSignalObject(void** ppOut);
    int ProcAmpRange(int nProperty, int32_t* pOut);
    int GetProcAmp(int nProperty, int32_t* pOut);
    int SetProcAmp(int nProperty, const int32_t* pValue);
    int SuspendVideoDecoders(const int32_t* pFlag);
    int PsiGetValue();
    int PsiSetValue(const int32_t* pValue);
    int SetAudioDecoderOption(const int32_t* pValue);
    void SetDecoderSignalState(IBaseFilter* pDecoder, BOOL bWeak);
    void UseAudioRendererClock();
    void RemoveAndRelease(TvxComPtr<IBaseFilter>& filter);
};

// Picture-control conversions between the program's integer scale and the
// decoder's doubles (property 0 brightness .. 4 extra level).
int32_t DtvProcAmpFromDecoder(int nProperty, double value);
double DtvProcAmpToDecoder(int nProperty, int32_t value);
// Renderer volume for a 0-100 level.
long DtvVolumeFromLevel(int32_t level);
