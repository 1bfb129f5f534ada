// Stand-in of the maker's "Telvix BDA Stream" filter: it sits between a BDA
// receiver (or the virtual capture device) and the demultiplexer and hands
// the transport stream to every output that is connected.
//
// Input "Input": MEDIATYPE_Stream, the MPEG-2 transport or the BDA transport
// subtype (or none). Packets of 188, 192 or 204 bytes, with garbage between
// them, come in; whole 188-byte packets go out (192- and 204-byte extras
// stripped), so that every output sample starts on a sync byte and holds a
// whole number of packets.
//
// Outputs, all MEDIATYPE_Stream / MEDIASUBTYPE_MPEG2_TRANSPORT: "Output"
// (to the demultiplexer) and "Output2" (DVB subtitles, to the video
// decoder's "SubPicture", which picks the subtitle and PCR PIDs itself).
// When every output is connected another one appears ("Output3", ...), so a
// graph can render this filter into any number of sub-channel
// demultiplexers or a whole-stream recorder.
//
// The first sample after a start or a flush, and the first after a sample
// that upstream marked as a discontinuity, are marked as discontinuities.
#pragma once
#include "TvxDShow.h"
#include <vector>

#include "TsPacket.h"

class CTvixBdaStream;

class CBdaStreamOutputPin : public CBaseOutputPin {
public:
    CBdaStreamOutputPin(CTvixBdaStream* filter, HRESULT* hr, const wchar_t* name);
    STDMETHODIMP QueryId(LPWSTR* id) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Active() override;
    // Sends the packets in buffers of whole packets.
    HRESULT DeliverPackets(const BYTE* data, size_t size, bool discontinuity, const REFERENCE_TIME* start);

private:
    CTvixBdaStream* m_stream;
    bool m_nextDiscontinuity = true;
};

class CTvixBdaStream : public CBaseFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CTvixBdaStream(IUnknown* outer, HRESULT* hr);
    ~CTvixBdaStream() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    STDMETHODIMP Stop() override;

    // Input side.
    HRESULT Process(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    CCritSec* ReceiveLock() { return &m_receiveLock; }
    CCritSec* FilterLockPtr() { return &m_filterLock; }
    // A free output is kept: called when one connects.
    void EnsureFreeOutput();

    uint64_t Packets() const { return m_framer.Packets(); }

private:
    std::vector<CBdaStreamOutputPin*> Outputs();

    CCritSec m_filterLock;
    CCritSec m_receiveLock;
    CCritSec m_pinsLock;
    class CBdaStreamInputPin* m_input = nullptr;
    std::vector<CBdaStreamOutputPin*> m_outputs;
    tvx::ts::TsFramer m_framer;
    std::vector<BYTE> m_packets; // of the sample being handled
};

extern const AMOVIESETUP_FILTER g_TvixBdaStreamSetup;
