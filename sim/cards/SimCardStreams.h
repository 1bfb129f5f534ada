// The capture filter's output streams: live, paced by the wall clock, only
// while the graph runs. Video ("Capture", "Preview") in the negotiated type,
// size and rate with IAMStreamConfig; raw VBI with the caption on line 21;
// line-21 byte pairs ("CC", "HWCC"); 48 kHz PCM sound with
// IAMBufferNegotiation. Each answers its pin category.
#pragma once
#include "SimCardFilter.h"

class CSimLiveStream : public CSourceStream, public IKsPropertySet {
public:
    CSimLiveStream(CSimCardFilter* filter, HRESULT* hr, const wchar_t* name, const GUID& category);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IKsPropertySet: the pin category.
    STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_SET_UNSUPPORTED; }
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; } // the loop below fills

protected:
    // Time between two samples, in 100 ns.
    virtual REFERENCE_TIME Interval() = 0;
    // Fills sample number index; false leaves it out.
    virtual bool Produce(IMediaSample* sample, uint64_t index) = 0;
    HRESULT DoBufferProcessingLoop() override;

    CSimCardFilter* m_card;
    GUID m_category;
};

class CSimVideoStream : public CSimLiveStream, public IAMStreamConfig {
public:
    CSimVideoStream(CSimCardFilter* filter, HRESULT* hr, const wchar_t* name, const GUID& category);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** mt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

protected:
    REFERENCE_TIME Interval() override;
    bool Produce(IMediaSample* sample, uint64_t index) override;

private:
    void MakeType(const GUID& subtype, int width, int height, REFERENCE_TIME frameTime, CMediaType* mt) const;
    bool m_formatSet = false;
    CMediaType m_format; // the type SetFormat chose
};

class CSimCaptionStream : public CSimLiveStream {
public:
    CSimCaptionStream(CSimCardFilter* filter, HRESULT* hr, const wchar_t* name);
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    REFERENCE_TIME Interval() override;
    bool Produce(IMediaSample* sample, uint64_t index) override;
};

// Raw VBI: lines 10-21 of each field (SimAnalogSignal.h has the layout).
class CSimVbiStream : public CSimLiveStream {
public:
    CSimVbiStream(CSimCardFilter* filter, HRESULT* hr);
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    REFERENCE_TIME Interval() override;
    bool Produce(IMediaSample* sample, uint64_t index) override;
};

class CSimAudioStream : public CSimLiveStream, public IAMBufferNegotiation {
public:
    CSimAudioStream(CSimCardFilter* filter, HRESULT* hr, const wchar_t* name);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IAMBufferNegotiation
    STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) override;

protected:
    REFERENCE_TIME Interval() override;
    bool Produce(IMediaSample* sample, uint64_t index) override;

private:
    ALLOCATOR_PROPERTIES m_suggested{-1, -1, -1, -1};
    long m_bufferBytes = 0;
    uint64_t m_samples = 0; // PCM frames delivered
};

// Frames a second of the current standard, as frame time in 100 ns.
REFERENCE_TIME SimFrameTime(uint32_t standard);
