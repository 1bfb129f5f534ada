// The decoder filter's pins: both inputs on CKsPropertyInputPin (the
// transform input pin with IKsPropertySet and a hook ahead of Receive), the
// "Video" pin's time-stamp rate-change set, the "Output" pin, the
// "~CC" closed-caption output ("SubPicture" in SubPicturePin.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "DsTransform.h"

class CVideoDecoderFilter;

// Properties of the time-stamp rate-change set, and their blocks.
enum : DWORD {
    TVX_RATE_SimpleRateChange = 1,
    TVX_RATE_MaxFullDataRate = 3,
    TVX_RATE_UseRateVersion = 5,
    TVX_RATE_QueryFullFrameRate = 6,
    TVX_RATE_QueryLastRateSegPTS = 7,
    TVX_RATE_CorrectTS = 8,
};
struct TvxSimpleRateChange {
    REFERENCE_TIME StartTime;
    LONG Rate; // 10000 is normal speed
};
struct TvxQueryRate {
    LONG lMaxForwardFullFrame;
    LONG lMaxReverseFullFrame;
};

class CKsPropertyInputPin : public CTransformInputPin, public IKsPropertySet {
public:
    CKsPropertyInputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* hr, const wchar_t* pinName);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Runs PreReceive first: S_FALSE ends the call with S_OK, an error is
    // returned, S_OK goes on with the transform pin's receive.
    STDMETHODIMP Receive(IMediaSample* sample) override;
    virtual HRESULT PreReceive(IMediaSample* sample) { return S_OK; }

    // IKsPropertySet: nothing is supported unless a pin overrides it.
    STDMETHODIMP Set(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data, DWORD bytes) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data, DWORD bytes,
                     DWORD* returned) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override { return E_NOTIMPL; }
};

// "Video": the compressed stream, with the rate-change properties.
class CVideoDecoderInputPin : public CKsPropertyInputPin {
public:
    CVideoDecoderInputPin(CVideoDecoderFilter* filter, HRESULT* hr);
    STDMETHODIMP Set(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data, DWORD bytes) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data, DWORD bytes,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // The rate in 1/10000 units that delivery scales times by.
    LONG Rate();

private:
    CCritSec m_csRate;
    LONG m_correctTS = 0;
    REFERENCE_TIME m_rateStart = MAXLONGLONG;
    LONG m_rate = 10000;
};

class CVideoDecoderOutputPin : public CTransformOutputPin {
public:
    CVideoDecoderOutputPin(CVideoDecoderFilter* filter, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;

private:
    CVideoDecoderFilter* m_decoder;
};

// "~CC": the DVD-style caption user data of each group of pictures, for a
// line-21 decoder.
class CClosedCaptionOutputPin : public CBaseOutputPin {
public:
    CClosedCaptionOutputPin(CVideoDecoderFilter* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }

    // Sends one group's user data when it is caption data and the pin is
    // connected; errors are not the decoder's concern.
    void DeliverUserData(const uint8_t* data, size_t length);
};
