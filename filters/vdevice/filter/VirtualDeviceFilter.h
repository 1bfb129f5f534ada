// TvixVDev: a push source that plays an MPEG-2 transport-stream file as if it
// were a capture device's transport-stream output.
//
// The output pin "MPEG2 Transport" reads the file in blocks of whole packets
// and stamps them 1 ms apart; the demultiplexer times its output from the
// stream's own time stamps. Connected to a demultiplexer, the pin creates the
// demultiplexer's "Audio", "Video", "1" and "Teletext" pins ("Audio1" and
// "Video1" too with the PinMirror setting).
//
// Seeking (IMediaSeeking, media time only): the duration is the span of the
// time stamps of the longest video stream (audio when there is none). A seek
// becomes a byte position by a search on time stamps around the position the
// byte rate gives; the next sample is a discontinuity. A seek to 0 or below
// rewinds to the start; a seek beyond the duration, or by time in a file
// without a duration, is refused; so is any seek while the pin is not
// connected.
//
// ITvixFilePosition: the byte position at which reading resumes when
// streaming starts.
//
// Locks: the filter lock (Load, connection, allocator) is taken before the
// pin lock (seek state, start position, running time, each FillBuffer).
#pragma once
#include "TvixVDev.h"
#include "TsFileScan.h"
#include "TvxDShow.h"

#include <atomic>
#include <string>
#include <vector>

class CVirtualDeviceFilter;

// What registration writes of the filter.
extern const AMOVIESETUP_FILTER g_VirtualDeviceSetup;

// Positional reads on the file handle: the scan, the seek search and the
// streaming thread each say where they read, so no shared file pointer moves
// under another thread.
class CFileByteSource : public tvx::vdev::ByteSource {
public:
    CFileByteSource(HANDLE file, uint64_t size) : m_file(file), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t offset, uint8_t* buf, size_t n) override;

private:
    HANDLE m_file;
    uint64_t m_size;
};

class CVirtualDeviceStream : public CSourceStream {
public:
    enum State {
        kNormal = 2,
        kSeekPending = 5
    };

    CVirtualDeviceStream(HRESULT* hr, CVirtualDeviceFilter* filter);
    ~CVirtualDeviceStream() override;

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Deliver(IMediaSample* sample) override;
    STDMETHODIMP Notify(IBaseFilter* self, Quality q) override;

    // Where reading starts each time streaming starts; ignored unless below
    // the file size.
    void SetStartPosition(LONGLONG position);
    LONGLONG StartPosition();
    // Takes effect at the next FillBuffer (0: back to the start).
    void SetSeekTarget(REFERENCE_TIME target);
    int SeekState();
    LONG TimeStep();
    REFERENCE_TIME RunningTime();
    // Around the flush of a seek (downstream drops samples meanwhile).
    void FlushBegins() { ++m_flushEdges; }
    void FlushEnds() { ++m_flushEdges; }
    // The pin lock, for the filter's Load.
    CCritSec* PinLock() { return &m_pinLock; }

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadStartPlay() override;

private:
    void CreateDemuxPins(IBaseFilter* demux);

    CVirtualDeviceFilter* m_pFilterVD;
    CCritSec m_pinLock;
    LONGLONG m_start = 0;
    int m_state = kNormal;
    REFERENCE_TIME m_target = 0;
    REFERENCE_TIME m_running = 0;
    LONG m_stepMs = 1;
    bool m_startPending = false;           // the thread was created: apply the start position
    IMediaSample* m_seekSample = nullptr;  // the sample that follows a seek, until delivered
    std::vector<uint8_t> m_work;           // block buffer of the seek search
    std::atomic<unsigned> m_flushEdges{0}; // odd while a seek's flush is on
    unsigned m_fillEdges = 0;              // m_flushEdges when the last sample was filled
};

class CVirtualDeviceFilter : public CSource, public IFileSourceFilter, public IMediaSeeking, public ITvixFilePosition {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CVirtualDeviceFilter(IUnknown* outer, HRESULT* hr);
    ~CVirtualDeviceFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    // IFileSourceFilter
    STDMETHODIMP Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* caps) override;
    STDMETHODIMP CheckCapabilities(DWORD* caps) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // ITvixFilePosition
    STDMETHODIMP SetPosition(LONGLONG position) override;
    STDMETHODIMP GetPosition(LONGLONG* position) override;

    // For the pin.
    CCritSec* FilterLockVD() { return &m_filterLock; }
    DWORD PinMirror() const { return m_pinMirror; }
    LONGLONG FileSize() const { return m_size; }
    REFERENCE_TIME Duration() const { return m_duration; }
    int PacketSize() const { return m_scan.packetSize; }
    int BlockSize() const { return m_scan.blockSize; }
    // The offset of the next block the pin reads (the file read position).
    LONGLONG ReadPosition() const { return m_readPos; }
    void SetReadPosition(LONGLONG position) { m_readPos = position; }
    // Reads at the read position and moves it on; 0 at the end, on a failed
    // read or without a file. Called under the pin lock.
    size_t ReadBlock(BYTE* buf, size_t n);
    // The seek search for target (under the pin lock).
    tvx::vdev::SeekPosition Search(REFERENCE_TIME target, std::vector<uint8_t>& work);
    const tvx::vdev::TsScanResult& Scan() const { return m_scan; }

private:
    REFERENCE_TIME CurrentTime() const;
    void CloseFile();

    CCritSec m_filterLock;
    CVirtualDeviceStream* m_pStream = nullptr; // owned by CSource
    CMediaType m_mt;                           // the type given to Load
    std::wstring m_fileName;
    bool m_loaded = false;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    LONGLONG m_size = 0;
    tvx::vdev::TsScanResult m_scan;
    REFERENCE_TIME m_duration = 0;
    REFERENCE_TIME m_stop = 0;
    double m_rate = 1.0;
    DWORD m_pinMirror = 0;
    std::atomic<LONGLONG> m_readPos{0};
};
