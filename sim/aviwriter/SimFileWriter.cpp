/*
 * Turns media samples and IStream calls into reads and writes on one file handle owned by the
 * filter. Pause creates the file when it leaves the stopped state, and until Close both the pin's
 * Receive and its stream methods work on that handle. Every write ends in WriteAt, which places
 * the bytes and pushes m_end forward, while m_position serves the stream methods alone. m_fileLock
 * guards the handle and both offsets; code that needs both locks takes m_filterLock first.
 */
#include "SimFileWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Offsets beyond this are refused: no stream the suite writes comes near.
constexpr int64_t kMaxOffset = int64_t(1) << 40;

} // namespace

// ------------------------------------------------------------------ input pin

CSimFileWriterInput::CSimFileWriterInput(CSimFileWriter* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"file writer input", filter, lock, hr, L"in"), m_pWriter(filter)
{}

STDMETHODIMP CSimFileWriterInput::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream))
        return GetInterface(static_cast<IStream*>(this), ppv);
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSimFileWriterInput::CheckMediaType(const CMediaType* mt)
{
    return mt && IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSimFileWriterInput::BreakConnect()
{
    m_pWriter->Close();
    return CBaseInputPin::BreakConnect();
}

STDMETHODIMP CSimFileWriterInput::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // The base class answers S_FALSE during a flush. That is no failure, but the sample must be
    // dropped, so the test is against S_OK and not FAILED.
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    const long size = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || size < 0 || size > sample->GetSize())
        return E_INVALIDARG;
    if (size == 0)
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    // The start time is a byte offset here: 4096 means byte 4096. A negative one must stop here
    // because WriteAt reads a negative offset as "append".
    if (timed && (start < 0 || start > kMaxOffset))
        return E_INVALIDARG;
    hr = m_pWriter->WriteAt(timed ? start : -1, data, ULONG(size));
    // The upstream filter gets the error as the return value; the event also tells the graph that
    // the run is broken.
    if (FAILED(hr))
        m_pWriter->NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

STDMETHODIMP CSimFileWriterInput::EndOfStream()
{
    // While flushing, the end of stream is swallowed with S_OK and no EC_COMPLETE is sent. Other
    // states that cannot stream return their error.
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    Commit(0);
    return m_pWriter->NotifyEvent(EC_COMPLETE, S_OK, 0);
}

STDMETHODIMP CSimFileWriterInput::Read(void* data, ULONG size, ULONG* done)
{
    if (done)
        *done = 0;
    if (!data && size)
        return STG_E_INVALIDPOINTER;
    CAutoLock lock(&m_pWriter->m_fileLock);
    if (m_pWriter->m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    // Samples and stream calls share the handle's file pointer, so it is set again before each
    // transfer. A sample written in between therefore does not disturb m_position.
    LARGE_INTEGER at;
    at.QuadPart = m_pWriter->m_position;
    DWORD got = 0;
    if (!SetFilePointerEx(m_pWriter->m_file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(m_pWriter->m_file, data, size, &got, nullptr))
        return STG_E_READFAULT;
    m_pWriter->m_position += got;
    if (done)
        *done = got;
    // A read that meets the end of the file gives fewer bytes and S_FALSE: in a file of 100 bytes,
    // 20 bytes asked at 90 give 10 and leave the position at 100.
    return got == size ? S_OK : S_FALSE;
}

STDMETHODIMP CSimFileWriterInput::Write(const void* data, ULONG size, ULONG* done)
{
    if (done)
        *done = 0;
    if (!data && size)
        return STG_E_INVALIDPOINTER;
    CAutoLock lock(&m_pWriter->m_fileLock);
    // WriteAt enters m_fileLock a second time, which a critical section allows on the same thread.
    // The outer hold keeps m_position unchanged until it is advanced below. Seek keeps it from
    // going negative, so it is not mistaken for an append.
    const HRESULT hr = m_pWriter->WriteAt(m_pWriter->m_position, data, size);
    if (FAILED(hr))
        return hr;
    m_pWriter->m_position += size;
    if (done)
        *done = size;
    return S_OK;
}

STDMETHODIMP CSimFileWriterInput::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position)
{
    CAutoLock lock(&m_pWriter->m_fileLock);
    int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = m_pWriter->m_position; break;
    case STREAM_SEEK_END: base = m_pWriter->m_end; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    const int64_t target = base + move.QuadPart;
    // The check comes before the store, so a refused seek leaves the position as it was. A target
    // past m_end is accepted and does not lengthen the file by itself.
    if (target < 0 || target > kMaxOffset)
        return STG_E_INVALIDFUNCTION;
    m_pWriter->m_position = target;
    if (position)
        position->QuadPart = uint64_t(target);
    return S_OK;
}

STDMETHODIMP CSimFileWriterInput::SetSize(ULARGE_INTEGER size)
{
    CAutoLock lock(&m_pWriter->m_fileLock);
    if (m_pWriter->m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    if (size.QuadPart > uint64_t(kMaxOffset))
        return STG_E_MEDIUMFULL;
    LARGE_INTEGER at;
    at.QuadPart = int64_t(size.QuadPart);
    if (!SetFilePointerEx(m_pWriter->m_file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(m_pWriter->m_file))
        return STG_E_WRITEFAULT;
    // Samples without a time now append at the new size, whether the file was cut or extended. The
    // stream position stays where it was.
    m_pWriter->m_end = at.QuadPart;
    return S_OK;
}

STDMETHODIMP CSimFileWriterInput::Commit(DWORD)
{
    CAutoLock lock(&m_pWriter->m_fileLock);
    if (m_pWriter->m_file != INVALID_HANDLE_VALUE)
        FlushFileBuffers(m_pWriter->m_file);
    return S_OK;
}

STDMETHODIMP CSimFileWriterInput::Stat(STATSTG* stat, DWORD)
{
    if (!stat)
        return STG_E_INVALIDPOINTER;
    // Clearing the structure also leaves the name pointer null, whatever flags were passed, so the
    // caller has no string to free.
    memset(stat, 0, sizeof *stat);
    CAutoLock lock(&m_pWriter->m_fileLock);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = uint64_t(m_pWriter->m_end);
    return S_OK;
}

// --------------------------------------------------------------------- filter

CUnknown* CSimFileWriter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CSimFileWriter(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CSimFileWriter::CSimFileWriter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"File Writer", outer, &m_filterLock, CLSID_FileWriter, hr)
{
    m_pInput = new (std::nothrow) CSimFileWriterInput(this, &m_filterLock, hr);
    if (!m_pInput && hr)
        *hr = E_OUTOFMEMORY;
}

CSimFileWriter::~CSimFileWriter()
{
    Close();
    delete m_pInput;
}

STDMETHODIMP CSimFileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IFileSinkFilter))
        return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSimFileWriter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    if (!name || !*name || wcslen(name) >= 32768)
        return E_INVALIDARG;
    CAutoLock lock(&m_filterLock);
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // The old file is closed before the name changes; the new one is not created until the next
    // Pause.
    Close();
    m_name = name;
    return S_OK;
}

STDMETHODIMP CSimFileWriter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    if (mt)
        memset(mt, 0, sizeof *mt);
    CAutoLock lock(&m_filterLock);
    if (m_name.empty())
        return E_FAIL;
    // One more character for the terminator: "a.avi" takes 12 bytes. The caller frees the block
    // with CoTaskMemFree.
    const size_t bytes = (m_name.size() + 1) * sizeof(wchar_t);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name)
        return E_OUTOFMEMORY;
    memcpy(*name, m_name.c_str(), bytes);
    return S_OK;
}

STDMETHODIMP CSimFileWriter::Pause()
{
    CAutoLock lock(&m_filterLock);
    // Pausing from the running state skips this block, so the data written so far is kept.
    if (m_State == State_Stopped) {
        if (m_name.empty())
            return E_FAIL;
        // The handle kept from the last run does not share write access, so creating the same file
        // again would fail while it is open.
        Close();
        CAutoLock f(&m_fileLock);
        m_file = CreateFileW(m_name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            return HRESULT_FROM_WIN32(GetLastError());
        m_end = m_position = 0;
    }
    return CBaseFilter::Pause();
}

HRESULT CSimFileWriter::WriteAt(int64_t offset, const void* data, ULONG size)
{
    CAutoLock lock(&m_fileLock);
    if (m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    const int64_t at = offset < 0 ? m_end : offset;
    // Subtracting from the limit avoids an overflow in the sum. With 10 bytes left below the
    // limit, a write of 20 is refused before any byte is written.
    if (at > kMaxOffset || int64_t(size) > kMaxOffset - at)
        return STG_E_MEDIUMFULL;
    LARGE_INTEGER where;
    where.QuadPart = at;
    DWORD put = 0;
    // A short write may leave no error code, and HRESULT_FROM_WIN32(0) would be S_OK, hence the
    // fallback to ERROR_WRITE_FAULT.
    if (!SetFilePointerEx(m_file, where, nullptr, FILE_BEGIN) || !WriteFile(m_file, data, size, &put, nullptr) ||
        put != size)
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
    // Rewriting a header must not pull the end back: with m_end at 5000, 100 bytes written at 0
    // leave it at 5000.
    m_end = std::max(m_end, at + int64_t(size));
    return S_OK;
}

void CSimFileWriter::Close()
{
    CAutoLock lock(&m_fileLock);
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}
