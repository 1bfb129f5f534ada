// Stopping a transform filter while its streaming thread waits inside
// Receive for an output buffer that downstream still holds: Stop must wake
// that thread (by decommitting the pools) rather than wait for it.
#include "DsHarness.h"
#include "TestFilters.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

CMediaType Rgb32()
{
    CMediaType mt;
    InitVideoInfoType(&mt, MEDIASUBTYPE_RGB32, kTestWidth, kTestHeight, 32, BI_RGB, kTestFrameTime);
    return mt;
}

IPin* PinOf(IBaseFilter* f, int n)
{
    IEnumPins* pins = nullptr;
    f->EnumPins(&pins);
    IPin* pin = nullptr;
    pins->Skip(n);
    pins->Next(1, &pin, nullptr);
    pins->Release();
    pin->Release(); // the filter keeps it alive
    return pin;
}

// A copying transform with one output buffer that signals when a sample
// has entered Receive (the receive lock is held from then on).
class CHoldingTransform : public CTransformFilter {
public:
    CHoldingTransform() : CTransformFilter(L"holding transform", nullptr, GUID_NULL)
    {
        entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~CHoldingTransform() override { CloseHandle(entered); }
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        return IsEqualGUID(mt->subtype, MEDIASUBTYPE_RGB32) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override { return CheckInputType(out); }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *mt = m_pInput->CurrentMediaType();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        ALLOCATOR_PROPERTIES want = *request, got{};
        want.cBuffers = 1;
        want.cbBuffer = 4 * kTestWidth * kTestHeight;
        if (want.cbAlign < 1)
            want.cbAlign = 1;
        HRESULT hr = allocator->SetProperties(&want, &got);
        return FAILED(hr) ? hr : got.cBuffers == 1 ? S_OK : E_FAIL;
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        BYTE *src = nullptr, *dst = nullptr;
        in->GetPointer(&src);
        out->GetPointer(&dst);
        const LONG n = std::min(in->GetActualDataLength(), out->GetSize());
        memcpy(dst, src, n);
        out->SetActualDataLength(n);
        return S_OK;
    }
    HRESULT Receive(IMediaSample* sample) override
    {
        SetEvent(entered);
        return CTransformFilter::Receive(sample);
    }
    HANDLE entered;
};

TEST(TransformStop, WakesAStreamingThreadWaitingForAnOutputBuffer)
{
    const long baseline = CBaseObject::ObjectsActive();
    auto* graph = new CTestGraph;
    graph->NonDelegatingAddRef();
    auto* source = new CTestSource({Rgb32()}, 1, 4 * kTestWidth * kTestHeight);
    auto* transform = new CHoldingTransform;
    auto* sink = new CTestSink;
    graph->AddFilter(source, L"source");
    graph->AddFilter(transform, L"transform");
    graph->AddFilter(sink, L"sink");
    ASSERT_EQ(source->Connect(PinOf(transform, 0)), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(transform, 1), sink->InputPin(), nullptr), S_OK);
    ASSERT_TRUE(sink->UsesOwnAllocator());
    ASSERT_EQ(graph->PauseAll(), S_OK);

    // Downstream holds the only output buffer, as a renderer holds the
    // picture it shows.
    IMediaSample* held = nullptr;
    ASSERT_EQ(sink->OwnAllocator()->GetBuffer(&held, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);

    HRESULT sent = S_OK;
    std::thread streaming([&] {
        std::vector<BYTE> frame(4 * kTestWidth * kTestHeight, 0x5A);
        sent = source->SendBytes(frame.data(), static_cast<long>(frame.size()), 0, kTestFrameTime);
    });
    ASSERT_EQ(WaitForSingleObject(transform->entered, 10000), WAIT_OBJECT_0);

    HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HRESULT stopResult = E_FAIL;
    std::thread stopper([&] {
        stopResult = transform->Stop();
        SetEvent(stopped);
    });
    // Stop returns without the held buffer coming back; a Stop that waits
    // for the streaming thread first would wait here for ever.
    EXPECT_EQ(WaitForSingleObject(stopped, 10000), WAIT_OBJECT_0) << "Stop waited for the streaming thread";
    held->Release();
    stopper.join();
    streaming.join();
    CloseHandle(stopped);
    EXPECT_EQ(stopResult, S_OK);
    EXPECT_TRUE(FAILED(sent)) << std::hex << sent;
    EXPECT_TRUE(sink->samples.empty());

    graph->StopAll();
    graph->RemoveAll();
    EXPECT_EQ(graph->NonDelegatingRelease(), 0u);
    EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
}

} // namespace
