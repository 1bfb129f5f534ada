// Stand-in of the maker's "Telvix Audio Decoder": MPEG audio in, 16-bit PCM
// out with the stream's timing. It does not decode: every frame becomes the
// frame's number of samples of silence, so renderers and recorders downstream
// see the right amount of audio at the right times.
//
// Input "In": MEDIATYPE_Audio with MEDIASUBTYPE_MPEG2_AUDIO,
// MEDIASUBTYPE_MPEG1Payload, MEDIASUBTYPE_MPEG1AudioPayload or
// MEDIASUBTYPE_MPEG1Packet; elementary-stream payload, frames in any cut.
// Output "Out": MEDIATYPE_Audio / MEDIASUBTYPE_PCM, WAVEFORMATEX with the
// channels and rate of the input format (2 and 48,000 when it has none).
//
// Times: a timed input sample that starts on a frame gives that frame its
// start time; the following frames run on from it. An output sample is
// stamped start..start + duration. After a discontinuity upstream (or a
// flush) the first output sample is marked as one.
//
// ITvixAudioDecoderSettings keeps the channel mode (0-3) that a decoding
// filter would apply.
#pragma once
#include "TvxDShow.h"
#include "TvixOutsideInterfaces.h"

#include "MpegAudioFrames.h"

class CTvixAudioDecoder : public CTransformFilter, public ITvixAudioDecoderSettings {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CTvixAudioDecoder(IUnknown* outer, HRESULT* hr);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ITvixAudioDecoderSettings
    STDMETHODIMP SetChannelMode(int mode) override;
    STDMETHODIMP GetChannelMode(int* mode) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT StartStreaming() override;
    HRESULT EndFlush() override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    uint64_t Frames() const { return m_frames; }

private:
    HRESULT DeliverSilence(long samples);
    void InputFormat(int& channels, int& rate) const;

    tvx::audio::MpegAudioFramer m_framer;
    int m_channelMode = 0;
    long m_frameSamples = 0; // samples of the frames found in the current input sample
    bool m_timeValid = false;
    REFERENCE_TIME m_next = 0; // start of the next output sample
    bool m_discontinuity = true;
    uint64_t m_frames = 0;
};

extern const AMOVIESETUP_FILTER g_TvixAudioDecoderSetup;
