// Stand-ins of the other firm's trio that the recorders find by friendly
// name: "InterVideo Video Encoder" in the video compressor category (raw
// pictures in, MPEG-2 video out at the picture's size and rate),
// "InterVideo Multiplexer" (the shared program-stream muxer; MPEG audio
// passes through, PCM is encoded to Layer II) and "InterVideo File Writer"
// (IFileSinkFilter with wide names), both in the ordinary filter category.
#pragma once
#include <string>
#include <vector>

#include "AvEncoders.h"
#include "PsMuxer.h"
#include "TvxDShow.h"

// {DFB122BD-269C-42F9-B85D-ED00F01BAB7F}
inline constexpr GUID CLSID_InterVideoVideoEncoder = {
    0xDFB122BD, 0x269C, 0x42F9, {0xB8, 0x5D, 0xED, 0x00, 0xF0, 0x1B, 0xAB, 0x7F}};
// {69EC6056-2CBE-4839-84D8-B3D5B4704F96}
inline constexpr GUID CLSID_InterVideoMultiplexer = {
    0x69EC6056, 0x2CBE, 0x4839, {0x84, 0xD8, 0xB3, 0xD5, 0xB4, 0x70, 0x4F, 0x96}};
// {3BF4749B-13F3-4571-9F02-38187BE5D859}
inline constexpr GUID CLSID_InterVideoFileWriter = {
    0x3BF4749B, 0x13F3, 0x4571, {0x9F, 0x02, 0x38, 0x18, 0x7B, 0xE5, 0xD8, 0x59}};
// Each name is used both for registration and in the filter's constructor, so the two can't drift
// apart.
#define TVX_INTERVIDEO_ENCODER_NAME L"InterVideo Video Encoder"
#define TVX_INTERVIDEO_MUX_NAME     L"InterVideo Multiplexer"
#define TVX_INTERVIDEO_WRITER_NAME  L"InterVideo File Writer"

class CInterVideoEncoder;

// Forwards the source's calls to the filter, on the source's thread. The filter pointer isn't
// reference-counted, since the filter owns the pin and outlives it.
class CIvEncoderInput : public CBaseInputPin {
public:
    CIvEncoderInput(CInterVideoEncoder* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

private:
    CInterVideoEncoder* m_pEnc;
};

// Has no format of its own: the type it offers is worked out from the input pin's connection.
class CIvEncoderOutput : public CBaseOutputPin {
public:
    CIvEncoderOutput(CInterVideoEncoder* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Quality messages from downstream are refused, so the encoder doesn't thin out pictures when
    // a later filter falls behind.
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }

private:
    CInterVideoEncoder* m_pEnc;
};

// Pause opens the encoder, Encode runs once per sample, and Ended drains it. The pins are friends
// because they call these private methods and use the stream lock and the encoder directly.
class CInterVideoEncoder : public CBaseFilter {
public:
    // Bits per second; goes to the encoder and into the offered output type.
    static constexpr int64_t kBitRate = 6000000;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CInterVideoEncoder(IUnknown* outer, HRESULT* hr);
    ~CInterVideoEncoder() override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Pause() override;

private:
    friend class CIvEncoderInput;
    friend class CIvEncoderOutput;
    // The encoder's parameters for the input type; false when it has none.
    bool ParamsOf(const CMediaType& mt, tvx::enc::VideoParams& out) const;
    HRESULT Encode(IMediaSample* sample);
    HRESULT Deliver(const std::vector<tvx::enc::Packet>& packets);
    HRESULT Ended();

    // The filter lock covers state changes and connections, the stream lock covers m_encoder and
    // m_discontinuity. Take the filter lock first when both are needed, as Pause does.
    CCritSec m_filterLock, m_streamLock;
    CIvEncoderInput* m_pInput = nullptr;
    CIvEncoderOutput* m_pOutput = nullptr;
    tvx::enc::VideoEncoder m_encoder;
    // True until the next packet is delivered; Pause and EndFlush set it again.
    bool m_discontinuity = true;
};

// Inherits pins and multiplexing, and supplies the PCM hooks so that uncompressed sound becomes
// Layer II before it is multiplexed.
class CInterVideoMultiplexer : public CZorirPsMuxer {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CInterVideoMultiplexer(IUnknown* outer, HRESULT* hr);
    const AMOVIESETUP_FILTER* GetSetupData() override;
    STDMETHODIMP Pause() override;

protected:
    bool TakesPcm(const CMediaType& mt) override;
    HRESULT EncodePcm(IMediaSample* sample, std::vector<AudioUnit>& out) override;
    void FlushPcm(std::vector<AudioUnit>& out) override;

private:
    // Guards m_audio, which Pause opens and the two PCM hooks use. Pause takes it inside the
    // filter lock.
    CCritSec m_pcmLock;
    tvx::enc::AudioEncoder m_audio;
};

class CInterVideoFileWriter;

// Checks the state, then hands each sample to the filter's Write; at the end of the stream it
// reports completion.
class CIvWriterInput : public CBaseInputPin {
public:
    CIvWriterInput(CInterVideoFileWriter* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CInterVideoFileWriter* m_pWriter;
};

// A sink with one input pin. The file is open only between leaving Stopped and Stop, and its name
// has to be set beforehand.
class CInterVideoFileWriter : public CBaseFilter, public IFileSinkFilter, public IAMFilterMiscFlags {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CInterVideoFileWriter(IUnknown* outer, HRESULT* hr);
    ~CInterVideoFileWriter() override;
    // Several bases bring in IUnknown; this macro gives them one implementation that forwards to
    // the owner.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pInput : nullptr; }
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;
    // Tells the graph that the stream ends here, so it waits for this filter's EC_COMPLETE before
    // reporting its own.
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

private:
    friend class CIvWriterInput;
    HRESULT Write(IMediaSample* sample);
    CCritSec m_filterLock, m_fileLock;
    CIvWriterInput* m_pInput = nullptr;
    std::wstring m_name;
    // INVALID_HANDLE_VALUE means no file is open; Write, Stop, EndOfStream and the destructor test
    // for it.
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

// Constants at namespace scope are local to their source file by default; extern lets the server's
// template table refer to them.
extern const AMOVIESETUP_FILTER g_InterVideoEncoderSetup, g_InterVideoMuxSetup, g_InterVideoWriterSetup;
extern const TvxFilterCategory g_InterVideoEncoderCategory[];
