// Small COM and media-type helpers shared by the graph classes.
#pragma once
#include <windows.h>
#include <dshow.h>

#include "GraphText.h"
#include "ValueNode.h"

// Releases the interface a slot holds and empties the slot; the new reference
// count, 0 for an empty slot.
template <class T>
ULONG ComRelease(T** ppSlot)
{
    if (!ppSlot || !*ppSlot)
        return 0;
    const ULONG count = (*ppSlot)->Release();
    *ppSlot = nullptr;
    return count;
}

// As ComRelease, without a result.
template <class T>
void ReleaseInterface(T** ppSlot)
{
    ComRelease(ppSlot);
}

// Bodies that several operation slots of the device families share.
inline void NoOp() {}
inline int ReturnFalse() { return 0; }
inline int ReturnTrue() { return 1; }

// Interface id of the encoder settings that the direct-to-disc muxer offers.
// {F5800D36-89AA-400B-8D39-9FAEDB3249E1}
constexpr GUID IID_TvxEncoderSettings = {0xF5800D36, 0x89AA, 0x400B, {0x8D, 0x39, 0x9F, 0xAE, 0xDB, 0x32, 0x49, 0xE1}};

// Holds the encoder-settings interface of an object for its own lifetime.
class QueryEncoderSettings {
public:
    explicit QueryEncoderSettings(IUnknown* pObject);
    ~QueryEncoderSettings();
    QueryEncoderSettings(const QueryEncoderSettings&) = delete;
    QueryEncoderSettings& operator=(const QueryEncoderSettings&) = delete;

    IUnknown* Get() const { return m_pSettings; }

    IUnknown* m_pSettings = nullptr;
};

// Media types allocated with CoTaskMemAlloc.
void FreeMediaTypeFields(AM_MEDIA_TYPE* pType);
void DeleteMediaType(AM_MEDIA_TYPE* pType);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSource);
