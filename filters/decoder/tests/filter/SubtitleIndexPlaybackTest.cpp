// Subtitle index files under Wine: written while the decoder decodes a DVB
// subtitle stream, and played back beside a recording that Wine's file
// source reads, through its MPEG-1 splitter, in a real filter graph.
#include <gtest/gtest.h>

#include <windows.h>

#include <strmif.h>

#include "DecoderChain.h"
#include "DvbSubtitle.h"
#include "SubtitleIndex.h"
#include "SubtitleStreams.h"

using namespace decodertest;
using namespace subtest;

namespace {

// A prepared subtitle index is placed beside a copied video file, and the decoder has to find it
// through the graph's file source and draw its box. BoxItems makes the subtitle by running
// generated segments through the real DVB decoder, and the index writer stores it under the
// video's base name. CPullParser then links the pulling file source to the pushing decoder, so the
// test controls when data flows. The index must be written before the graph is connected, and the
// graph paused before Push is called.
std::string TempDir()
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string d = std::string(dir) + "tvx_index_play";
    CreateDirectoryA(d.c_str(), nullptr);
    return d + "\\";
}

// One display set of a white box at (40, 200), 100 x 4, on a 352 x 288 picture.
std::vector<tvxsub::DisplayItem> BoxItems()
{
    // Two runs of 100 pixels make one field, and the same bytes are used for both fields, which
    // gives the four rows.
    Bytes top = String2({{1, 100}});
    Append(&top, EndOfLine());
    Append(&top, String2({{1, 100}}));
    Bytes s = PageComposition(1, 10, 0, 1, {{1, 40, 200}});
    Append(&s, RegionComposition(1, 1, 0, 200, 10, 1, 3, {{5, 0, 0}}));
    Append(&s, ObjectData(1, 5, 0, top, top));
    Append(&s, EndOfDisplaySet(1));
    const Bytes pes = SubtitlePes(s, 0);
    tvxsub::CDvbSubtitleDecoder dec;
    std::vector<tvxsub::DisplayItem> items;
    // The callback moves the items out of the set it is handed. It writes to a local by reference,
    // so this relies on the call being made before ParseSubtitlePes returns.
    dec.ParseSubtitlePes(pes.data(), pes.size(), 0, 0, [&](tvxsub::DisplaySet&& set) { items = std::move(set.items); });
    return items;
}

// A parser stand-in between the file source and "Video": pulls the whole
// elementary stream through IAsyncReader and pushes it on as MPEG-1 video.
class CPullParser : public CBaseFilter {
    struct In : CBaseInputPin {
        In(CPullParser* f, CCritSec* lock, HRESULT* hr) : CBaseInputPin(L"pull in", f, lock, hr, L"Input") {}
        HRESULT CheckMediaType(const CMediaType* mt) override
        {
            return IsEqualGUID(mt->majortype, MediaStream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        HRESULT CompleteConnect(IPin* pin) override
        {
            // Returning this result makes the connection fail when the upstream pin cannot be
            // pulled from. On success the pin owns a reference to the reader.
            return pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader));
        }
        HRESULT BreakConnect() override
        {
            // The base classes also call BreakConnect after a failed attempt, when no reader was
            // obtained. Clearing the pointer prevents a second release and lets Push see that
            // nothing is connected.
            if (reader)
                reader->Release();
            reader = nullptr;
            return CBaseInputPin::BreakConnect();
        }
        IAsyncReader* reader = nullptr;
    };
    struct Out : CBaseOutputPin {
        Out(CPullParser* f, CCritSec* lock, HRESULT* hr) : CBaseOutputPin(L"pull out", f, lock, hr, L"Output") {}
        HRESULT GetMediaType(int position, CMediaType* mt) override
        {
            // One type is offered, at position 0; the two return codes tell a bad index from the
            // end of the list.
            if (position < 0)
                return E_INVALIDARG;
            if (position > 0)
                return VFW_S_NO_MORE_ITEMS;
            mt->InitMediaType();
            mt->SetType(&MediaVideo);
            mt->SetSubtype(&SubMpeg1Payload);
            mt->SetFormatType(&FormatVideoInfo);
            VIDEOINFOHEADER* v = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
            // The new format block is not cleared by the allocation, so fields not set below would
            // hold garbage.
            std::memset(v, 0, sizeof *v);
            // 400000 units of 100 ns are 40 ms, or 25 pictures per second.
            v->AvgTimePerFrame = 400000;
            v->bmiHeader.biSize = sizeof v->bmiHeader;
            v->bmiHeader.biWidth = 352;
            v->bmiHeader.biHeight = 288;
            return S_OK;
        }
        HRESULT CheckMediaType(const CMediaType* mt) override
        {
            return IsEqualGUID(mt->subtype, SubMpeg1Payload) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
        {
            // Two buffers of 64 KiB, whatever the decoder asks for. The allocator may settle on
            // another size, so Push goes by each sample's own GetSize.
            ALLOCATOR_PROPERTIES want = {2, 1 << 16, 1, 0}, got{};
            return allocator->SetProperties(&want, &got);
        }
    };

public:
    // Filter and pins share m_lock. The base class is built before the lock, so only its address
    // is passed on here.
    CPullParser() : CBaseFilter(L"pull parser", nullptr, &m_lock, CLSID_NULL)
    {
        HRESULT hr = S_OK;
        m_in = new In(this, &m_lock, &hr);
        m_out = new Out(this, &m_lock, &hr);
    }
    ~CPullParser() override
    {
        delete m_in;
        delete m_out;
    }
    int GetPinCount() override { return 2; }
    // Pin 0 is the input and pin 1 the output; the connections in the test rely on this order.
    // Other indexes give null.
    CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(m_in) : n == 1 ? m_out : nullptr; }
    // Runs on the caller's thread and returns once the whole file is delivered or a step fails. It
    // needs both pins connected and the graph paused, because an uncommitted allocator hands out
    // no buffers.
    HRESULT Push()
    {
        LONGLONG total = 0, available = 0;
        if (!m_in->reader || FAILED(m_in->reader->Length(&total, &available)))
            return E_FAIL;
        for (LONGLONG at = 0; at < total;) {
            IMediaSample* s = nullptr;
            HRESULT hr = m_out->GetDeliveryBuffer(&s, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            BYTE* p = nullptr;
            s->GetPointer(&p);
            // The last block is cut to what remains: a file of 150000 bytes goes out as 65536,
            // 65536 and 18928.
            const LONG n = LONG(std::min<LONGLONG>(s->GetSize(), total - at));
            hr = m_in->reader->SyncRead(at, n, p);
            s->SetActualDataLength(n);
            // Only the first sample carries a time; the later ones continue the same byte stream
            // without one.
            if (at == 0) {
                REFERENCE_TIME t0 = 0, t1 = 1;
                s->SetTime(&t0, &t1);
            }
            if (SUCCEEDED(hr))
                hr = m_out->Deliver(s);
            // Released on failure as well: with only two buffers, kept samples would soon leave
            // GetDeliveryBuffer waiting for good.
            s->Release();
            if (FAILED(hr))
                return hr;
            at += n;
        }
        return S_OK;
    }

private:
    CCritSec m_lock;
    In* m_in;
    Out* m_out;
};

TEST(SubtitleIndexPlayback, IndexBesideTheFileSourceIsShown)
{
    CoInitialize(nullptr);
    const std::string dir = TempDir();
    const std::string media = dir + "show.m1v";
    // FALSE lets the copy replace a file from an earlier run.
    ASSERT_TRUE(CopyFileA(StreamPath("m1_352p.es").c_str(), media.c_str(), FALSE));
    {
        // The inner block destroys the writer before the graph is built, so the decoder meets a
        // finished index. Its base name "show" matches show.m1v, which is how the two belong
        // together.
        tvxsub::CSubtitleIndexWriter w;
        w.Open(dir + "show");
        ASSERT_TRUE(w.IsOpen());
        ASSERT_TRUE(w.Write(1500, 60000, 0, BoxItems())); // loads as [0, 58500) ms
    }
    CTestGraph* graph = new CTestGraph;
    // The test holds its own reference to the graph, and the release at the end must bring the
    // count to 0, which shows that nothing still holds the graph.
    graph->NonDelegatingAddRef();
    IBaseFilter* reader = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(ClsidAsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&reader)));
    IFileSourceFilter* file = nullptr;
    ASSERT_EQ(S_OK, reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file)));
    const std::wstring wide(media.begin(), media.end());
    ASSERT_EQ(S_OK, file->Load(wide.c_str(), nullptr));
    file->Release();
    auto* parser = new CPullParser;
    HRESULT hr = S_OK;
    auto* decoder = static_cast<CVideoDecoderFilter*>(CVideoDecoderFilter::CreateInstance(nullptr, &hr));
    IBaseFilter* dec = nullptr;
    // This reference keeps the filter alive while the test uses the plain decoder pointer, up to
    // the release near the end.
    decoder->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&dec));
    // Accepting only I420 fixes the output layout, so the check below can read luma straight from
    // the start of the buffer.
    auto* sink = new CTestSink([](const CMediaType& mt) { return IsEqualGUID(mt.subtype, SubI420) != FALSE; });
    graph->AddFilter(reader, L"source");
    graph->AddFilter(parser, L"parser");
    graph->AddFilter(dec, L"decoder");
    graph->AddFilter(sink, L"sink");
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(reader, 0), PinOf(parser, 0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(parser, 1), PinOf(dec, 0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(dec, 1), sink->InputPin(), nullptr));

    int state = 0;
    // Asked before any data has been sent, so the index must have been found through the connected
    // file source alone.
    ASSERT_EQ(S_OK, decoder->GetIndexState(&state));
    EXPECT_EQ(1, state) << "the index beside the file source's file";
    ASSERT_EQ(S_OK, graph->PauseAll());
    EXPECT_EQ(S_OK, parser->Push());
    EXPECT_GT(decoder->TakeDeliveredFrames(), 0);
    graph->StopAll();
    ASSERT_FALSE(sink->samples.empty());
    const Bytes& d = sink->samples[0].data;
    ASSERT_GE(d.size(), size_t(352 * 288));
    // Four rows of 100 columns give 400 white pixels. The index entry covers [0, 58500) ms, so the
    // first picture already has to show the box.
    int white = 0;
    for (int y = 200; y < 204; ++y)
        for (int x = 40; x < 140; ++x)
            white += d[size_t(y) * 352 + x] == 235;
    EXPECT_EQ(400, white);
    // Stopping forgets the index; it is loaded again on request.
    ASSERT_EQ(S_OK, decoder->GetIndexState(&state));
    EXPECT_EQ(1, state);

    // The test's own references go first, then the graph lets go of its filters. COM is closed
    // last, when no object from it is in use any more.
    dec->Release();
    reader->Release();
    graph->RemoveAll();
    EXPECT_EQ(0u, graph->NonDelegatingRelease());
    CoUninitialize();
}

} // namespace
