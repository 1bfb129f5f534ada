// IMediaSeeking of the stand-ins that seek in media time at rate 1 only:
// the format, rate and preroll answers they share. A filter gives its
// capabilities, duration, current position and SetPositions.
#pragma once
#include "TvxDShow.h"

// Answers the IMediaSeeking calls that do not depend on a particular stream and derives the others
// from what the filter supplies. The capability check masks the request with GetCapabilities, and
// the stop position and the end of the available range both come from GetDuration. It keeps no
// state, so it needs no lock of its own. It stays abstract until a filter implements the four
// methods it leaves open.
class CMediaTimeSeeking : public IMediaSeeking {
public:
    STDMETHODIMP CheckCapabilities(DWORD* caps) override
    {
        if (!caps)
            return E_POINTER;
        DWORD own = 0;
        GetCapabilities(&own);
        // The request is saved before masking, because the result depends on whether a bit was
        // lost. Two bits asked and one supported leaves that one in *caps and gives S_FALSE; none
        // left of a nonzero request gives E_FAIL.
        const DWORD asked = *caps;
        *caps &= own;
        return *caps == asked ? S_OK : (*caps ? S_FALSE : E_FAIL);
    }
    STDMETHODIMP IsFormatSupported(const GUID* format) override
    {
        return format && IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
    }
    STDMETHODIMP QueryPreferredFormat(GUID* format) override
    {
        if (!format)
            return E_POINTER;
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    STDMETHODIMP GetTimeFormat(GUID* format) override { return QueryPreferredFormat(format); }
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
    STDMETHODIMP SetTimeFormat(const GUID* format) override
    {
        return format && IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
    }
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override { return GetDuration(stop); }
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override
    {
        if (!target)
            return E_POINTER;
        // A null format passes as media time, so equal units on both sides let the value go
        // through unchanged.
        if ((targetFormat && !IsEqualGUID(*targetFormat, TIME_FORMAT_MEDIA_TIME)) ||
            (sourceFormat && !IsEqualGUID(*sourceFormat, TIME_FORMAT_MEDIA_TIME)))
            return E_INVALIDARG;
        *target = source;
        return S_OK;
    }
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override
    {
        // Either pointer may be null when the caller wants only the other value.
        if (current)
            GetCurrentPosition(current);
        if (stop)
            GetDuration(stop);
        return S_OK;
    }
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override
    {
        if (earliest)
            *earliest = 0;
        return latest ? GetDuration(latest) : S_OK;
    }
    STDMETHODIMP SetRate(double rate) override { return rate == 1.0 ? S_OK : E_INVALIDARG; }
    STDMETHODIMP GetRate(double* rate) override
    {
        if (!rate)
            return E_POINTER;
        *rate = 1.0;
        return S_OK;
    }
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override
    {
        if (!preroll)
            return E_POINTER;
        *preroll = 0;
        return S_OK;
    }
};
