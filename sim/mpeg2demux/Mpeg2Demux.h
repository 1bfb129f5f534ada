// Stand-in of the system's MPEG-2 demultiplexer (CLSID_MPEG2Demultiplexer),
// on the suite's DirectShow base and the transport-stream core (sim/tscore).
//
// Input pin "MPEG-2 Stream": MEDIATYPE_Stream with the transport subtype
// (MEDIASUBTYPE_MPEG2_TRANSPORT, the BDA transport subtype, or none) takes a
// transport stream of 188-, 192- or 204-byte packets in chunks of any size
// (garbage between packets is skipped); MEDIASUBTYPE_MPEG2_PROGRAM takes a
// program stream.
//
// Output pins
// - IMpeg2Demultiplexer::CreateOutputPin makes a pin with a name and a media
//   type; a name that is taken fails with HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS).
//   SetOutputPinMediaType changes the type of an unconnected pin.
//   DeleteOutputPin needs the filter stopped (VFW_E_NOT_STOPPED otherwise);
//   a connected pin is disconnected from its peer first. A deleted pin object
//   stays alive (unlisted, mapping nothing) until the filter goes, so a
//   reference that a caller still holds stays valid.
// - Pin id (QueryId) = pin name, so IBaseFilter::FindPin finds pins by name.
// - Each pin offers exactly its own media type and accepts a type of the same
//   major type and subtype.
// - Numbered default pins: the first time a transport stream connects to the
//   input, the pins "1" to "5" that do not exist yet appear, as a BDA front
//   end makes them:
//     "1" PSI: MPEG-2 sections (DVB SI subtype); PIDs 0x00, 0x10, 0x11, 0x12,
//         0x13 and 0x14 mapped as MEDIA_MPEG2_PSI
//     "2" video: MPEG-2 video (FORMAT_MPEG2Video, 720 x 576), no PID
//     "3" audio: MPEG-2 audio (FORMAT_WaveFormatEx, MPEG-1 wave format), no PID
//     "4" teletext and subtitles: MPEG-2 sections, subtype none, no PID
//     "5" data: MPEG-2 sections, subtype none, no PID
//   They are ordinary pins: they may be deleted and are not made again.
//
// PID mapping (IMPEG2PIDMap on every output pin; transport input)
// - MapPID / UnmapPID take effect while data flows: a change made on the
//   streaming thread (by a section or packet parser from inside its
//   Receive) applies after the packet being handed out; a change from any
//   other thread (also a filter downstream of elementary-stream payloads,
//   which receives on the pin's delivery thread) applies before the next
//   64 KB of input are parsed. EnumPIDMap lists the pin's
//   mappings at once. PIDs above 0x1FFF or a content value above
//   MEDIA_TRANSPORT_PAYLOAD give E_INVALIDARG; unmapping a PID that is not
//   mapped is no error.
// - IEnumPIDMap::Next with no buffer or a request of 0 reports the number of
//   entries left in *pcReceived and returns S_OK without advancing.
// - What a sample carries, by the PID's content:
//     MEDIA_TRANSPORT_PACKET   whole 188-byte packets, many to a sample
//     MEDIA_TRANSPORT_PAYLOAD  the packets' payload bytes
//     MEDIA_ELEMENTARY_STREAM  one PES packet's payload (header stripped); a
//                              payload larger than the buffer goes on in the
//                              next samples; sync point on each PES start
//     MEDIA_MPEG2_PSI          one whole section a sample (length and CRC
//                              checked; a bad section is dropped)
// - Times: a PES with a PTS gives its sample a start time (stop = start + 1)
//   of PTS minus the first PCR of the program whose PMT lists the PID (the
//   PCR PID of that PMT), in 100 ns; until that PCR and PMT are seen samples
//   go without a time.
// - Discontinuities: the first sample after a start, a flush, lost packets
//   (continuity errors) or a timing break of the PCR is marked as a
//   discontinuity, and so is an elementary-stream pin's first sample of a
//   PID newly mapped to it (another service of the multiplex).
//
// Program streams (IMPEG2StreamIdMap on every output pin): MapStreamId maps a
// PES stream id (with a substream byte filter for private stream 1 when the
// filter value is not 0) to the pin as MPEG2_PROGRAM_ELEMENTARY_STREAM (PES
// payload) or MPEG2_PROGRAM_PES_STREAM (whole PES packets); times from the
// PTS against the first SCR.
//
// Stream control: flushes and new segments pass on to every connected output;
// end of stream hands out what is still being assembled, then passes on.
//
// Elementary-stream payloads leave each output on a thread of the pin's own
// (CQueuedOutputPin), so a renderer that blocks while the graph pauses holds
// up only its own branch. PSI sections and transport packets feed parsers
// and recorders, which never cue: they go out on the streaming thread, so
// that a table parser's mapping changes apply from the next packet on.
#pragma once
#include "TvxDShow.h"
#include <strmif.h>
#include <bdaiface.h>
#include <map>
#include <memory>
#include <vector>

#include "PsDemux.h"
#include "QueuedOutputPin.h"
#include "SimMediaTypes.h"
#include "TsDemux.h"

class CMpeg2Demux;
extern const AMOVIESETUP_FILTER g_Mpeg2DemuxSetup;

class CDemuxOutputPin : public CQueuedOutputPin, public IMPEG2PIDMap, public IMPEG2StreamIdMap {
public:
    CDemuxOutputPin(CMpeg2Demux* demux, HRESULT* hr, const wchar_t* name, const CMediaType& mt, int output);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMPEG2PIDMap
    STDMETHODIMP MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override;
    STDMETHODIMP UnmapPID(ULONG count, ULONG* pids) override;
    STDMETHODIMP EnumPIDMap(IEnumPIDMap** out) override;
    // IMPEG2StreamIdMap
    STDMETHODIMP MapStreamId(ULONG streamId, DWORD content, ULONG substreamFilter, int dataOffset) override;
    STDMETHODIMP UnmapStreamId(ULONG count, ULONG* streamIds) override;
    STDMETHODIMP EnumStreamIdMap(IEnumStreamIdMap** out) override;

    STDMETHODIMP QueryId(LPWSTR* id) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    // Drops collected data; the next sample is marked as a discontinuity.
    void ResetStream();

    int OutputId() const { return m_output; }
    void SetType(const CMediaType& mt) { m_mt = mt; }
    // Streaming side: hands one unit to downstream (split over buffers).
    // `direct`: on this thread, past the queue (sections).
    HRESULT DeliverUnit(const BYTE* data, size_t size, bool timed, REFERENCE_TIME t, bool discontinuity, bool syncPoint,
                        bool direct = false);
    // Packet and payload content collects here until the input sample ends.
    HRESULT Append(const BYTE* data, size_t size, bool discontinuity);
    HRESULT FlushPending();

private:
    CMpeg2Demux* m_demux;
    int m_output;
    std::vector<BYTE> m_pending;
    bool m_pendingDiscontinuity = false;
    bool m_nextDiscontinuity = true; // the first sample after a start or a flush
};

class CMpeg2Demux : public CBaseFilter, public IMpeg2Demultiplexer {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CMpeg2Demux(IUnknown* outer, HRESULT* hr);
    ~CMpeg2Demux() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMpeg2Demultiplexer
    STDMETHODIMP CreateOutputPin(AM_MEDIA_TYPE* mt, LPWSTR name, IPin** pin) override;
    STDMETHODIMP SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP DeleteOutputPin(LPWSTR name) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    // Mapping, for the pins (under the map lock).
    HRESULT Map(CDemuxOutputPin* pin, uint16_t pid, tvx::ts::MapContent content);
    HRESULT Unmap(CDemuxOutputPin* pin, uint16_t pid);
    std::vector<PID_MAP> PidMappings(const CDemuxOutputPin* pin);
    HRESULT MapStream(CDemuxOutputPin* pin, const tvx::ps::StreamMapping& m);
    HRESULT UnmapStream(CDemuxOutputPin* pin, uint8_t streamId);
    std::vector<STREAM_ID_MAP> StreamMappings(const CDemuxOutputPin* pin);

    // Input side.
    HRESULT OnInputConnected(const CMediaType& mt);
    HRESULT Process(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    CCritSec* ReceiveLock() { return &m_receiveLock; }
    CCritSec* FilterLockPtr() { return &m_filterLock; }

    struct Counters {
        tvx::ts::TsDemux::Stats ts;
        uint64_t deliveries = 0, deliverFailures = 0;
    };
    Counters GetCounters();
    // Waits up to `ms` until every output's peer has had what was sent so
    // far; true when all have.
    bool WaitForDeliveries(DWORD ms = INFINITE);

private:
    CDemuxOutputPin* FindOutput(const wchar_t* name);
    CDemuxOutputPin* OutputById(int id);
    void ApplyQueuedOps(); // streaming thread, map lock not held
    void OnData(const tvx::ts::DemuxData& d);
    void OnPsData(const tvx::ps::PsData& d);
    void FlushAllPending();
    void AddDefaultPins();
    bool OnStreamingThread() const { return m_streamThread == GetCurrentThreadId(); }

    CCritSec m_filterLock;
    CCritSec m_receiveLock; // the streaming thread inside Process and stream control
    CCritSec m_mapLock;     // pins list, mapping lists, queued operations
    class CDemuxInputPin* m_input = nullptr;
    std::vector<CDemuxOutputPin*> m_outputs; // listed pins, in creation order
    std::vector<CDemuxOutputPin*> m_deleted; // kept until the filter goes
    int m_nextOutput = 1;
    bool m_defaultsMade = false;
    bool m_programStream = false;

    struct Op {
        enum Kind {
            MapPid,
            UnmapPid,
            MapStream,
            UnmapStream
        } kind;
        int output;
        uint16_t pid;
        tvx::ts::MapContent content;
        tvx::ps::StreamMapping stream;
    };
    std::vector<Op> m_queue;
    std::map<int, std::vector<std::pair<uint16_t, tvx::ts::MapContent>>> m_pidMaps; // by output
    std::map<int, std::vector<tvx::ps::StreamMapping>> m_streamMaps;

    tvx::ts::TsDemux m_ts;
    tvx::ps::PsDemux m_ps;
    volatile DWORD m_streamThread = 0;
    uint64_t m_deliveries = 0, m_deliverFailures = 0;
};
