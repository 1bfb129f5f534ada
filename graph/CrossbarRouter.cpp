/*
 * Walks upstream from the capture filter's video input through chained crossbars and saves one
 * route per reachable video connector, which the public methods then address by index. The
 * constructor does the whole search: BuildRoutes recurses over a chain of temporary steps, and
 * SaveRoute copies that chain once no further crossbar follows. SelectRoute switches a saved route
 * and stores its index. Route mutes or restores the sound of that index, which is 0 until another
 * is selected. Later changes to the graph do not refresh the routes.
 */
#include "CrossbarRouter.h"

#include <cstring>
#include <new>

namespace {

// Connector types from this value up are audio, so BuildRoutes takes only inputs below it as
// video.
constexpr LONG kPhysAudioFirst = 4096;   // PhysConn_Audio_Tuner
constexpr LONG kPhysAudioDecoder = 4105; // PhysConn_Audio_AudioDecoder
// Deeper than any card's chain of crossbars: a loop in a broken graph.
constexpr int kMaxDepth = 16;

// The pin at position n of the filter's pin order (crossbars list inputs,
// then outputs); empty when there is none.
TvxComPtr<IPin> PinAt(IBaseFilter* filter, LONG n)
{
    TvxComPtr<IEnumPins> pins;
    if (!filter || n < 0 || FAILED(filter->EnumPins(pins.Put())) || !pins)
        return nullptr;
    TvxComPtr<IPin> pin;
    for (LONG i = 0; pins->Next(1, pin.Put(), nullptr) == S_OK; ++i)
        if (i == n)
            return pin;
    return nullptr;
}

LONG PositionOf(IBaseFilter* filter, IPin* target)
{
    TvxComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put())) || !pins)
        return -1;
    TvxComPtr<IPin> pin;
    for (LONG i = 0; pins->Next(1, pin.Put(), nullptr) == S_OK; ++i)
        if (pin == target)
            return i;
    return -1;
}

} // namespace

CCrossbarRouter::SavedRoute::~SavedRoute()
{
    delete[] steps;
}

CCrossbarRouter::CCrossbarRouter(IPin* startPin, HRESULT* result)
    : m_pStartPin(startPin), m_pRoutingList(new (std::nothrow) CLinkedList)
{
    HRESULT hr = E_OUTOFMEMORY;
    if (m_pRoutingList)
        hr = startPin ? BuildRoutes(startPin, &m_root, 0) : E_POINTER;
    if (result)
        *result = hr;
}

CCrossbarRouter::~CCrossbarRouter()
{
    delete m_pRoutingList;
}

HRESULT CCrossbarRouter::BuildRoutes(IPin* input, RoutingStep* step, int depth)
{
    // At depth 0 a missing crossbar is a failure for the constructor's caller; deeper down,
    // S_FALSE tells the calling level that its own input ends the chain.
    const HRESULT none = depth == 0 ? E_FAIL : S_FALSE;
    TvxComPtr<IPin> upstream;
    if (FAILED(input->ConnectedTo(upstream.Put())) || !upstream)
        return none;
    PIN_INFO info = {};
    HRESULT hr = upstream->QueryPinInfo(&info);
    // QueryPinInfo hands over a reference to the filter.
    const TvxComPtr<IBaseFilter> filter = TvxComPtr<IBaseFilter>::Adopt(info.pFilter);
    TvxComPtr<IAMCrossbar> crossbar;
    if (SUCCEEDED(hr) && filter)
        crossbar.QueryFrom(filter, IID_IAMCrossbar);
    if (!crossbar || depth >= kMaxDepth)
        return none;
    LONG outputs = 0, inputs = 0;
    const LONG position = PositionOf(filter, upstream);
    upstream.Reset();
    LONG outIndex = -1, outRelated = -1, outType = 0;
    // Outputs follow inputs in pin order: with 3 inputs and 2 outputs, position 4 is output 1. A
    // position below the input count leaves outIndex at -1, and the input loop then does not run.
    if (SUCCEEDED(crossbar->get_PinCounts(&outputs, &inputs)) && position >= inputs) {
        outIndex = position - inputs;
        if (FAILED(crossbar->get_CrossbarPinInfo(FALSE, outIndex, &outRelated, &outType)))
            outIndex = -1;
    }
    LONG decoderOut = -1;
    for (LONG o = 0; o < outputs; ++o) {
        LONG related = 0, type = 0;
        if (SUCCEEDED(crossbar->get_CrossbarPinInfo(FALSE, o, &related, &type)) && type == kPhysAudioDecoder) {
            decoderOut = o;
            break;
        }
    }
    // A crossbar without a decoder output does not erase one found earlier. Route only tests this
    // member's sign and uses each step's own index for switching.
    if (decoderOut >= 0 || m_nAudioDecoderOut < 0)
        m_nAudioDecoderOut = decoderOut;

    for (LONG i = 0; outIndex >= 0 && i < inputs; ++i) {
        // Audio inputs get no route of their own; related is the audio pin paired with a video
        // input and is switched along with it.
        LONG related = -1, type = 0;
        if (FAILED(crossbar->get_CrossbarPinInfo(TRUE, i, &related, &type)) || type >= kPhysAudioFirst ||
            crossbar->CanRoute(outIndex, i) != S_OK)
            continue;
        step->pCrossbar = crossbar;
        step->nVideoIn = i;
        step->nVideoOut = outIndex;
        step->nAudioIn = related;
        step->nAudioOut = outRelated;
        step->nInputType = type;
        step->nOutputType = outType;
        step->nDepth = depth;
        step->nAudioDecoderOut = decoderOut;
        RoutingStep* left = new (std::nothrow) RoutingStep;
        if (!left)
            break;
        step->pLeft = left;
        left->pRight = step;
        const TvxComPtr<IPin> pin = PinAt(filter, i);
        // S_OK from below means the deeper level has handled its own inputs, so saving here as
        // well would add a route that stops short of the connector.
        const HRESULT deeper = pin ? BuildRoutes(pin, left, depth + 1) : S_FALSE;
        step->pLeft = nullptr;
        delete left;
        if (deeper == S_FALSE)
            SaveRoute(step);
    }
    // The steps being explored hold no crossbar once they are left: only the
    // saved routes keep theirs.
    step->pCrossbar = nullptr;
    return S_OK;
}

HRESULT CCrossbarRouter::SaveRoute(RoutingStep* connectorEnd)
{
    // Depth counts from 0 at the capture side: a connector behind two crossbars has depth 1 and
    // gives 2 steps, steps[0] at the connector and steps[1] at the capture filter.
    const int count = connectorEnd->nDepth + 1;
    SavedRoute* route = new (std::nothrow) SavedRoute;
    if (!route)
        return E_OUTOFMEMORY;
    route->steps = new (std::nothrow) RoutingStep[count];
    if (!route->steps) {
        delete route;
        return E_OUTOFMEMORY;
    }
    route->count = count;
    const RoutingStep* from = connectorEnd;
    for (int i = 0; i < count && from; ++i, from = from->pRight) {
        RoutingStep& s = route->steps[i];
        s = *from;
        // The copied links still point into the exploration chain, whose steps are reused or
        // deleted, so they are redirected to neighbours in the array.
        s.pLeft = i > 0 ? &route->steps[i - 1] : nullptr;
        s.pRight = i + 1 < count ? &route->steps[i + 1] : nullptr;
    }
    m_pRoutingList->AddTail(route);
    return S_OK;
}

CCrossbarRouter::SavedRoute* CCrossbarRouter::RouteAt(int index) const
{
    if (!m_pRoutingList || index < 0 || index >= m_pRoutingList->GetCount())
        return nullptr;
    return static_cast<SavedRoute*>(m_pRoutingList->GetAt(index));
}

HRESULT CCrossbarRouter::GetRouteCount(int* count)
{
    if (!count || !m_pRoutingList)
        return E_POINTER;
    *count = m_pRoutingList->GetCount();
    return S_OK;
}

HRESULT CCrossbarRouter::GetRouteInputType(int index, int* type)
{
    SavedRoute* route = RouteAt(index);
    if (!route)
        return E_FAIL;
    if (!type)
        return E_POINTER;
    *type = route->steps[0].nInputType;
    return S_OK;
}

HRESULT CCrossbarRouter::GetRouteInputName(int index, char* buffer, int size)
{
    SavedRoute* route = RouteAt(index);
    if (!route || !buffer || size <= 0)
        return E_FAIL;
    // GetConnectorName does not return null, as unlisted types give "Unknown". With size 6, "Video
    // Tuner" becomes "Video" and the terminator.
    const char* name = GetConnectorName(route->steps[0].nInputType);
    const size_t n = strnlen(name, static_cast<size_t>(size - 1));
    memcpy(buffer, name, n);
    buffer[n] = 0;
    return S_OK;
}

HRESULT CCrossbarRouter::SelectRoute(int index)
{
    SavedRoute* route = RouteAt(index);
    if (!route)
        return E_FAIL;
    HRESULT hr = E_FAIL;
    // Switches from the connector towards the capture filter. Audio follows where both paired pins
    // exist, and its result does not affect the return value.
    for (int i = 0; i < route->count; ++i) {
        const RoutingStep& s = route->steps[i];
        hr = s.pCrossbar->Route(s.nVideoOut, s.nVideoIn);
        if (s.nAudioOut != -1 && s.nAudioIn != -1)
            s.pCrossbar->Route(s.nAudioOut, s.nAudioIn);
    }
    m_nSelected = index;
    return hr;
}

HRESULT CCrossbarRouter::GetSelectedRoute(int* index)
{
    if (!index)
        return E_POINTER;
    *index = m_nSelected;
    return S_OK;
}

HRESULT CCrossbarRouter::Route(int mute)
{
    SavedRoute* route = RouteAt(m_nSelected);
    // Having no audio-decoder output on the explored crossbars, or no route at the stored index,
    // counts as success with nothing to switch.
    if (m_nAudioDecoderOut < 0 || !route)
        return S_OK;
    for (int i = 0; i < route->count; ++i) {
        const RoutingStep& s = route->steps[i];
        // Muting routes input -1, which disconnects the decoder output; restoring repeats the
        // audio pairs that SelectRoute set.
        if (mute) {
            // An audio-decoder output at index 0 is left connected.
            if (s.nAudioDecoderOut > 0)
                s.pCrossbar->Route(s.nAudioDecoderOut, -1);
        } else if (s.nAudioOut != -1 && s.nAudioIn != -1) {
            s.pCrossbar->Route(s.nAudioOut, s.nAudioIn);
        }
    }
    return S_OK;
}

const char* CCrossbarRouter::GetConnectorName(long type)
{
    static const char* const video[] = {
        "Video Tuner",         "Video Composite",       "Video SVideo", "Video RGB", "Video YRYBY",
        "Video SerialDigital", "Video ParallelDigital", "Video SCSI",   "Video AUX", "Video 1394",
        "Video USB",           "Video Decoder",         "Video Encoder"};
    static const char* const audio[] = {"Audio Tuner",        "Audio Line",   "Audio Mic", "Audio AESDigital",
                                        "Audio SPDIFDigital", "Audio SCSI",   "Audio AUX", "Audio 1394",
                                        "Audio USB",          "Audio Decoder"};
    // Video types start at 1 and audio types at 4096: 2 gives "Video Composite" and 4098 gives
    // "Audio Mic".
    if (type >= 1 && type <= 13)
        return video[type - 1];
    if (type >= 4096 && type <= 4105)
        return audio[type - 4096];
    return "Unknown";
}
