// A harness graph around the demultiplexer stand-in: a test source feeding
// its input, test sinks on the pins a test makes, streams fed in chunks.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DsHarness.h"
#include "Mpeg2Demux.h"

namespace tvx::sim::test {

inline CMediaType StreamType(const GUID& subtype = MEDIASUBTYPE_MPEG2_TRANSPORT)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Stream);
    mt.SetSubtype(&subtype);
    return mt;
}

inline CMediaType SimpleType(const GUID& major, const GUID& sub)
{
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&sub);
    return mt;
}

template <class T> T* Query(IUnknown* unk, REFIID iid)
{
    T* p = nullptr;
    return unk && SUCCEEDED(unk->QueryInterface(iid, reinterpret_cast<void**>(&p))) ? p : nullptr;
}

// The pin of that name; the filter keeps it alive.
inline IPin* PinNamed(IBaseFilter* f, const wchar_t* name)
{
    IPin* pin = nullptr;
    if (FAILED(f->FindPin(name, &pin)) || !pin)
        return nullptr;
    pin->Release();
    return pin;
}

inline std::vector<PID_MAP> PidsOf(IPin* pin)
{
    std::vector<PID_MAP> out;
    IMPEG2PIDMap* map = Query<IMPEG2PIDMap>(pin, IID_IMPEG2PIDMap);
    IEnumPIDMap* e = nullptr;
    if (map && SUCCEEDED(map->EnumPIDMap(&e))) {
        ULONG n = 0;
        e->Next(0, nullptr, &n);
        out.resize(n);
        ULONG got = 0;
        if (n)
            e->Next(n, out.data(), &got);
        out.resize(got);
        e->Release();
    }
    if (map)
        map->Release();
    return out;
}

inline HRESULT MapPid(IPin* pin, ULONG pid, MEDIA_SAMPLE_CONTENT content)
{
    IMPEG2PIDMap* map = Query<IMPEG2PIDMap>(pin, IID_IMPEG2PIDMap);
    if (!map)
        return E_NOINTERFACE;
    HRESULT hr = map->MapPID(1, &pid, content);
    map->Release();
    return hr;
}

inline HRESULT UnmapPid(IPin* pin, ULONG pid)
{
    IMPEG2PIDMap* map = Query<IMPEG2PIDMap>(pin, IID_IMPEG2PIDMap);
    if (!map)
        return E_NOINTERFACE;
    HRESULT hr = map->UnmapPID(1, &pid);
    map->Release();
    return hr;
}

// source -> filters under test -> sinks; all released at the end, and the
// live objects are back to where they were.
struct HarnessChain : ::testing::Test {
    void SetUp() override
    {
        baseline = CBaseObject::ObjectsActive();
        graph = new CTestGraph;
        graph->NonDelegatingAddRef();
    }
    void TearDown() override
    {
        graph->StopAll();
        for (IUnknown* u : held)
            u->Release();
        held.clear();
        demuxes.clear();
        graph->RemoveAll();
        EXPECT_EQ(graph->NonDelegatingRelease(), 0u);
        EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
    }
    // Adds a filter made by a class factory function; returns its IBaseFilter.
    IBaseFilter* Add(CUnknown* (*create)(IUnknown*, HRESULT*), const wchar_t* name)
    {
        HRESULT hr = S_OK;
        CUnknown* obj = create(nullptr, &hr);
        EXPECT_EQ(hr, S_OK);
        IBaseFilter* f = nullptr;
        obj->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
        held.push_back(f);
        graph->AddFilter(f, name);
        if (auto* demux = dynamic_cast<CMpeg2Demux*>(obj))
            demuxes.push_back(demux);
        return f;
    }
    // The demultiplexer delivers on a thread per pin: waits until the sinks
    // have what was sent, handling this thread's window messages meanwhile
    // (a filter downstream may send to a window of the test's thread).
    void Settle()
    {
        for (CMpeg2Demux* d : demuxes)
            while (!d->WaitForDeliveries(10)) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
    }
    CTestSource* AddSource(const CMediaType& mt)
    {
        source = new CTestSource({mt}, 4, 65536);
        graph->AddFilter(source, L"source");
        return source;
    }
    CTestSink* AddSink(IPin* out, const wchar_t* name = L"sink")
    {
        auto* sink = new CTestSink;
        graph->AddFilter(sink, name);
        EXPECT_EQ(graph->ConnectDirect(out, sink->InputPin(), nullptr), S_OK) << "connecting " << name;
        return sink;
    }
    // Sends the bytes in chunks; between chunks `between(index)` may change
    // the graph.
    void Feed(const std::vector<uint8_t>& s, size_t chunk, const std::function<void(size_t)>& between = {})
    {
        for (size_t i = 0, k = 0; i < s.size(); i += chunk, ++k) {
            if (between)
                between(k);
            CTestSource::Sample smp;
            smp.data.assign(s.begin() + i, s.begin() + std::min(s.size(), i + chunk));
            smp.timed = false;
            smp.discontinuity = false;
            ASSERT_EQ(source->Send(smp), S_OK);
            Settle();
        }
    }
    long baseline = 0;
    CTestGraph* graph = nullptr;
    CTestSource* source = nullptr;
    std::vector<IUnknown*> held;
    std::vector<CMpeg2Demux*> demuxes;
};

} // namespace tvx::sim::test
