// Stand-in of the other firm's "Zorir MPEG Encoder" {CF957F50}: raw
// pictures on "Input Video" (UYVY, YUY2, and the deinterlacer's RGB24) and
// PCM on "Input Audio" become MPEG-2 video and MPEG-1 audio (Layer II, or
// Layer III when the audio block asks for it) in one program stream.
//
// The seven private interfaces keep the blocks as written; the values take
// effect when the filter leaves the stopped state. Output modes (IZorirOutput
// method 6): 1 hands the stream on through "Output" (to the dump filter in
// time-shift), 2 writes the file named by method 1 itself, cut at the
// system block's split size at a group start once the method-18 callback
// grants it (the next files are named "<name>001<ext>", "002", ...: the
// recorder's pieces, as the program renames them), 8
// hands it to the DirectBurn muxer's burning engine whose write session
// method 10 named (the muxer's IZorirMuxerFilter::GetBurnValue); that
// session must be open when the filter leaves the stopped state.
// Parameter 17 or audio-rate item 2 pauses, 18 or item 3 resumes: the
// paused stretch is left out of the recording and its times close up.
//
// Bad input is dropped and counted (samples without times, a picture too
// small for its type, an unacceptable type change); a picture of another
// size than the settings' is scaled.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "AvEncoders.h"
#include "ProgramStreamOutputPin.h"
#include "ProgramStreamWriter.h"
#include "SimBurnWrite.h"
#include "TvxDShow.h"
#include "TvxOutsideIds.h"
#include "ZorirEncoderInterfaces.h"

class CZorirMpegEncoder;

// An input of raw pictures (UYVY, YUY2, RGB24) or of PCM, as the MPEG encoder
// and the ASF writer take them; Ended() from its end of stream until it is
// next active.
class CRawInputPin : public CBaseInputPin {
public:
    CRawInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name,
                 bool video);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT Active() override;

    bool Video() const { return m_video; }
    bool Ended() const { return m_ended; }

protected:
    bool m_video;
    bool m_ended = false;
};

class CEncoderInputPin : public CRawInputPin {
public:
    CEncoderInputPin(CZorirMpegEncoder* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name, bool video);
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

private:
    friend class CZorirMpegEncoder;
    CZorirMpegEncoder* m_pEnc;
};

class CEncoderOutputPin : public CProgramStreamOutputPin {
public:
    CEncoderOutputPin(CZorirMpegEncoder* filter, CCritSec* lock, HRESULT* hr);
};

class CZorirMpegEncoder : public CBaseFilter,
                          public IZorirVideoSettings,
                          public IZorirParameters,
                          public IZorirAudioSettings,
                          public IZorirAudioRate,
                          public IZorirSystemSettings,
                          public IZorirOutput,
                          public IAMFilterMiscFlags {
public:
    static constexpr size_t kMaxOutput = 1024 * 1024;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CZorirMpegEncoder(IUnknown* outer, HRESULT* hr);
    ~CZorirMpegEncoder() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    // IZorirVideoSettings
    STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP SetParameter(int id, int value, int extra) override;
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP GetBitRateRange(int format, uint32_t* a, uint32_t* b, uint32_t* c) override;
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP SetVideoBlock(ZorirVideoBlock* block) override;
    STDMETHODIMP GetVideoBlock(int format, int tvSystem, ZorirVideoBlock* block) override;
    // IZorirParameters (method 2)
    STDMETHODIMP SetParameter(int id, int value) override;
    // IZorirAudioSettings
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
    STDMETHODIMP SetAudioBlock(ZorirAudioBlock* block) override;
    STDMETHODIMP GetAudioBlock(int format, ZorirAudioBlock* block) override;
    // IZorirAudioRate (method 2)
    STDMETHODIMP SetItem(int item, int value) override;
    // IZorirSystemSettings
    STDMETHODIMP SetSystemBlock(ZorirSystemBlock* block) override;
    STDMETHODIMP GetSystemBlock(int format, ZorirSystemBlock* block) override;
    // IZorirOutput
    STDMETHODIMP SetOutputFile(const char* path) override;
    STDMETHODIMP SetMode(int mode) override;
    STDMETHODIMP SetBurnValue(int value) override;
    STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved15() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved16() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved17() override { return E_NOTIMPL; }
    STDMETHODIMP SetSplitCallback(ZorirSplitCallback callback) override;
    // IAMFilterMiscFlags: a renderer while nothing takes its output, so
    // that the graph waits for its end of the stream.
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // The raw inputs the encoding stand-ins read (the ASF writer's too).
    struct Picture {
        tvx::enc::PixelLayout layout = tvx::enc::PixelLayout::UYVY;
        int width = 0, height = 0;
        long stride = 0;
        bool valid = false;
    };
    struct Pcm {
        int rate = 0, channels = 0;
        bool valid = false;
    };
    static Picture PictureOf(const CMediaType& mt);
    static Pcm PcmOf(const CMediaType& mt);

    // What the tests read back.
    struct Counters {
        uint64_t untimed = 0, refused = 0, videoDropped = 0, pictures = 0;
        uint64_t files = 0, bytes = 0;
    };
    Counters GetCounters();
    int Mode() const { return m_mode; }
    int Parameter(int id) const { return id >= 0 && id < kParams ? m_params[id] : 0; }
    int RateItem(int item) const { return item >= 0 && item < kParams ? m_rateItems[item] : 0; }
    int StreamItem(int item) const { return item >= 0 && item < kParams ? m_streamItems[item] : 0; }
    int BurnValue() const { return m_burnValue; }

private:
    friend class CEncoderInputPin;
    static constexpr int kParams = 32;
    // IZorirStreamSettings has IZorirAudioRate's shape: its own object,
    // counted by the filter.
    struct StreamSettings : public IZorirStreamSettings {
        CZorirMpegEncoder* owner = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
        STDMETHODIMP SetItem(int item, int value) override;
    };
    StreamSettings m_streamSettings;

    HRESULT StartRecording();
    // Takes a type change the sample carries into `format`, then its data and
    // times; false (counted as refused or untimed) when it is not encoded.
    template <class Format>
    bool ReadSample(IMediaSample* sample, Format& format, Format (*parse)(const CMediaType&), BYTE*& data, long& size,
                    REFERENCE_TIME& start, REFERENCE_TIME& stop);
    HRESULT EncodeVideo(IMediaSample* sample);
    HRESULT EncodeAudio(IMediaSample* sample);
    // Input time to recording time; false while paused (the sample is left
    // out).
    bool MapTime(REFERENCE_TIME start, REFERENCE_TIME stop, REFERENCE_TIME& mapped);
    HRESULT Multiplex(bool video, const std::vector<tvx::enc::Packet>& packets);
    HRESULT Emit(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start, bool keyVideo);
    HRESULT InputEnded(CEncoderInputPin* pin);
    HRESULT Finish(); // flushes the encoders, ends the program
    bool OpenFile(const std::string& path);
    void CloseFile();
    std::string SplitName(int index) const;
    HRESULT Deliver(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start);

    CCritSec m_filterLock;
    CCritSec m_settingsLock;
    CCritSec m_videoLock, m_audioLock; // each encoder
    CCritSec m_muxLock;                // writer, file, output, pause state
    CEncoderInputPin* m_pVideo = nullptr;
    CEncoderInputPin* m_pAudio = nullptr;
    CEncoderOutputPin* m_pOutput = nullptr;

    // Settings as written.
    ZorirVideoBlock m_videoBlock{};
    ZorirAudioBlock m_audioBlock{};
    ZorirSystemBlock m_systemBlock{};
    int m_params[kParams] = {};
    int m_rateItems[kParams] = {};
    int m_streamItems[kParams] = {};
    int m_encodeLevel = 0;
    int m_mode = 2;
    int m_burnValue = 0;
    std::string m_path;
    ZorirSplitCallback m_splitCallback = nullptr;

    // The run.
    tvx::enc::VideoEncoder m_video;
    tvx::enc::AudioEncoder m_audio;
    Picture m_picture;
    Pcm m_pcm;
    tvx::ps::ProgramStreamWriter m_writer;
    int m_videoStream = -1, m_audioStream = -1;
    bool m_recording = false, m_ended = false, m_discontinuity = true;
    std::vector<uint8_t> m_out;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    TvxSimBurnWriteFn m_burnWrite = nullptr; // mode 8: the engine's entry
    int m_burnSession = 0;
    uint64_t m_fileBytes = 0;
    int m_fileIndex = 0;
    bool m_splitDue = false;
    // Pause: the latest input time seen, and how much paused time is cut.
    bool m_paused = false, m_resumeDue = false;
    REFERENCE_TIME m_latest = 0, m_pauseAt = 0, m_cut = 0;
    bool m_haveLatest = false;
    Counters m_counters;
};

extern const AMOVIESETUP_FILTER g_ZorirMpegEncoderSetup;
