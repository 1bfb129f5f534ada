// The decoder filter between the harness source and a sink, for the filter
// tests: input types, the chain, and the test streams as samples.
#pragma once
#include "DsHarnessFixture.h"
#include "FilterPins.h"

#include <dvdmedia.h>
#include <gtest/gtest.h>

#include <cstring>

#include "StreamFiles.h"
#include "TvixDecGuids.h"
#include "VideoDecoderFilter.h"

namespace decodertest {
using namespace tvxguid;

// MPEG-2 input type with an MPEG2VIDEOINFO block holding `seq`.
inline CMediaType Mpeg2Type(const GUID& major, LONG w, LONG h, const Bytes& seq = {})
{
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&SubMpeg2Video);
    mt.SetFormatType(&FormatMpeg2Video);
    // MPEG2VIDEOINFO has five DWORDs between its VIDEOINFOHEADER2 and the sequence header: start
    // time code, header length, profile, level and flags. Hence the 20 here, the length at offset
    // 4 and the sequence bytes at offset 20.
    const ULONG size = sizeof(VIDEOINFOHEADER2) + 20 + ULONG(seq.size());
    BYTE* b = mt.AllocFormatBuffer(size);
    VIDEOINFOHEADER2* v = reinterpret_cast<VIDEOINFOHEADER2*>(b);
    // In units of 100 ns this is 40 ms, or 25 frames a second.
    v->AvgTimePerFrame = 400000;
    v->dwPictAspectRatioX = 4;
    v->dwPictAspectRatioY = 3;
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = w;
    v->bmiHeader.biHeight = h;
    const DWORD n = DWORD(seq.size());
    std::memcpy(b + sizeof(VIDEOINFOHEADER2) + 4, &n, 4);
    if (n)
        std::memcpy(b + sizeof(VIDEOINFOHEADER2) + 20, seq.data(), n);
    return mt;
}

// A sink that names itself the plain Video Renderer, which the decoder never
// tells of a new size.
struct PlainRendererSink : CTestSink {
    using CTestSink::CTestSink;
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = ClsidVideoRenderer;
        return S_OK;
    }
};

// A test calls Connect, then ConnectCaptions if it wants captions, then pauses the graph and calls
// SendAll. SetUp stops at creating the filter, so each test can choose its own types.
struct DecoderChain : HarnessFixture {
    void SetUp() override
    {
        OpenHarness();
        HRESULT hr = S_OK;
        decoder = static_cast<CVideoDecoderFilter*>(CVideoDecoderFilter::CreateInstance(nullptr, &hr));
        ASSERT_EQ(S_OK, hr);
        // Objects of the DirectShow base classes start with a count of zero; this query takes the
        // first reference.
        decoder->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    }
    void Connect(const CMediaType& input, const GUID& outSubtype, const GUID& outFormat = FormatVideoInfo,
                 bool plainRenderer = false)
    {
        source = new CTestSource({input}, 4, 1 << 20);
        // The GUIDs are captured by value because the sink may ask this question after the call's
        // parameters are gone.
        auto accept = [outSubtype, outFormat](const CMediaType& mt) {
            return IsEqualGUID(mt.subtype, outSubtype) && IsEqualGUID(mt.formattype, outFormat);
        };
        sink = plainRenderer ? new PlainRendererSink(accept) : new CTestSink(accept);
        graph->AddFilter(source, L"source");
        graph->AddFilter(filter, L"decoder");
        graph->AddFilter(sink, L"sink");
        // The input goes first: until it is connected the decoder answers a request for output
        // types with E_UNEXPECTED.
        ASSERT_EQ(S_OK, source->Connect(PinOf(filter, 0)));
        ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(filter, 1), sink->InputPin(), nullptr));
    }
    // A line-21 sink on "~CC".
    void ConnectCaptions()
    {
        captions = new CTestSink([](const CMediaType& mt) {
            return IsEqualGUID(mt.majortype, MediaLine21) && IsEqualGUID(mt.subtype, SubLine21Gop);
        });
        graph->AddFilter(captions, L"captions");
        ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(filter, 3), captions->InputPin(), nullptr));
    }
    // The filter's interface of that id, counted.
    template <class T> T* Query(const IID& iid)
    {
        // A failed query is reported without stopping the test, and the caller then gets null.
        // After a success the caller owes a Release.
        T* p = nullptr;
        EXPECT_EQ(S_OK, filter->QueryInterface(iid, reinterpret_cast<void**>(&p)));
        return p;
    }
    void TearDown() override { CloseHarness(); }
    void SendAll(const std::vector<Bytes>& samples)
    {
        for (size_t i = 0; i < samples.size(); ++i) {
            CTestSource::Sample s;
            s.data = samples[i];
            // Only the first sample is timed. The decoder has to work out the times of later
            // pictures, which the tests expect 400000 apart.
            s.timed = i == 0;
            s.start = 0;
            s.stop = 1;
            // A failed ASSERT leaves SendAll but not the test that called it, which goes on to its
            // own checks.
            ASSERT_EQ(S_OK, source->Send(s)) << "sample " << i;
        }
    }
    CVideoDecoderFilter* decoder = nullptr;
    CTestSource* source = nullptr;
    CTestSink* sink = nullptr;
    CTestSink* captions = nullptr;
};

inline std::vector<Bytes> PesOf(const char* name)
{
    return TransportPes(ReadFileBytes(StreamPath(name)), 0x100);
}

} // namespace decodertest
