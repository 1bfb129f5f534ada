// CVideoDecoderFilter, "Telvix Video Decoder": MPEG-1 and MPEG-2 video in,
// decoded pictures out in the format the renderer chose, caption user data
// out on "~CC"; driven through the private interfaces of TvixDec.h.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "DsComPtr.h"
#include "DsPersistStream.h"
#include "DsTransform.h"
#include "Mpeg2Engine.h"
#include "OutputConvert.h"
#include "PictureAdjust.h"
#include "PictureTiming.h"
#include "TvixDec.h"
#include "SubPicturePin.h"
#include "SubtitleIndex.h"
#include "TextSubtitle.h"
#include "VideoDecoderPins.h"

// Debug lines of the library: "VD: " and the text.
void VdTrace(const char* format, ...);

// Geometry of a video media type: picture size and aspect pair.
struct FormatGeometry {
    LONG width = 0, height = 0;
    DWORD aspectX = 0, aspectY = 0;
};
bool GetFormatGeometry(const AM_MEDIA_TYPE& mt, FormatGeometry* out);

class CVideoDecoderFilter : public CTransformFilter,
                            public ITvixDecSettings,
                            public ISpecifyPropertyPages,
                            public ITvixSnapShot,
                            public ITvixSubtitleSelect,
                            public ITvixDecStatus,
                            public ITvixDecValue,
                            public ITvixSubtitleIndex,
                            public CPersistStream,
                            public ITvixDecOption,
                            public ITvixTeletextSubtitle,
                            private tvxdec::IPictureSink {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CVideoDecoderFilter(IUnknown* outer, HRESULT* hr);
    ~CVideoDecoderFilter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetClassID(CLSID* clsid) override { return CTransformFilter::GetClassID(clsid); }

    // ITvixDecSettings
    STDMETHODIMP SetOptionValue(int value) override;
    int STDMETHODCALLTYPE GetOptionValue() override;
    STDMETHODIMP SetBrightness(double value) override;
    STDMETHODIMP SetContrast(double value) override;
    STDMETHODIMP SetHue(double value) override;
    STDMETHODIMP SetSaturation(double value) override;
    STDMETHODIMP SetExtraLevel(double value) override;
    double STDMETHODCALLTYPE GetBrightness() override;
    double STDMETHODCALLTYPE GetContrast() override;
    double STDMETHODCALLTYPE GetHue() override;
    double STDMETHODCALLTYPE GetSaturation() override;
    double STDMETHODCALLTYPE GetExtraLevel() override;
    STDMETHODIMP SetBoolOption1(int value) override;
    BYTE STDMETHODCALLTYPE GetBoolOption1() override;
    STDMETHODIMP SetBoolOption2(int value) override;
    BYTE STDMETHODCALLTYPE GetBoolOption2() override;
    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;
    // ITvixSnapShot: only the grab is served.
    STDMETHODIMP GetVideoSizes(int* count, int* values) override;
    STDMETHODIMP GetMode(int* mode) override;
    STDMETHODIMP CheckMode(int) override { return E_FAIL; }
    STDMETHODIMP GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag) override;
    STDMETHODIMP CancelGrab() override;
    STDMETHODIMP SetBlankBand(int) override { return E_FAIL; }
    STDMETHODIMP SetNoiseFilter(DWORD) override { return E_FAIL; }
    STDMETHODIMP SetSettleFrames(int) override { return E_FAIL; }
    // ITvixSubtitleSelect
    STDMETHODIMP SelectSubtitle(int pcrPid, int subtitlePid) override;
    STDMETHODIMP ResetSubtitle(BOOL clearPcr, BOOL clearSubtitle) override;
    // ITvixDecStatus
    STDMETHODIMP DeliverBlackFrame() override;
    STDMETHODIMP GetDeliveredFrames(int* count) override;
    STDMETHODIMP GetFrameRatePercent(DWORD* percent) override;
    STDMETHODIMP SetSignalState(BOOL weak) override;
    // ITvixDecValue
    STDMETHODIMP SetValue(int value) override;
    // ITvixSubtitleIndex
    STDMETHODIMP EnableIndex(int on) override;
    STDMETHODIMP SetIndexBaseName(const char* path) override;
    STDMETHODIMP GetIndexState(int* state) override;
    // ITvixDecOption
    STDMETHODIMP SetOption(BOOL suspend) override;
    // ITvixTeletextSubtitle
    STDMETHODIMP SetTextPage(const TvixTextPage* page) override;
    STDMETHODIMP SetFontSize(int points) override;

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

    // Pictures delivered since the previous call.
    int TakeDeliveredFrames();

    LONG FormatHeight() const { return m_format.height; }
    int AdapterClass() const { return m_adapterClass; }
    int SignalState() const { return m_signalState; }
    int SubtitlesShown() const { return m_subtitlesShown; }
    bool IndexEnabled() const { return m_indexEnabled; }
    std::string IndexBaseName();
    int FontSize() const { return m_fontSize; }
    // The stored text page (false when none is).
    bool CopyTextPage(TvixTextPage* page);

    // Subtitle side, called by "SubPicture" with no pin lock of its own
    // taken (RedeliverPicture) or under it (WriteSubtitleIndex).
    void RedeliverPicture();
    void WriteSubtitleIndex(const tvxsub::DisplaySet& set, int64_t baseMs);
    // Walks upstream to the file source and loads the index pair beside its
    // file; the new state word.
    int LoadSubtitleIndexFiles();

private:
    // IPictureSink
    int DeinterlaceMode() override;
    void AdjustPicture(uint8_t* y, uint8_t* u, uint8_t* v, ptrdiff_t stride, int height) override;
    bool TakesDecoderBuffers(bool blend) override;
    long DeliverPicture(const tvxdec::DecodedPicture& picture) override;
    bool WritesStripPictures() override { return StripsAllowed(); }
    CStripYuy2Writer* BeginStripPicture(int width, int height, ptrdiff_t stride, int codedRows, bool blend,
                                        bool fieldWise) override;
    long EndStripPicture(const tvxdec::DecodedPicture* picture) override;
    void OnSequence() override { m_windowCount = 0; }
    void OnInvalidData() override { m_windowCount = 0; }
    void OnGopUserData(const uint8_t* data, size_t length) override;
    // The armed grab, from the picture as converted; under the decoder lock.
    void ServeGrab(const tvxdec::DecodedPicture& pic);
    // The bitmap or text subtitle of this picture, drawn into a copy of its
    // planes (never into the decoder's own pictures): false when none is due.
    bool OverlayPlanes(const tvxdec::DecodedPicture& pic, tvxdec::DecodedPicture* drawn);
    std::string UpstreamFileBase();
    // The stored text page rendered for a w x h picture and its box; false
    // when there is nothing to show.
    bool PrepareText(int w, int h);

    // B pictures go into the output strip by strip while nothing else needs
    // their planes: YUY2 out, no grab, adjustment, DVD highlight or subtitle.
    bool StripsAllowed();
    // Releases the buffer of a strip picture that has not ended (under the
    // decoder lock): before any other buffer is asked for.
    void DropStripSample();
    // A delivery buffer for a picture of this size, the format announced and
    // a type the buffer carries adopted; S_FALSE when the picture does not fit.
    HRESULT PrepareOutput(int width, int height, TvxComPtr<IMediaSample>* out);
    void StampOutput(IMediaSample* out, REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT DeliverOutput(IMediaSample* out);
    HRESULT AnnounceFormat(int width, int height);
    static OutputKind OutputKindOf(const CMediaType& mt);
    HRESULT ConvertInto(IMediaSample* sample, const tvxdec::DecodedPicture& pic);
    void ResetDecoder(const CMediaType& input);
    GUID DownstreamClass() const;
    GUID UpstreamClass() const;
    bool DownstreamIs(const GUID& clsid) const;
    void ProbeDisplayAdapter();

    CCritSec m_csDecoder;  // decoding, delivery, black frame, statistics
    CCritSec m_csSettings; // picture settings and their tables
    tvxdec::CMpeg2Engine m_engine;
    CPictureAdjust m_adjust;
    int m_optionValue = 0;
    double m_extraLevel = 0;
    BYTE m_boolOption1 = 1; // bitmap subtitles drawn
    BYTE m_boolOption2 = 1; // planar outputs offered to renderers
    std::atomic<bool> m_suspended{false};
    std::atomic<int> m_subtitlesShown{1};
    int m_adapterClass = 0;
    VideoSubtype m_inputKind = VideoSubtype::Other;

    FormatGeometry m_format;    // from the input type, then from the stream
    FormatGeometry m_announced; // last geometry told downstream
    bool m_formatAnnounced = true;
    bool m_blackFrameSent = false;
    // Set by a flush, taken by the next sample: what follows a flush starts
    // a new stream, whether the upstream marks it or not.
    std::atomic<bool> m_flushed{false};
    tvxdec::RateMap m_rate;

    int m_delivered = 0;
    int m_windowCount = 0;
    DWORD m_windowStart = 0;
    std::atomic<int> m_signalState{-1};

    // The one-shot grab. GrabFrame stores the pointers before it arms; the
    // grab lock keeps CancelGrab from returning while a copy runs.
    CCritSec m_csGrab;
    std::atomic<bool> m_grabArmed{false};
    DWORD* m_grabSize = nullptr;
    BYTE* m_grabBuffer = nullptr;
    DWORD* m_grabDone = nullptr;

    // Subtitle index switch and base name, text page and font size: kept
    // here for the subtitle paths.
    CCritSec m_csText;
    std::atomic<bool> m_indexEnabled{false};
    std::string m_indexBase;
    int m_indexState = 0;
    std::unique_ptr<TvixTextPage> m_textPage;
    bool m_textRedraw = false;
    std::atomic<int> m_fontSize{16};

    // Subtitle index writing (under m_csIndex) and the overlay copy and last
    // picture (under the decoder lock).
    CCritSec m_csIndex;
    tvxsub::CSubtitleIndexWriter m_indexWriter;
    REFERENCE_TIME m_segmentStart = 0;
    std::vector<uint8_t> m_overlay;
    tvxdec::DecodedPicture m_lastPicture{};
    bool m_haveLastPicture = false;
    // Text subtitles: the rows' bitmap and, for RGB outputs, the box copied
    // after conversion (under the decoder lock).
    CTextSubtitleRenderer m_textRenderer;
    tvxsub::TextBitmap m_textBitmap;
    tvxsub::TextBoxPlace m_textBox;
    bool m_textForRgb = false;
    // The buffer of the B picture being written strip by strip.
    CStripYuy2Writer m_stripWriter;
    TvxComPtr<IMediaSample> m_stripSample;

    CSubPictureInputPin* m_subPicture = nullptr;
    CClosedCaptionOutputPin* m_closedCaption = nullptr;
};
