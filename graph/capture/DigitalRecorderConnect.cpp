// CDigitalCaptureBase: the links from the demultiplexer outputs to the
// renderer or to the recorder, by graph mode and record kind.
#include "DigitalCaptureBase.h"

#include "GraphCommands.h"
#include "LastError.h"
#include "RecorderTarget.h"
#include "VideoRendererComponent.h"
#include "ZorirEncoderInterfaces.h"

#include <amvideo.h>

// Links the demultiplexer's outputs to the component that follows it in the graph: through the
// decoders to the screen for a renderer, or into a multiplexer, sink or disc muxer for a recorder.
// Connect needs the demultiplexer, both decoders and the audio renderer in place, and clears the
// last frequency so that the next SetChannel sends a new tune request. The recorder path goes by
// graph mode and by a record kind that it uses up, and notes in m_nConnectedRecordKind what it
// really linked. Disconnect breaks the links at the demultiplexer's named pins, while
// RemoveFilters drops the decoders and the audio renderer.
int CDigitalCaptureBase::Connect(CGraphComponent* pNext)
{
    if (!pNext || !m_pbfDemux || !m_pbfVideoDecoder || !m_pbfAudioDecoder || !m_pbfAudioRenderer)
        return 0;
    m_nLastFrequency = 0;
    if (pNext->m_nKind == GC_KIND_RENDERER)
        return ConnectToRenderer(pNext);
    if (pNext->m_nKind == GC_KIND_ENCODER)
        return ConnectToRecorder(pNext);
    return 0;
}

// Sound is linked completely before the renderer's own filters are looked at, so a return of 0 can
// leave a partly linked graph behind. The picture then goes to the VMR if there is one, else
// through the overlay mixer, else straight to the video renderer.
int CDigitalCaptureBase::ConnectToRenderer(CGraphComponent* pNext)
{
    CVideoRendererComponent* renderer = dynamic_cast<CVideoRendererComponent*>(pNext);
    if (!renderer)
        return 0;
    if (!ConnectPin(m_pbfDemux, "Video", m_pbfVideoDecoder, nullptr, LASTERR_DTV_VIDEO_TO_DECODER) ||
        !ConnectPin(m_pbfDemux, "Audio", m_pbfAudioDecoder, nullptr, LASTERR_DTV_AUDIO_TO_DECODER))
        return 0;
    if (!RenderStream(nullptr, nullptr, m_pbfAudioDecoder, nullptr, m_pbfAudioRenderer)) {
        g_LastError.SetError(LASTERR_DTV_AUDIO_TO_RENDERER);
        return 0;
    }
    if (!renderer->m_pbfVMR && !renderer->m_pbfVideoRenderer)
        return 0;
    if (renderer->m_pbfVMR)
        return ConnectPin(m_pbfVideoDecoder, nullptr, renderer->m_pbfVMR, nullptr, LASTERR_DTV_DECODER_TO_RENDERER);
    if (renderer->m_pbfOverlayMixer) {
        // Error code 0 is passed here because a failure is not final yet: the VMR may still take
        // over, and the error is set by hand below if it cannot.
        if (ConnectPin(m_pbfVideoDecoder, nullptr, renderer->m_pbfOverlayMixer, nullptr, 0))
            return ConnectPin(renderer->m_pbfOverlayMixer, nullptr, renderer->m_pbfVideoRenderer, nullptr,
                              LASTERR_DTV_MIXER_TO_RENDERER);
        int vmrFirst = 1;
        // m_pbfVMR was null on the way here, so it is tested again after the command: only a
        // renderer that now holds a VMR can be linked.
        if (!m_bMayReorderRenderer || !renderer->Command(GMC_SET_RENDERER_ORDER, &vmrFirst) || !renderer->m_pbfVMR) {
            g_LastError.SetError(LASTERR_DTV_DECODER_TO_RENDERER);
            return 0;
        }
        return ConnectPin(m_pbfVideoDecoder, nullptr, renderer->m_pbfVMR, nullptr, LASTERR_DTV_DECODER_TO_RENDERER);
    }
    return ConnectPin(m_pbfVideoDecoder, nullptr, renderer->m_pbfVideoRenderer, nullptr,
                      LASTERR_DTV_DECODER_TO_RENDERER);
}

int CDigitalCaptureBase::ConnectMuxAndSink(IBaseFilter* pMux, IBaseFilter* pSink)
{
    return ConnectPin(m_pbfDemux, "Video1", pMux, "Input Video", LASTERR_DTV_VIDEO_TO_MUX) &&
           ConnectPin(m_pbfDemux, "Audio1", pMux, "Input Audio", LASTERR_DTV_AUDIO_TO_MUX) &&
           ConnectPin(pMux, nullptr, pSink, nullptr, LASTERR_DTV_MUX_TO_SINK);
}

// The average frame rate (1/100 frames a second) of the first filter below
// the video decoder that reports quality properties, at most 10 filters
// down; 0 when none does.
int CDigitalCaptureBase::DownstreamFrameRate()
{
    TvxComPtr<IBaseFilter> filter(m_pbfVideoDecoder.Get());
    for (int depth = 0; depth < 10 && filter; ++depth) {
        // Adopt takes over the reference that GetDownstreamFilter hands out. Stepping before
        // asking means the decoder itself is never queried, and the loop ends when no filter
        // follows.
        filter = TvxComPtr<IBaseFilter>::Adopt(GetDownstreamFilter(filter));
        const auto quality = QueryFilter<IQualProp>(filter, IID_IQualProp);
        int rate = 0;
        if (quality && quality->get_AvgFrameRate(&rate) == S_OK)
            return rate;
    }
    return 0;
}

// The disc muxer's system block for index 4 read and written back, and its
// stream settings: the picture rate (25000 or, from 27.01 frames a second
// up, 29970) and items 3 and 12 on.
void CDigitalCaptureBase::ConfigureDiscMuxer(IBaseFilter* pBurn)
{
    if (const auto system = QueryFilter<IZorirSystemSettings>(pBurn, IID_IZorirSystemSettings)) {
        ZorirSystemBlock block = {};
        // The block is written back only after a successful read, so a zeroed one never reaches
        // the muxer.
        if (system->GetSystemBlock(4, &block) == S_OK)
            system->SetSystemBlock(&block);
    }
    if (const auto stream = QueryFilter<IZorirStreamSettings>(pBurn, IID_IZorirStreamSettings)) {
        // A rate of 2500 gives 25000 and 2997 gives 29970; an unknown rate, reported as 0, falls
        // to 25000.
        stream->SetItem(16, DownstreamFrameRate() >= 2701 ? 29970 : 25000);
        stream->SetItem(3, 1);
        stream->SetItem(12, 1);
    }
}

int CDigitalCaptureBase::ConnectToRecorder(CGraphComponent* pNext)
{
    CRecorderTarget* recorder = dynamic_cast<CRecorderTarget*>(pNext);
    if (!recorder)
        return 0;
    IBaseFilter* mux = recorder->GetMultiplexer();
    IBaseFilter* sink = recorder->GetSink();
    // This mode ignores the record kind and leaves both m_nRecordKind and m_nConnectedRecordKind
    // as they were.
    if (m_nMode == 33)
        return mux && sink && ConnectMuxAndSink(mux, sink) ? 1 : 0;
    if (m_nMode != 22)
        return 0;
    const int kind = m_nRecordKind;
    const bool video = m_nVideoPid != 0;
    // The requested kind holds for one connection only: it falls back to 1 here, before anything
    // is linked, and so also after a failure.
    m_nRecordKind = 1;
    const auto index = QueryFilter<ITvixSubtitleIndex>(m_pbfVideoDecoder, TVX_IID_ITvixSubtitleIndex);
    int result = 0;
    // Kinds 4 to 6 need a picture. With a video PID of 0 they match none of the branches below and
    // the result stays 0.
    if (kind >= 4 && kind <= 6 && video) {
        IBaseFilter* burn = recorder->GetDirectBurnMuxer();
        // The muxer may still be in the graph from an earlier connection, so it is added only when
        // it is not there.
        if (burn && (IsFilterInGraph(burn) == 1 || AddFilter(burn, "Zorir MPEG DirectBurn Muxer")) &&
            ConnectPin(m_pbfDemux, "Video1", burn, "Input Video", LASTERR_DTV_VIDEO_TO_MUX) &&
            ConnectPin(m_pbfDemux, "Audio1", burn, "Input Audio", LASTERR_DTV_AUDIO_TO_MUX)) {
            ConfigureDiscMuxer(burn);
            if (index)
                index->EnableIndex(0);
            m_nConnectedRecordKind = kind;
            result = 1;
        }
    } else if (kind == 1 && video) {
        if (mux && sink && ConnectMuxAndSink(mux, sink)) {
            if (index) {
                index->EnableIndex(1);
                index->SetIndexBaseName(recorder->GetOutputFileName());
            }
            m_nConnectedRecordKind = 1;
            result = 1;
        }
    } else if (kind == 3 || kind == 1) {
        // Reached for kind 3, and for kind 1 when there is no video PID. Both are noted as 3, so a
        // kind 1 request for a service without video ends as a sound recording that takes no
        // multiplexer.
        if (sink && ConnectPin(m_pbfDemux, "Audio1", sink, nullptr, LASTERR_DTV_AUDIO_TO_SINK)) {
            m_nConnectedRecordKind = 3;
            result = 1;
        }
    } else if (kind == 2) {
        // From the stream filter's free output itself: given the filter, the
        // builder may follow its connected output into the demultiplexer
        // and record one of its free elementary pins instead.
        const auto out = TvxComPtr<IPin>::Adopt(FindFreePin(m_pbfBDA_Stream, FALSE, nullptr, 0, nullptr));
        if (sink && out) {
            if (RenderStream(nullptr, nullptr, out, nullptr, sink)) {
                m_nConnectedRecordKind = 2;
                result = 1;
            } else {
                g_LastError.SetError(LASTERR_DTV_STREAM_TO_SINK);
            }
        } else if (sink) {
            g_LastError.SetError(LASTERR_DTV_STREAM_TO_SINK);
        }
    }
    return result;
}

int CDigitalCaptureBase::Disconnect()
{
    if (m_pbfDemux) {
        for (const char* pin : {"Video", "Video1", "Audio", "Audio1", "Stream"})
            DisconnectPinDownstream(m_pbfDemux, pin);
    }
    return 1;
}

int CDigitalCaptureBase::RemoveFilters()
{
    RemoveAndRelease(m_pbfAudioRenderer);
    RemoveAndRelease(m_pbfAudioDecoder);
    RemoveAndRelease(m_pbfVideoDecoder);
    return 1;
}
