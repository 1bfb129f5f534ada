/*
 * Owns a DirectShow filter graph and its capture builder, moves the graph between running, paused
 * and stopped, and turns numbered commands into calls on the interfaces of its filters. Those
 * interface pointers are borrowed: FetchInterfaces asks Command for them one code at a time, and
 * ForgetBorrowedInterfaces clears them without a Release. They must be cleared before the
 * component behind them is deleted and fetched again afterwards. m_nState records the last change
 * made here and lets Run, Pause and Stop skip repeated calls.
 */
#include "GraphManager.h"

#include <ks.h>
#include <ksmedia.h>
#include <cstring>

#include "GraphComponent.h"

namespace {

// IMediaControl of the graph, or empty.
TvxComPtr<IMediaControl> QueryControl(IGraphBuilder* graph)
{
    TvxComPtr<IMediaControl> control;
    if (!graph || control.QueryFrom(graph, IID_IMediaControl) != S_OK)
        control.Reset();
    return control;
}

// Pauses or stops the graph; false only without a media control. Callers
// treat the change as done whatever the graph said: a later Run starts the
// graph again from any state.
bool TellGraph(IGraphBuilder* graph, bool pause)
{
    const TvxComPtr<IMediaControl> control = QueryControl(graph);
    if (!control)
        return false;
    if (pause)
        control->Pause();
    else
        control->Stop();
    return true;
}

// Whether the filter has an input pin with a connection.
bool InputConnected(IBaseFilter* filter)
{
    TvxComPtr<IEnumPins> pins;
    if (!filter || filter->EnumPins(pins.Put()) != S_OK || !pins)
        return false;
    bool connected = false;
    IPin* pin = nullptr;
    // Next hands out a referenced pin, so each pass ends in a Release. connected is tested first:
    // after a match no further pin is fetched that would be left unreleased.
    while (!connected && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir = PINDIR_OUTPUT;
        IPin* peer = nullptr;
        if (pin->QueryDirection(&dir) == S_OK && dir == PINDIR_INPUT && pin->ConnectedTo(&peer) == S_OK && peer) {
            connected = true;
            peer->Release();
        }
        pin->Release();
    }
    return connected;
}

// Whether the renderer behind video has its picture's format: a renderer
// whose input is not connected has none, and some runtimes read it anyway.
// video is the renderer's own interface or the graph's, which speaks for the
// first filter of the graph that has one.
bool RendererHasPicture(IBasicVideo* video, IGraphBuilder* graph)
{
    TvxComPtr<IBaseFilter> own;
    // A filter answers for itself. The graph's own IBasicVideo has no IBaseFilter behind it, so
    // that case falls through to the search below.
    if (own.QueryFrom(video, IID_IBaseFilter) == S_OK && own)
        return InputConnected(own);
    TvxComPtr<IEnumFilters> filters;
    if (!graph || graph->EnumFilters(filters.Put()) != S_OK || !filters)
        return false;
    IBaseFilter* filter = nullptr;
    // The search ends at the first filter with IBasicVideo, connected or not: an unconnected
    // renderer followed by a connected one gives false.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        TvxComPtr<IBasicVideo> its;
        const bool renderer = its.QueryFrom(filter, IID_IBasicVideo) == S_OK && its;
        const bool connected = renderer && InputConnected(filter);
        filter->Release();
        if (renderer)
            return connected;
    }
    return false;
}

bool IsAcceptedConnector(long type)
{
    return type == GM_CONNECTOR_TUNER || type == GM_CONNECTOR_COMPOSITE || type == GM_CONNECTOR_SVIDEO ||
           type == GM_CONNECTOR_COMPONENT;
}

int Ok(HRESULT hr)
{
    // Only S_OK counts: S_FALSE, though a COM success code, becomes 0 here. Run and the mixer path
    // of DestinationRect use SUCCEEDED instead.
    return hr == S_OK ? 1 : 0;
}

// A true/false answer of the video window (OATRUE -1) as 1 or 0.
int ReadFlag(HRESULT hr, const long* value, int* out)
{
    // The value comes by pointer because C++ leaves the order of argument evaluation open: passed
    // by value beside the getter call, it could be read before the getter fills it. On failure out
    // stays untouched.
    if (hr != S_OK)
        return 0;
    *out = *value == OATRUE ? 1 : 0;
    return 1;
}

// A rectangle answered as four longs, copied into int[4].
int ReadRect(HRESULT hr, const long* r, int* out)
{
    if (hr != S_OK)
        return 0;
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
    return 1;
}

// The analog standard block of the tuner property set: the property header,
// the standard, four zero bytes.
struct TunerStandardBlock {
    // KSPROPERTY takes 24 bytes (a 16-byte GUID and two ULONGs) and the two fields after it 4
    // each, giving the 32 that the assertion checks.
    KSPROPERTY Property;
    ULONG Standard;
    ULONG Reserved;
};
static_assert(sizeof(TunerStandardBlock) == 32, "tuner standard block is 32 bytes");

// The tuner's IKsPropertySet: tells the tuner the analog standard before
// the decoder switches to it. The decoder's answer decides the command.
void SetTunerStandard(IAMTVTuner* tuner, long standard)
{
    TvxComPtr<IKsPropertySet> props;
    if (props.QueryFrom(tuner, IID_IKsPropertySet) != S_OK || !props)
        return;
    TunerStandardBlock block = {};
    block.Property.Set = PROPSETID_TUNER;
    block.Property.Id = KSPROPERTY_TUNER_STANDARD;
    block.Property.Flags = KSPROPERTY_TYPE_SET;
    block.Standard = static_cast<ULONG>(standard);
    // The instance data is the part of the block after the header, 32 - 24 = 8 bytes, while the
    // property data is the whole 32-byte block; both arguments point into the same local.
    props->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_STANDARD, reinterpret_cast<BYTE*>(&block) + sizeof(KSPROPERTY),
               sizeof(block) - sizeof(KSPROPERTY), &block, sizeof(block));
}

} // namespace

CGraphManager::CGraphManager()
{
    if (m_pGraph.CreateInstance(CLSID_FilterGraph, IID_IGraphBuilder) != S_OK)
        m_pGraph.Reset();
    if (m_pBuilder.CreateInstance(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2) != S_OK)
        m_pBuilder.Reset();
    // The constructor has no return value, so m_bGraphReady is the sign of success: it becomes 1
    // only when both objects exist and the builder has accepted the graph.
    if (m_pGraph && m_pBuilder)
        m_bGraphReady = m_pBuilder->SetFiltergraph(m_pGraph) == S_OK ? 1 : 0;
}

CGraphManager::~CGraphManager()
{
    // The derived class has already dismantled its graph and deleted its
    // components; only the base's own references are left.
    CGraphManager::Stop();
    ForgetBorrowedInterfaces();
    if (m_pEvents)
        m_pEvents->SetNotifyWindow(0, 0, 0);
    // The holders release the events, the graph and then the builder.
}

GM_CAPABILITIES* CGraphManager::GetCapabilities(GM_CAPABILITIES* pCaps)
{
    if (pCaps) {
        pCaps->nCaps0 = m_nCaps0;
        pCaps->nCaps1 = m_nCaps1;
        pCaps->nFlags = m_nFlags;
    }
    return pCaps;
}

int32_t CGraphManager::GetGraphMode()
{
    return m_nMode;
}
int32_t CGraphManager::GetGraphState()
{
    return m_nState;
}
int CGraphManager::Reserved()
{
    return 0;
}
int32_t CGraphManager::GetDeviceIndex()
{
    return m_nDeviceIndex;
}
void CGraphManager::SetDeviceIndex(int32_t nIndex)
{
    m_nDeviceIndex = nIndex;
}

int CGraphManager::Run()
{
    if (m_nState == GM_STATE_RUNNING)
        return 1;
    const TvxComPtr<IMediaControl> control = QueryControl(m_pGraph);
    if (!control)
        return 0;
    int result = 1;
    // S_FALSE is success too: a graph with live sources is running while
    // some filter still completes its change.
    if (SUCCEEDED(control->Run())) {
        m_nState = GM_STATE_RUNNING;
    } else {
        // A failed Run can leave some filters already running, so the whole graph is stopped. The
        // state then says stopped, and a later Stop returns at once without asking the graph.
        control->Stop();
        m_nState = GM_STATE_STOPPED_AFTER_RUN;
        result = 0;
    }
    return result;
}

// Returns 1 once the request has been sent, even if a filter refuses it. Only a missing media
// control gives 0, and the old state is then kept.
int CGraphManager::Pause()
{
    if (m_nState == GM_STATE_PAUSED)
        return 1;
    if (!TellGraph(m_pGraph, true))
        return 0;
    m_nState = GM_STATE_PAUSED;
    return 1;
}

// Works through a command instead of the media control that Pause uses. -1 means the mode or state
// does not fit. Command's answer is not consulted, so the state becomes paused even if nothing
// handled the code.
int CGraphManager::PauseRecording()
{
    if (m_nMode != GM_MODE_RECORD || (m_nState != GM_STATE_RUNNING && m_nState != GM_STATE_PAUSED))
        return -1;
    if (m_nState == GM_STATE_RUNNING) {
        Command(GMC_REC_PAUSE, nullptr);
        m_nState = GM_STATE_PAUSED;
    }
    return 1;
}

int CGraphManager::ResumeRecording()
{
    if (m_nMode != GM_MODE_RECORD || (m_nState != GM_STATE_RUNNING && m_nState != GM_STATE_PAUSED))
        return -1;
    if (m_nState == GM_STATE_PAUSED) {
        Command(GMC_REC_RESUME, nullptr);
        m_nState = GM_STATE_RUNNING;
    }
    return 1;
}

// Both stopped states return at once, so repeated calls, including the one in the destructor, do
// not reach the graph. Without a media control the state is kept.
int CGraphManager::Stop()
{
    if (m_nState == GM_STATE_STOPPED || m_nState == GM_STATE_STOPPED_AFTER_RUN)
        return 1;
    if (!TellGraph(m_pGraph, false))
        return 0;
    m_nState = GM_STATE_STOPPED_AFTER_RUN;
    return 1;
}

// Also refreshes m_nInputCount, which becomes 0 without a crossbar or a readable count. pType may
// be null for a mere check, and is written only when the result is 1.
int CGraphManager::GetCurrentInputType(int32_t* pType)
{
    m_nInputCount = 0;
    if (!m_pCrossbar)
        return 0;
    int count = 0;
    if (m_pCrossbar->GetRouteCount(&count) != S_OK)
        count = 0;
    m_nInputCount = count;
    if (count <= 0)
        return 0;
    int index = -1;
    int type = 0;
    if (m_pCrossbar->GetSelectedRoute(&index) != S_OK || m_pCrossbar->GetRouteInputType(index, &type) != S_OK)
        return 0;
    if (!IsAcceptedConnector(type))
        return 0;
    if (pType)
        *pType = type;
    return 1;
}

int CGraphManager::SelectInputByType(int32_t nType)
{
    if (!m_pCrossbar)
        return 0;
    int count = 0;
    if (m_pCrossbar->GetRouteCount(&count) != S_OK)
        count = 0;
    m_nInputCount = count;
    if (count <= 0)
        return 0;
    int chosen = 0; // input 0 when no connector of that type exists
    // With inputs tuner, S-Video and composite, a request for composite stops at index 2, while a
    // request for component finds nothing and selects index 0, the tuner.
    for (int i = 0; i < count; ++i) {
        int type = 0;
        if (m_pCrossbar->GetRouteInputType(i, &type) == S_OK && type == nType) {
            chosen = i;
            break;
        }
    }
    if (m_pCrossbar->SelectRoute(chosen) != S_OK)
        return 0;
    // The route is read back so that m_nCaps1 gets the connector really selected, not nType: after
    // the fallback to input 0 the two can differ.
    int32_t routed = 0;
    if (!GetCurrentInputType(&routed))
        return 0;
    m_nCaps1 = (m_nCaps1 & ~GM_CAPS_CONNECTOR_MASK) | ((routed << GM_CAPS_CONNECTOR_SHIFT) & GM_CAPS_CONNECTOR_MASK);
    return 1;
}

int CGraphManager::DestinationRect(const int* r)
{
    // The mixer is preferred over IBasicVideo when both are present. For r = {80, 60, 640, 480}
    // the full area is 640 + 160 = 800 by 480 + 120 = 600, so left = 80/800 = 0.1, top = 60/600 =
    // 0.1, right = 0.9 and bottom = 0.9. Opposite margins are taken as equal.
    if (m_pVMRMixer) {
        // Stream 0's output rectangle in the mixer's normalised units: the
        // margins x and y around a picture w x h.
        const double fullWidth = static_cast<double>(r[2]) + 2.0 * r[0];
        const double fullHeight = static_cast<double>(r[3]) + 2.0 * r[1];
        if (fullWidth <= 0.0 || fullHeight <= 0.0)
            return 0;
        VMR9NormalizedRect rect;
        rect.left = static_cast<float>(r[0] / fullWidth);
        rect.top = static_cast<float>(r[1] / fullHeight);
        rect.right = static_cast<float>(1.0 - r[0] / fullWidth);
        rect.bottom = static_cast<float>(1.0 - r[1] / fullHeight);
        return SUCCEEDED(m_pVMRMixer->SetOutputRect(0, &rect)) ? 1 : 0;
    }
    if (!m_pBasicVideo)
        return 0;
    return Ok(m_pBasicVideo->SetDestinationPosition(r[0], r[1], r[2], r[3]));
}

int CGraphManager::Command(int32_t nCode, void* pArg)
{
    // Both views of pArg work because long and int are 32 bits on Windows. The code decides how
    // many elements it must hold: five for a ProcAmp range, four for a rectangle.
    long* pl = static_cast<long*>(pArg);
    int* pi = static_cast<int*>(pArg);

    if (nCode >= GMC_GET_PROCAMP_RANGE && nCode <= GMC_SET_PROCAMP_LAST) {
        if (!m_pProcAmp || !pi)
            return 0;
        // The codes form three blocks (range, get, set) with one code per property, and the
        // remainder gives the property in each. With N properties, offset N + 3 is property 3 of
        // the second block; this holds only while each block starts at a whole multiple of N.
        const long property = (nCode - GMC_GET_PROCAMP_RANGE) % GMC_PROCAMP_PROPERTY_COUNT;
        if (nCode <= GMC_GET_PROCAMP_RANGE_LAST) {
            long min = 0, max = 0, step = 0, def = 0, flags = 0;
            if (m_pProcAmp->GetRange(property, &min, &max, &step, &def, &flags) != S_OK)
                return 0;
            pi[0] = min;
            pi[1] = max;
            pi[2] = step;
            pi[3] = def;
            pi[4] = flags;
            return 1;
        }
        if (nCode <= GMC_GET_PROCAMP_LAST) {
            long value = 0, flags = 0;
            if (m_pProcAmp->Get(property, &value, &flags) != S_OK)
                return 0;
            *pi = value;
            return 1;
        }
        return Ok(m_pProcAmp->Set(property, *pi, VideoProcAmp_Flags_Manual));
    }

    switch (nCode) {
    case GMC_GET_AVAILABLE_TV_FORMATS:
        return m_pVideoDecoder && pl ? Ok(m_pVideoDecoder->get_AvailableTVFormats(pl)) : 0;
    case GMC_GET_AVAILABLE_TUNER_MODES: return m_pTuner && pl ? Ok(m_pTuner->GetAvailableModes(pl)) : 0;
    case GMC_GET_HW_TV_AUDIO_MODES: return m_pTVAudio && pl ? Ok(m_pTVAudio->GetHardwareSupportedTVAudioModes(pl)) : 0;
    case GMC_GET_AVAILABLE_TV_AUDIO_MODES: return m_pTVAudio && pl ? Ok(m_pTVAudio->GetAvailableTVAudioModes(pl)) : 0;
    case GMC_GET_MAX_CHANNEL:
    case GMC_GET_MIN_CHANNEL: {
        if (!m_pTuner || !pl)
            return 0;
        long min = 0, max = 0;
        if (m_pTuner->ChannelMinMax(&min, &max) != S_OK)
            return 0;
        *pl = nCode == GMC_GET_MAX_CHANNEL ? max : min;
        return 1;
    }
    case GMC_GET_ANALOG_CHANNEL: {
        if (!m_pTuner || !pl)
            return 0;
        long video = 0, audio = 0;
        return Ok(m_pTuner->get_Channel(pl, &video, &audio));
    }
    case GMC_SET_ANALOG_CHANNEL:
        return m_pTuner && pl ? Ok(m_pTuner->put_Channel(*pl, AMTUNER_SUBCHAN_NO_TUNE, AMTUNER_SUBCHAN_NO_TUNE)) : 0;
    case GMC_GET_COUNTRY_CODE: return m_pTuner && pl ? Ok(m_pTuner->get_CountryCode(pl)) : 0;
    case GMC_SET_COUNTRY_CODE: {
        if (!m_pTuner || !pl)
            return 0;
        // A new country re-reads the channel table: tune a channel of it.
        const int result = Ok(m_pTuner->put_CountryCode(*pl));
        // The tuning result is ignored; the answer tells only whether the country was accepted.
        // Callers that want another channel must set it after this command.
        m_pTuner->put_Channel(4, AMTUNER_SUBCHAN_NO_TUNE, AMTUNER_SUBCHAN_NO_TUNE);
        return result;
    }
    case GMC_GET_TUNER_MODE: return m_pTuner && pl ? Ok(m_pTuner->get_Mode(reinterpret_cast<AMTunerModeType*>(pl))) : 0;
    case GMC_SET_TUNER_MODE: return m_pTuner && pl ? Ok(m_pTuner->put_Mode(static_cast<AMTunerModeType>(*pl))) : 0;
    case GMC_GET_INPUT_TYPE: {
        if (!m_pTuner || !pl)
            return 0;
        long input = 0;
        TunerInputType type = TunerInputCable;
        if (m_pTuner->get_ConnectInput(&input) != S_OK || m_pTuner->get_InputType(input, &type) != S_OK)
            return 0;
        *pl = type;
        return 1;
    }
    case GMC_SET_INPUT_TYPE: {
        if (!m_pTuner || !pl)
            return 0;
        long input = 0;
        if (m_pTuner->get_ConnectInput(&input) != S_OK ||
            m_pTuner->put_InputType(input, static_cast<TunerInputType>(*pl)) != S_OK)
            return 0;
        // Recorded only after the tuner has accepted the type. A value other than cable or antenna
        // clears the input-type bits without setting one.
        const int32_t kind = *pl == TunerInputCable ? GM_CAPS_CABLE : *pl == TunerInputAntenna ? GM_CAPS_ANTENNA : 0;
        m_nCaps0 = (m_nCaps0 & ~GM_CAPS_INPUT_TYPE_MASK) | kind;
        return 1;
    }
    case GMC_GET_TV_FORMAT: return m_pVideoDecoder && pl ? Ok(m_pVideoDecoder->get_TVFormat(pl)) : 0;
    case GMC_SET_TV_FORMAT:
        if (!m_pVideoDecoder || !pl)
            return 0;
        if (m_pTuner)
            SetTunerStandard(m_pTuner, *pl);
        return Ok(m_pVideoDecoder->put_TVFormat(*pl));
    case GMC_GET_VIDEO_CONNECTOR: return pi ? GetCurrentInputType(reinterpret_cast<int32_t*>(pi)) : 0;
    case GMC_SELECT_VIDEO_CONNECTOR: return pi ? SelectInputByType(*pi) : 0;
    case GMC_GET_TV_AUDIO_MODE: return m_pTVAudio && pl ? Ok(m_pTVAudio->get_TVAudioMode(pl)) : 0;
    case GMC_SET_TV_AUDIO_MODE: return m_pTVAudio && pl ? Ok(m_pTVAudio->put_TVAudioMode(*pl)) : 0;
    case GMC_WAIT_GRAPH_EVENT: {
        if (!m_pEvents || !pl)
            return 0;
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // The timeout of 0 makes this a poll: it takes events until one has the wanted code or the
        // queue is empty. Events passed over are gone, and each one's parameters are freed, the
        // match included.
        while (m_pEvents->GetEvent(&code, &param1, &param2, 0) == S_OK) {
            m_pEvents->FreeEventParams(code, param1, param2);
            if (code == *pl)
                return 1;
        }
        return 0;
    }
    case GMC_SET_CLOSED_CAPTIONS:
        return m_pLine21 && pi ? Ok(m_pLine21->SetServiceState(*pi ? TVX_AM_L21_CCSTATE_On : TVX_AM_L21_CCSTATE_Off))
                               : 0;
    case GMC_GET_CLOSED_CAPTIONS: {
        if (!m_pLine21 || !pi)
            return 0;
        int state = TVX_AM_L21_CCSTATE_Off;
        if (m_pLine21->GetServiceState(&state) != S_OK)
            return 0;
        *pi = state == TVX_AM_L21_CCSTATE_On ? 1 : 0;
        return 1;
    }
    case GMC_GET_PROCAMP_SUPPORT: {
        if (!m_pProcAmp || !pi)
            return 0;
        // Bit n of the mask stands for property n. For property 3 with flags 3 (automatic 1 plus
        // manual 2) the test 3 & 2 holds and 1 << 3 = 8 is added.
        for (long property = 0; property < GMC_PROCAMP_PROPERTY_COUNT; ++property) {
            long min = 0, max = 0, step = 0, def = 0, flags = 0;
            // Properties that allow manual values, whether or not they also
            // have an automatic mode.
            if (m_pProcAmp->GetRange(property, &min, &max, &step, &def, &flags) == S_OK &&
                (flags & VideoProcAmp_Flags_Manual))
                m_nProcAmpMask |= 1 << property;
        }
        *pi = m_nProcAmpMask;
        return 1;
    }
    case GMC_SET_VIDEO_OWNER: {
        if (!pArg)
            return 0;
        m_hOwner = *static_cast<HWND*>(pArg);
        if (!m_pVideoWindow)
            return 0;
        // Only this answer decides the result; the outcomes of the style, caption, visibility and
        // aspect mode calls that follow are ignored.
        const int result = Ok(m_pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(m_hOwner)));
        // Clipped by its siblings: the on-screen display's own child window
        // above it (where the renderer has no bitmap mixer) is not painted over.
        m_pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
        m_pVideoWindow->put_AutoShow(OATRUE);
        BSTR caption = SysAllocString(L"TelvixVideoWindow");
        m_pVideoWindow->put_Caption(caption);
        SysFreeString(caption);
        m_pVideoWindow->put_Visible(OATRUE);
        if (m_pMixerPinConfig)
            m_pMixerPinConfig->SetAspectRatioMode(TVX_AM_ARMODE_STRETCHED);
        return result;
    }
    case GMC_GET_VIDEO_OWNER:
        // The owner is written as an OAHWND, which is pointer-sized: in a 64-bit build pArg must
        // have room for 8 bytes, unlike the int arguments of other codes.
        return m_pVideoWindow && pArg ? Ok(m_pVideoWindow->get_Owner(static_cast<OAHWND*>(pArg))) : 0;
    case GMC_SET_MESSAGE_DRAIN: {
        if (!m_pVideoWindow || !pArg)
            return 0;
        const HWND drain = *static_cast<HWND*>(pArg);
        const int result = Ok(m_pVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(drain)));
        // The same window also receives the graph's event messages. AcquireMediaEvent and
        // DropInterfaces switch this off, so the command must be sent again after them.
        if (m_pEvents)
            m_pEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(drain), GM_MSG_GRAPH_EVENT, 0);
        return result;
    }
    case GMC_GET_MESSAGE_DRAIN:
        return m_pVideoWindow && pArg ? Ok(m_pVideoWindow->get_MessageDrain(static_cast<OAHWND*>(pArg))) : 0;
    case GMC_SET_VIDEO_POSITION:
        return m_pVideoWindow && pi ? Ok(m_pVideoWindow->SetWindowPosition(pi[0], pi[1], pi[2], pi[3])) : 0;
    case GMC_GET_VIDEO_POSITION: {
        if (!m_pVideoWindow || !pi)
            return 0;
        long r[4] = {};
        return ReadRect(m_pVideoWindow->GetWindowPosition(&r[0], &r[1], &r[2], &r[3]), r, pi);
    }
    case GMC_SET_FULL_SCREEN:
        return m_pVideoWindow && pi ? Ok(m_pVideoWindow->put_FullScreenMode(*pi ? OATRUE : OAFALSE)) : 0;
    case GMC_GET_FULL_SCREEN: {
        if (!m_pVideoWindow || !pi)
            return 0;
        long mode = OAFALSE;
        return ReadFlag(m_pVideoWindow->get_FullScreenMode(&mode), &mode, pi);
    }
    case GMC_HIDE_CURSOR: return m_pVideoWindow && pi ? Ok(m_pVideoWindow->HideCursor(*pi ? OATRUE : OAFALSE)) : 0;
    case GMC_IS_CURSOR_HIDDEN: {
        if (!m_pVideoWindow || !pi)
            return 0;
        long hidden = OAFALSE;
        return ReadFlag(m_pVideoWindow->IsCursorHidden(&hidden), &hidden, pi);
    }
    // The source rectangle is checked against the picture format, which a
    // renderer with nothing connected lacks (a runtime may read it anyway).
    case GMC_SET_SOURCE_RECT:
        return m_pBasicVideo && pi && RendererHasPicture(m_pBasicVideo, m_pGraph)
                   ? Ok(m_pBasicVideo->SetSourcePosition(pi[0], pi[1], pi[2], pi[3]))
                   : 0;
    case GMC_GET_SOURCE_RECT:
    case GMC_GET_DEST_RECT: {
        if (!m_pBasicVideo || !pi)
            return 0;
        long r[4] = {};
        const HRESULT hr = nCode == GMC_GET_SOURCE_RECT
                               ? m_pBasicVideo->GetSourcePosition(&r[0], &r[1], &r[2], &r[3])
                               : m_pBasicVideo->GetDestinationPosition(&r[0], &r[1], &r[2], &r[3]);
        return ReadRect(hr, r, pi);
    }
    case GMC_SET_DEST_RECT: return pi ? DestinationRect(pi) : 0;
    case GMC_RESET_SOURCE_RECT:
        return m_pBasicVideo && RendererHasPicture(m_pBasicVideo, m_pGraph)
                   ? Ok(m_pBasicVideo->SetDefaultSourcePosition())
                   : 0;
    case GMC_RESET_DEST_RECT: return m_pBasicVideo ? Ok(m_pBasicVideo->SetDefaultDestinationPosition()) : 0;
    case GMC_GET_VIDEO_SIZE: {
        if (!m_pBasicVideo || !pi || !RendererHasPicture(m_pBasicVideo, m_pGraph))
            return 0;
        long r[4] = {};
        // GetVideoSize fills just width and height, so the first two elements stay 0 and a 720 x
        // 576 picture is answered as {0, 0, 720, 576}; pi must hold four ints.
        return ReadRect(m_pBasicVideo->GetVideoSize(&r[2], &r[3]), r, pi);
    }
    case GMC_GET_VIDEO_FREQUENCY: return m_pTuner && pl ? Ok(m_pTuner->get_VideoFrequency(pl)) : 0;
    default: return 0;
    }
}

int CGraphManager::AcquireMediaEvent()
{
    // The previous interface is detached from its window before it is replaced, so after a
    // repeated call no window is notified until a new message drain is set.
    if (m_pEvents) {
        m_pEvents->SetNotifyWindow(0, 0, 0);
        m_pEvents.Reset();
    }
    if (!m_pGraph || m_pEvents.QueryFrom(m_pGraph, IID_IMediaEventEx) != S_OK) {
        m_pEvents.Reset();
        return 0;
    }
    m_nStatus |= GM_STATUS_INTERFACES_READY;
    return 1;
}

int CGraphManager::FetchInterfaces()
{
    struct Fetch {
        int32_t code;
        void** slot;
    };
    // Each slot is cleared and then offered to Command as a void**, so the members must be plain
    // interface pointers, not holders. m_pSeeking is not in the table and keeps its value.
    const Fetch fetches[] = {
        {GMC_FETCH_TV_TUNER, reinterpret_cast<void**>(&m_pTuner)},
        {GMC_FETCH_VIDEO_PROCAMP, reinterpret_cast<void**>(&m_pProcAmp)},
        {GMC_FETCH_STREAM_CONFIG, reinterpret_cast<void**>(&m_pStreamConfig)},
        {GMC_FETCH_VIDEO_DECODER, reinterpret_cast<void**>(&m_pVideoDecoder)},
        {GMC_FETCH_CROSSBAR, reinterpret_cast<void**>(&m_pCrossbar)},
        {GMC_FETCH_TV_AUDIO, reinterpret_cast<void**>(&m_pTVAudio)},
        {GMC_FETCH_VIDEO_WINDOW, reinterpret_cast<void**>(&m_pVideoWindow)},
        {GMC_FETCH_BASIC_VIDEO, reinterpret_cast<void**>(&m_pBasicVideo)},
        {GMC_FETCH_MIXER_PIN_CONFIG, reinterpret_cast<void**>(&m_pMixerPinConfig)},
        {GMC_FETCH_VMR_MIXER, reinterpret_cast<void**>(&m_pVMRMixer)},
        {GMC_FETCH_LINE21_DECODER, reinterpret_cast<void**>(&m_pLine21)},
    };
    for (const Fetch& f : fetches) {
        *f.slot = nullptr;
        if (f.code == GMC_FETCH_LINE21_DECODER && (m_nMode == GM_MODE_TIMESHIFT || m_nMode == GM_MODE_IDLE))
            continue;
        // A fetch nobody answers leaves the field empty, whatever it wrote.
        if (!Command(f.code, f.slot))
            *f.slot = nullptr;
    }
    // The result depends on the event interface alone; interfaces that nobody supplied are no
    // failure and show up later as commands answering 0.
    return AcquireMediaEvent();
}

// No Release here: the pointers carry no reference of this class, and releasing them would take
// one from their owner. m_pEvents, a holder with its own reference, is left out.
void CGraphManager::ForgetBorrowedInterfaces()
{
    m_pTuner = nullptr;
    m_pProcAmp = nullptr;
    m_pStreamConfig = nullptr;
    m_pVideoDecoder = nullptr;
    m_pTVAudio = nullptr;
    m_pCrossbar = nullptr;
    m_pSeeking = nullptr;
    m_pVideoWindow = nullptr;
    m_pBasicVideo = nullptr;
    m_pMixerPinConfig = nullptr;
    m_pLine21 = nullptr;
    m_pVMRMixer = nullptr;
}

void CGraphManager::DropInterfaces()
{
    // m_pSeeking is put back after the clearing because FetchInterfaces does not fetch it again.
    IMediaSeeking* seeking = m_pSeeking;
    ForgetBorrowedInterfaces();
    m_pSeeking = seeking;
    if (m_pEvents) {
        m_pEvents->SetNotifyWindow(0, 0, 0);
        m_pEvents.Reset();
    }
    m_nStatus &= ~GM_STATUS_INTERFACES_READY;
}

void CGraphManager::DestroyComponent(CGraphComponent** ppComponent)
{
    if (!ppComponent || !*ppComponent)
        return;
    // Must precede the delete, since the component's destructor releases filters whose interfaces
    // these pointers may name. Pointers obtained from components that stay alive are cleared too,
    // and so is m_pSeeking, so the caller has to fetch again before further commands.
    ForgetBorrowedInterfaces();
    delete *ppComponent;
    *ppComponent = nullptr;
}

int CGraphManager::PassToComponent(CGraphComponent* pComponent, int32_t nCode, void* pArg)
{
    // A missing component answers 0, like one that does not know the code, so callers need not
    // check for null.
    return pComponent ? pComponent->Command(nCode, pArg) : 0;
}
