// Stand-in of the system's "AVI Mux" {E2510970-F137-11CE-8B67-00AA00A3F1A6}
// for the test programs: Wine 8's own faults when its output connects to a
// File Writer, and takes no sound. Inputs "Input 01" ... (a free one is
// added whenever all are connected, up to eight) take pictures with a
// VIDEOINFOHEADER or VIDEOINFOHEADER2 and sound with a WAVEFORMATEX; the
// output "AVI Out" (MEDIATYPE_Stream, MEDIASUBTYPE_Avi) carries the file as
// samples whose start times are their byte offsets.
//
// Chunks go out in the order they come, each stream's samples whole. The
// header is sent before the first chunk; when every input has ended, or at
// Stop, the index follows the last chunk and the header is rewritten with
// the counts through the IStream of the downstream pin (or, while running
// and without IStream, as samples). The interleaving and master-stream
// settings are kept and given back, not acted on.
#pragma once
#include <memory>
#include <vector>

#include "TvxDShow.h"

#include "AviLayout.h"

class CSimAviMux;

class CSimAviMuxInput : public CBaseInputPin {
public:
    CSimAviMuxInput(CSimAviMux* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name);
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* pin) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    HRESULT Active() override;

    int m_stream = -1; // the file's stream number while running
    bool m_ended = false;

private:
    CSimAviMux* m_pMux;
};

class CSimAviMuxOutput : public CBaseOutputPin {
public:
    CSimAviMuxOutput(CSimAviMux* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    // Sends `size` bytes for file offset `offset`, cut to the buffers' size.
    HRESULT DeliverAt(int64_t offset, const uint8_t* data, size_t size);
};

class CSimAviMux : public CBaseFilter, public IConfigInterleaving, public IConfigAviMux {
public:
    static constexpr long kBufferBytes = 256 * 1024;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CSimAviMux(IUnknown* outer, HRESULT* hr);
    ~CSimAviMux() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    // IConfigInterleaving
    STDMETHODIMP put_Mode(InterleavingMode mode) override;
    STDMETHODIMP get_Mode(InterleavingMode* mode) override;
    STDMETHODIMP put_Interleaving(const REFERENCE_TIME* interleave, const REFERENCE_TIME* preroll) override;
    STDMETHODIMP get_Interleaving(REFERENCE_TIME* interleave, REFERENCE_TIME* preroll) override;
    // IConfigAviMux
    STDMETHODIMP SetMasterStream(LONG stream) override;
    STDMETHODIMP GetMasterStream(LONG* stream) override;
    STDMETHODIMP SetOutputCompatibilityIndex(BOOL on) override;
    STDMETHODIMP GetOutputCompatibilityIndex(BOOL* on) override;

    // The file's bytes so far: chunks written and the last header (tests).
    const tvx::avi::AviLayout* Layout() const { return m_layout.get(); }

private:
    friend class CSimAviMuxInput;
    void AddFreeInput();
    HRESULT Chunk(CSimAviMuxInput* pin, IMediaSample* sample);
    HRESULT InputEnded();
    // Writes the index and the final header once per run.
    void Finish(bool running);

    CCritSec m_filterLock, m_muxLock;
    std::vector<std::unique_ptr<CSimAviMuxInput>> m_inputs;
    std::unique_ptr<CSimAviMuxOutput> m_output;
    std::unique_ptr<tvx::avi::AviLayout> m_layout;
    bool m_headerSent = false, m_finished = true, m_failed = false;
    InterleavingMode m_mode = INTERLEAVE_CAPTURE;
    REFERENCE_TIME m_interleave = 10000000, m_preroll = 0;
    LONG m_master = -1;
    BOOL m_compatibilityIndex = TRUE;
};
