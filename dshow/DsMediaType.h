// AM_MEDIA_TYPE with value semantics, and the helpers for the raw struct
// (task-memory format blocks, as the interfaces hand them over).
#pragma once
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <uuids.h>
#include <cguid.h>

void FreeMediaType(AM_MEDIA_TYPE& mt);                               // frees the format block, releases pUnk
void DeleteMediaType(AM_MEDIA_TYPE* mt);                             // FreeMediaType, then the struct (task memory)
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src); // dst is overwritten
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);            // task-memory copy, or null

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* major);
    CMediaType(const AM_MEDIA_TYPE& src); // NOLINT: implicit like the struct
    CMediaType(const CMediaType& src);
    ~CMediaType();
    CMediaType& operator=(const AM_MEDIA_TYPE& src);
    CMediaType& operator=(const CMediaType& src);
    bool operator==(const CMediaType& rhs) const;
    bool operator!=(const CMediaType& rhs) const { return !(*this == rhs); }

    HRESULT Set(const AM_MEDIA_TYPE& src);
    bool IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* t) { majortype = *t; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* t) { subtype = *t; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* t) { formattype = *t; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }
    bool IsTemporalCompressed() const { return bTemporalCompression != FALSE; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    void SetSampleSize(ULONG size); // 0 means variable size
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(bool on) { bTemporalCompression = on; }

    // Replaces the format block with a copy of len bytes (len 0: no block).
    bool SetFormat(const BYTE* format, ULONG len);
    BYTE* AllocFormatBuffer(ULONG len);   // new zeroed block of len bytes
    BYTE* ReallocFormatBuffer(ULONG len); // keeps the common prefix
    void ResetFormatBuffer();
    void InitMediaType(); // back to the empty type

    // True when a GUID field is GUID_NULL (a wildcard).
    bool IsPartiallySpecified() const;
    // True when every field this type specifies matches partial's.
    bool MatchesPartial(const CMediaType* partial) const;
};

// The BITMAPINFOHEADER inside a video format block (VIDEOINFOHEADER,
// VIDEOINFOHEADER2, MPEG1VIDEOINFO, MPEG2VIDEOINFO), or null when the type
// has none or its block is too short.
const BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* mt);
inline BITMAPINFOHEADER* GetBitmapInfoHeader(AM_MEDIA_TYPE* mt)
{
    return const_cast<BITMAPINFOHEADER*>(GetBitmapInfoHeader(static_cast<const AM_MEDIA_TYPE*>(mt)));
}
// A plain video type: major Video, the subtype, FORMAT_VideoInfo with the
// header filled for width x height at bitCount bits and the compression code.
void InitVideoInfoType(CMediaType* mt, const GUID& subtype, LONG width, LONG height, WORD bitCount, DWORD compression,
                       REFERENCE_TIME avgTimePerFrame);
