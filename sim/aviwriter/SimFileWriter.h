// Stand-in of the system's "File Writer" {8596E5F0-0DA5-11D0-BD21-00A0C911CE86}
// for the test programs (Wine 8's own faults when the AVI Mux connects to it
// or runs into it). One input pin "in" takes MEDIATYPE_Stream; a sample is
// written at the byte offset its start time holds, a sample without a time
// after the last byte written. The pin also offers IStream over the file, so
// a multiplexer completes its headers after the run.
//
// The file named through IFileSinkFilter is created anew on each Pause out
// of Stop and stays open after Stop, so that an upstream multiplexer that
// stops after this filter can still finish it; it is closed when the pin is
// disconnected, the name changes or the filter goes.
#pragma once
#include <string>

#include "TvxDShow.h"

class CSimFileWriter;

class CSimFileWriterInput : public CBaseInputPin, public IStream {
public:
    CSimFileWriterInput(CSimFileWriter* filter, CCritSec* lock, HRESULT* hr);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

    // ISequentialStream, IStream: the file at a position of its own.
    STDMETHODIMP Read(void* data, ULONG size, ULONG* done) override;
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* done) override;
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override;
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD flags) override;
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override;
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
    CSimFileWriter* m_pWriter;
};

class CSimFileWriter : public CBaseFilter, public IFileSinkFilter, public IAMFilterMiscFlags {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CSimFileWriter(IUnknown* outer, HRESULT* hr);
    ~CSimFileWriter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pInput : nullptr; }
    STDMETHODIMP Pause() override;

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;
    // A renderer: the graph waits for its end of stream.
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

private:
    friend class CSimFileWriterInput;
    // Writes at `offset` (-1: after the last byte written).
    HRESULT WriteAt(int64_t offset, const void* data, ULONG size);
    void Close();

    CCritSec m_filterLock, m_fileLock;
    CSimFileWriterInput* m_pInput = nullptr;
    std::wstring m_name;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    int64_t m_end = 0;      // past the last byte written
    int64_t m_position = 0; // the IStream position
};
