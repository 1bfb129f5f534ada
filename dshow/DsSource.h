// Push source: a filter of output streams, each with a worker thread that
// fills and delivers buffers. The thread takes commands (init, pause, run,
// stop, exit) and answers each with a reply, so a caller can change the
// stream between two samples.
#pragma once
#include "DsFilter.h"
#include <vector>

class CAMThread {
public:
    CAMThread();
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    bool Create(); // false when the thread exists or cannot start
    bool ThreadExists() const { return m_hThread != nullptr; }
    // Sends a command and waits for the worker's reply.
    DWORD CallWorker(DWORD param);
    void Close(); // waits for the thread to end
    HANDLE GetRequestHandle() const { return m_EventSend; }

protected:
    // Worker side.
    DWORD GetRequest();              // waits for a command
    bool CheckRequest(DWORD* param); // a command is waiting (it stays until replied)
    void Reply(DWORD result);
    virtual DWORD ThreadProc() = 0;

private:
    static DWORD WINAPI InitialThreadProc(LPVOID param);
    HANDLE m_hThread = nullptr;
    CAMEvent m_EventSend{true};
    CAMEvent m_EventComplete;
    DWORD m_dwParam = 0;
    DWORD m_dwReturnVal = 0;
    CCritSec m_AccessLock; // one caller at a time
};

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr = nullptr);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    int FindPinNumber(IPin* pin);
    // Called by the streams themselves.
    HRESULT AddPin(CSourceStream* stream);
    HRESULT RemovePin(CSourceStream* stream);
    CCritSec* StateLock() { return &m_cStateLock; }

protected:
    CCritSec m_cStateLock;
    std::vector<CSourceStream*> m_paStreams;
};

class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    enum Command : DWORD {
        CMD_INIT,
        CMD_PAUSE,
        CMD_RUN,
        CMD_STOP,
        CMD_EXIT
    };

    CSourceStream(const wchar_t* objectName, HRESULT* hr, CSource* filter, const wchar_t* pinName);
    ~CSourceStream() override;

    HRESULT Active() override;                             // starts the thread (init, then pause)
    HRESULT Inactive() override;                           // stops and ends it
    HRESULT CheckMediaType(const CMediaType* mt) override; // one of GetMediaType's
    STDMETHODIMP QueryId(LPWSTR* id) override;

    // Commands to the worker thread.
    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
    using CBasePin::Run;

protected:
    // Fill one buffer: S_OK delivers it, S_FALSE ends the stream (end of
    // stream downstream), an error aborts it (and tells the graph).
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    virtual HRESULT DoBufferProcessingLoop();
    DWORD ThreadProc() override;

    CSource* m_pSourceFilter;
};
