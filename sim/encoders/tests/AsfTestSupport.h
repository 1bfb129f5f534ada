// Helpers of the Windows Media writer's tests: a recording through the
// writer stand-in set up by a callback, and the file played back through
// Wine's own ASF reader into test sinks, to its end.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "AsfWriter.h"
#include "EncoderTestSupport.h"
#include "TvxAsfWriter.h"
#include "TvxOutsideIds.h"

namespace tvx::enc::test {

// {187463A0-5BB7-11D3-ACBE-0080C75E246E}
const GUID kClsidWMAsfReader = {0x187463A0, 0x5BB7, 0x11D3, {0xAC, 0xBE, 0x00, 0x80, 0xC7, 0x5E, 0x24, 0x6E}};

// Records `seconds` of 720 x 576 pictures at 25 per second and a 48 kHz
// tone through a writer set up by `configure`.
inline MediaInfo RecordAsf(tvx::rec::test::ScratchFolder& folder, const std::wstring& path, double seconds,
                           const std::function<void(IConfigAsfWriter*)>& configure)
{
    IBaseFilter* writer = nullptr;
    EXPECT_EQ(CoCreateInstance(TVX_CLSID_WMAsfWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&writer)),
              S_OK);
    if (!writer)
        return {};
    IConfigAsfWriter* config = Query<IConfigAsfWriter>(writer, TVX_IID_IConfigAsfWriter);
    EXPECT_NE(config, nullptr);
    if (configure)
        configure(config);
    config->Release();
    IFileSinkFilter* sink = Query<IFileSinkFilter>(writer, IID_IFileSinkFilter);
    EXPECT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    sink->Release();

    IGraphBuilder* graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    EXPECT_EQ(graph->AddFilter(writer, L"WMAsfWriter"), S_OK);
    CMediaType vt = VideoType(720, 576), at = PcmType(48000, 2);
    auto* video = new CTestSource({vt}, 4, 1 << 20);
    auto* audio = new CTestSource({at}, 4, 1 << 16);
    video->AddRef();
    audio->AddRef();
    Feeder feed;
    graph->AddFilter(video, L"Video");
    graph->AddFilter(audio, L"Audio");
    if (IPin* in = PinNamed(writer, L"Video Input 01")) {
        EXPECT_EQ(graph->ConnectDirect(video->OutputPin(), in, &vt), S_OK);
        feed.video = video;
    }
    if (IPin* in = PinNamed(writer, L"Audio Input 01")) {
        EXPECT_EQ(graph->ConnectDirect(audio->OutputPin(), in, &at), S_OK);
        feed.audio = audio;
    }
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(feed.Run(seconds), S_OK);
    IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
    long code = 0;
    EXPECT_EQ(events->WaitForCompletion(30000, &code), S_OK);
    events->Release();
    control->Stop();
    control->Release();
    graph->Release();
    video->Release();
    audio->Release();
    writer->Release();
    return ProbeMedia(path, folder.Path());
}

// What Wine's ASF reader delivered of a file, through its decoders, into
// one test sink per stream.
struct Playback {
    bool loaded = false;
    int outputs = 0;
    bool ended = false; // every stream reached its end of stream
    struct Stream {
        bool video = false;
        size_t samples = 0;
        int endOfStreams = 0;
        REFERENCE_TIME lastStart = -1; // of the last timed sample
    };
    std::vector<Stream> streams;
};

inline Playback PlayWithWineAsfReader(const std::wstring& path, long timeoutMs = 60000)
{
    Playback p;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* reader = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph))))
        return p;
    if (FAILED(CoCreateInstance(kClsidWMAsfReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&reader)))) {
        graph->Release();
        return p;
    }
    graph->AddFilter(reader, L"Reader");
    if (IFileSourceFilter* source = Query<IFileSourceFilter>(reader, IID_IFileSourceFilter)) {
        p.loaded = source->Load(path.c_str(), nullptr) == S_OK;
        source->Release();
    }
    std::vector<IPin*> outputs;
    IEnumPins* pins = nullptr;
    if (p.loaded && reader->EnumPins(&pins) == S_OK) {
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK)
            outputs.push_back(pin);
        pins->Release();
    }
    p.outputs = int(outputs.size());
    std::vector<CTestSink*> sinks;
    for (IPin* out : outputs) {
        // Decoded pictures and sound: the sinks count them, keeping no data.
        auto* sink = new CTestSink([](const CMediaType& mt) {
            return IsEqualGUID(*mt.Type(), MEDIATYPE_Video) ? IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_RGB24) ||
                                                                  IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_RGB32) ||
                                                                  IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_YV12) ||
                                                                  IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_YUY2)
                                                            : IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_PCM);
        });
        sink->AddRef();
        sink->keepBytes = 0;
        graph->AddFilter(sink, nullptr);
        EXPECT_EQ(graph->Connect(out, sink->InputPin()), S_OK);
        sinks.push_back(sink);
        out->Release();
    }
    // The test sinks send no EC_COMPLETE: the end is each sink's end of
    // stream.
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    if (p.loaded && control && SUCCEEDED(control->Run())) {
        const DWORD begun = GetTickCount();
        for (;;) {
            bool all = !sinks.empty();
            for (CTestSink* sink : sinks) {
                CAutoLock lock(&sink->lock);
                all = all && sink->endOfStreams > 0;
            }
            if (all) {
                p.ended = true;
                break;
            }
            if (GetTickCount() - begun > DWORD(timeoutMs))
                break;
            Sleep(50);
        }
    }
    if (control) {
        control->Stop();
        control->Release();
    }
    for (CTestSink* sink : sinks) {
        CAutoLock lock(&sink->lock);
        Playback::Stream s;
        s.video = IsEqualGUID(*sink->InputPin()->CurrentMediaType().Type(), MEDIATYPE_Video);
        s.samples = sink->samples.size();
        s.endOfStreams = sink->endOfStreams;
        for (const auto& r : sink->samples)
            if (SUCCEEDED(r.timeResult))
                s.lastStart = r.start;
        p.streams.push_back(s);
    }
    reader->Release();
    graph->Release();
    for (CTestSink* sink : sinks)
        sink->Release();
    return p;
}

// Wine's ASF reader plays `path` to its end: a picture and a sound stream,
// both ended, with `rate` pictures a second over about `seconds`.
inline void ExpectPlaysToTheEnd(const std::wstring& path, double seconds, double rate = 25)
{
    const Playback p = PlayWithWineAsfReader(path);
    ASSERT_TRUE(p.loaded);
    EXPECT_EQ(p.outputs, 2);
    EXPECT_TRUE(p.ended);
    ASSERT_EQ(p.streams.size(), 2u);
    for (const Playback::Stream& s : p.streams) {
        SCOPED_TRACE(s.video ? "video" : "audio");
        EXPECT_EQ(s.endOfStreams, 1);
        if (s.video)
            EXPECT_NEAR(double(s.samples), seconds * rate, rate * 0.2);
        else
            EXPECT_GT(s.samples, 0u);
        EXPECT_NEAR(double(s.lastStart) / 1e7, seconds, 0.3);
    }
}

} // namespace tvx::enc::test
