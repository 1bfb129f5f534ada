// CHybridAnalogCapture: the sound paths, through the capture filter's own
// "Audio" pin (with the audio buffer in preview) or through a separate
// audio capture filter, and the audio preview switch.
#include "HybridAnalogCapture.h"

#include "GraphCommands.h"
#include "LastError.h"
#include "OSVersion.h"
#include "TelvixAudioBuffer.h"

namespace {

// Together these suggest 4 × 6400 = 25600 bytes for the audio pin.
constexpr long kAudioPinBuffers = 4;
constexpr long kAudioPinBufferBytes = 6400;
// 300 × 100 ns is 30 microseconds.
constexpr DWORD kMaxGraphLatency = 300; // 100 ns units

} // namespace

// BuildAudioBufferPath passes true and starts from nothing; BuildAudioCapturePath passes false and
// leaves the audio buffer filter alone.
void CHybridAnalogCapture::RemoveAudioFilters(bool bBuffer)
{
    RemoveAndRelease(m_pbfAudioRenderer);
    if (bBuffer)
        RemoveAndRelease(m_pbfAudioBuffer);
    RemoveAndRelease(m_pbfAudioTee);
}

// Must run before the "Audio" pin is connected, because the allocator is settled during
// connection. The two -1 values leave alignment and prefix to the filter. A pin without the
// interface gives 0.
int CHybridAnalogCapture::SetAudioPinBuffers()
{
    const auto pin = TvxComPtr<IPin>::Adopt(FindPin(m_pAnalogCaptureFilter, FALSE, "Audio", nullptr));
    TvxComPtr<IAMBufferNegotiation> negotiation;
    if (!pin || negotiation.QueryFrom(pin, IID_IAMBufferNegotiation) != S_OK || !negotiation)
        return 0;
    ALLOCATOR_PROPERTIES props = {kAudioPinBuffers, kAudioPinBufferBytes, -1, -1};
    return negotiation->SuggestAllocatorProperties(&props) == S_OK ? 1 : 0;
}

// Each call first takes down the old sound filters, so HAC_SOUND_NONE is simply the way to remove
// the path. A failure part way leaves the filters added so far in place until the next call clears
// them.
int CHybridAnalogCapture::BuildAudioBufferPath(int32_t nKind)
{
    RemoveAudioFilters(true);
    if (nKind == HAC_SOUND_NONE)
        return 1;
    if (!m_pAnalogCaptureFilter)
        return 0;
    switch (nKind) {
    case HAC_SOUND_PREVIEW: {
        // Without the buffer the connection below fails: the path needs it.
        CreateFilter(TVX_CLSID_TelvixAudioBuffer, m_pbfAudioBuffer, "AudioBuffer");
        if (!m_pbfAudioRenderer && !CreateFilter(CLSID_DSoundRender, m_pbfAudioRenderer, "DirectSound Device")) {
            g_LastError.SetError(LASTERR_ANALOG_DSOUND);
            return 0;
        }
        // The result is ignored: if the suggestion is refused, preview goes on with the buffers
        // the filters agree on themselves.
        SetAudioPinBuffers();
        // The buffer's input offers no media type of its own: any free input.
        const GC_CONNECT_BY_TYPE toBuffer = {m_pAnalogCaptureFilter, m_pbfAudioBuffer, &MEDIATYPE_Audio, FALSE, TRUE};
        if (!ConnectFiltersByMediaType(&toBuffer) ||
            !ConnectPins(m_pbfAudioBuffer, nullptr, m_pbfAudioRenderer, nullptr))
            return 0;
        TvxComPtr<IAMGraphStreams> streams;
        // Lets the graph offset time stamps to keep its streams together, within the latency
        // limit. It is optional, and preview still succeeds without the interface.
        if (streams.QueryFrom(m_pGraph, IID_IAMGraphStreams) == S_OK && streams) {
            streams->SyncUsingStreamOffset(TRUE);
            streams->SetMaxGraphLatency(kMaxGraphLatency);
        }
        TvxComPtr<IReferenceClock> clock;
        TvxComPtr<IMediaFilter> graph;
        // Makes the sound renderer's clock the graph's reference, so the other streams are paced
        // by the sound actually played. If either interface is missing, the graph's clock is left
        // as it was.
        if (clock.QueryFrom(m_pbfAudioRenderer, IID_IReferenceClock) == S_OK && clock &&
            graph.QueryFrom(m_pGraph, IID_IMediaFilter) == S_OK && graph)
            graph->SetSyncSource(clock);
        return 1;
    }
    case HAC_SOUND_RECORD: {
        if (!CreateFilter(CLSID_SmartTee, m_pbfAudioTee, "Smart Tee")) {
            g_LastError.SetError(LASTERR_ANALOG_AUDIO_TEE);
            return 0;
        }
        if (!CreateFilter(CLSID_DSoundRender, m_pbfAudioRenderer, "DirectSound Device")) {
            g_LastError.SetError(LASTERR_ANALOG_DSOUND);
            return 0;
        }
        const GC_CONNECT_BY_TYPE toTee = {m_pAnalogCaptureFilter, m_pbfAudioTee, &MEDIATYPE_Audio, FALSE, TRUE};
        if (!ConnectFiltersByMediaType(&toTee))
            return 0;
        // The tee's "Capture" pin is left for the recorder.
        return ConnectPins(m_pbfAudioTee, "Preview", m_pbfAudioRenderer, nullptr);
    }
    // Only the tee is attached here, with no renderer, so this path plays no sound by itself.
    case HAC_SOUND_TIMESHIFT:
        if (!CreateFilter(CLSID_SmartTee, m_pbfAudioTee, "Smart Tee")) {
            g_LastError.SetError(LASTERR_ANALOG_AUDIO_TEE);
            return 0;
        }
        return ConnectPins(m_pAnalogCaptureFilter, "Audio", m_pbfAudioTee, nullptr);
    default: return 1;
    }
}

// Outside Vista this only removes the renderer and the tee and reports success. m_nOSVersion is
// set by BuildGraph, which therefore has to run first.
int CHybridAnalogCapture::BuildAudioCapturePath(int32_t nKind)
{
    RemoveAudioFilters(false);
    // Only Windows Vista takes the card's sound through a separate filter.
    if (m_nOSVersion != OSV_VISTA)
        return 1;
    // On Vista SetAudioCaptureDevice must have supplied the filter before any kind of path is
    // asked for.
    if (!m_pbfAudioCapture)
        return 0;
    // Kinds other than preview and record connect nothing, but still go on to the mixer below and
    // return 1.
    if (nKind == HAC_SOUND_PREVIEW) {
        if (!CreateFilter(CLSID_DSoundRender, m_pbfAudioRenderer, "DirectSound Device")) {
            g_LastError.SetError(LASTERR_ANALOG_DSOUND);
            return 0;
        }
        if (!ConnectPins(m_pbfAudioCapture, nullptr, m_pbfAudioRenderer, nullptr))
            return 0;
    } else if (nKind == HAC_SOUND_RECORD) {
        if (!CreateFilter(CLSID_SmartTee, m_pbfAudioTee, "Smart Tee")) {
            g_LastError.SetError(LASTERR_ANALOG_AUDIO_TEE);
            return 0;
        }
        if (!CreateFilter(CLSID_DSoundRender, m_pbfAudioRenderer, "DirectSound Device")) {
            g_LastError.SetError(LASTERR_ANALOG_DSOUND);
            return 0;
        }
        if (!ConnectPins(m_pbfAudioCapture, nullptr, m_pbfAudioTee, nullptr) ||
            !ConnectPins(m_pbfAudioTee, "Preview", m_pbfAudioRenderer, nullptr))
            return 0;
    }
    // Enabling the input is an extra: a filter without the mixer interface still counts as
    // success.
    TvxComPtr<IAMAudioInputMixer> mixer;
    if (mixer.QueryFrom(m_pbfAudioCapture, IID_IAMAudioInputMixer) == S_OK && mixer)
        mixer->put_Enable(TRUE);
    return 1;
}

// Makes the video capture pin negotiate its connection again. FALSE for the unconnected flag lets
// the search return a pin already in use, which is the one to reconnect.
int CHybridAnalogCapture::ReconnectCapturePin()
{
    TvxComPtr<IPin> pin;
    if (!m_pBuilder || !m_pGraph || !m_pAnalogCaptureFilter ||
        m_pBuilder->FindPin(m_pAnalogCaptureFilter, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0,
                            pin.Put()) != S_OK ||
        !pin)
        return 0;
    return m_pGraph->Reconnect(pin) == S_OK ? 1 : 0;
}

// The return value tells only that a switch value was given; the results of the reconnect and of
// the path building are not passed on.
int CHybridAnalogCapture::SetAudioPreview(const int32_t* pOn)
{
    if (!pOn)
        return 0;
    m_bAudioPreview = *pOn;
    ReconnectCapturePin();
    // Off does not mean silence everywhere: on Vista it builds the preview through the separate
    // audio filter, while on other systems it just takes the renderer and tee away.
    if (m_bAudioPreview)
        BuildAudioBufferPath(HAC_SOUND_PREVIEW);
    else
        BuildAudioCapturePath(HAC_SOUND_PREVIEW);
    return 1;
}
