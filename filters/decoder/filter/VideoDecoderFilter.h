// CVideoDecoderFilter, "Telvix Video Decoder": MPEG-1 and MPEG-2 video in,
// decoded pictures out in the format the renderer chose.
#pragma once
#include <memory>

#include "DsTransform.h"
#include "Mpeg2Engine.h"
#include "OutputConvert.h"
#include "PictureAdjust.h"
#include "PictureTiming.h"

class CVideoDecoderFilter;

// Geometry of a video media type: picture size and aspect pair.
struct FormatGeometry {
    LONG width = 0, height = 0;
    DWORD aspectX = 0, aspectY = 0;
};
bool GetFormatGeometry(const AM_MEDIA_TYPE& mt, FormatGeometry* out);

class CVideoDecoderInputPin : public CTransformInputPin {
public:
    CVideoDecoderInputPin(CVideoDecoderFilter* filter, HRESULT* hr);
};

class CVideoDecoderOutputPin : public CTransformOutputPin {
public:
    CVideoDecoderOutputPin(CVideoDecoderFilter* filter, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;

private:
    CVideoDecoderFilter* m_decoder;
};

// Second input and third output: they exist and refuse every type until the
// subtitle and closed-caption paths are built on them.
class CSubPictureInputPin : public CBaseInputPin {
public:
    CSubPictureInputPin(CVideoDecoderFilter* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    STDMETHODIMP QueryId(LPWSTR* id) override;
};

class CClosedCaptionOutputPin : public CBaseOutputPin {
public:
    CClosedCaptionOutputPin(CVideoDecoderFilter* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_UNEXPECTED; }
};

class CVideoDecoderFilter : public CTransformFilter, private tvxdec::IPictureSink {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CVideoDecoderFilter(IUnknown* outer, HRESULT* hr);
    ~CVideoDecoderFilter() override;

    int GetPinCount() override { return 4; }
    CBasePin* GetPin(int n) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT AlterQuality(Quality) override { return S_OK; }
    HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) override;
    HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pin) override;
    HRESULT BreakConnect(PIN_DIRECTION) override { return S_OK; }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    CTransformInputPin* CreateInputPin(HRESULT* hr) override;
    CTransformOutputPin* CreateOutputPin(HRESULT* hr) override;

    // One black picture downstream (and the wait for the next I picture).
    HRESULT DeliverBlackFrame();
    // Deinterlace mode: 1 and 4 copy, 2 blends, 3 doubles lines, others by sequence.
    void SetOptionValue(int mode);
    // Pictures delivered since the previous call.
    int TakeDeliveredFrames();

    LONG FormatHeight() const { return m_format.height; }
    int AdapterClass() const { return m_adapterClass; }

private:
    // IPictureSink
    int DeinterlaceMode() override;
    void AdjustPicture(uint8_t* y, uint8_t* u, uint8_t* v, ptrdiff_t stride, int height) override;
    bool TakesDecoderBuffers(bool blend) override;
    long DeliverPicture(const tvxdec::DecodedPicture& picture) override;
    void OnSequence() override { m_windowCount = 0; }
    void OnInvalidData() override { m_windowCount = 0; }

    HRESULT AnnounceFormat(int width, int height);
    static OutputKind OutputKindOf(const CMediaType& mt);
    HRESULT ConvertInto(IMediaSample* sample, const tvxdec::DecodedPicture& pic);
    void ResetDecoder(const CMediaType& input);
    GUID DownstreamClass() const;
    GUID UpstreamClass() const;
    bool DownstreamIs(const GUID& clsid) const;
    void ProbeDisplayAdapter();

    CCritSec m_csDecoder;  // decoding, delivery, black frame, statistics
    CCritSec m_csSettings; // option value and picture adjustment
    tvxdec::CMpeg2Engine m_engine;
    CPictureAdjust m_adjust;
    int m_optionValue = 0;
    BYTE m_boolOption2 = 1; // planar outputs offered to renderers
    bool m_suspended = false;
    int m_adapterClass = 0;
    VideoSubtype m_inputKind = VideoSubtype::Other;

    FormatGeometry m_format;    // from the input type, then from the stream
    FormatGeometry m_announced; // last geometry told downstream
    bool m_formatAnnounced = true;
    bool m_blackFrameSent = false;
    tvxdec::RateMap m_rate;

    int m_delivered = 0;
    int m_windowCount = 0;
    DWORD m_windowStart = 0;
    int m_signalState = -1;

    CSubPictureInputPin* m_subPicture = nullptr;
    CClosedCaptionOutputPin* m_closedCaption = nullptr;
    CCritSec m_csSubPicture;
};
