// The output pin "Output" of the filters that deliver an MPEG-2 program
// stream (the muxer and the MPEG encoder stand-ins): MEDIATYPE_Stream, the
// program-stream subtype or none, buffers of at least the filter's largest
// sample.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvxDShow.h"
#include "TvxOutsideIds.h"

class CProgramStreamOutputPin : public CBaseOutputPin {
public:
    CProgramStreamOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                            long maxSample);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    // Hands on `size` bytes as one sync-point sample, stamped with `start`
    // when timed; `discontinuity` marks it and is then cleared.
    HRESULT DeliverPacks(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start, bool& discontinuity);

private:
    const long m_maxSample;
};
