// In-place transform: samples pass through one buffer when both sides can
// share an allocator; otherwise (a read-only upstream allocator for a filter
// that modifies data, or a downstream that refuses it) each sample is copied
// into a downstream buffer first. Transform returning S_FALSE skips a frame:
// the next delivered sample is a discontinuity and the graph hears
// EC_QUALITY_CHANGE once per run.
#pragma once
#include "DsTransform.h"

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CTransformInputPin {
public:
    CTransInPlaceInputPin(const wchar_t* objectName, CTransInPlaceFilter* filter, HRESULT* hr, const wchar_t* pinName);
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;

protected:
    // The allocator the output pin uses when it cannot share ours: the
    // downstream's, or a new one, set up like the offered one.
    HRESULT OutputAllocatorLike(IMemAllocator* offered, IMemAllocator** out);
    CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
public:
    CTransInPlaceOutputPin(const wchar_t* objectName, CTransInPlaceFilter* filter, HRESULT* hr, const wchar_t* pinName);
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;

protected:
    CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceFilter : public CTransformFilter {
public:
    CTransInPlaceFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr, bool modifiesData = true);

    // Works on the sample that is then delivered.
    virtual HRESULT Transform(IMediaSample* sample) = 0;
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* receivePin) override;
    HRESULT Receive(IMediaSample* sample) override;

    CTransformInputPin* CreateInputPin(HRESULT* hr) override;
    CTransformOutputPin* CreateOutputPin(HRESULT* hr) override;

    bool ModifiesData() const { return m_bModifiesData; }
    bool UsingDifferentAllocators() const;
    bool TypesMatch() const;

protected:
    using CTransformFilter::Transform;
    // A downstream buffer holding a copy of source (times, flags, data), or
    // null when none can be had.
    IMediaSample* Copy(IMediaSample* source);

    bool m_bModifiesData;
};
