/*
 * Gives AM_MEDIA_TYPE deep copies and clean release, and builds CMediaType on them. The struct
 * owns a task-memory format block and a pUnk reference: FreeMediaType gives both up, CopyMediaType
 * makes a second set, and the class's constructors, assignments and destructor rest on these two.
 * The class keeps cbFormat and pbFormat in step, so comparisons can read cbFormat bytes without a
 * null check. The last two functions find and fill the bitmap header inside a video format block.
 */
#include "DsMediaType.h"
#include <dvdmedia.h>
#include <cstddef>
#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.cbFormat != 0 || mt.pbFormat) {
        CoTaskMemFree(mt.pbFormat);
        mt.cbFormat = 0;
        mt.pbFormat = nullptr;
    }
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return;
    FreeMediaType(*mt);
    CoTaskMemFree(mt);
}

// dst is treated as raw memory: a block or pUnk it held is not freed, so the owner of a filled
// type frees it first, as Set does.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src)
{
    *dst = *src;
    if (src->cbFormat != 0 && src->pbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (!dst->pbFormat) {
            dst->cbFormat = 0;
            // The pointer was copied but its reference not yet counted; left in place, a later
            // FreeMediaType would release a reference that belongs to src.
            dst->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
    } else {
        dst->cbFormat = 0;
        dst->pbFormat = nullptr;
    }
    if (dst->pUnk)
        dst->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src)
{
    if (!src)
        return nullptr;
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt)
        return nullptr;
    if (FAILED(CopyMediaType(mt, src))) {
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE()
{
    // AM_MEDIA_TYPE() has zeroed the base by now; InitMediaType frees what the fields point to and
    // would otherwise free garbage.
    InitMediaType();
}

CMediaType::CMediaType(const GUID* major) : AM_MEDIA_TYPE()
{
    InitMediaType();
    if (major)
        majortype = *major;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& src) : AM_MEDIA_TYPE()
{
    InitMediaType();
    Set(src);
}

CMediaType::CMediaType(const CMediaType& src) : AM_MEDIA_TYPE()
{
    InitMediaType();
    Set(src);
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& src)
{
    Set(src);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& src)
{
    Set(src);
    return *this;
}

// On failure the object is the empty type and not a half copy. Constructors and assignments drop
// this result, so there a lack of memory shows only as an invalid type.
HRESULT CMediaType::Set(const AM_MEDIA_TYPE& src)
{
    // Freeing comes before copying, so a type assigned to itself would lose the block it is about
    // to copy.
    if (&src == this)
        return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &src);
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

// Sample size, the two flags and pUnk do not count: types that differ only there are equal.
bool CMediaType::operator==(const CMediaType& rhs) const
{
    return IsEqualGUID(majortype, rhs.majortype) && IsEqualGUID(subtype, rhs.subtype) &&
           IsEqualGUID(formattype, rhs.formattype) && cbFormat == rhs.cbFormat &&
           (cbFormat == 0 || memcmp(pbFormat, rhs.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG size)
{
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

bool CMediaType::SetFormat(const BYTE* format, ULONG len)
{
    if (len == 0) {
        ResetFormatBuffer();
        return true;
    }
    BYTE* block = AllocFormatBuffer(len);
    if (!block)
        return false;
    memcpy(block, format, len);
    return true;
}

// An equal length reuses the block, so pointers into it stay good; another length frees it. The
// old block goes only once the new one exists, so running out of memory changes nothing.
BYTE* CMediaType::AllocFormatBuffer(ULONG len)
{
    if (len == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    if (cbFormat == len) {
        memset(pbFormat, 0, len);
        return pbFormat;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(len));
    if (!block)
        return nullptr;
    memset(block, 0, len);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = len;
    return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG len)
{
    if (len == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(len));
    if (!block)
        return nullptr;
    memset(block, 0, len);
    // Growing from 4 to 10 bytes copies 4 and leaves 6 zero; shrinking from 10 to 4 copies the
    // first 4.
    if (pbFormat)
        memcpy(block, pbFormat, cbFormat < len ? cbFormat : len);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = len;
    return block;
}

void CMediaType::ResetFormatBuffer()
{
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType()
{
    FreeMediaType(*this);
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

bool CMediaType::IsPartiallySpecified() const
{
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(subtype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// Only partial's GUID_NULL fields are wildcards; a null field here fails against one that partial
// sets. Once partial names a format type the blocks must match too, so FORMAT_VideoInfo without a
// block rejects a candidate that carries an 88-byte VIDEOINFOHEADER.
bool CMediaType::MatchesPartial(const CMediaType* partial) const
{
    if (!IsEqualGUID(partial->majortype, GUID_NULL) && !IsEqualGUID(majortype, partial->majortype))
        return false;
    if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(subtype, partial->subtype))
        return false;
    if (!IsEqualGUID(partial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, partial->formattype))
            return false;
        if (cbFormat != partial->cbFormat)
            return false;
        if (cbFormat && memcmp(pbFormat, partial->pbFormat, cbFormat) != 0)
            return false;
    }
    return true;
}

const BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* mt)
{
    if (!mt || !mt->pbFormat)
        return nullptr;
    size_t offset = 0;
    size_t minimum = 0;
    if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo)) {
        offset = offsetof(VIDEOINFOHEADER, bmiHeader);
        minimum = sizeof(VIDEOINFOHEADER);
    } else if (IsEqualGUID(mt->formattype, FORMAT_MPEGVideo)) {
        offset = offsetof(MPEG1VIDEOINFO, hdr) + offsetof(VIDEOINFOHEADER, bmiHeader);
        // The sequence header at the end has a variable length, so a block may stop where it
        // starts; sizeof would count the placeholder array and reject such a block.
        minimum = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
    } else if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo2)) {
        offset = offsetof(VIDEOINFOHEADER2, bmiHeader);
        minimum = sizeof(VIDEOINFOHEADER2);
    } else if (IsEqualGUID(mt->formattype, FORMAT_MPEG2Video)) {
        offset = offsetof(MPEG2VIDEOINFO, hdr) + offsetof(VIDEOINFOHEADER2, bmiHeader);
        minimum = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    } else {
        return nullptr;
    }
    if (mt->cbFormat < minimum)
        return nullptr;
    return reinterpret_cast<const BITMAPINFOHEADER*>(mt->pbFormat + offset);
}

void InitVideoInfoType(CMediaType* mt, const GUID& subtype, LONG width, LONG height, WORD bitCount, DWORD compression,
                       REFERENCE_TIME avgTimePerFrame)
{
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&subtype);
    mt->SetFormatType(&FORMAT_VideoInfo);
    // The block comes back zeroed, so the rectangles and bit rates not set here are 0.
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return;
    vih->AvgTimePerFrame = avgTimePerFrame;
    BITMAPINFOHEADER& bih = vih->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = bitCount;
    bih.biCompression = compression;
    LONG absHeight = height < 0 ? -height : height;
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words or
    // 16 bytes, and 3 rows make 48. A negative height, a top-down picture, counts by its absolute
    // value.
    bih.biSizeImage = static_cast<DWORD>(((width * bitCount + 31) / 32) * 4 * absHeight);
    mt->SetSampleSize(bih.biSizeImage);
    mt->SetTemporalCompression(false);
}
