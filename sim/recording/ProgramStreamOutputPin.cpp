/*
 * Offers and accepts a program-stream byte stream, settles buffers large enough for the filter's
 * largest sample, and copies packs into them for delivery downstream. DecideBufferSize fixes the
 * size while the pins connect, and DeliverPacks relies on it later, filling one buffer per call.
 */
#include "ProgramStreamOutputPin.h"

#include <algorithm>
#include <cstring>

CProgramStreamOutputPin::CProgramStreamOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock,
                                                 HRESULT* hr, long maxSample)
    : CBaseOutputPin(objectName, filter, lock, hr, L"Output"), m_maxSample(maxSample)
{}

HRESULT CProgramStreamOutputPin::CheckMediaType(const CMediaType* mt)
{
    if (!mt)
        return E_POINTER;
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) && (IsEqualGUID(*mt->Subtype(), TVX_MEDIASUBTYPE_MPEG2_PROGRAM) ||
                                                          IsEqualGUID(*mt->Subtype(), GUID_NULL))
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CProgramStreamOutputPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&TVX_MEDIASUBTYPE_MPEG2_PROGRAM);
    mt->SetVariableSize();
    return S_OK;
}

HRESULT CProgramStreamOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = std::max<long>(request->cBuffers, 4);
    request->cbBuffer = std::max<long>(request->cbBuffer, m_maxSample);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may grant less than was asked, and a smaller buffer could not hold the largest
    // sample, so the connection fails here.
    return actual.cbBuffer < m_maxSample ? E_FAIL : S_OK;
}

HRESULT CProgramStreamOutputPin::DeliverPacks(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start,
                                              bool& discontinuity)
{
    IMediaSample* out = nullptr;
    HRESULT hr = GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* p = nullptr;
    out->GetPointer(&p);
    if (!p || long(size) > out->GetSize()) {
        out->Release();
        return E_FAIL;
    }
    memcpy(p, data, size);
    out->SetActualDataLength(long(size));
    if (timed) {
        // The duration is not known here, so the sample gets the shortest span, 100 ns, which
        // keeps its stop after its start.
        REFERENCE_TIME stop = start + 1;
        out->SetTime(&start, &stop);
    } else {
        // Buffers are reused, so times left from an earlier sample must be cleared.
        out->SetTime(nullptr, nullptr);
    }
    out->SetSyncPoint(TRUE);
    out->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    // Cleared only after a buffer was filled: an early failure leaves it set, and the next sample
    // carries the mark.
    discontinuity = false;
    hr = Deliver(out);
    out->Release();
    return hr;
}
