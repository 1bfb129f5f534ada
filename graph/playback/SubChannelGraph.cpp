/*
 * Runs an additional channel inside the parent's graph through one borrowed slot, whose
 * demultiplexer, decoders and renderers it controls without creating any. The constructor claims
 * the slot and fetches its window interfaces; GMC_SET_DTV_CHANNEL then maps the PIDs that let data
 * flow, and the destructor undoes this and gives the slot back. Questions about signal, services
 * and events go to the parent, since both share one stream, while unknown commands go to the base
 * manager.
 */
#include "SubChannelGraph.h"

#include <d3d9.h>
#include <vmr9.h>

#include "GraphSnapshot.h"
#include "TvixOutsideInterfaces.h"
#include "TvxOutsideIds.h"

namespace {

constexpr int32_t kCaps0 = 0x58100160;
constexpr int32_t kCaps1 = 0x1FE03;

// Gives an empty pointer for a null object as well as for a refused interface, so callers need to
// test only the result.
template <class T> TvxComPtr<T> QueryFilter(IUnknown* object, REFIID riid)
{
    TvxComPtr<T> p;
    if (object && p.QueryFrom(object, riid) != S_OK)
        p.Reset();
    return p;
}

// Old PIDs are unmapped first, because mappings add up and the pin would otherwise carry two
// streams. PID 0 means leave the pin empty. A missing pin is skipped silently; demux itself must
// not be null.
void MapOnPin(IBaseFilter* demux, const wchar_t* name, int32_t pid)
{
    TvxComPtr<IPin> pin;
    if (demux->FindPin(name, pin.Put()) != S_OK || !pin)
        return;
    CGraphComponent::UnmapAllPids(pin);
    if (pid == 0)
        return;
    TvxComPtr<IMPEG2PIDMap> map;
    if (map.QueryFrom(pin, IID_IMPEG2PIDMap) != S_OK || !map)
        return;
    ULONG value = static_cast<ULONG>(pid);
    map->MapPID(1, &value, MEDIA_ELEMENTARY_STREAM);
}

} // namespace

CSubChannelGraph::CSubChannelGraph(CGraphManager* pParent, SubChannelSlot* pSlot, ICaptureGraphBuilder2* pBuilder,
                                   IGraphBuilder* pGraph)
    : m_pParent(pParent), m_pSlot(pSlot)
{
    InitializeCriticalSection(&m_csPids);
    // The graph is the parent's: the objects the base made go.
    m_pBuilder = TvxComPtr<ICaptureGraphBuilder2>(pBuilder);
    m_pGraph = TvxComPtr<IGraphBuilder>(pGraph);
    m_bGraphReady = pGraph && pBuilder ? 1 : 0;
    // From here RemoveFreeSubChannels passes over the slot and leaves its filters in the graph.
    if (m_pSlot)
        m_pSlot->bInUse = 1;
    SetCapabilityWords();
    m_nFlags |= 0x80;
    // Needs m_pSlot and goes through Command. In a constructor the virtual calls stop at this
    // class, so an override in a derived class is not reached.
    AcquireInterfaces();
}

// The order matters. Unmapping stops the data first, the window is detached while its interface is
// still held, and bInUse falls only after the interfaces are released, because the slot may be
// removed from then on. The lock goes after MapPids has used it.
CSubChannelGraph::~CSubChannelGraph()
{
    if (m_pSlot)
        MapPids(m_pSlot->pDemux, 0, 0);
    DetachVideoWindow();
    ReleaseInterfaces();
    if (m_pSlot)
        m_pSlot->bInUse = 0;
    DeleteCriticalSection(&m_csPids);
    // The base finds the run state 100 and leaves the shared graph running.
}

void CSubChannelGraph::SetCapabilityWords()
{
    m_nCaps0 = kCaps0;
    m_nCaps1 = kCaps1;
}

// There is nothing to open, so the argument is ignored. The capability words are set again because
// SetGraphMode changes m_nCaps1.
int CSubChannelGraph::Open(void*)
{
    SetCapabilityWords();
    AcquireInterfaces();
    m_nFlags |= 0x80;
    return 1;
}

// The mode makes no difference. From 0x1FE03 the mask removes nothing and m_nCaps1 becomes
// 0x3FE03; in the flags, 0x8 is cleared and 0x80 is kept.
int CSubChannelGraph::SetGraphMode(int32_t)
{
    m_nCaps1 = (m_nCaps1 & 0x02F9FFFF) | 0x20000;
    m_nFlags = (m_nFlags & ~0x8) | 0x17;
    return 1;
}

// Bit 0x8000 is set even without a slot: a slot status of 0x27 reads as 0x8027.
int32_t CSubChannelGraph::GetStatus()
{
    return (m_pSlot ? m_pSlot->nStatus : 0) | 0x8000;
}

// The interfaces are asked of the slot's own renderer, since the shared graph can hold several.
// QueryInterface has already added a reference, which Adopt takes over. The inherited pointers are
// only aliases of the two owned ones and are null when a query fails.
int CSubChannelGraph::AcquireInterfaces()
{
    if (!m_pSlot)
        return 0;
    IVideoWindow* window = nullptr;
    IBasicVideo* basic = nullptr;
    m_pOwnVideoWindow.Reset();
    m_pOwnBasicVideo.Reset();
    if (Command(GMC_FETCH_VIDEO_WINDOW, &window))
        m_pOwnVideoWindow = TvxComPtr<IVideoWindow>::Adopt(window);
    if (Command(GMC_FETCH_BASIC_VIDEO, &basic))
        m_pOwnBasicVideo = TvxComPtr<IBasicVideo>::Adopt(basic);
    m_pVideoWindow = m_pOwnVideoWindow;
    m_pBasicVideo = m_pOwnBasicVideo;
    return m_pVideoWindow && m_pBasicVideo ? 1 : 0;
}

void CSubChannelGraph::ReleaseInterfaces()
{
    // The aliases are cleared before their owners, so they do not point at released objects.
    m_pVideoWindow = nullptr;
    m_pBasicVideo = nullptr;
    m_pOwnVideoWindow.Reset();
    m_pOwnBasicVideo.Reset();
}

// Without an owner the window would stand on the desktop by itself, so it is hidden too, and
// AutoShow is turned off to keep it from reappearing when the graph changes state. Only the result
// of put_Owner decides the return value.
int CSubChannelGraph::DetachVideoWindow()
{
    if (!m_pOwnVideoWindow)
        return 0;
    m_pOwnVideoWindow->put_MessageDrain(0);
    const HRESULT hr = m_pOwnVideoWindow->put_Owner(0);
    m_pOwnVideoWindow->put_AutoShow(OAFALSE);
    m_pOwnVideoWindow->put_Visible(OAFALSE);
    return hr == S_OK ? 1 : 0;
}

// Both pins of a pair get the same PID, and the lock keeps two callers from mixing their PIDs
// across the four pins. Zeros silence the slot. The result is 1 even if a pin was missing.
int CSubChannelGraph::MapPids(IBaseFilter* pDemux, int32_t nVideoPid, int32_t nAudioPid)
{
    if (!pDemux)
        return 0;
    EnterCriticalSection(&m_csPids);
    MapOnPin(pDemux, L"Video", nVideoPid);
    MapOnPin(pDemux, L"Video1", nVideoPid);
    MapOnPin(pDemux, L"Audio", nAudioPid);
    MapOnPin(pDemux, L"Audio1", nAudioPid);
    LeaveCriticalSection(&m_csPids);
    return 1;
}

int CSubChannelGraph::Snapshot(const char* pszPath)
{
    if (!m_pSlot || !m_pSlot->pVideoDecoder)
        return SNAPSHOT_FAILED;
    const SNAPSHOT_REQUEST request = {m_pSlot->pVideoDecoder, m_pSlot->pVideoDecoder, pszPath};
    return TakeSnapshot(request);
}

int CSubChannelGraph::Forward(int32_t nCode, void* pArg)
{
    return m_pParent ? m_pParent->Command(nCode, pArg) : 0;
}

int CSubChannelGraph::Command(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    IBaseFilter* demux = m_pSlot ? m_pSlot->pDemux.Get() : nullptr;
    IBaseFilter* videoDecoder = m_pSlot ? m_pSlot->pVideoDecoder.Get() : nullptr;
    IBaseFilter* audioDecoder = m_pSlot ? m_pSlot->pAudioDecoder.Get() : nullptr;
    IBaseFilter* audioRenderer = m_pSlot ? m_pSlot->pAudioRenderer.Get() : nullptr;
    IBaseFilter* videoRenderer = m_pSlot ? m_pSlot->pVideoRenderer.Get() : nullptr;
    switch (nCode) {
    case GMC_IS_DIGITAL_MODE: return 1;
    case GMC_GET_MAX_CHANNEL:
    case GMC_GET_MIN_CHANNEL: {
        if (!pInt)
            return 0;
        // The parent's answer is stored in the member first. If the parent fails, the caller still
        // receives the last known value, together with the result 0.
        int32_t& field = nCode == GMC_GET_MAX_CHANNEL ? m_nMaxChannel : m_nMinChannel;
        const int result = Forward(nCode, &field);
        *pInt = field;
        return result;
    }
    case GMC_SAVE_SNAPSHOT: return Snapshot(static_cast<const char*>(pArg)) == SNAPSHOT_OK ? 1 : 0;
    case GMC_CANCEL_SNAPSHOT: {
        const auto snap = QueryFilter<ITvixSnapShot>(videoDecoder, TVX_IID_ITvixSnapShot);
        if (!snap)
            return 0;
        snap->CancelGrab();
        return 1;
    }
    case GMC_SET_CHANNEL_COUNT:
        if (pInt) {
            // A count of 12 gives the range 1 to 12, a count of 0 gives 0 to 0.
            m_nMaxChannel = *pInt;
            m_nMinChannel = *pInt > 0 ? 1 : 0;
        }
        return 0;
    // Only the PIDs in entries 3 and 4 are used; the frequency is the parent's matter.
    case GMC_SET_DTV_CHANNEL: return pInt ? MapPids(demux, pInt[3], pInt[4]) : 0;
    case GMC_IS_SIGNAL_LOCKED:
    case GMC_GET_SIGNAL_QUALITY:
    case GMC_GET_SERVICE_TABLE:
    case GMC_GET_SERVICE_COUNT:
    case GMC_GET_PRESENT_EVENT:
    case GMC_SUBCHANNEL_FORWARD: return Forward(nCode, pArg);
    case GMC_RESET_TUNING_STATE: return MapPids(demux, 0, 0);
    case GMC_SET_AUDIO_DECODER_OPTION: {
        const auto settings = QueryFilter<ITvixAudioDecoderSettings>(audioDecoder, IID_ITvixAudioDecoderSettings);
        return settings && pInt && settings->SetChannelMode(*pInt) == S_OK ? 1 : 0;
    }
    case GMC_SET_AUDIO_CHANNEL: {
        const auto audio = QueryFilter<IBasicAudio>(audioRenderer, IID_IBasicAudio);
        if (!audio || !pInt)
            return 0;
        // In hundredths of a decibel: 1 leaves only the left channel audible, 2 only the right,
        // and other values play both.
        audio->put_Balance(*pInt == 1 ? -10000 : (*pInt == 2 ? 10000 : 0));
        return 1;
    }
    case GMC_DETACH_VIDEO_WINDOW: return DetachVideoWindow();
    case GMC_SET_MUTE: {
        const auto audio = QueryFilter<IBasicAudio>(audioRenderer, IID_IBasicAudio);
        if (!audio || !pInt)
            return 0;
        // Unmuting goes to full volume, not to an earlier level.
        audio->put_Volume(*pInt ? -10000 : 0);
        return 1;
    }
    case GMC_FETCH_VIDEO_WINDOW:
    case GMC_FETCH_BASIC_VIDEO: {
        if (!pArg || !videoRenderer)
            return 0;
        // The reference from QueryInterface passes to the caller, who has to release it.
        REFIID riid = nCode == GMC_FETCH_VIDEO_WINDOW ? IID_IVideoWindow : IID_IBasicVideo;
        return videoRenderer->QueryInterface(riid, static_cast<void**>(pArg)) == S_OK ? 1 : 0;
    }
    case GMC_HAS_VMR:
        if (pArg)
            *static_cast<short*>(pArg) = 1;
        return 1;
    case GMC_SET_ALPHA_BITMAP: {
        const auto bitmap = QueryFilter<IVMRMixerBitmap9>(videoRenderer, IID_IVMRMixerBitmap9);
        if (!bitmap || !pArg)
            return 0;
        bitmap->SetAlphaBitmap(static_cast<const VMR9AlphaBitmap*>(pArg));
        return 1;
    }
    case GMC_DELIVER_BLACK_FRAME: {
        const auto status = QueryFilter<ITvixDecStatus>(videoDecoder, TVX_IID_ITvixDecStatus);
        if (status)
            status->DeliverBlackFrame();
        return 0;
    }
    case GMC_PLAY_REPOSITION: {
        // The parent writes to a local word, so the caller's value stays unchanged if forwarding
        // fails.
        short word = 0;
        if (!pArg || !Forward(GMC_PLAY_REPOSITION, &word))
            return 0;
        *static_cast<short*>(pArg) = word;
        return 1;
    }
    default: return CGraphManager::Command(nCode, pArg);
    }
}
