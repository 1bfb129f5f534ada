// CHybridAnalogCapture: the picture filters behind the capture pin, the
// connections to the renderer and to the recorder by graph mode, the
// closed-caption path and the snapshot.
#include "HybridAnalogCapture.h"

#include "GraphCommands.h"
#include "GraphManager.h"
#include "GraphSnapshot.h"
#include "HybridCaptureParts.h"
#include "LastError.h"
#include "RecorderTarget.h"
#include "SnapCpuFeatures.h"
#include "VideoRendererComponent.h"

namespace {

// Links the capture filter's outputs to a renderer or a recorder, in the way m_nMode selects. For
// a renderer, the capture format is set first, then the picture runs through the deinterlacer into
// the Smart Tee, whose "Preview" pin feeds the scale filter and the display. The tee's "Capture"
// pin is left for the recorder, so in record mode the renderer has to be connected before the
// recorder. Time-shift drops the tee and feeds the encoder from the deinterlacer. Captions take a
// separate branch from the capture filter, and snapshots come from the deinterlacer's interface.
constexpr uint32_t kNoiseFilterFast = 17;
// These are starting values only: SetNoiseReduction sends the same 1 for level 0 and uses 17 as
// the low part of its other words.
constexpr uint32_t kNoiseFilterPlain = 1;

} // namespace

// ------------------------------------------------------- picture filters

int CHybridAnalogCapture::CreateSnapshotFilter(const char* pszName, int nBypass)
{
    // The settings interface is dropped before the filter it belongs to. A filter that was already
    // linked is replaced by an unconnected one, so the caller has to connect it again.
    m_pScalerControl.Reset();
    RemoveAndRelease(m_pbfScaler);
    if (!CreateFilter(CLSID_TvixScaleFilter, m_pbfScaler, pszName)) {
        g_LastError.SetError(LASTERR_ANALOG_SNAPSHOT_FILTER);
        return 0;
    }
    // A filter without the settings interface is still accepted, which is why users of
    // m_pScalerControl test it first.
    if (m_pScalerControl.QueryFrom(m_pbfScaler, IID_ITvixScaleSettings) == S_OK && m_pScalerControl)
        m_pScalerControl->SetBypass(nBypass);
    else
        m_pScalerControl.Reset();
    return 1;
}

// Can be called repeatedly, since only missing filters are made. That matters because the
// decompressor path removes the scale filter and time-shift removes the Smart Tee.
int CHybridAnalogCapture::AddSnapshotFilters()
{
    if (!m_pGraph)
        return 0;
    if (!m_pbfDeinterlacer) {
        if (!CreateFilter(TVX_CLSID_TvixSnapShot, m_pbfDeinterlacer, "Telvix Snapshot (DI)")) {
            g_LastError.SetError(LASTERR_ANALOG_SNAPSHOT_FILTER);
            return 0;
        }
        m_pDeinterlacerSnap.Reset();
        if (m_pDeinterlacerSnap.QueryFrom(m_pbfDeinterlacer, TVX_IID_ITvixSnapShot) != S_OK)
            m_pDeinterlacerSnap.Reset();
        // Either CPU feature is enough for the fast value. It is set only when the filter is
        // created, so later calls keep a level chosen in the meantime.
        const bool fast = (m_nCpuFeatures & (tvxsnap::kCpuAmd3dNowExt | tvxsnap::kCpuIntegerSse)) != 0;
        if (m_pDeinterlacerSnap)
            m_pDeinterlacerSnap->SetNoiseFilter(fast ? kNoiseFilterFast : kNoiseFilterPlain);
    }
    if (!m_pbfScaler && !CreateSnapshotFilter("Telvix Snapshot", 0))
        return 0;
    if (!m_pbfSmartTee && !CreateFilter(CLSID_SmartTee, m_pbfSmartTee, "Smart Tee Filter")) {
        g_LastError.SetError(LASTERR_ANALOG_SMART_TEE);
        return 0;
    }
    // The sound renderer's clock becomes the graph's clock, so the picture is timed by the sound.
    // If either interface is missing, the graph keeps the clock it has.
    if (m_pbfAudioRenderer) {
        TvxComPtr<IReferenceClock> clock;
        TvxComPtr<IMediaFilter> graph;
        if (clock.QueryFrom(m_pbfAudioRenderer, IID_IReferenceClock) == S_OK && clock &&
            graph.QueryFrom(m_pGraph, IID_IMediaFilter) == S_OK && graph)
            graph->SetSyncSource(clock);
    }
    return 1;
}

int CHybridAnalogCapture::ConnectCapturePinTo(IBaseFilter* pFilter)
{
    TvxComPtr<IPin> out;
    if (!m_pBuilder || !m_pGraph || !pFilter ||
        m_pBuilder->FindPin(m_pAnalogCaptureFilter, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0,
                            out.Put()) != S_OK ||
        !out)
        return 0;
    const auto in = TvxComPtr<IPin>::Adopt(FindFreePin(pFilter, TRUE, nullptr, 0, nullptr));
    // Connect may put converting filters between the two pins, unlike ConnectDirect.
    return in && m_pGraph->Connect(out, in) == S_OK ? 1 : 0;
}

// ---------------------------------------------------------- connections

int CHybridAnalogCapture::Connect(CGraphComponent* pNext)
{
    // The kind selects the path, and the cast then checks that the object really has the matching
    // class. Other kinds, a mismatch or a missing capture filter give 0.
    if (!pNext)
        return 0;
    if (pNext->m_nKind == GC_KIND_RENDERER) {
        auto* renderer = dynamic_cast<CVideoRendererComponent*>(pNext);
        return renderer && m_pAnalogCaptureFilter ? ConnectToRenderer(renderer) : 0;
    }
    if (pNext->m_nKind == GC_KIND_ENCODER) {
        auto* recorder = dynamic_cast<CRecorderTarget*>(pNext);
        return recorder && m_pAnalogCaptureFilter ? ConnectToRecorder(recorder) : 0;
    }
    return 0;
}

int CHybridAnalogCapture::ConnectToRenderer(CVideoRendererComponent* pRenderer)
{
    if (!AddSnapshotFilters())
        return 0;
    // Must come before the size is copied below, because it fills in a missing preview size.
    ReadFirstCapability();
    ApplyFrameRate();
    HAC_SIZE size = m_PreviewSize;
    // Outside preview mode the record size wins unless the preview size is switched on and covers
    // it both ways. A preview of 720x480 stays with a record size of 640x480 but gives way to
    // 720x576.
    if (m_nMode != GM_MODE_PREVIEW) {
        const bool keepPreview = m_bPreviewSizeOn && m_PreviewSize.width >= m_RecordSize.width &&
                                 m_PreviewSize.height >= m_RecordSize.height;
        if (!keepPreview)
            size = m_RecordSize;
    }
    // Set before any pin is connected, because connecting fixes the media type. A refused size
    // does not stop the connection; the driver's own format is used then.
    SetCaptureSize(size.width, size.height);

    if (!ConnectCapturePinTo(m_pbfDeinterlacer))
        return 0;
    // The bypass turns the work of both picture filters off but leaves them in the chain, so the
    // links are the same either way.
    if (m_bAnalogBypass) {
        if (m_pScalerControl)
            m_pScalerControl->SetBypass(1);
        if (m_pDeinterlacerSnap)
            m_pDeinterlacerSnap->SetNoiseFilter(0);
    } else if (m_pScalerControl) {
        m_pScalerControl->SetBypass(0);
    }
    // Two outputs of the tee are told apart by name. "Capture" stays unconnected here.
    if (!ConnectPins(m_pbfDeinterlacer, nullptr, m_pbfSmartTee, nullptr) ||
        !ConnectPins(m_pbfSmartTee, "Preview", m_pbfScaler, nullptr))
        return 0;

    int result = 0;
    if (pRenderer->m_pbfVMR || pRenderer->m_pbfVideoRenderer) {
        // With the own audio pin in record mode, no sound path is asked for yet: ConnectToRecorder
        // builds the recording one later. In time-shift mode nothing is built here for the same
        // reason.
        if (m_bAudioPreview && HasAudioPin()) {
            if (m_nMode == GM_MODE_PREVIEW)
                BuildAudioBufferPath(HAC_SOUND_PREVIEW);
            else if (m_nMode == GM_MODE_RECORD)
                BuildAudioBufferPath(HAC_SOUND_NONE);
        } else {
            const int32_t kind = m_nMode == GM_MODE_PREVIEW  ? HAC_SOUND_PREVIEW
                                 : m_nMode == GM_MODE_RECORD ? HAC_SOUND_RECORD
                                                             : HAC_SOUND_TIMESHIFT;
            // The sound result is not looked at, so a picture without sound still counts as
            // connected.
            BuildAudioCapturePath(kind);
        }
        result = ConnectPicture(pRenderer);
    }
    // Written a second time, now that the pins have negotiated their formats.
    ApplyFrameRate();
    return result;
}

int CHybridAnalogCapture::RenderCaptions(IBaseFilter* pSink)
{
    // Needs both the flag and the decoder, so SetClosedCaptions has to create the decoder before
    // this can do anything.
    if (!m_bClosedCaptions || !m_pbfCCDecoder)
        return 0;
    // The raw VBI through the decoder; else the caption pin, through the
    // decoder or straight to the Line 21 decoder that the graph places. A
    // try that fails half way leaves links behind: they go first.
    const auto undo = [&] {
        DisconnectFilter(m_pbfCCDecoder);
        for (const GUID* category : {&PIN_CATEGORY_VBI, &PIN_CATEGORY_CC}) {
            TvxComPtr<IPin> pin, other;
            if (m_pBuilder->FindPin(m_pAnalogCaptureFilter, PINDIR_OUTPUT, category, nullptr, FALSE, 0, pin.Put()) ==
                    S_OK &&
                pin && pin->ConnectedTo(other.Put()) == S_OK && other) {
                // The graph's Disconnect frees one pin only, so both ends of the link are given to
                // it.
                m_pGraph->Disconnect(other);
                m_pGraph->Disconnect(pin);
            }
        }
    };
    const auto render = [&](IBaseFilter* sink) {
        // The three tries are VBI through the decoder, the caption pin through the decoder, and
        // the caption pin without it. Each starts from unlinked pins, which also clears what an
        // earlier sink left.
        for (int i = 0; i < 3; ++i) {
            undo();
            const GUID* category = i == 0 ? &PIN_CATEGORY_VBI : &PIN_CATEGORY_CC;
            if (RenderStream(category, nullptr, m_pAnalogCaptureFilter, i < 2 ? m_pbfCCDecoder.Get() : nullptr, sink))
                return true;
        }
        undo();
        return false;
    };
    if (pSink && render(pSink))
        return 1;
    // A renderer that takes no second stream (a VMR mixing one) leaves the
    // captions to a video renderer of their own.
    RemoveAndRelease(m_pbfCaptionRenderer);
    if (CreateFilter(CLSID_VideoRenderer, m_pbfCaptionRenderer, "Caption Renderer") && render(m_pbfCaptionRenderer))
        return 1;
    // When no renderer takes the decoded captions: the caption pin into a
    // Line 21 decoder of our own, kept running by a null renderer, so that
    // the decoder's service state still works.
    RemoveAndRelease(m_pbfCaptionRenderer);
    TvxComPtr<IPin> pairs;
    if (CreateFilter(CLSID_NullRenderer, m_pbfCaptionRenderer, "Caption Renderer") &&
        (m_pbfLine21Decoder || CreateFilter(CLSID_Line21Decoder, m_pbfLine21Decoder, "Line 21 Decoder")) &&
        m_pBuilder->FindPin(m_pAnalogCaptureFilter, PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, TRUE, 0, pairs.Put()) ==
            S_OK &&
        pairs) {
        const auto in = TvxComPtr<IPin>::Adopt(FindFreePin(m_pbfLine21Decoder, TRUE, nullptr, 0, nullptr));
        // Connected directly, so the graph puts no other filter between the caption pin and this
        // decoder.
        if (in && m_pGraph->ConnectDirect(pairs, in, nullptr) == S_OK &&
            ConnectPins(m_pbfLine21Decoder, nullptr, m_pbfCaptionRenderer, nullptr))
            return 1;
    }
    // Neither helper filter stays in the graph when this last attempt fails.
    RemoveAndRelease(m_pbfLine21Decoder);
    RemoveAndRelease(m_pbfCaptionRenderer);
    return 0;
}

int CHybridAnalogCapture::ConnectPicture(CVideoRendererComponent* pRenderer)
{
    // Tries the VMR first, then the overlay mixer, then the decompressor. The caption result is
    // ignored, so a picture without captions is a success.
    if (pRenderer->m_pbfVMR && ConnectPins(m_pbfScaler, nullptr, pRenderer->m_pbfVMR, nullptr)) {
        RenderCaptions(pRenderer->m_pbfVMR);
        return 1;
    }
    if (pRenderer->m_pbfOverlayMixer) {
        // The mixer only combines the streams, so its output needs a second link to the video
        // renderer.
        if (ConnectPins(m_pbfScaler, nullptr, pRenderer->m_pbfOverlayMixer, nullptr) &&
            ConnectPins(pRenderer->m_pbfOverlayMixer, nullptr, pRenderer->m_pbfVideoRenderer, nullptr)) {
            RenderCaptions(pRenderer->m_pbfOverlayMixer);
            return 1;
        }
    }
    return ConnectDecompressorPath(pRenderer);
}

int CHybridAnalogCapture::ConnectDecompressorPath(CVideoRendererComponent* pRenderer)
{
    // Sent before the renderer's filter pointers are tested, so that the renderer can prepare
    // them.
    pRenderer->Command(GMC_RENDER_USE_DECOMPRESSOR, nullptr);
    if (!pRenderer->m_pbfAVIDecompressor || !pRenderer->m_pbfVideoRenderer)
        return 0;
    // This path has no scale filter. Removing it from the graph also frees the tee's "Preview"
    // pin, which the next link needs.
    m_pScalerControl.Reset();
    RemoveAndRelease(m_pbfScaler);
    if (!ConnectPins(m_pbfSmartTee, "Preview", pRenderer->m_pbfAVIDecompressor, nullptr))
        return 0;
    IBaseFilter* last = pRenderer->m_pbfAVIDecompressor;
    // The converter is optional: last holds whichever filter the renderer must follow.
    if (pRenderer->m_pbfColorSpaceConverter) {
        if (!ConnectPins(last, nullptr, pRenderer->m_pbfColorSpaceConverter, nullptr))
            return 0;
        last = pRenderer->m_pbfColorSpaceConverter;
    }
    return ConnectPins(last, nullptr, pRenderer->m_pbfVideoRenderer, nullptr);
}

int CHybridAnalogCapture::ConnectRecordSound(int32_t nKind, IBaseFilter* pTarget, const char* pszTargetPin)
{
    if (!pTarget)
        return 0;
    // With the audio preview on, the path is built for nKind first, and its tee must exist because
    // the recorder takes the "Capture" side.
    if (m_bAudioPreview) {
        if (!BuildAudioBufferPath(nKind) || !m_pbfAudioTee)
            return 0;
        return ConnectPins(m_pbfAudioTee, "Capture", pTarget, pszTargetPin);
    }
    if (!m_pbfAudioCapture)
        return 0;
    // A tee already present is used, so that the other side can go on playing; otherwise the
    // capture filter is linked directly.
    if (m_pbfAudioTee)
        return ConnectPins(m_pbfAudioTee, "Capture", pTarget, pszTargetPin);
    return ConnectPins(m_pbfAudioCapture, nullptr, pTarget, pszTargetPin);
}

// The video Smart Tee goes into the recorder through its "Capture" pin,
// connected directly: Wine's capture graph builder faults rendering from it.
int CHybridAnalogCapture::ConnectToRecorder(CRecorderTarget* pRecorder)
{
    // Time-shift sets the record size itself and does not rely on an earlier ConnectToRenderer.
    if (m_nMode == GM_MODE_TIMESHIFT) {
        SetCaptureSize(m_RecordSize.width, m_RecordSize.height);
        return m_bUseMpegEncoder ? ConnectMpegEncoder(pRecorder) : 0;
    }
    if (m_nMode != GM_MODE_RECORD)
        return 0;
    if (m_bUseMpegEncoder)
        return ConnectMpegEncoder(pRecorder);
    // The recorder is told to connect its audio chain before it is asked for its filters. The
    // encoders value then picks the layout: 1 goes through the multiplexer, 2 straight into the
    // sink, and other values through separate compressors.
    pRecorder->Command(GMC_REC_CONNECT_AUDIO_CHAIN, nullptr);
    int32_t encoders = 0;
    pRecorder->Command(GMC_REC_HAS_ENCODERS, &encoders);
    IBaseFilter* mux = pRecorder->GetMultiplexer();
    IBaseFilter* sink = pRecorder->GetSink();
    if (encoders == 1) {
        if (!mux || !sink)
            return 0;
        // The picture is linked first and the sound last. The result is that of the multiplexer's
        // link to the sink, so a failed sound link does not change it.
        if (!ConnectPins(m_pbfSmartTee, "Capture", mux, nullptr))
            return 0;
        const int result = ConnectPins(mux, nullptr, sink, nullptr);
        if (m_bAudioPreview) {
            if (BuildAudioBufferPath(HAC_SOUND_RECORD) && m_pbfAudioTee)
                RenderStream(nullptr, nullptr, m_pbfAudioTee, nullptr, mux);
        } else if (m_pbfAudioCapture) {
            RenderStream(nullptr, nullptr, m_pbfAudioCapture, m_pbfAudioTee, mux);
        }
        return result;
    }
    if (encoders == 2) {
        if (!sink)
            return 0;
        // The profile is configured before the first link, because the writer's inputs depend on
        // it.
        pRecorder->Command(GMC_REC_CONFIGURE_WMV_PROFILE, nullptr);
        const int result = ConnectPins(m_pbfSmartTee, "Capture", sink, nullptr);
        if (m_bAudioPreview) {
            // Rendered into the writer: its first input, the picture's, is taken.
            if (BuildAudioBufferPath(HAC_SOUND_RECORD) && m_pbfAudioTee) {
                // The named pin is rendered instead of the whole tee, so the tee's other output is
                // not drawn into the recording.
                const auto sound = TvxComPtr<IPin>::Adopt(FindPin(m_pbfAudioTee, FALSE, "Capture", nullptr));
                if (sound)
                    RenderStream(nullptr, nullptr, sound.Get(), nullptr, sink);
            }
        } else if (m_pbfAudioCapture) {
            RenderStream(nullptr, nullptr, m_pbfAudioCapture, nullptr, sink);
        }
        return result;
    }
    // The sound goes up to the audio compressor here; ConnectCompressorChain leads it on to the
    // multiplexer.
    IBaseFilter* audioCompressor = pRecorder->GetAudioCompressor();
    if (m_bAudioPreview) {
        if (BuildAudioBufferPath(HAC_SOUND_RECORD) && m_pbfAudioTee && audioCompressor)
            ConnectPins(m_pbfAudioTee, "Capture", audioCompressor, nullptr);
    } else if (m_pbfAudioCapture && audioCompressor) {
        RenderStream(nullptr, nullptr, m_pbfAudioCapture, nullptr, audioCompressor);
    }
    return ConnectCompressorChain(pRecorder);
}

int CHybridAnalogCapture::ConnectCompressorChain(CRecorderTarget* pRecorder)
{
    pRecorder->Command(GMC_REC_RELEASE_HW_ENCODER, nullptr);
    IBaseFilter* video = pRecorder->GetVideoCompressor();
    IBaseFilter* audio = pRecorder->GetAudioCompressor();
    IBaseFilter* mux = pRecorder->GetMultiplexer();
    IBaseFilter* sink = pRecorder->GetSink();
    if (m_pbfSmartTee && video && audio && mux && sink) {
        // Both compressed streams enter the multiplexer before its output is rendered into the
        // sink. The first link that fails ends the sequence, and links already made stay.
        if (!ConnectPins(m_pbfSmartTee, "Capture", video, nullptr) ||
            !RenderStream(nullptr, nullptr, video, nullptr, mux) ||
            !RenderStream(nullptr, nullptr, audio, nullptr, mux) || !RenderStream(nullptr, nullptr, mux, nullptr, sink))
            return 0;
    }
    // Starts at 0, so a recorder that does not answer counts as unchanged. A changed audio format
    // is applied after the links exist.
    int32_t changed = 0;
    pRecorder->Command(GMC_REC_GET_AUDIO_FORMAT_CHANGED, &changed);
    if (changed == 1)
        pRecorder->Command(GMC_REC_APPLY_AUDIO_FORMAT, nullptr);
    return 1;
}

int CHybridAnalogCapture::ConnectMpegEncoder(CRecorderTarget* pRecorder)
{
    // The recorder has to report 1 for its video chain before its encoder is fetched.
    if (pRecorder->Command(GMC_REC_CONNECT_VIDEO_CHAIN, nullptr) != 1)
        return 0;
    IBaseFilter* encoder = pRecorder->GetMpegEncoder();
    if (!encoder)
        return 0;
    if (m_nMode == GM_MODE_RECORD) {
        // Sound goes in before the picture, and its result is ignored: only the "Input Video" link
        // decides success.
        if (m_bAudioPreview) {
            if (BuildAudioBufferPath(HAC_SOUND_RECORD) && m_pbfAudioTee)
                ConnectPins(m_pbfAudioTee, "Capture", encoder, "Input Audio");
        } else if (m_pbfAudioCapture) {
            if (m_pbfAudioTee)
                ConnectPins(m_pbfAudioTee, "Capture", encoder, "Input Audio");
            else
                ConnectPins(m_pbfAudioCapture, nullptr, encoder, "Input Audio");
        }
        return ConnectPins(m_pbfSmartTee, "Capture", encoder, "Input Video");
    }
    // Time-shift: the capture through the deinterlacer straight into the
    // encoder; the video Smart Tee is not used.
    if (!AddSnapshotFilters())
        return 0;
    // AddSnapshotFilters creates the tee when it is missing, so it is removed after that call and
    // not before.
    RemoveAndRelease(m_pbfSmartTee);
    if (!ConnectCapturePinTo(m_pbfDeinterlacer) || !ConnectPins(m_pbfDeinterlacer, nullptr, encoder, "Input Video"))
        return 0;
    if (m_bAudioPreview) {
        if (BuildAudioBufferPath(HAC_SOUND_TIMESHIFT) && m_pbfAudioTee)
            ConnectPins(m_pbfAudioTee, "Capture", encoder, "Input Audio");
    } else if (m_pbfAudioCapture) {
        RenderStream(nullptr, nullptr, m_pbfAudioCapture, nullptr, encoder);
    }
    IBaseFilter* sink = pRecorder->GetSink();
    // The encoder's output is rendered last, once its inputs have been linked.
    return sink ? RenderStream(nullptr, nullptr, encoder, nullptr, sink) : 0;
}

// ------------------------------------------------------ closed captions

int CHybridAnalogCapture::SetClosedCaptions(CGraphComponent* pRenderer, int bOn)
{
    // Any nonzero value becomes 1, so the comparison with the stored flag holds and a repeated
    // request changes nothing.
    const int32_t on = bOn ? 1 : 0;
    if (on == m_bClosedCaptions)
        return 1;
    // Set before the captions are rendered, because RenderCaptions returns 0 while the flag is
    // off.
    m_bClosedCaptions = on;
    ReconnectCapturePin();
    auto* renderer = dynamic_cast<CVideoRendererComponent*>(pRenderer);
    // The filter that mixes captions into the picture: the VMR if there is one, else the overlay
    // mixer. It may be null, and RenderCaptions then goes on to a renderer of its own.
    IBaseFilter* sink =
        renderer ? (renderer->m_pbfVMR ? renderer->m_pbfVMR.Get() : renderer->m_pbfOverlayMixer.Get()) : nullptr;
    if (!on) {
        if (m_pbfCCDecoder) {
            // The interface is released before the filters that may provide it. The sink is spared
            // because it still shows the picture, and the decoder is only unlinked, so it can be
            // used again when captions return.
            m_pLine21If.Reset();
            RemoveDownstreamExcept(m_pbfCCDecoder, sink);
            DisconnectFilter(m_pbfCCDecoder);
        }
        RemoveAndRelease(m_pbfLine21Decoder);
        RemoveAndRelease(m_pbfCaptionRenderer);
        return 1;
    }
    if (!m_pbfCCDecoder && !AddClosedCaptionDecoder(m_pAnalogCaptureFilter, m_pbfCCDecoder.Put())) {
        g_LastError.SetError(LASTERR_ANALOG_CC_DECODER);
        return 0;
    }
    return RenderCaptions(sink);
}

// ------------------------------------------------------------- snapshot

int CHybridAnalogCapture::SaveSnapshot(const char* pszPath)
{
    const SNAPSHOT_REQUEST request = {nullptr, m_pDeinterlacerSnap, pszPath};
    // Every result other than SNAPSHOT_OK is reported as 0.
    return TakeSnapshot(request) == SNAPSHOT_OK ? 1 : 0;
}

int CHybridAnalogCapture::CancelSnapshot()
{
    if (!m_pDeinterlacerSnap)
        return 0;
    m_pDeinterlacerSnap->CancelGrab();
    return 1;
}
