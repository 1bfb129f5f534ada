// "SubPicture", the decoder filter's subtitle input: DVD subpicture units
// or DVB subtitles in transport packets, kept as timed entries that picture
// delivery draws; the DVD subpicture property set; the subtitle selection.
#pragma once
#include <atomic>
#include <vector>

#include "SubtitleEntries.h"
#include "TsSubtitleAssembler.h"
#include "VideoDecoderPins.h"

class CSubPictureInputPin : public CKsPropertyInputPin {
public:
    CSubPictureInputPin(CVideoDecoderFilter* filter, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    // Connection and stream control concern this pin only, never the
    // filter's video input.
    HRESULT CheckConnect(IPin* pin) override { return CBaseInputPin::CheckConnect(pin); }
    HRESULT BreakConnect() override { return CBaseInputPin::BreakConnect(); }
    HRESULT CompleteConnect(IPin* pin) override { return CBaseInputPin::CompleteConnect(pin); }
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CheckStreaming() override { return CBaseInputPin::CheckStreaming(); }
    HRESULT PreReceive(IMediaSample* sample) override;
    STDMETHODIMP QueryId(LPWSTR* id) override { return AMGetWideString(L"In", id); }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // AM_KSPROPSETID_DvdSubPic; the rate-change set as on "Video".
    STDMETHODIMP Set(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data, DWORD bytes) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data, DWORD bytes,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // Stream selection: true when the PCR PID changed (the page store and
    // the index base time are then forgotten).
    bool Select(int pcrPid, int subtitlePid);
    void ClearSelection(bool pcr, bool subtitle);
    int PcrPid() const { return m_pcrPid; }
    int SubtitlePid() const { return m_subtitlePid; }

    void ResetStream();
    void StopStream();
    bool IsDvd() const { return m_dvd; }
    // Entries read from an index file; playback then runs on picture times.
    void SetIndexEntries(std::vector<tvxsub::IndexEntry>&& entries);
    bool IndexLoaded();

    // Whether a subtitle is due at picture start `t` (100 ns); `segmentStart`
    // is the video segment's start, used while an index plays.
    bool Due(REFERENCE_TIME t, REFERENCE_TIME segmentStart);
    // Expiry, then drawing when `planes` is given and subtitles are shown.
    void Compose(REFERENCE_TIME t, REFERENCE_TIME segmentStart, const tvxsub::Planes* planes, bool shown,
                 bool bitmapShown);

    // The late-set display time in ms: SubtitleDelayTime x 0.9 x 15.
    int64_t LateMs() const { return m_delay * 15; }

private:
    tvxsub::ComposeState State(REFERENCE_TIME t, REFERENCE_TIME segmentStart, bool bitmapShown);
    void ReceiveTransport(const BYTE* data, long length);
    bool ReceiveDvd(IMediaSample* sample, const BYTE* data, long length);
    bool OnPes(const uint8_t* pes, size_t length);

    CVideoDecoderFilter* m_decoder;
    CCritSec m_csPin; // the stream state, the store and the entries
    std::atomic<int> m_pcrPid{0};
    std::atomic<int> m_subtitlePid{0};
    bool m_transport = false, m_dvd = false, m_dvdPes = false;
    bool m_active = false;
    tvxsub::CTsSubtitleAssembler m_ts;
    tvxsub::CDvbSubtitleDecoder m_dvb;
    tvxsub::CSubtitleEntries m_entries;
    int64_t m_clockMs = tvxsub::kOpenTime;
    int64_t m_indexBaseMs = 0;
    int64_t m_delay = 2700; // SubtitleDelayTime x 900 / 1000
    bool m_indexLoaded = false;
    uint8_t m_palette[tvxsub::kDvdPaletteBytes] = {};
    bool m_composition = true;
};
