// CDigitalCaptureBase: the sub-channel slots (a demultiplexer, decoders
// and renderers each) that the sub-channel graph takes.
#include "DigitalCaptureBase.h"

#include <d3d9.h>
#include <vmr9.h>
#include <cstdio>

#include "HybridCaptureParts.h"
#include "TvxOutsideIds.h"

using namespace hybrid;

// Also clears up after a half-built slot, in which some of the filters may not exist. The links
// below the demultiplexer are broken first, then the filters go from the renderers back up to the
// demultiplexer.
void CDigitalCaptureBase::RemoveSubChannelChain(SubChannelSlot* pSlot)
{
    if (!pSlot)
        return;
    if (pSlot->pDemux)
        DisconnectDownstream(pSlot->pDemux);
    RemoveAndRelease(pSlot->pAudioRenderer);
    RemoveAndRelease(pSlot->pAudioDecoder);
    RemoveAndRelease(pSlot->pVideoRenderer);
    RemoveAndRelease(pSlot->pVideoDecoder);
    RemoveAndRelease(pSlot->pDemux);
}

void CDigitalCaptureBase::RemoveSubChannels()
{
    // Goes through every slot, not just the m_nSubChannelsBuilt ones that were finished.
    for (int i = 0; i < m_nSubChannelSlots; ++i)
        RemoveSubChannelChain(&m_pSubChannels[i]);
    m_nSubChannelsBuilt = 0;
}

// Rebuilds everything from nothing and stops at the first slot that fails, so the finished slots
// are always the first ones. If the third of four fails, slots 0 and 1 remain and the result is 2.
int CDigitalCaptureBase::BuildSubChannels()
{
    RemoveSubChannels();
    if (!m_pbfBDA_Stream)
        return 0;
    int built = 0;
    while (built < m_nSubChannelSlots && BuildSubChannelSlot(built, false))
        ++built;
    UseAudioRendererClock();
    m_nSubChannelsBuilt = built;
    return built;
}

int CDigitalCaptureBase::SetSlotRendererOrder(const int32_t* pFlag)
{
    if (!pFlag)
        return 0;
    // Reduced to 0 or 1 so that the comparison holds: a flag of 5 counts as the same order as 1.
    const int32_t vmr = *pFlag ? 1 : 0;
    if (vmr == m_bSlotsVmrFirst)
        return 1;
    // Stored before the early returns below, so the new order at least applies to the next build.
    m_bSlotsVmrFirst = vmr;
    if (m_nSubChannelsBuilt <= 0)
        return 1;
    for (int i = 0; i < m_nSubChannelSlots; ++i) {
        // A rebuild removes the filters of all slots, so a single slot in use is enough to put it
        // off; the call still reports success.
        if (m_pSubChannels[i].bInUse)
            return 1;
    }
    return BuildSubChannels() > 0 ? 1 : 0;
}

// The stream filter offers a new output whenever all of its outputs are
// connected, so a direct link takes its first free one.
int CDigitalCaptureBase::LinkStreamToDemux(IBaseFilter* pDemux, bool bLinkPins)
{
    // Wine's capture graph builder finds no source pin once the stream
    // filter's first outputs are taken: its next free one is linked directly.
    if (!bLinkPins)
        return RenderStream(nullptr, nullptr, m_pbfBDA_Stream, nullptr, pDemux) ||
               ConnectFreePins(m_pbfBDA_Stream, pDemux);
    char free[64] = "";
    return GetFreePinName(m_pbfBDA_Stream, FALSE, free, sizeof(free)) &&
           ConnectPin(m_pbfBDA_Stream, free, pDemux, "MPEG-2 Stream", 0);
}

// Fills the gaps of one slot: filters it already has are kept, missing ones are created, then all
// are linked. Each step runs only while ok holds, and any failure removes the whole chain, so a
// slot ends up either complete or empty.
int CDigitalCaptureBase::BuildSubChannelSlot(int nIndex, bool bLinkPins)
{
    if (nIndex < 0 || nIndex >= m_nSubChannelSlots || !m_pbfBDA_Stream)
        return 0;
    SubChannelSlot& slot = m_pSubChannels[nIndex];
    char name[64];
    bool ok = true;
    std::snprintf(name, sizeof(name), "Sub-Channel Demux %d", nIndex);
    // The Audio and Video pins are made only together with a new demultiplexer; one kept from
    // before is taken to have them already.
    if (!slot.pDemux && CreateFilter(TVX_CLSID_MPEG2Demultiplexer, slot.pDemux, name)) {
        const auto demux = QueryFilter<IMpeg2Demultiplexer>(slot.pDemux, __uuidof(IMpeg2Demultiplexer));
        AM_MEDIA_TYPE mt;
        MPEG1WAVEFORMAT wf;
        DefaultVideoFormat vf;
        DefaultAudioType(&mt, &wf);
        ok = demux && CreateMappedPin(demux, L"Audio", &mt, {});
        // The same media type structure is filled again for the second pin, so the audio pin has
        // to be created before this call.
        DefaultVideoType(&mt, &vf);
        ok = ok && CreateMappedPin(demux, L"Video", &mt, {});
    }
    // Catches a demultiplexer that could not be created: the block above is skipped then and ok is
    // still true.
    ok = ok && slot.pDemux;
    std::snprintf(name, sizeof(name), "Sub-Chn Video Decoder %d", nIndex);
    ok = ok && (slot.pVideoDecoder || CreateFilter(TVX_CLSID_TvixVideoDecoder, slot.pVideoDecoder, name));
    std::snprintf(name, sizeof(name), "Sub-Chn Audio Decoder %d", nIndex);
    ok = ok && (slot.pAudioDecoder || CreateFilter(CLSID_TvixAudioDecoder, slot.pAudioDecoder, name));
    std::snprintf(name, sizeof(name), "Sub-Chn Audio Renderer %d", nIndex);
    ok = ok && (slot.pAudioRenderer || CreateFilter(TVX_CLSID_DSoundRender, slot.pAudioRenderer, name));
    std::snprintf(name, sizeof(name), "Sub-Chn Video Renderer %d", nIndex);
    // VMR-9 is tried before VMR-7; without the flag the plain video renderer is used and no VMR is
    // tried.
    if (m_bSlotsVmrFirst)
        ok = ok && (slot.pVideoRenderer || CreateFilter(TVX_CLSID_VMR9, slot.pVideoRenderer, name) ||
                    CreateFilter(TVX_CLSID_VMR7, slot.pVideoRenderer, name));
    else
        ok = ok && (slot.pVideoRenderer || CreateFilter(CLSID_VideoRenderer, slot.pVideoRenderer, name));
    ok = ok && LinkStreamToDemux(slot.pDemux, bLinkPins);
    ok = ok && ConnectPin(slot.pDemux, "Video", slot.pVideoDecoder, nullptr, 0);
    ok = ok && ConnectPin(slot.pDemux, "Audio", slot.pAudioDecoder, nullptr, 0);
    ok = ok && RenderStream(nullptr, nullptr, slot.pAudioDecoder, nullptr, slot.pAudioRenderer);
    if (ok) {
        // The stream count has to be set before the VMR-9 input is connected, hence its place
        // ahead of the video link. The other renderers do not offer this interface and are left as
        // they are.
        const auto config = QueryFilter<IVMRFilterConfig9>(slot.pVideoRenderer, TVX_IID_IVMRFilterConfig9);
        if (config) {
            config->SetNumberOfStreams(1);
        }
    }
    ok = ok && RenderStream(nullptr, nullptr, slot.pVideoDecoder, nullptr, slot.pVideoRenderer);
    if (!ok) {
        RemoveSubChannelChain(&slot);
        return 0;
    }
    SetDecoderSignalState(slot.pVideoDecoder, FALSE);
    const auto window = QueryFilter<IVideoWindow>(slot.pVideoRenderer, IID_IVideoWindow);
    if (window) {
        // Without this the renderer would open a window of its own as soon as the graph runs.
        window->put_AutoShow(OAFALSE);
        window->put_Visible(OAFALSE);
    }
    const auto audio = QueryFilter<IBasicAudio>(slot.pAudioRenderer, IID_IBasicAudio);
    if (audio) {
        // -10000 is the lowest volume in hundredths of a decibel, which is silence, so a new slot
        // is not heard over the main sound.
        audio->put_Volume(-10000);
    }
    return 1;
}
