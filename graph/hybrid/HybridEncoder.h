// CHybridEncoder: the encoder/recorder component (kind 1001) of the hybrid
// graph manager. It keeps the recording settings the panel sends, chooses
// the compressors, multiplexer and sink, names the output file, prepares
// the time-shift ring and carries the burning commands; the capture
// components connect into its filters (it connects nothing itself).
#pragma once
#include "RecorderComponent.h"

class CHybridEncoder : public CRecorderComponent {
public:
    CHybridEncoder(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);
    ~CHybridEncoder() override;

    int Connect(CGraphComponent* pNext) override;
    int Disconnect() override;
    int Command(int32_t nCode, void* pArg) override;

    // The command bodies with more than one step, public for tests.
    int SelectVideoEncoder(CDeviceEntry* pEntry);
    int SelectAudioEncoder(CDeviceEntry* pEntry);
    int SetFileName(const char* pszPath);
    int PrepareSink(int32_t nMinutes);
    int ApplyVideoSettings();
    int ApplyAudioSettings();
    int ApplyProfile();
    int Teardown(const int32_t* pReset);
    int ReleaseHardwareEncoder();
    int ConnectVideoChain();
    int RemoveVideoChain();
    int ConnectAudioChain();
    int RemoveAudioChain();
    int GetAudioFormats(AcmFormatRequest* pRequest);
    CDShowDeviceList* GetVideoCompressorList();
    CDShowDeviceList* GetAudioCompressorList();
};
