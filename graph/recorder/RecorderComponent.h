// CRecorderComponent: the layout every encoder/recorder component shares
// (the hybrid encoder, the playback encoder, the device families' and the
// DVB-S and dual-card recorders): its filters (video and audio compressor,
// multiplexer, sink, the other firm's MPEG encoder, the DirectBurn muxer
// through the encoder proxy), its recording settings, the sink and
// time-shift set-up towards the dump filter, the MPEG encoder's interfaces
// and the disc-burning pass-through. Subclasses answer the command codes;
// the bodies here are what they call.
#pragma once
#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

#include <cstdint>

#include "AcmFormatList.h"
#include "DShowDeviceList.h"
#include "DsComPtr.h"
#include "EncoderProxyInterfaces.h"
#include "LinkedList.h"
#include "PvrSharedMemory.h"
#include "RecorderTarget.h"
#include "ZorirEncoderInterfaces.h"

// Last-error codes of the recorders.
enum : int32_t {
    LASTERR_REC_VIDEO_COMPRESSOR = 0x10010008, // video compressor not added
    LASTERR_REC_AUDIO_COMPRESSOR = 0x10010009, // audio compressor not added
    LASTERR_REC_SINK = 0x1001000D,             // sink not created
    LASTERR_REC_MPEG_ENCODER = 0x10010014,     // MPEG encoder not in the graph
    LASTERR_REC_MUX = 0x10010019,              // multiplexer not found or not added
};

// Sink types (m_nSinkType).
enum : int32_t {
    REC_SINK_NONE = -1,
    REC_SINK_DUMP = 0,         // the outside dump filter
    REC_SINK_OTHER_WRITER = 1, // the other firm's file writer, by friendly name
    REC_SINK_FILE_WRITER = 2,  // the system file writer (and every other value)
};

// Indexes of m_szNames.
enum {
    REC_NAME_VIDEO = 0,
    REC_NAME_AUDIO = 1,
    REC_NAME_MUX = 2,
    REC_NAME_SINK = 3,
    REC_NAME_MPEG = 4,
    REC_NAME_COUNT = 5,
    REC_NAME_CHARS = 512,
};

// Pseudo-entries at the head of the compressor lists.
#define TVX_REC_WINDOWS_MEDIA_NAME L"Window Media Format"
#define TVX_REC_AVI_STREAM_NAME    L"AVI Stream"
enum : int {
    REC_PSEUDO_AVI_STREAM = -16,
    REC_PSEUDO_WINDOWS_MEDIA = -256,
};

// Filter names the recorders add or look for.
#define TVX_REC_DUMP_FILTER_NAME   "Telvix Dump Filter"
#define TVX_REC_FILE_WRITER_NAME   "File Writer"
#define TVX_REC_ASF_WRITER_NAME    "WMAsfWriter"
#define TVX_REC_MPEG_ENCODER_NAME  "Zorir MPEG Encoder"
#define TVX_REC_OTHER_WRITER_NAME  L"InterVideo File Writer"
#define TVX_REC_OTHER_ENCODER_NAME "InterVideo Video Encoder"
#define TVX_REC_OTHER_MUX_NAME     L"InterVideo Multiplexer"
#define TVX_REC_ZORIR_VIDEO_NAME   "Zorir MPEG Video Encoder"
#define TVX_REC_ZORIR_MUX_NAME     L"Zorir MPEG Muxer"
#define TVX_REC_AVI_MUX_NAME       L"AVI Mux"
#define TVX_REC_ZORIR_MP3_NAME     L"Zorir MP3 Encoder"

// Frame-rate codes of GMC_REC_SET_FRAME_RATE: 23.976 exactly (at float
// precision) 1, 24 2, 25 3, 30 5, anything else 4 (29.97).
int32_t RecorderFrameRateCode(float fps);
double RecorderFrameRate(int32_t code);
// GMC_REC_SET_TV_SYSTEM for a TV format of GMC_GET_TV_FORMAT: 0 for the
// NTSC formats (M, M Japan, 4.43), 1 for every other (none read included).
int32_t RecorderTvSystem(long nTvFormat);
// GMC_REC_SET_FORMAT as the managers pass it on to their encoder:
// GMC_REC_SET_TV_SYSTEM for the TV format they read first, then the
// format; the encoder's answer to the format.
int SendRecordFormat(CGraphComponent* pEncoder, long nTvFormat, void* pFormat);

class CRecorderComponent : public CRecorderTarget {
public:
    CRecorderComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);
    // Removes the MPEG encoder, the sink (and the time-shift object), the
    // multiplexer and both compressors from the graph, then releases the
    // interfaces, the lists and the encoder proxy.
    ~CRecorderComponent() override;

    // CRecorderTarget.
    IBaseFilter* GetMultiplexer() override { return m_pbfMux; }
    IBaseFilter* GetSink() override { return m_pbfSink; }
    IBaseFilter* GetDirectBurnMuxer() override { return m_pbfDirectBurnMux; }
    const char* GetOutputFileName() override { return m_szFileName; }
    IBaseFilter* GetVideoCompressor() override { return m_pbfVideoCompressor; }
    IBaseFilter* GetAudioCompressor() override { return m_pbfAudioCompressor; }
    IBaseFilter* GetMpegEncoder() override { return m_pbfMpegEncoder; }

    // Sink and time-shift.
    // Creates the sink of the type (or the ASF writer in the Windows Media
    // path) unless one exists; 1 (the outcome is m_pbfSink and g_LastError).
    int CreateSink(int32_t nSinkType);
    // GMC_REC_CREATE_SINK: a missing sink created and given m_szFileName.
    int EnsureSink();
    // GMC_REC_REMOVE_SINK: sink out of the graph and released, time-shift
    // object deleted.
    void RemoveSink();
    // The path through the sink's IFileSinkFilter; 0 and LASTERR_OUTPUT_FILE
    // when refused or without a sink.
    int SetOutputFile(const char* pszPath);
    // The buffer sizes, the dump filter's ring set-up and a new time-shift
    // block for `minutes`; 1 on success.
    int PrepareTimeShift(int32_t nMinutes);
    // The ASF writer's profile id read into / configured from m_guidProfile;
    // 1 when the writer offered IConfigAsfWriter.
    int GetAsfProfile();
    int ApplyAsfProfile();
    // The Windows Media profile file "rc\<name>" below the program folder
    // applied to the ASF writer sink; 1 on success.
    int ConfigureWmvProfile(const char* pszProfileFile);

    // Compressors, multiplexer, MPEG encoder.
    // The multiplexer and sink type for a video compressor's name.
    int ChooseMuxAndSink(const char* pszVideoName);
    void RemoveMux();
    void RemoveVideoCompressor();
    void RemoveAudioCompressor();
    // A fresh "Zorir MPEG Encoder" with its interfaces; 1 on success.
    int ResetMpegEncoder();
    void RemoveMpegEncoder();
    // Stream output (mode 1) or the named file (mode 2); 1 on success.
    int SetMpegOutput(BOOL bStream, const char* pszFile);
    void ReleaseEncoderSettings();
    int ConfigureAviMux();
    // The audio compressor pin's capability equal to the request, kept in
    // m_AudioFormat; 1 when found.
    int FindAudioFormat(const WAVEFORMATEX* pRequest);
    // m_AudioFormat on the audio compressor's output pin; 1 on success.
    int SetAudioFormat();

    // Cached interfaces of the MPEG encoder; null without it.
    IZorirParameters* GetParamInterface();
    IZorirVideoSettings* GetVideoInterface();
    IZorirAudioSettings* GetAudioInterface();
    IZorirAudioRate* GetAudioRateInterface();
    IZorirOutput* GetOutputInterface();
    IZorirSystemSettings* GetSystemInterface();
    // The multiplexer's filter interface, cached.
    IZorirMuxerFilter* GetMuxerFilterInterface();
    // The burning control: from the encoder proxy when there is one, else
    // from a DirectBurn muxer made once; null when neither works.
    virtual IZorirMuxSettings* GetEncoderSettings();
    // The proxy, made on first need; null when it cannot be made.
    ITvixEncoderConfig* GetEncoderProxy();
    void ReleaseEncoderProxy();

    // Disc burning (1500-1519 but 1508, 1509): *pHandled false for other
    // codes.
    int BurnCommand(int32_t nCode, void* pArg, bool* pHandled);

    // Codec dialogs.
    int HasCodecConfigDialog(HWND hOwner, IBaseFilter* pFilter);
    int ShowCodecConfigDialog(HWND hOwner, IBaseFilter* pFilter);
    int HasCodecAboutBox(HWND hOwner, IBaseFilter* pFilter);
    int ShowCodecAboutBox(HWND hOwner, IBaseFilter* pFilter);
    int HasPropertyPages(HWND hOwner, IBaseFilter* pFilter);

    // The legacy filter list's device of exactly that name, or null.
    CDeviceEntry* FindLegacyFilter(const wchar_t* pszName);
    CDShowDeviceList* GetLegacyFilterList();
    // Adds the filter of an entry's moniker; the name kept at nNameIndex.
    int AddEntryFilter(CDeviceEntry* pEntry, TvxComPtr<IBaseFilter>& slot, TvxComPtr<IMoniker>& moniker,
                       int nNameIndex);

    int32_t m_nRecordKind = 1;
    TvxComPtr<ITvixEncoderConfig> m_pEncoderProxy;
    TvxComPtr<IBaseFilter> m_pbfVideoCompressor;
    TvxComPtr<IBaseFilter> m_pbfAudioCompressor;
    TvxComPtr<IBaseFilter> m_pbfMux;
    TvxComPtr<IBaseFilter> m_pbfSink;
    TvxComPtr<IBaseFilter> m_pbfMpegEncoder;
    char m_szNames[REC_NAME_COUNT][REC_NAME_CHARS] = {};
    TvxComPtr<IMoniker> m_pVideoCompressorMoniker;
    TvxComPtr<IMoniker> m_pAudioCompressorMoniker;
    TvxComPtr<IMoniker> m_pMuxMoniker;
    CDShowDeviceList* m_pVideoCompressorList = nullptr;
    CDShowDeviceList* m_pAudioCompressorList = nullptr;
    CLinkedList* m_pAcmFormats = nullptr;
    CDShowDeviceList* m_pLegacyFilterList = nullptr;
    int32_t m_bSeparateCompressors = 0;
    int32_t m_bWindowsMedia = 0;
    int32_t m_nSplitSizeMB = 0;
    int32_t m_bAviMux = 0;
    int32_t m_bSplitArmed = 0;
    int32_t m_nSinkType = REC_SINK_NONE;
    int32_t m_bUseMpegEncoder = 1;
    int32_t m_bHardwareEncoder = 0;
    TvxComPtr<IZorirSystemSettings> m_pMuxSettings;
    TvxComPtr<IZorirAudioRate> m_pAudioRateIf;
    int32_t m_nFormat = 0;
    int32_t m_nTvSystem = 0;
    int32_t m_nEncoderLevel = 0;
    int32_t m_nVideoBitrate = 0;
    int32_t m_nFrameRateCode = 4;
    int32_t m_bVbr = 0;
    int32_t m_nAudioParam1 = 0;
    int32_t m_nAudioParam2 = 0;
    int32_t m_nAudioBitrateIndex = 0;
    int32_t m_nAudioSampleRate = 0;
    int32_t m_nProfile = 0;
    int32_t m_nWidth = 640;
    int32_t m_nHeight = 480;
    TvxComPtr<IBaseFilter> m_pbfDirectBurnMux;
    int32_t m_nBurnMode = 0;
    TvxComPtr<IBurnProgressCallback> m_pBurnCallback;
    char m_szFileName[MAX_PATH] = {};
    char m_szSecondFileName[MAX_PATH] = {};
    CPvrSharedMemory* m_pPvrMemory = nullptr;
    int32_t m_nTimeShiftSeconds = 0;
    uint64_t m_nTimeShiftBytes = 0;
    WAVEFORMATEX m_AudioFormat = {};
    int32_t m_bAudioFormatChanged = 0;

    // The playback encoder's Windows Media path: the ASF writer goes into the
    // graph when made and its profile id is kept here.
    BOOL m_bAsfWriterInGraph = FALSE;
    GUID m_guidProfile = {};

private:
    TvxComPtr<IZorirParameters> m_pParamIf;
    TvxComPtr<IZorirVideoSettings> m_pVideoIf;
    TvxComPtr<IZorirAudioSettings> m_pAudioIf;
    TvxComPtr<IZorirOutput> m_pOutputIf;
    TvxComPtr<IZorirMuxerFilter> m_pMuxerFilterIf;
    TvxComPtr<IZorirMuxSettings> m_pBurnSettings; // from a muxer of our own
    TvxComPtr<IUnknown> m_pOwnBurnMuxer;
    TvxComPtr<IAMStreamConfig> m_pAudioStreamConfig;
    void RemoveAndRelease(TvxComPtr<IBaseFilter>& filter);
    int BurnSelectImage();
};
