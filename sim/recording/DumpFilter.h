// Stand-in of the maker's "Telvix Dump Filter" {E47F0345}, the record and
// time-shift sink: one input pin "In" that takes any compressed stream (a
// program or transport stream, PES or pack samples, MPEG video or audio
// elementary streams) and writes its samples to the file named through
// IFileSinkFilter.
//
// Record mode writes a growing file, split into "name001.ext" ... at the
// split size (ITvixDumpFilter 9) or on ContinueInNewFile. After methods 1
// and 2 with 1, a ring of exactly the size of method 3 is written instead and
// the ring's index goes into the time-shift block (CPvrIndexWriter) while the
// graph runs. A write that fails sets the event "PvrDumpError" once; the
// filter then drops every sample with S_OK, so the graph and the live
// picture go on, and the file keeps what was written.
#pragma once
#include "TvxDShow.h"
#include "TvxOutsideIds.h"
#include "TvixRecorderInterfaces.h"

#include "DumpWriter.h"
#include "PvrIndexWriter.h"

class CTvixDumpFilter;

class CDumpInputPin : public CBaseInputPin {
public:
    CDumpInputPin(CTvixDumpFilter* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

private:
    CTvixDumpFilter* m_pDump;
};

class CTvixDumpFilter : public CBaseFilter, public IFileSinkFilter, public ITvixDumpFilter, public IAMFilterMiscFlags {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CTvixDumpFilter(IUnknown* outer, HRESULT* hr);
    ~CTvixDumpFilter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // A renderer: the graph waits for its end of stream.
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;

    // ITvixDumpFilter
    STDMETHODIMP SetRingMode(int on) override;
    STDMETHODIMP SetIndexing(int on) override;
    STDMETHODIMP SetRingSize(LONGLONG bytes) override;
    STDMETHODIMP SetRingSeconds(int seconds) override;
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP SetSplitSize(LONGLONG size) override;
    STDMETHODIMP GetCurrentSize(LONGLONG* bytes) override;
    STDMETHODIMP ContinueInNewFile() override;

    // From the pin, on the streaming thread.
    HRESULT Write(IMediaSample* sample);
    void Flush();

    // Samples dropped after a failed write.
    uint64_t Dropped() const { return m_dropped; }

private:
    bool RingMode() const { return m_bRing && m_bIndexing && m_ringBytes > 0; }
    void StartWriting();
    void StopWriting();
    void OpenIndex();
    void ReportFailure();

    CCritSec m_filterLock;
    CCritSec m_writeLock; // the writer and the index, between the streaming thread and the callers
    CDumpInputPin* m_pPin = nullptr;
    std::wstring m_fileName;
    CMediaType m_fileType;
    int m_bRing = 0, m_bIndexing = 0;
    int64_t m_ringBytes = 0;
    int m_ringSeconds = 0;
    int64_t m_splitBytes = 0;

    CDumpWriter m_writer;
    CPvrIndexWriter m_index;
    bool m_reported = false;
    bool m_clockFromSamples = false, m_clockChosen = false;
    ULONGLONG m_startTick = 0;
    ULONGLONG m_lastIndexTry = 0;
    uint64_t m_dropped = 0;
};

extern const AMOVIESETUP_FILTER g_TvixDumpFilterSetup;
