/*
 * Assembles and steers the DirectShow chain that plays a transport-stream file as if a tuner
 * delivered it: source, stream filter, demultiplexer, decoders and audio renderer. GMC_BUILD_GRAPH
 * enters through Command, loads the source when there is none yet and then builds the chain behind
 * it; Connect later lets the base attach the next component. Seeking uses one interface cached in
 * m_pSeeking, so GMC_FETCH_MEDIA_SEEKING has to succeed before the duration and position commands
 * can. Commands that have no case here go to the digital capture base.
 */
#include "PlaybackStream.h"

#include <cstdio>
#include <cstring>

#include "DTVTrace.h"
#include "FilePlaybackComponent.h"
#include "GraphCommands.h"
#include "HybridCaptureParts.h"
#include "LastError.h"
#include "TelvixTeletext.h"
#include "TvixVDev.h"
#include "TvxOutsideIds.h"

using namespace hybrid;

CPlaybackStream::CPlaybackStream(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CHybridDigitalCapture(pGraph, pBuilder)
{
    m_nStatus = 0x27;
    m_bMayReorderRenderer = false;
}

CPlaybackStream::~CPlaybackStream()
{
    // This interface was queried from the graph and holds a reference on it, so it is given up
    // before filters leave.
    m_pSeeking.Reset();
    // The chain behind the source goes with the base; the source first, so
    // that no sample is in flight while the rest is taken down.
    RemoveAndRelease(m_pbfSource);
}

// m_pbfSource stays set after this call, so a later BuildFromFile finds the source already loaded
// and only builds the chain again.
int CPlaybackStream::RemoveFilters()
{
    return CHybridDigitalCapture::RemoveFilters();
}

// ------------------------------------------------------------------- build

int CPlaybackStream::LoadSource(const char* pszPath)
{
    if (!CreateFilter(CLSID_TvixVirtualDevice, m_pbfSource, "Virtual Device Capture")) {
        g_LastError.SetError(LASTERR_STREAM_NO_SOURCE);
        return 0;
    }
    // Only S_OK from Load counts as loaded; other success codes take the failure path too, which
    // removes the new filter again so that m_pbfSource is set only when a file is behind it.
    const auto load = QueryFilter<IFileSourceFilter>(m_pbfSource, IID_IFileSourceFilter);
    wchar_t wide[MAX_PATH];
    if (!load || !PlaybackPathToWide(pszPath, wide, MAX_PATH) || load->Load(wide, nullptr) != S_OK) {
        // A file that does not load leaves nothing behind.
        DTVTrace("the virtual device did not load \"%s\"", pszPath ? pszPath : "");
        g_LastError.SetError(LASTERR_STREAM_NOT_LOADED);
        RemoveAndRelease(m_pbfSource);
        return 0;
    }
    return 1;
}

// The path is read only while there is no source: with one loaded, its file is kept and pszPath is
// not compared with it. A null path fails in either case.
int CPlaybackStream::BuildFromFile(const char* pszPath)
{
    if (!m_pbfSource || !pszPath) {
        if (!pszPath || !CheckPlaybackPath(pszPath, TRUE))
            return 0;
        RemoveAndRelease(m_pbfSource);
        if (!LoadSource(pszPath))
            return 0;
    }
    return BuildChain();
}

// Every filter is created only while its pointer is empty, so a repeated call reuses what is
// there. A required step that fails ends the build with 0 and leaves the earlier filters in the
// graph; nothing is rolled back here.
int CPlaybackStream::BuildChain()
{
    if (!m_pbfBDA_Stream) {
        if (!CreateFilter(CLSID_TvixBdaStream, m_pbfBDA_Stream, "Telvix BDA Stream") ||
            !RenderStream(nullptr, nullptr, m_pbfSource, nullptr, m_pbfBDA_Stream)) {
            g_LastError.SetError(LASTERR_DTV_RECEIVER_TO_STREAM);
            return 0;
        }
    }
    if (!m_pbfPsiParser && !CreateFilter(CLSID_TvixPsiParser, m_pbfPsiParser, "Telvix PSI Parser")) {
        g_LastError.SetError(LASTERR_DTV_PSI_PARSER);
        return 0;
    }
    // Teletext is an extra: a missing parser is traced and left out.
    if (!m_pbfTeletextParser &&
        !CreateFilter(TVX_CLSID_TelvixTeletextParser, m_pbfTeletextParser, "Telvix Teletext Parser"))
        DTVTrace("no teletext parser: playback goes on without teletext");
    if (!m_pbfDemux && !CreateFilter(TVX_CLSID_MPEG2Demultiplexer, m_pbfDemux, "MPEG-II Demux")) {
        g_LastError.SetError(LASTERR_DTV_DEMUX);
        return 0;
    }
    if (!m_pbfVideoDecoder && !CreateFilter(TVX_CLSID_TvixVideoDecoder, m_pbfVideoDecoder, "Telvix Video Decoder")) {
        g_LastError.SetError(LASTERR_DTV_VIDEO_DECODER);
        return 0;
    }
    if (!m_pbfAudioDecoder && !CreateFilter(CLSID_TvixAudioDecoder, m_pbfAudioDecoder, "Telvix Audio Decoder")) {
        g_LastError.SetError(LASTERR_DTV_AUDIO_DECODER);
        return 0;
    }
    if (!m_pbfAudioRenderer && !CreateFilter(TVX_CLSID_DSoundRender, m_pbfAudioRenderer, "DirectSound Device")) {
        g_LastError.SetError(LASTERR_DTV_DSOUND);
        return 0;
    }
    SetDecoderSignalState(m_pbfVideoDecoder, FALSE);
    const auto index = QueryFilter<ITvixSubtitleIndex>(m_pbfVideoDecoder, TVX_IID_ITvixSubtitleIndex);
    if (index)
        index->EnableIndex(0); // index files only beside a recording
    // An input that is already connected would refuse a second connection, so the link is made
    // only when the pin is missing or free.
    TvxComPtr<IPin> demuxIn;
    if (m_pbfDemux->FindPin(L"MPEG-2 Stream", demuxIn.Put()) != S_OK || !IsPinConnected(demuxIn)) {
        if (!RenderStream(nullptr, nullptr, m_pbfBDA_Stream, nullptr, m_pbfDemux)) {
            g_LastError.SetError(LASTERR_DTV_STREAM_TO_DEMUX);
            return 0;
        }
    }
    // The capture's named pins: the types of the demultiplexer's own
    // numbered pins, else the fixed ones. The decoder draws only pictures
    // that fit the type's size, and the numbered pins announce the largest.
    if (!CreateNamedPins() && !CreateFixedPins()) {
        g_LastError.SetError(LASTERR_DTV_STREAM_TO_DEMUX);
        return 0;
    }
    if (m_pbfTeletextParser && !ConnectPin(m_pbfDemux, "Teletext", m_pbfTeletextParser, "Input", 0))
        DTVTrace("Teletext pin not connected");
    // The subpicture link is optional. If no free pin name is reported, "Output2" is tried, and a
    // failed connection is traced without stopping the build.
    char free[64] = "";
    if (!GetFreePinName(m_pbfBDA_Stream, FALSE, free, sizeof(free)))
        std::snprintf(free, sizeof(free), "%s", "Output2");
    if (!ConnectPin(m_pbfBDA_Stream, free, m_pbfVideoDecoder, "SubPicture", 0))
        DTVTrace("SubPicture pin not connected");
    // The numbered pins 2 to 5 may go only now, because CreateNamedPins above takes its types from
    // them. Pin "1" must survive: the PSI parser is connected to it next.
    const auto demux = QueryFilter<IMpeg2Demultiplexer>(m_pbfDemux, __uuidof(IMpeg2Demultiplexer));
    if (demux) {
        for (const wchar_t* name : {L"2", L"3", L"4", L"5"})
            demux->DeleteOutputPin(const_cast<LPWSTR>(name));
    }
    TvxComPtr<IPin> psi;
    if (m_pbfDemux->FindPin(L"1", psi.Put()) != S_OK || !IsPinConnected(psi)) {
        if (!ConnectPin(m_pbfDemux, "1", m_pbfPsiParser, nullptr, LASTERR_DTV_DEMUX_TO_PSI))
            return 0;
    }
    int32_t zero = 0;
    Command(GMC_PSI_SET_VALUE, &zero);
    UseAudioRendererClock();
    return 1;
}

// A null pDemux marks a slot that is not built; built slots are passed over whether used or not.
// With slots 0 and 2 built, slot 1 is filled. A failed build returns null at once, without trying
// later slots or raising the count. The new slot is not marked in use here: the sub-channel
// graph's constructor does that, and until then RemoveFreeSubChannels would take it down again.
SubChannelSlot* CPlaybackStream::AddSubChannelSlot()
{
    for (int i = 0; i < m_nSubChannelSlots; ++i) {
        if (m_pSubChannels[i].pDemux)
            continue;
        if (!BuildSubChannelSlot(i, true))
            return nullptr;
        ++m_nSubChannelsBuilt;
        // The slot's filters have just joined the graph, so the clock is chosen again.
        UseAudioRendererClock();
        return &m_pSubChannels[i];
    }
    return nullptr;
}

// Slots keep their places in the array, so pointers held by running sub-channel graphs stay valid.
// With slot 0 in use and slots 1 and 2 built but free, the result is 2 and slot 0 is untouched.
int CPlaybackStream::RemoveFreeSubChannels()
{
    int removed = 0;
    for (int i = 0; i < m_nSubChannelSlots; ++i) {
        SubChannelSlot& slot = m_pSubChannels[i];
        if (slot.pDemux && !slot.bInUse) {
            RemoveSubChannelChain(&slot);
            --m_nSubChannelsBuilt;
            ++removed;
        }
    }
    return removed;
}

// The named pins with the fixed types; pins the virtual device made when
// it met the demultiplexer stay as they are.
int CPlaybackStream::CreateFixedPins()
{
    const auto demux = QueryFilter<IMpeg2Demultiplexer>(m_pbfDemux, __uuidof(IMpeg2Demultiplexer));
    if (!demux)
        return 0;
    // True when the pin cannot be found. Existing pins are skipped below, so this can run on a
    // demultiplexer that already has some of them.
    auto missing = [&](const wchar_t* name) {
        TvxComPtr<IPin> pin;
        return m_pbfDemux->FindPin(name, pin.Put()) != S_OK || !pin;
    };
    AM_MEDIA_TYPE mt;
    MPEG1WAVEFORMAT wf;
    DefaultVideoFormat vf;
    // Once one pin fails, the short-circuit keeps the remaining ones from being created.
    bool ok = true;
    // The one AM_MEDIA_TYPE is refilled for each group of pins. Audio and video pins start with an
    // empty PID list and therefore carry no data until PIDs are mapped.
    DefaultAudioType(&mt, &wf);
    for (const wchar_t* name : {L"Audio", L"Audio1"})
        ok = ok && (!missing(name) || CreateMappedPin(demux, name, &mt, {}));
    DefaultVideoType(&mt, &vf);
    for (const wchar_t* name : {L"Video", L"Video1"})
        ok = ok && (!missing(name) || CreateMappedPin(demux, name, &mt, {}));
    // Clears what the video type left in mt, including its format block, which section data does
    // not have.
    std::memset(&mt, 0, sizeof(mt));
    mt.majortype = TVX_KSDATAFORMAT_TYPE_MPEG2_SECTIONS;
    mt.subtype = TVX_MEDIASUBTYPE_DVB_SI;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 65536;
    mt.formattype = TVX_FORMAT_None;
    // These are fixed PIDs on which DVB carries its tables, such as 0x00 for the PAT, 0x11 for the
    // SDT and 0x12 for the EIT. They are known before anything is parsed, so they can be mapped at
    // creation.
    std::vector<PID_MAP> psi;
    for (ULONG pid : {0x00u, 0x10u, 0x11u, 0x12u, 0x13u, 0x14u})
        psi.push_back({pid, MEDIA_MPEG2_PSI});
    for (const wchar_t* name : {L"1", L"Stream"})
        ok = ok && (!missing(name) || CreateMappedPin(demux, name, &mt, psi));
    // Only the subtype changes; major type and sample size carry over from the PSI pins. No PID is
    // mapped yet.
    mt.subtype = TVX_MEDIASUBTYPE_None;
    for (const wchar_t* name : {L"Teletext", L"SubTitle"})
        ok = ok && (!missing(name) || CreateMappedPin(demux, name, &mt, {}));
    return ok ? 1 : 0;
}

// --------------------------------------------------------------- connect

int CPlaybackStream::Reseek()
{
    // Sets the position just read once more: the source goes through a seek but stays at the same
    // place in the file.
    const auto position = QueryFilter<ITvixFilePosition>(m_pbfSource, IID_ITvixFilePosition);
    LONGLONG at = 0;
    if (!position || position->GetPosition(&at) != S_OK)
        return 0;
    return position->SetPosition(at) == S_OK ? 1 : 0;
}

// Before a renderer is attached, or with a record kind from 4 to 6, the source is sought to its
// own position. The result is ignored, so a source without position support still connects.
int CPlaybackStream::Connect(CGraphComponent* pNext)
{
    if (!pNext || !m_pbfSource)
        return 0;
    if (pNext->m_nKind == GC_KIND_RENDERER || (m_nRecordKind >= 4 && m_nRecordKind <= 6))
        Reseek();
    return CHybridDigitalCapture::Connect(pNext);
}

// -------------------------------------------------------------- commands

int CPlaybackStream::SelectPlaybackService(const int32_t* pChannel)
{
    // The array needs five entries, of which 2, 3 and 4 are read: service id, video PID and audio
    // PID.
    if (!pChannel)
        return 0;
    const auto tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (tables)
        tables->SelectService(0, static_cast<uint16_t>(pChannel[2]), static_cast<uint16_t>(pChannel[3]),
                              static_cast<uint16_t>(pChannel[4]));
    // A service without video is accepted: service 5 with video 0 and audio 256 stores 0 and 256.
    // If the service id or the audio PID is 0, the PIDs stored earlier stay.
    if (pChannel[2] && pChannel[4]) {
        m_nVideoPid = pChannel[3];
        m_nAudioPid = pChannel[4];
    }
    return 1;
}

// The interface comes from the graph, not from the source filter, so a seek covers the whole
// chain. The caller gets the pointer cached in m_pSeeking; the next fetch or the destructor resets
// it, so it should not be kept beyond either.
int CPlaybackStream::FetchSeeking(IMediaSeeking** ppOut)
{
    if (!ppOut || !m_pbfSource || !m_pGraph)
        return 0;
    m_pSeeking.Reset();
    if (m_pSeeking.QueryFrom(m_pGraph, IID_IMediaSeeking) != S_OK || !m_pSeeking) {
        m_pSeeking.Reset();
        return 0;
    }
    DWORD caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
    m_pSeeking->CheckCapabilities(&caps);
    *ppOut = m_pSeeking;
    return 1;
}

// Times arrive in units of 100 ns and leave in whole seconds, rounded down: 25,900,000 gives 2. On
// failure *pOut is untouched.
int CPlaybackStream::ReadTime(int32_t nCode, int32_t* pOut)
{
    if (!pOut || !m_pSeeking)
        return 0;
    LONGLONG t = 0;
    const HRESULT hr =
        nCode == GMC_PLAY_GET_DURATION ? m_pSeeking->GetDuration(&t) : m_pSeeking->GetCurrentPosition(&t);
    if (hr != S_OK)
        return 0;
    *pOut = static_cast<int32_t>(t / 10000000);
    return 1;
}

int CPlaybackStream::SeekSeconds(const int32_t* pSeconds)
{
    if (!pSeconds || !m_pSeeking || *pSeconds < 0)
        return 0;
    // Widened before the multiplication, because 32 bits would overflow from 215 seconds on. 90
    // seconds become 900,000,000; the stop position is left as it is.
    LONGLONG t = static_cast<LONGLONG>(*pSeconds) * 10000000;
    return m_pSeeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning) == S_OK ? 1
                                                                                                                   : 0;
}

int CPlaybackStream::Command(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    switch (nCode) {
    case GMC_BUILD_GRAPH: return BuildFromFile(static_cast<const char*>(pArg));
    case GMC_SET_DTV_CHANNEL: return SelectPlaybackService(pInt);
    // A file has nothing to tune or lock, so both succeed for a non-null argument. The return
    // value is the whole answer; nothing is written to pArg.
    case GMC_SET_DTV_BANDWIDTH:
    case GMC_IS_SIGNAL_LOCKED: return pArg ? 1 : 0;
    // The caller's pointer-sized slot receives a status number, not an address, and must not be
    // dereferenced. Without a parser, or when the query fails, it is 0.
    case GMC_GET_SIGNAL_OBJECT: {
        const auto status = QueryFilter<ITvixPsiStatus>(m_pbfPsiParser, IID_ITvixPsiStatus);
        int value = 0;
        if (!pArg)
            return 0;
        if (status && status->GetStatus(&value) != S_OK)
            value = 0;
        *static_cast<void**>(pArg) = reinterpret_cast<void*>(static_cast<intptr_t>(value));
        return 1;
    }
    // Quality is fixed at 100, but the call also updates the decoder: its signal state is set to
    // true while no frame has been delivered and to false afterwards.
    case GMC_GET_SIGNAL_QUALITY: {
        if (!pInt)
            return 0;
        const auto status = QueryFilter<ITvixDecStatus>(m_pbfVideoDecoder, TVX_IID_ITvixDecStatus);
        if (status) {
            int frames = 0;
            status->GetDeliveredFrames(&frames);
            status->SetSignalState(frames == 0);
        }
        *pInt = 100;
        return 1;
    }
    // A table whose first record has service id 0 counts as empty and gives 0, even though the
    // base succeeded.
    case GMC_GET_SERVICE_TABLE: {
        const int result = CHybridDigitalCapture::Command(nCode, pArg);
        if (!result || !pArg)
            return 0;
        return static_cast<DigitalServiceRecord*>(pArg)[0].nServiceId ? 1 : 0;
    }
    case GMC_FETCH_MEDIA_SEEKING: return FetchSeeking(static_cast<IMediaSeeking**>(pArg));
    case GMC_PLAY_GET_DURATION:
    case GMC_PLAY_GET_POSITION: return ReadTime(nCode, pInt);
    case GMC_PLAY_SET_POSITION: return SeekSeconds(pInt);
    default: return CHybridDigitalCapture::Command(nCode, pArg);
    }
}
