/*
 * Saves and loads a filter's settings through the overridable WriteToStream and ReadFromStream,
 * and tracks whether they are dirty. Save and Load must stay mirror images: both handle the
 * version word first, under the same GetSoftwareVersion test, and then the settings.
 */
#include "DsPersistStream.h"

CPersistStream::CPersistStream(IUnknown*, HRESULT*) {}

STDMETHODIMP CPersistStream::IsDirty()
{
    return m_fDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CPersistStream::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    HRESULT hr = S_OK;
    m_dwFileVersion = 0;
    if (GetSoftwareVersion() != 0) {
        m_dwFileVersion = static_cast<DWORD>(ReadInt(stream, hr));
        if (FAILED(hr))
            return hr;
        // A stream written by a later version is not ours to guess at.
        if (m_dwFileVersion > GetSoftwareVersion())
            return E_UNEXPECTED;
    }
    // The file version is known by now, so ReadFromStream can choose the layout by FileVersion(),
    // which is 0 when versions are not used.
    hr = ReadFromStream(stream);
    if (SUCCEEDED(hr))
        m_fDirty = false;
    return hr;
}

STDMETHODIMP CPersistStream::Save(IStream* stream, BOOL clearDirty)
{
    if (!stream)
        return E_POINTER;
    HRESULT hr = S_OK;
    if (GetSoftwareVersion() != 0) {
        hr = WriteInt(stream, static_cast<int>(GetSoftwareVersion()));
        if (FAILED(hr))
            return hr;
    }
    hr = WriteToStream(stream);
    if (SUCCEEDED(hr) && clearDirty)
        m_fDirty = false;
    return hr;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    size->QuadPart = static_cast<ULONGLONG>(SizeMax()) + (GetSoftwareVersion() != 0 ? sizeof(int) : 0);
    return S_OK;
}

HRESULT CPersistStream::WriteInt(IStream* stream, int value)
{
    ULONG written = 0;
    HRESULT hr = stream->Write(&value, sizeof(value), &written);
    // A short write can still report success, so the byte count decides.
    return SUCCEEDED(hr) && written != sizeof(value) ? STG_E_MEDIUMFULL : hr;
}

int CPersistStream::ReadInt(IStream* stream, HRESULT& hr)
{
    int value = 0;
    ULONG got = 0;
    hr = stream->Read(&value, sizeof(value), &got);
    // At the end of the stream Read may succeed with fewer bytes than asked for.
    if (SUCCEEDED(hr) && got != sizeof(value))
        hr = STG_E_READFAULT;
    return value;
}
