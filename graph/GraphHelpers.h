// Small COM and media-type helpers shared by the graph classes.
#pragma once
#include <windows.h>
#include <dshow.h>
#include <utility>

#include "DsComPtr.h"
#include "DsMediaType.h"
#include "GraphText.h"
#include "TvxOutsideIds.h"
#include "ValueNode.h"

// The graph code keeps its interfaces in TvxComPtr holders. These two are
// kept for code not yet moved to them (raw slots in test fixtures): each
// releases the interface a slot holds and empties the slot, giving the new
// reference count, 0 for an empty slot.
template <class T> ULONG ComRelease(T** ppSlot)
{
    if (!ppSlot || !*ppSlot)
        return 0;
    return TvxComPtr<T>::Adopt(std::exchange(*ppSlot, nullptr)).Reset();
}
template <class T> ULONG ComRelease(TvxComPtr<T>* pHolder)
{
    return pHolder ? pHolder->Reset() : 0;
}

// As ComRelease, without a result.
template <class T> void ReleaseInterface(T** ppSlot)
{
    ComRelease(ppSlot);
}

// Bodies that several operation slots of the device families share.
inline void NoOp() {}
inline int ReturnFalse()
{
    return 0;
}
inline int ReturnTrue()
{
    return 1;
}

// Holds the encoder-settings interface of an object for its own lifetime.
class QueryEncoderSettings {
public:
    explicit QueryEncoderSettings(IUnknown* pObject);
    ~QueryEncoderSettings();
    QueryEncoderSettings(const QueryEncoderSettings&) = delete;
    QueryEncoderSettings& operator=(const QueryEncoderSettings&) = delete;

    IUnknown* Get() const { return m_pSettings; }

    TvxComPtr<IUnknown> m_pSettings;
};

// Media types allocated with CoTaskMemAlloc (DeleteMediaType and
// CreateMediaType come from the DirectShow layer).
void FreeMediaTypeFields(AM_MEDIA_TYPE* pType);
