// CHybridAnalogCapture: the analog capture component of the hybrid graph
// manager. It finds the card's TV tuner, TV audio and crossbar filters and
// wires them to the video capture filter, puts the snapshot/deinterlace
// filter, the scale filter and a Smart Tee behind the capture pin, and
// connects the picture to the renderer component and the sound to a
// DirectSound renderer (optionally through the audio buffer); in record and
// time-shift modes it feeds the recorder. It hands out the analog control
// interfaces for the manager's cache, builds the closed-caption path, takes
// snapshots and keeps the capture format the recording settings choose.
// Files: HybridAnalogCapture.cpp commands, fetches and capture format;
// HybridAnalogBuild.cpp the front end; HybridAnalogConnect.cpp the
// connections and captions; HybridAnalogAudio.cpp the sound paths.
#pragma once
#include <windows.h>
#include <dshow.h>
#include <cstdint>

#include "DShowExtra.h"
#include "GraphComponent.h"
#include "TvixRecorderInterfaces.h"
#include "TvixSnapShot.h"

class CCrossbarRouter;
class CDShowDeviceList;
class CDeviceEntry;
class CKsPropertyTuner;
class CLinkedList;
class CRecorderTarget;
class CVideoRendererComponent;

// Last-error codes of the analog capture.
enum : int32_t {
    LASTERR_ANALOG_NO_CAPTURE = 0x10010001,
    LASTERR_ANALOG_NO_TUNER = 0x10010002,
    LASTERR_ANALOG_NO_CROSSBAR = 0x10010003,
    LASTERR_ANALOG_NO_TV_AUDIO = 0x10010004, // recorded, not fatal
    LASTERR_ANALOG_SNAPSHOT_FILTER = 0x10010006,
    LASTERR_ANALOG_AUDIO_CAPTURE = 0x10010007,
    LASTERR_ANALOG_SMART_TEE = 0x1001000A,
    LASTERR_ANALOG_CC_DECODER = 0x10010012,
    LASTERR_ANALOG_DSOUND = 0x10010015,
    LASTERR_ANALOG_AUDIO_TEE = 0x10010016,
    LASTERR_ANALOG_TUNER_TO_XBAR = 0x10020001,
    LASTERR_ANALOG_TUNER_TO_TVAUDIO = 0x10020002,
    LASTERR_ANALOG_TVAUDIO_TO_XBAR = 0x10020003,
    LASTERR_ANALOG_XBAR_TO_CAPTURE = 0x10020004,
    LASTERR_ANALOG_XBAR_AUDIO = 0x10020005,
};

// Sound path kinds of the two path builders.
enum : int32_t {
    HAC_SOUND_PREVIEW = 1111,   // sound to the DirectSound renderer
    HAC_SOUND_RECORD = 1112,    // split between renderer and recorder
    HAC_SOUND_TIMESHIFT = 1113, // to the recorder only
    HAC_SOUND_NONE = 1114,
};

// Component status bits, set when the fetch found the interface.
enum : int32_t {
    HAC_STATUS_TUNER = 0x1,
    HAC_STATUS_PROCAMP = 0x2,
    HAC_STATUS_STREAM_CONFIG = 0x4,
    HAC_STATUS_VIDEO_DECODER = 0x8,
    HAC_STATUS_CROSSBAR = 0x10,
    HAC_STATUS_TV_AUDIO = 0x20,
    HAC_STATUS_LINE21 = 0x40,
};

// The deinterlacer's size list (code 143) takes at most this many values.
constexpr int HAC_MAX_VIDEO_SIZES = 64;

// Argument of GMC_WRITE_REGISTER: I2C address, register, byte read back.
struct HAC_REGISTER_ACCESS {
    uint8_t address;
    uint8_t reg;
    uint8_t value;
};

struct HAC_SIZE {
    int32_t width;
    int32_t height;
};

class CHybridAnalogCapture : public CGraphComponent {
public:
    CHybridAnalogCapture(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);
    ~CHybridAnalogCapture() override;

    int Connect(CGraphComponent* pNext) override;
    int Disconnect() override;
    int Command(int32_t nCode, void* pArg) override;

    // The shared operations.
    // Adds the tuner, crossbar and TV audio filters of the card: with an
    // instance key the first device whose display name holds it, otherwise
    // the nth matching device. 1, or 0 with g_LastError set.
    int BuildAnalogGraph(const char* pszInstance, int nInstance);
    // Connects tuner, TV audio, crossbar and capture filter; 1, or 0 with
    // g_LastError set.
    int ConnectTunerChain();
    int HasAudioPin();
    // Adds the deinterlacer, the scale filter and the video Smart Tee that
    // are missing; 0 with g_LastError set at the first that cannot be made.
    int AddSnapshotFilters();
    // (Re)creates the scale filter under the name and calls its method 7
    // with the flag.
    int CreateSnapshotFilter(const char* pszName, int nBypass);
    int SaveSnapshot(const char* pszPath);
    int CancelSnapshot();
    int SetClosedCaptions(CGraphComponent* pRenderer, int bOn);
    int BuildAudioBufferPath(int32_t nKind);
    int BuildAudioCapturePath(int32_t nKind);
    int SetAudioPinBuffers();
    // A tuner-chip object over the TV tuner filter (the caller owns it), or
    // null without one.
    CKsPropertyTuner* CreateTunerChip(long nStandard);

    // Capture format.
    int ReadFirstCapability();
    int SetCaptureSize(int32_t nWidth, int32_t nHeight);
    int ApplyFrameRate();

    char m_szAnalogCaptureName[MAX_PATH] = {};
    char m_szCrossbarName[MAX_PATH] = {};
    char m_szTVAudioName[MAX_PATH] = {};
    char m_szTVTunerName[MAX_PATH] = {};
    char m_szDigitalCaptureName[MAX_PATH] = {};
    char m_szDVBTTunerName[MAX_PATH] = {};
    uint32_t m_nCpuFeatures = 0;
    TvxComPtr<IMoniker> m_pMoniker;
    TvxComPtr<IMoniker> m_pTunerMoniker;
    TvxComPtr<IMoniker> m_pTVAudioMoniker;
    TvxComPtr<IMoniker> m_pCrossbarMoniker;
    TvxComPtr<IMoniker> m_pAudioMoniker;
    TvxComPtr<IBaseFilter> m_pAnalogCaptureFilter;
    TvxComPtr<IBaseFilter> m_pbfTVTuner;
    TvxComPtr<IBaseFilter> m_pbfTVAudio;
    TvxComPtr<IBaseFilter> m_pbfCrossbar;
    TvxComPtr<IBaseFilter> m_pbfAudioCapture;
    CDShowDeviceList* m_pTunerList = nullptr;    // "TunerDevList"
    CDShowDeviceList* m_pTVAudioList = nullptr;  // "TvAudioList"
    CDShowDeviceList* m_pCrossbarList = nullptr; // "CrossbarList"
    TvxComPtr<IAMTVTuner> m_pTVTunerIf;
    TvxComPtr<IAMVideoProcAmp> m_pProcAmpIf;
    TvxComPtr<IAMStreamConfig> m_pStreamConfigIf;
    TvxComPtr<IAMAnalogVideoDecoder> m_pVideoDecoderIf;
    TvxComPtr<IAMTVAudio> m_pTVAudioIf;
    CCrossbarRouter* m_pCrossbarRouter = nullptr;
    TvxComPtr<IBaseFilter> m_pbfDeinterlacer; // "Telvix Snapshot (DI)"
    TvxComPtr<IBaseFilter> m_pbfScaler;       // "Telvix Snapshot"
    TvxComPtr<IBaseFilter> m_pbfSmartTee;     // "Smart Tee Filter"
    TvxComPtr<IBaseFilter> m_pbfCCDecoder;
    TvxComPtr<IBaseFilter> m_pbfCaptionRenderer; // when the video renderer takes no captions
    TvxComPtr<IBaseFilter> m_pbfLine21Decoder;   // when the builder finds no caption path
    TvxComPtr<IBaseFilter> m_pbfAudioRenderer;   // "DirectSound Device"
    TvxComPtr<IBaseFilter> m_pbfAudioTee;        // "Smart Tee"
    TvxComPtr<IBaseFilter> m_pbfAudioBuffer;     // "AudioBuffer"
    TvxComPtr<ITvixSnapShot> m_pDeinterlacerSnap;
    TvxComPtr<ITvixScaleSettings> m_pScalerControl;
    TvxComPtr<IAMLine21Decoder> m_pLine21If;
    TvxComPtr<IAMStreamConfig> m_pCaptureConfig;
    int32_t m_bAnalogBypass = 0;
    double m_dFrameRate = 29.97;
    int32_t m_nAudioSampleRate = 44100;
    int32_t m_nCapsWidth = 0;
    int32_t m_nCapsHeight = 0;
    HAC_SIZE m_PreviewSize = {0, 0};
    HAC_SIZE m_RecordSize = {0, 0};
    uint32_t m_nRecordSizeWord = 0;
    CLinkedList* m_pSizeList = nullptr;
    int32_t m_nMode = 11;
    int32_t m_bPreviewSizeOn = 0;
    int32_t m_bClosedCaptions = 0;
    int32_t m_bBurnTarget = 0;
    int32_t m_bAudioPreview = 0;
    int32_t m_bSplitArmed = 0;
    int32_t m_bUseMpegEncoder = 1;

private:
    int BuildGraph(const CDeviceEntry* pEntry);
    int AddFrontEndDevice(CDShowDeviceList* pList, const char* pszName, const char* pszInstance, int nInstance,
                          TvxComPtr<IMoniker>& moniker, TvxComPtr<IBaseFilter>& filter);
    int SetAudioCaptureDevice(const CDeviceEntry* pEntry);
    int SetAudioPreview(const int32_t* pOn);
    int GetVideoSizes(CLinkedList** ppOut);
    int WriteRegister(HAC_REGISTER_ACCESS* pAccess);
    int SetNoiseReduction(const int32_t* pLevel);
    int SetDeinterlace(const int32_t* pLevel);
    int SetSettleFrames(const int32_t* pCount);
    int SetAudioChannel(const int32_t* pChannel);
    int SetMute(const int32_t* pOn);
    int SetVolume(const int32_t* pLevel);
    int SetFrameRate(const float* pRate);
    int SetRecordSize(const uint32_t* pWord);

    // Fetches 300-305 and 313.
    template <class T> int FetchFound(TvxComPtr<T>& slot, T** ppOut, int32_t nBit);
    template <class T> bool FindOnCapture(const GUID* pCategory, const GUID* pType, REFIID riid, TvxComPtr<T>& slot);
    int FetchTVTuner(IAMTVTuner** ppOut);
    int FetchVideoProcAmp(IAMVideoProcAmp** ppOut);
    int FetchStreamConfig(IAMStreamConfig** ppOut);
    int FetchVideoDecoder(IAMAnalogVideoDecoder** ppOut);
    int FetchCrossbar(void** ppOut);
    int FetchTVAudio(IAMTVAudio** ppOut);
    int FetchLine21Decoder(IAMLine21Decoder** ppOut);
    IAMStreamConfig* CaptureConfig();

    int ConnectToRenderer(CVideoRendererComponent* pRenderer);
    int ConnectPicture(CVideoRendererComponent* pRenderer);
    int ConnectDecompressorPath(CVideoRendererComponent* pRenderer);
    int RenderCaptions(IBaseFilter* pSink);
    int ConnectToRecorder(CRecorderTarget* pRecorder);
    int ConnectMpegEncoder(CRecorderTarget* pRecorder);
    int ConnectCompressorChain(CRecorderTarget* pRecorder);
    // The recorder's sound input: the audio tee's "Capture" pin with the own
    // pin's sound, else the separate audio capture filter.
    int ConnectRecordSound(int32_t nKind, IBaseFilter* pTarget, const char* pszTargetPin);
    int ConnectCapturePinTo(IBaseFilter* pFilter);
    int ReconnectCapturePin();
    int ConnectPins(IBaseFilter* pOut, const char* pszOut, IBaseFilter* pIn, const char* pszIn);
    void RemoveAudioFilters(bool bBuffer);
    void RemoveAndRelease(TvxComPtr<IBaseFilter>& filter);
};
