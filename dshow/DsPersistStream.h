// IPersistStream for filters. By default nothing is written or read; a
// filter that keeps settings overrides WriteToStream, ReadFromStream and
// SizeMax, and a non-zero GetSoftwareVersion puts a version word first.
#pragma once
#include <windows.h>
#include <objidl.h>

class CPersistStream : public IPersistStream {
public:
    CPersistStream(IUnknown* owner, HRESULT* hr);
    virtual ~CPersistStream() = default;

    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

    virtual HRESULT WriteToStream(IStream* stream) { return S_OK; }
    virtual HRESULT ReadFromStream(IStream* stream) { return S_OK; }
    virtual int SizeMax() { return 0; }
    virtual DWORD GetSoftwareVersion() { return 0; }

    void SetDirty(bool dirty) { m_fDirty = dirty; }
    DWORD FileVersion() const { return m_dwFileVersion; } // read by the last Load

protected:
    static HRESULT WriteInt(IStream* stream, int value);
    static int ReadInt(IStream* stream, HRESULT& hr);

    bool m_fDirty = false;
    DWORD m_dwFileVersion = 0;
};
