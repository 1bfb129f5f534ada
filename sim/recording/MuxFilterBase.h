// The input side that both muxer stand-ins share: pins "Input Video" (MPEG-1
// or MPEG-2 video elementary stream) and "Input Audio" (MPEG audio), each
// sample re-multiplexed into program-stream packs by one ProgramStreamWriter
// under one lock, whichever thread delivers it. A derived filter takes the
// packs (OnPacks) and the end of the program (OnProgramEnd, once every
// connected input has ended).
//
// Input samples are cut into slices of at most 256 KB before they go to the
// writer, so that no output exceeds one downstream buffer; only the first
// slice carries the sample's time. Other media types are refused at
// connection, except raw sound on "Input Audio" for a derived filter that
// encodes it (TakesPcm, EncodePcm: compressed input is never re-encoded).
#pragma once
#include <cstdint>
#include <vector>

#include "TvxDShow.h"
#include "TvxOutsideIds.h"

#include "ProgramStreamWriter.h"

class CMuxFilterBase;

class CMuxInputPin : public CBaseInputPin {
public:
    CMuxInputPin(CMuxFilterBase* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name, tvx::ps::EsKind kind);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
    HRESULT Active() override;

    tvx::ps::EsKind Kind() const { return m_kind; }
    bool Ended() const { return m_ended; }

private:
    friend class CMuxFilterBase;
    CMuxFilterBase* m_pMux;
    tvx::ps::EsKind m_kind;
    bool m_ended = false;
};

class CMuxFilterBase : public CBaseFilter {
public:
    static constexpr size_t kSlice = 256 * 1024;
    static constexpr size_t kMaxOutput = 1024 * 1024; // packs of one slice stay below this

    CMuxFilterBase(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr);
    ~CMuxFilterBase() override;

    int GetPinCount() override { return 2 + ExtraPinCount(); }
    CBasePin* GetPin(int n) override;

    // Samples dropped and bytes skipped to the streams' sync points.
    tvx::ps::PsWriterStats Stats();

    // MPEG audio units of encoded raw sound, each with its time.
    struct AudioUnit {
        std::vector<uint8_t> data;
        REFERENCE_TIME start = 0;
    };

protected:
    virtual bool TakesPcm(const CMediaType&) { return false; }
    virtual HRESULT EncodePcm(IMediaSample*, std::vector<AudioUnit>&) { return E_NOTIMPL; }
    // What the encoder still holds at the end of the input.
    virtual void FlushPcm(std::vector<AudioUnit>&) {}
    virtual int ExtraPinCount() { return 0; }
    virtual CBasePin* ExtraPin(int) { return nullptr; }
    // Packs of one slice, with the input sample's time when it had one.
    virtual HRESULT OnPacks(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start) = 0;
    virtual HRESULT OnProgramEnd(const uint8_t* data, size_t size) = 0;
    virtual void OnBeginFlush() {}
    virtual void OnEndFlush() {}
    // A new run: the writer starts over (from the filter's Pause out of Stop).
    void StartProgram();

    CCritSec m_filterLock;
    CCritSec m_muxLock;
    CMuxInputPin* m_pVideo = nullptr;
    CMuxInputPin* m_pAudio = nullptr;

private:
    friend class CMuxInputPin;
    HRESULT Multiplex(CMuxInputPin* pin, IMediaSample* sample);
    HRESULT MultiplexUnits(const std::vector<AudioUnit>& units);
    HRESULT InputEnded(CMuxInputPin* pin);
    void Flushed();

    tvx::ps::ProgramStreamWriter m_writer;
    int m_videoStream = -1, m_audioStream = -1;
    bool m_programEnded = false;
    std::vector<uint8_t> m_out;
};
