// Filters built on the base for its own tests: a push source of numbered
// RGB32 frames, a transform that inverts them, an in-place filter that marks
// (and may skip) frames, and a property page. They report what they saw
// through ITvxTestFilter.
#pragma once
#include "TvxDShow.h"
#include "TestResource.h"

// {3D0C5E41-7F2A-4B8E-9C11-5A6B7C8D9E01} and following.
DEFINE_GUID(CLSID_TvxTestSource, 0x3d0c5e41, 0x7f2a, 0x4b8e, 0x9c, 0x11, 0x5a, 0x6b, 0x7c, 0x8d, 0x9e, 0x01);
DEFINE_GUID(CLSID_TvxTestInvert, 0x3d0c5e41, 0x7f2a, 0x4b8e, 0x9c, 0x11, 0x5a, 0x6b, 0x7c, 0x8d, 0x9e, 0x02);
DEFINE_GUID(CLSID_TvxTestStamp, 0x3d0c5e41, 0x7f2a, 0x4b8e, 0x9c, 0x11, 0x5a, 0x6b, 0x7c, 0x8d, 0x9e, 0x03);
DEFINE_GUID(CLSID_TvxTestPage, 0x3d0c5e41, 0x7f2a, 0x4b8e, 0x9c, 0x11, 0x5a, 0x6b, 0x7c, 0x8d, 0x9e, 0x04);
DEFINE_GUID(CLSID_TvxTestCapture, 0x3d0c5e41, 0x7f2a, 0x4b8e, 0x9c, 0x11, 0x5a, 0x6b, 0x7c, 0x8d, 0x9e, 0x05);
DEFINE_GUID(IID_ITvxTestFilter, 0x3d0c5e41, 0x7f2a, 0x4b8e, 0x9c, 0x11, 0x5a, 0x6b, 0x7c, 0x8d, 0x9e, 0x10);

struct TvxTestStats {
    LONG samples; // received (filters) or delivered (source)
    LONG timed;   // with a start and a stop time
    REFERENCE_TIME firstStart, lastStart, lastStop;
    LONG discontinuities;
    LONG endOfStreams;
    LONG beginFlushes, endFlushes, segments;
    LONG deliverFailures; // Deliver results other than S_OK
    HRESULT lastDeliver;
    LONG qualityMessages;
    LONG startStreaming, stopStreaming;
};

enum TvxTestSetting : LONG {
    TVX_FRAMES = 1,     // source: frames before end of stream
    TVX_SUBTYPE = 2,    // source: 0 RGB32, 1 YUY2
    TVX_SKIP_EVERY = 3, // stamp: Transform returns S_FALSE for every n-th frame
    TVX_FRAME_TIME = 4, // source: 100-ns units per frame
};

MIDL_INTERFACE("3D0C5E41-7F2A-4B8E-9C11-5A6B7C8D9E10")
ITvxTestFilter : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetStats(TvxTestStats * stats) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(LONG key, LONG value) = 0;
    // Source: flush downstream between two samples, as a seek does.
    virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
};

constexpr LONG kTestWidth = 160, kTestHeight = 120;
constexpr REFERENCE_TIME kTestFrameTime = 400000; // 25 frames a second

CUnknown* CreateTestSource(IUnknown* outer, HRESULT* hr);
CUnknown* CreateTestInvert(IUnknown* outer, HRESULT* hr);
CUnknown* CreateTestStamp(IUnknown* outer, HRESULT* hr);
CUnknown* CreateTestPage(IUnknown* outer, HRESULT* hr);
void TestVideoType(CMediaType* mt, const GUID& subtype);
