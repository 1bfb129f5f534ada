/*
 * Builds a DirectShow graph that plays either an ordinary file or a time-shift buffer whose state
 * is kept in shared memory, and answers numbered commands for it. Opening picks and loads a source
 * filter, judges the file by its first bytes and tries the chain out; connecting comes later and
 * builds the chain for good. MPEG files and time-shift use their own splitter and decoders, ASF
 * files use a reader with separate outputs, and other files are left to the graph to render.
 * Volume, window and snapshot calls need a connected graph, and time-shift calls also need the
 * shared block handed over beforehand.
 */
#include "FilePlaybackComponent.h"

#include <cstring>
#include <cwchar>

#include "DTVTrace.h"
#include "GraphCommands.h"
#include "GraphSnapshot.h"
#include "HybridDigitalCapture.h"
#include "LastError.h"
#include "PlaybackCore.h"
#include "TvixDec.h"
#include "TvxOutsideIds.h"
#include "VideoRendererComponent.h"

namespace {

// Yields an empty pointer for a null object or for any result other than S_OK, so callers only
// test the pointer and can pass members that were never created.
template <class T> TvxComPtr<T> QueryFilter(IUnknown* object, REFIID riid)
{
    TvxComPtr<T> p;
    if (object && p.QueryFrom(object, riid) != S_OK)
        p.Reset();
    return p;
}

// The pin name must match exactly. A null filter gives an empty pin, which lets lookups be nested
// without checks in between.
TvxComPtr<IPin> PinNamed(IBaseFilter* filter, const wchar_t* name)
{
    TvxComPtr<IPin> pin;
    if (!filter || filter->FindPin(name, pin.Put()) != S_OK)
        pin.Reset();
    return pin;
}

// An unconnected pin and a null pin both give an empty result, so an empty peer also serves as the
// test for "not connected".
TvxComPtr<IPin> PeerOf(IPin* pin)
{
    TvxComPtr<IPin> peer;
    if (!pin || pin->ConnectedTo(peer.Put()) != S_OK)
        peer.Reset();
    return peer;
}

// The filter a pin belongs to.
TvxComPtr<IBaseFilter> OwnerOf(IPin* pin)
{
    TvxComPtr<IBaseFilter> filter;
    PIN_INFO info = {};
    // QueryPinInfo hands back a counted reference to the filter; Adopt takes that one over, so no
    // Release belongs here.
    if (pin && pin->QueryPinInfo(&info) == S_OK)
        filter = TvxComPtr<IBaseFilter>::Adopt(info.pFilter);
    return filter;
}

bool IsClass(IBaseFilter* filter, REFCLSID clsid)
{
    CLSID id = {};
    return filter && filter->GetClassID(&id) == S_OK && IsEqualGUID(id, clsid);
}

// The first pin of a filter that `wanted` takes.
template <class Wanted> TvxComPtr<IPin> FirstPinWhere(IBaseFilter* filter, Wanted wanted)
{
    TvxComPtr<IPin> found;
    TvxComPtr<IEnumPins> pins;
    if (!filter || filter->EnumPins(pins.Put()) != S_OK || !pins)
        return found;
    TvxComPtr<IPin> pin;
    // The loop ends at the first match or when the enumeration runs out. A pin that cannot
    // describe itself is skipped, not treated as the end.
    while (!found && pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_INFO info = {};
        if (pin->QueryPinInfo(&info) != S_OK)
            continue;
        // The reference from QueryPinInfo is given back before the predicate runs, so a predicate
        // may read the direction and the name but must not use info.pFilter.
        if (info.pFilter)
            info.pFilter->Release();
        if (wanted(info))
            found = pin;
    }
    return found;
}

// The first pin of a filter in that direction.
TvxComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted)
{
    return FirstPinWhere(filter, [&](const PIN_INFO& info) { return info.dir == wanted; });
}

// The first output pin whose name starts with `prefix`.
TvxComPtr<IPin> OutputNamedLike(IBaseFilter* filter, const wchar_t* prefix)
{
    return FirstPinWhere(filter, [&](const PIN_INFO& info) {
        return info.dir == PINDIR_OUTPUT && wcsncmp(info.achName, prefix, wcslen(prefix)) == 0;
    });
}

} // namespace

// Returns 1 for an existing file, not a directory, whose path with its terminator fits in MAX_PATH
// characters. A failure sets the last error, so callers need not set it again.
int CheckPlaybackPath(const char* pszPath, BOOL bNonEmpty)
{
    bool ok = pszPath && pszPath[0] && std::strlen(pszPath) < MAX_PATH;
    if (ok) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        // The size comes in two halves and both must be tested: a file of exactly 4 GiB has a low
        // half of 0 and a high half of 1, and is not empty.
        ok = GetFileAttributesExA(pszPath, GetFileExInfoStandard, &data) &&
             !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
             (!bNonEmpty || data.nFileSizeLow || data.nFileSizeHigh);
    }
    if (!ok) {
        DTVTrace("cannot play \"%s\"", pszPath ? pszPath : "");
        g_LastError.SetError(LASTERR_PLAY_NOT_LOADED);
        return 0;
    }
    return 1;
}

// The length of -1 makes the conversion include the terminator, so a result above 0 means a
// complete string. Bytes that are invalid in the ANSI code page, or a buffer that is too small,
// give false. The buffer needs room for at least one character, because it is emptied first.
bool PlaybackPathToWide(const char* pszPath, wchar_t* out, int cch)
{
    out[0] = L'\0';
    return pszPath && MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pszPath, -1, out, cch) > 0;
}

CFilePlaybackComponent::CFilePlaybackComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CGraphComponent(pGraph, pBuilder)
{
    m_nKind = GC_KIND_CAPTURE;
}

CFilePlaybackComponent::~CFilePlaybackComponent()
{
    // The window has to be hidden and detached from its owner while the interface is still held;
    // otherwise the video window would stay a child of the application's window and go on sending
    // it messages.
    if (m_pVideoWindow) {
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
        m_pVideoWindow->put_MessageDrain(0);
    }
    // Stops the graph from posting events to a window that may be gone soon.
    if (m_pEvents)
        m_pEvents->SetNotifyWindow(0, 0, 0);
    m_pVideoWindow.Reset();
    m_pBasicVideo.Reset();
    m_pMixerPinConfig.Reset();
    m_pSeeking.Reset();
    m_pEvents.Reset();
    m_pSplitterControl.Reset();
    m_pDecoderFormat.Reset();
    m_nLastSeekPosition = -1;
    // Sent while the shared block pointer is still set; without a block this does nothing.
    if (m_bTimeShift)
        WritePvrCommand(TVX_PVR_CMD_DETACH);
    // This starts from the source, so it must run while the source is still in the graph. That is
    // also why the source is the last filter to be released below.
    if (m_pbfSource)
        RemoveDownstream(m_pbfSource);
    RemoveAndRelease(m_pbfOverlayMixer);
    RemoveAndRelease(m_pbfVideoDecoder);
    RemoveAndRelease(m_pbfAudioDecoder);
    RemoveAndRelease(m_pbfSplitter);
    RemoveAndRelease(m_pbfSnapshot);
    RemoveAndRelease(m_pbfSource);
}

// Leaves the member empty, which is what the creating methods test before they make a filter
// again. An empty member is accepted, so cleanup paths can call this for filters that were never
// made.
void CFilePlaybackComponent::RemoveAndRelease(TvxComPtr<IBaseFilter>& filter)
{
    if (!filter)
        return;
    RemoveFilter(filter);
    filter.Reset();
}

void CFilePlaybackComponent::WritePvrCommand(int32_t nCommand)
{
    if (!m_pPvr)
        return;
    HANDLE mutex = m_pPvr->GetMutex();
    if (mutex)
        WaitForSingleObject(mutex, 1000);
    m_pPvr->SetCommand(nCommand);
    if (mutex)
        ReleaseMutex(mutex);
    // Signalled after the mutex is released, so that whoever wakes up does not have to wait for it
    // straight away.
    m_pPvr->Signal();
}

// The code decides what pArg points to: a path, an integer, an interface pointer to fill in, or a
// structure. The result is 1 for success and 0 for failure, a missing argument or an unknown code.
int CFilePlaybackComponent::Command(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    switch (nCode) {
    case GMC_SAVE_SNAPSHOT: return Snapshot(static_cast<const char*>(pArg)) == SNAPSHOT_OK ? 1 : 0;
    case GMC_CANCEL_SNAPSHOT: {
        const auto snap = QueryFilter<ITvixSnapShot>(m_pbfVideoDecoder, TVX_IID_ITvixSnapShot);
        if (!snap)
            return 0;
        snap->CancelGrab();
        return 1;
    }
    case GMC_SET_AUDIO_CHANNEL: return SetBalance(pInt);
    // Volumes are in hundredths of a decibel: a non-zero flag gives -10000, which is silence, and
    // zero gives 0, which is full volume.
    case GMC_SET_MUTE: return pInt ? SetVolume(*pInt ? -10000 : 0) : 0;
    case GMC_SET_VOLUME: return pInt ? SetVolume(DtvVolumeFromLevel(*pInt)) : 0;
    case GMC_FETCH_MEDIA_SEEKING: return FetchMediaSeeking(static_cast<IMediaSeeking**>(pArg));
    case GMC_FETCH_MEDIA_EVENT: return FetchMediaEvent(static_cast<IMediaEventEx**>(pArg));
    case GMC_FETCH_VIDEO_WINDOW: return FetchVideoWindow(static_cast<IVideoWindow**>(pArg));
    case GMC_FETCH_BASIC_VIDEO: return FetchBasicVideo(static_cast<IBasicVideo**>(pArg));
    case GMC_FETCH_MIXER_PIN_CONFIG: return FetchMixerPinConfig(static_cast<IMixerPinConfig**>(pArg));
    case GMC_SET_RENDERER_ORDER:
        if (!pInt)
            return 0;
        m_bRendererOrder = *pInt;
        return 1;
    case GMC_PLAY_SELECT_SOURCE: return SelectSource(pInt);
    case GMC_PLAY_OPEN: return OpenFile(static_cast<const char*>(pArg));
    // The answer is a count of ring entries, not seconds, whereas the position query below answers
    // in seconds.
    case GMC_PLAY_GET_DURATION: return GetBufferedEntries(pInt);
    case GMC_PLAY_GET_POSITION: return GetTimeShiftPosition(pInt);
    // The argument is an offset in ring entries, not a time.
    case GMC_PLAY_SET_POSITION: return pInt ? SeekTimeShift(*pInt) : 0;
    case GMC_PLAY_SET_PVR_CHANNEL: return SetPvrChannel(static_cast<void**>(pArg));
    case GMC_PLAY_SET_PVR_LAYOUT: {
        const PVR_LAYOUT* layout = static_cast<const PVR_LAYOUT*>(pArg);
        if (!layout)
            return 0;
        // Both values have to arrive before a time-shift open, which refuses to go on while either
        // is unset.
        m_nBufferSeconds = layout->nSeconds;
        m_nBufferSize = layout->nBufferSize;
        return 1;
    }
    // Moves nothing: it reports which kinds of stream the connected chain carries.
    case GMC_PLAY_REPOSITION: return StreamsPresent(static_cast<int16_t*>(pArg));
    default: return 0;
    }
}

// ------------------------------------------------------------------ source

int CFilePlaybackComponent::SelectSource(const int32_t* pFlag)
{
    if (!pFlag)
        return 0;
    // This flag steers all later steps, from the choice of splitter to whether the file header is
    // looked at. The old source is dropped even when creating the new one fails.
    m_bTimeShift = *pFlag ? 1 : 0;
    RemoveAndRelease(m_pbfSource);
    int ok;
    if (m_bTimeShift) {
        ok = CreateFilter(TVX_CLSID_TelvixFileReader, m_pbfSource, "Telvix File Reader");
        if (ok)
            m_nStatus |= 0x40;
    } else {
        ok = CreateFilter(TVX_CLSID_AsyncReader, m_pbfSource, "File Source");
    }
    if (!ok) {
        g_LastError.SetError(LASTERR_PLAY_NO_SOURCE);
        return 0;
    }
    return 1;
}

// Waits for the recording side to put data into the buffer file: 40 rounds of 500 ms, so about 20
// seconds before it gives up. It blocks the calling thread, and the first look comes only after
// the first pause.
int CFilePlaybackComponent::WaitForBufferFile(const char* pszPath)
{
    for (int i = 0; i < 40; ++i) {
        Sleep(500);
        // Write sharing is needed because the writer keeps the file open while this looks at it.
        HANDLE file = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        LARGE_INTEGER size = {};
        const BOOL known = GetFileSizeEx(file, &size);
        CloseHandle(file);
        // An empty file counts as not ready yet, since the source would have nothing to read from
        // it.
        if (known && size.QuadPart > 0)
            return 1;
    }
    return 0;
}

// Loads the file and proves that it can be played, but leaves the final wiring to Connect. For
// time-shift, the layout must have been set before.
int CFilePlaybackComponent::OpenFile(const char* pszPath)
{
    if (!pszPath || !pszPath[0])
        return 0;
    if (std::strlen(pszPath) >= MAX_PATH) {
        g_LastError.SetError(LASTERR_PLAY_NOT_LOADED);
        return 0;
    }
    // Time-shift skips this check because its file may not exist or hold data yet; the wait
    // further down takes its place.
    if (!m_bTimeShift && !CheckPlaybackPath(pszPath, TRUE)) {
        // A bad file leaves the graph empty.
        RemoveAndRelease(m_pbfSource);
        return 0;
    }
    // An earlier failed open may have removed the source, so it is made again in the mode chosen
    // last.
    if (!m_pbfSource) {
        const int32_t flag = m_bTimeShift;
        if (!SelectSource(&flag))
            return 0;
    }
    if (m_bTimeShift) {
        if (m_nBufferSeconds <= 0 || m_nBufferSize == 0)
            return 0;
        const auto setup = QueryFilter<ITvixFileReaderSetup>(m_pbfSource, TVX_IID_ITvixFileReaderSetup);
        if (setup) {
            setup->SetTimeShift(1);
            // The 64-bit size is passed as a low and a high half: 6 GiB, or 0x180000000, goes over
            // as 0x80000000 and 1.
            setup->SetBufferSize(static_cast<DWORD>(m_nBufferSize), static_cast<DWORD>(m_nBufferSize >> 32));
            setup->SetBufferSeconds(m_nBufferSeconds);
        }
        if (!WaitForBufferFile(pszPath)) {
            g_LastError.SetError(LASTERR_PLAY_NOT_LOADED);
            return 0;
        }
    }

    // Only the first eight bytes are read to tell the file type. If the file cannot be opened or
    // read, the count stays 0 and the type is judged from no bytes at all.
    uint8_t head[8] = {};
    DWORD got = 0;
    HANDLE file = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        if (!ReadFile(file, head, sizeof(head), &got, nullptr))
            got = 0;
        CloseHandle(file);
    }
    // A time-shift buffer is taken as an MPEG-2 program stream without looking at its header.
    m_nFileType = m_bTimeShift ? PLAYBACK_FILE_MPEG2_PS : PlaybackFileType(head, got);
    // The ASF reader both reads and splits the file, so it replaces the plain file source instead
    // of following it.
    if (m_nFileType == PLAYBACK_FILE_ASF) {
        RemoveAndRelease(m_pbfSource);
        if (!CreateFilter(TVX_CLSID_WMAsfReader, m_pbfSource, "WMAsfReader")) {
            g_LastError.SetError(LASTERR_PLAY_NO_SOURCE);
            return 0;
        }
    }
    wchar_t wide[MAX_PATH];
    TvxComPtr<IFileSourceFilter> load = QueryFilter<IFileSourceFilter>(m_pbfSource, IID_IFileSourceFilter);
    if (!PlaybackPathToWide(pszPath, wide, MAX_PATH) || !load || load->Load(wide, nullptr) != S_OK) {
        // Nothing stays half-built: the next open starts from a fresh source.
        g_LastError.SetError(LASTERR_PLAY_NOT_LOADED);
        // This pointer holds a reference to the source filter too, so it has to go before the
        // source is removed if the filter is really to be freed.
        load.Reset();
        RemoveAndRelease(m_pbfSource);
        return 0;
    }
    if (m_nFileType == PLAYBACK_FILE_MPEG1_PS || m_nFileType == PLAYBACK_FILE_MPEG2_PS || m_bTimeShift) {
        if (CreateDecoders()) {
            // Time-shift is accepted without a trial connection; for ordinary MPEG files the
            // splitter has to accept the source first.
            if (m_bTimeShift || SplitterTakesTheFile())
                return 1;
            // A file the splitter finds nothing in: nothing stays.
            DTVTrace("the splitter takes no stream of \"%s\"", pszPath);
            g_LastError.SetError(LASTERR_PLAY_NOT_LOADED);
            RemoveAndRelease(m_pbfSource);
        }
        // The decoders that were made go again (the source stays loaded when
        // a decoder was missing).
        RemoveAndRelease(m_pbfSplitter);
        RemoveAndRelease(m_pbfAudioDecoder);
        RemoveAndRelease(m_pbfVideoDecoder);
        RemoveAndRelease(m_pbfOverlayMixer);
        return 0;
    }
    // Other files: DirectShow must be able to render them; the trial
    // chain goes again until the mode is set.
    if (m_nFileType == PLAYBACK_FILE_ASF) {
        // The reader loads what it cannot read too, and then has no output.
        if (FirstPin(m_pbfSource, PINDIR_OUTPUT))
            return 1;
        DTVTrace("no stream in \"%s\"", pszPath);
        g_LastError.SetError(LASTERR_PLAY_NOT_LOADED);
        RemoveAndRelease(m_pbfSource);
        return 0;
    }
    // Only the outcome of this trial matters. The filters it pulled in are removed again at once,
    // and Connect renders the source afresh.
    const int rendered = RenderPin(m_pbfSource, nullptr);
    RemoveDownstream(m_pbfSource);
    if (!rendered) {
        DTVTrace("no filter renders \"%s\"", pszPath);
        g_LastError.SetError(LASTERR_PLAY_NOT_LOADED);
        RemoveAndRelease(m_pbfSource);
        return 0;
    }
    return 1;
}

// A trial connection that is undone straight away, so that ConnectChain later finds the pins of
// the source free.
int CFilePlaybackComponent::SplitterTakesTheFile()
{
    const GC_CONNECT_PINS source = {m_pbfSource, nullptr, m_pbfSplitter, nullptr};
    const int taken = ConnectFilters(&source);
    DisconnectFilter(m_pbfSource);
    return taken;
}

// Makes only what is missing, so it can be called again after a partial failure. An ordinary file
// needs both decoders and the splitter for a result of 1. In time-shift mode a missing decoder is
// recorded as the last error but does not change the result; ConnectChain then refuses to connect.
int CFilePlaybackComponent::CreateDecoders()
{
    if (!m_pbfVideoDecoder) {
        if (!CreateFilter(TVX_CLSID_TvixVideoDecoder, m_pbfVideoDecoder, "Zorir MPEG Video Decoder")) {
            g_LastError.SetError(LASTERR_PLAY_VIDEO_DECODER);
        } else {
            const auto status = QueryFilter<ITvixDecStatus>(m_pbfVideoDecoder, TVX_IID_ITvixDecStatus);
            if (status)
                status->SetSignalState(FALSE);
            const auto index = QueryFilter<ITvixSubtitleIndex>(m_pbfVideoDecoder, TVX_IID_ITvixSubtitleIndex);
            if (index)
                index->EnableIndex(0); // index files only beside a recording
        }
    }
    if (!m_pbfAudioDecoder && !CreateFilter(CLSID_TvixAudioDecoder, m_pbfAudioDecoder, "Zorir MPEG Audio Decoder"))
        g_LastError.SetError(LASTERR_PLAY_AUDIO_DECODER);
    if (!m_bTimeShift) {
        if (!m_pbfSplitter && !CreateFilter(TVX_CLSID_TelvixMpeg2Splitter, m_pbfSplitter, "Telvix Mpeg2 Splitter"))
            g_LastError.SetError(LASTERR_PLAY_FILE_SPLITTER);
        return m_pbfVideoDecoder && m_pbfAudioDecoder && m_pbfSplitter ? 1 : 0;
    }
    // The mixer belongs to the classic renderer order (0) in time-shift mode, and the chain can be
    // built without it.
    if (!m_bRendererOrder && !m_pbfOverlayMixer &&
        !CreateFilter(TVX_CLSID_OverlayMixer, m_pbfOverlayMixer, TVX_OVERLAY_MIXER_NAME))
        g_LastError.SetError(LASTERR_PLAY_OVERLAY_MIXER);
    if (!m_pbfSplitter && !CreateFilter(TVX_CLSID_TelvixTimeShiftSplitter, m_pbfSplitter, "Telvix Mpeg2 Splitter")) {
        g_LastError.SetError(LASTERR_PLAY_TIMESHIFT_SPLITTER);
        return 0;
    }
    // The control interface is kept for the resync in SeekTimeShift. A splitter that lacks it is
    // dropped, and ConnectChain then returns 0.
    m_pSplitterControl = QueryFilter<ITvixSplitterControl>(m_pbfSplitter, TVX_IID_ITvixSplitterControl);
    if (m_pSplitterControl)
        m_pSplitterControl->SetTimeShift(1);
    else
        RemoveAndRelease(m_pbfSplitter);
    return 1;
}

// ----------------------------------------------------------------- connect

int CFilePlaybackComponent::Connect(CGraphComponent*)
{
    if (!m_pbfSource)
        return 0;
    // The classic renderer order (0): the file's picture goes to the plain
    // Video Renderer, which the rendering of the chain takes first from the
    // graph, rather than to the default mixing renderer.
    TvxComPtr<IBaseFilter> plain;
    // A plain renderer that is already in the graph is reused; a new one is made only when none is
    // found.
    if (!m_bRendererOrder && !m_bTimeShift &&
        (FindFilterByClsid(TVX_CLSID_VideoRenderer, plain.Put()) != S_OK || !plain)) {
        plain.Reset();
        if (!CreateFilter(TVX_CLSID_VideoRenderer, plain, "Video Renderer"))
            plain.Reset();
    }
    const int result = ConnectChain();
    // One the chain did not take (a file without a picture) goes again.
    if (plain && !PeerOf(FirstPin(plain, PINDIR_INPUT)))
        RemoveAndRelease(plain);
    return result;
}

// For MPEG and time-shift the result is that of joining the source to the splitter. Later links
// may fail without changing it, so a file with sound but no picture still counts as connected.
int CFilePlaybackComponent::ConnectChain()
{
    if (m_bTimeShift || m_nFileType == PLAYBACK_FILE_MPEG1_PS || m_nFileType == PLAYBACK_FILE_MPEG2_PS) {
        if (!m_pbfSplitter || !m_pbfVideoDecoder || !m_pbfAudioDecoder)
            return 0;
        const GC_CONNECT_PINS source = {m_pbfSource, nullptr, m_pbfSplitter, nullptr};
        const int result = ConnectFilters(&source);
        const GC_CONNECT_PINS video = {m_pbfSplitter, "Video", m_pbfVideoDecoder, nullptr};
        ConnectFilters(&video);
        const GC_CONNECT_PINS audio = {m_pbfSplitter, "Audio", m_pbfAudioDecoder, nullptr};
        if (!ConnectFilters(&audio)) {
            // If the splitter has no usable pin named "Audio", the sound is looked for by media
            // type instead.
            const GC_CONNECT_BY_TYPE byType = {m_pbfSplitter, m_pbfAudioDecoder, &TVX_MEDIATYPE_Audio, FALSE, FALSE};
            ConnectFiltersByMediaType(&byType);
        }
        // Done once, as the interface is kept afterwards. YV12 is switched on only if the decoder
        // answers that it is off, and this comes before the video output is rendered, because that
        // is when the output format gets settled.
        if (!m_pDecoderFormat) {
            m_pDecoderFormat = QueryFilter<ITvixDecoderFormat>(m_pbfVideoDecoder, TVX_IID_ITvixDecoderFormat);
            int inUse = 1;
            if (m_pDecoderFormat && m_pDecoderFormat->GetYV12(&inUse) == S_OK && !inUse)
                m_pDecoderFormat->SetYV12(1);
        }
        RenderPin(m_pbfAudioDecoder, nullptr);
        RenderPin(m_pbfVideoDecoder, nullptr);
        // Reported only after both decoders have been rendered, so the other side hears of it once
        // the chain has been built.
        if (m_bTimeShift)
            WritePvrCommand(TVX_PVR_CMD_CONNECTED);
        return result;
    }
    if (m_nFileType == PLAYBACK_FILE_ASF) {
        RenderAsfOutput(L"Raw Audio 0", L"Raw Audio ");
        return RenderAsfOutput(L"Raw Video 1", L"Raw Video ");
    }
    const int result = RenderPin(m_pbfSource, nullptr);
    // The snapshot filter is an extra: if it cannot be inserted, playback still counts as
    // connected.
    if (result)
        InsertSnapshotFilter();
    return result;
}

int CFilePlaybackComponent::RenderAsfOutput(const wchar_t* pszPin, const wchar_t* pszKind)
{
    // The reader numbers its outputs in stream order: with the picture
    // first the pins are "Raw Video 0" and "Raw Audio 1" (Wine's reader
    // always puts the picture first). Then the output of the kind is
    // rendered.
    TvxComPtr<IPin> pin = PinNamed(m_pbfSource, pszPin);
    if (!pin)
        pin = OutputNamedLike(m_pbfSource, pszKind);
    // Only S_OK counts. A success code for partial rendering is treated as failure.
    return pin && m_pGraph && m_pGraph->Render(pin) == S_OK ? 1 : 0;
}

// Splices the snapshot filter between two connected pins: A to B becomes A to snapshot to B. It
// returns 1 on success; on failure it tries to restore the direct link and returns 0.
int CFilePlaybackComponent::InsertBefore(IPin* pUpstream, IPin* pTarget)
{
    TvxComPtr<IPin> in = PinNamed(m_pbfSnapshot, L"Input");
    TvxComPtr<IPin> out = PinNamed(m_pbfSnapshot, L"Output");
    if (!pUpstream || !pTarget || !in || !out || !m_pGraph)
        return 0;
    // Disconnect frees only the pin it is given, so both ends of a link have to be named.
    m_pGraph->Disconnect(pUpstream);
    m_pGraph->Disconnect(pTarget);
    if (m_pGraph->Connect(pUpstream, in) != S_OK) {
        // Put the chain back as it was.
        m_pGraph->Connect(pUpstream, pTarget);
        return 0;
    }
    if (m_pGraph->Connect(out, pTarget) == S_OK)
        return 1;
    // If the old target refuses the snapshot filter's output, the graph may build its own way to a
    // renderer.
    if (m_pGraph->Render(out) == S_OK)
        return 1;
    // The upstream link to the snapshot filter had already been made, so both its ends are freed
    // before the old link is put back.
    m_pGraph->Disconnect(pUpstream);
    m_pGraph->Disconnect(in);
    m_pGraph->Connect(pUpstream, pTarget);
    return 0;
}

int CFilePlaybackComponent::InsertSnapshotFilter()
{
    TvxComPtr<IBaseFilter> renderer;
    // The first of these renderers found in the graph is used, in this order; the search does not
    // look at whether it is connected.
    for (const GUID* clsid : {&TVX_CLSID_VMR7, &TVX_CLSID_VideoRenderer, &TVX_CLSID_VMR9}) {
        if (FindFilterByClsid(*clsid, renderer.Put()) == S_OK && renderer)
            break;
        renderer.Reset();
    }
    if (!renderer)
        return 0;
    // The input pin's name tells the renderers apart: "VMR Input0" is tried first, then the plain
    // renderer's "Input".
    TvxComPtr<IPin> target = PinNamed(renderer, L"VMR Input0");
    if (!target) {
        target = PinNamed(renderer, L"Input");
        TvxComPtr<IBaseFilter> above = OwnerOf(PeerOf(target));
        // With an overlay mixer in front of the renderer, the target moves up to the mixer's own
        // input, so the snapshot filter gets the picture before it is mixed.
        if (above && IsClass(above, TVX_CLSID_OverlayMixer))
            target = PinNamed(above, L"Input0");
    }
    TvxComPtr<IPin> upstream = PeerOf(target);
    if (!target || !upstream)
        return 0;
    // Created only once a connected picture path is known, so a file with sound only gets no stray
    // filter in the graph.
    if (!m_pbfSnapshot && !CreateFilter(TVX_CLSID_Snapshot2, m_pbfSnapshot, "Snapshot2")) {
        g_LastError.SetError(LASTERR_PLAY_SNAPSHOT_FILTER);
        return 0;
    }
    // In front of an AVI Decompressor, so that the snapshot filter sees the
    // frames before they are converted.
    TvxComPtr<IBaseFilter> above = OwnerOf(upstream);
    // For example, source to decompressor to renderer becomes source to snapshot to decompressor
    // to renderer. If that fails, the place directly before the target is tried.
    if (above && IsClass(above, TVX_CLSID_AVIDec)) {
        TvxComPtr<IPin> decompIn = PinNamed(above, L"XForm In");
        TvxComPtr<IPin> decompUp = PeerOf(decompIn);
        if (decompIn && decompUp && InsertBefore(decompUp, decompIn))
            return 1;
    }
    if (InsertBefore(upstream, target))
        return 1;
    DTVTrace("Snapshot2 could not be inserted");
    return 0;
}

// ---------------------------------------------------------------- commands

int CFilePlaybackComponent::StreamsPresent(int16_t* pOut)
{
    if (!pOut)
        return 0;
    TvxComPtr<IBaseFilter> filter;
    // The ASF reader has the separate streams on its own outputs. For other files they are on the
    // filter connected to the source's first output, so before Connect there is none and the
    // answer is 0.
    if (m_nFileType == PLAYBACK_FILE_ASF)
        filter = m_pbfSource;
    else
        filter = OwnerOf(PeerOf(FirstPin(m_pbfSource, PINDIR_OUTPUT)));
    // The two flags end up as one number: 1 for sound and picture, 2 for picture only, 3 for sound
    // only, 0 for neither.
    bool audio = false, video = false;
    TvxComPtr<IEnumPins> pins;
    if (filter && filter->EnumPins(pins.Put()) == S_OK && pins) {
        TvxComPtr<IPin> pin;
        while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
            PIN_INFO info = {};
            if (pin->QueryPinInfo(&info) != S_OK)
                break;
            if (info.pFilter)
                info.pFilter->Release();
            if (info.dir != PINDIR_OUTPUT)
                continue;
            AM_MEDIA_TYPE mt = {};
            // This succeeds only on a connected pin, so a stream that nothing takes is not
            // counted.
            if (pin->ConnectionMediaType(&mt) == S_OK) {
                audio = audio || IsEqualGUID(mt.majortype, TVX_MEDIATYPE_Audio);
                video = video || IsEqualGUID(mt.majortype, TVX_MEDIATYPE_Video);
                // The media type carries separately allocated parts that the caller has to free.
                FreeMediaTypeFields(&mt);
            }
        }
    }
    *pOut = audio && video ? 1 : (video ? 2 : (audio ? 3 : 0));
    return 1;
}

int CFilePlaybackComponent::Snapshot(const char* pszPath)
{
    // A borrowed pointer: the member keeps the filter alive. The inserted snapshot filter is
    // preferred, and the video decoder serves when there is none.
    IBaseFilter* grabber = nullptr;
    if (QueryFilter<ITvixSnapShot>(m_pbfSnapshot, TVX_IID_ITvixSnapShot))
        grabber = m_pbfSnapshot;
    else if (QueryFilter<ITvixSnapShot>(m_pbfVideoDecoder, TVX_IID_ITvixSnapShot))
        grabber = m_pbfVideoDecoder;
    if (!grabber)
        return SNAPSHOT_FAILED;
    const SNAPSHOT_REQUEST request = {nullptr, grabber, pszPath};
    return TakeSnapshot(request);
}

// The sound renderer is looked up in the graph on each call and not kept, so volume and balance
// calls fail until a chain with sound has been connected.
TvxComPtr<IBasicAudio> CFilePlaybackComponent::FindBasicAudio()
{
    TvxComPtr<IBaseFilter> sound;
    if (FindFilterByClsid(TVX_CLSID_DSoundRender, sound.Put()) == S_OK && sound)
        return QueryFilter<IBasicAudio>(sound, IID_IBasicAudio);
    return TvxComPtr<IBasicAudio>();
}

int CFilePlaybackComponent::SetBalance(const int32_t* pChannel)
{
    const auto audio = FindBasicAudio();
    if (!pChannel || !audio)
        return 0;
    // 1 silences the right channel, 2 silences the left one, and any other value plays both
    // evenly.
    return audio->put_Balance(*pChannel == 1 ? -10000 : (*pChannel == 2 ? 10000 : 0)) == S_OK ? 1 : 0;
}

int CFilePlaybackComponent::SetVolume(long nVolume)
{
    const auto audio = FindBasicAudio();
    return audio && audio->put_Volume(nVolume) == S_OK ? 1 : 0;
}

int CFilePlaybackComponent::FetchVideoWindow(IVideoWindow** ppOut)
{
    return FetchFromGraph(m_pVideoWindow, IID_IVideoWindow, ppOut, 0x100);
}

int CFilePlaybackComponent::FetchBasicVideo(IBasicVideo** ppOut)
{
    return FetchFromGraph(m_pBasicVideo, IID_IBasicVideo, ppOut, 0x200);
}

int CFilePlaybackComponent::FetchMixerPinConfig(IMixerPinConfig** ppOut)
{
    // The interface from an earlier call is dropped first, so a failed search leaves none behind.
    m_pMixerPinConfig.Reset();
    if (!ppOut || !m_pBuilder || !m_pbfSource ||
        m_pBuilder->FindInterface(&LOOK_DOWNSTREAM_ONLY, nullptr, m_pbfSource, TVX_IID_IMixerPinConfig,
                                  m_pMixerPinConfig.PutVoid()) != S_OK) {
        m_pMixerPinConfig.Reset();
        return 0;
    }
    *ppOut = m_pMixerPinConfig;
    m_nStatus |= 0x400;
    return 1;
}

// Besides serving the caller, this fills the member that SeekTimeShift needs; without it a
// time-shift seek cannot move the graph.
int CFilePlaybackComponent::FetchMediaSeeking(IMediaSeeking** ppOut)
{
    if (!FetchFromGraph(m_pSeeking, IID_IMediaSeeking, ppOut, 0x40))
        return 0;
    DWORD caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
    m_pSeeking->CheckCapabilities(&caps);
    return 1;
}

int CFilePlaybackComponent::FetchMediaEvent(IMediaEventEx** ppOut)
{
    // The earlier notification window is cleared through the interface still held, before that
    // interface is fetched anew.
    if (m_pEvents)
        m_pEvents->SetNotifyWindow(0, 0, 0);
    return FetchFromGraph(m_pEvents, IID_IMediaEventEx, ppOut, 0x80);
}

// -------------------------------------------------------------- time-shift

int CFilePlaybackComponent::SetPvrChannel(void** ppBlock)
{
    // The argument points to the block pointer. A null block is accepted and turns later commands
    // into no-ops. A block has to outlive this component in time-shift mode, because the
    // destructor still writes to it.
    if (!ppBlock)
        return 0;
    m_pPvr = static_cast<CPvrSharedMemory*>(*ppBlock);
    if (m_pPvr)
        WritePvrCommand(TVX_PVR_CMD_ATTACH);
    return 1;
}

// The ring has two entries per second of buffer: 1800 seconds make 3600 entries, or 3000 if the
// block holds only that many. The product is formed in 64 bits so that a large number of seconds
// cannot overflow.
int32_t CFilePlaybackComponent::RingEntries() const
{
    // Never more entries than the block this process mapped holds.
    int64_t n = int64_t(m_nBufferSeconds) * 2;
    if (m_pPvr && n > m_pPvr->GetEntryCount())
        n = m_pPvr->GetEntryCount();
    // Zero, negative or too large counts become 0 entries.
    return n > 0 && n < INT32_MAX ? static_cast<int32_t>(n) : 0;
}

int CFilePlaybackComponent::GetBufferedEntries(int32_t* pOut)
{
    if (!pOut || !m_pPvr || !m_pPvr->GetHeader())
        return 0;
    HANDLE mutex = m_pPvr->GetMutex();
    if (mutex)
        WaitForSingleObject(mutex, 1000);
    // Both indexes are read under one hold of the mutex, so that they belong to the same state of
    // the ring. The caller's value is written only on success.
    const PvrRing ring = {RingEntries(), m_pPvr->GetFirstIndex(), m_pPvr->GetLastIndex()};
    int32_t count = 0;
    const bool ok = PvrBufferedEntries(ring, &count);
    if (mutex)
        ReleaseMutex(mutex);
    if (!ok)
        return 0;
    *pOut = count;
    return 1;
}

int CFilePlaybackComponent::GetTimeShiftPosition(int32_t* pOut)
{
    if (!pOut || !m_pPvr || !m_pPvr->GetHeader())
        return 0;
    HANDLE mutex = m_pPvr->GetMutex();
    if (mutex)
        WaitForSingleObject(mutex, 1000);
    const PvrRing ring = {RingEntries(), m_pPvr->GetFirstIndex(), m_pPvr->GetLastIndex()};
    // The indexes come from shared memory, so they are checked before they are used to fetch
    // entries.
    bool ok = PvrRingValid(ring);
    int32_t seconds = 0;
    if (ok) {
        const TelvixPvrEntry* a = m_pPvr->GetEntry(ring.nFirstIndex);
        const TelvixPvrEntry* b = m_pPvr->GetEntry(ring.nLastIndex);
        // Positions are stored as two 32-bit halves and joined here. The oldest and newest entries
        // supply a position and a time each, between which the current position is placed.
        const PvrPositionQuery q = {TvxPvrJoin(a->nPosLow, a->nPosHigh),
                                    TvxPvrJoin(b->nPosLow, b->nPosHigh),
                                    m_pPvr->GetCurrentPosition(),
                                    a->nTimeMs,
                                    b->nTimeMs,
                                    m_nBufferSize};
        ok = PvrPlaySeconds(q, &seconds);
    }
    if (mutex)
        ReleaseMutex(mutex);
    if (!ok)
        return 0;
    *pOut = seconds;
    return 1;
}

// Moves playback by ring entry. The request goes to the shared block first, then the local graph
// is moved to the same position.
int CFilePlaybackComponent::SeekTimeShift(int32_t nEntryOffset)
{
    if (!m_pPvr || !m_pPvr->GetHeader())
        return 0;
    HANDLE mutex = m_pPvr->GetMutex();
    if (mutex)
        WaitForSingleObject(mutex, 1000);
    const PvrRing ring = {RingEntries(), m_pPvr->GetFirstIndex(), m_pPvr->GetLastIndex()};
    int32_t target = 0;
    const bool ok = PvrSeekEntry(ring, nEntryOffset, &target);
    // Copied while the mutex is held, because the entry may be overwritten once it is released.
    uint64_t position = 0;
    if (ok) {
        const TelvixPvrEntry* entry = m_pPvr->GetEntry(target);
        position = TvxPvrJoin(entry->nPosLow, entry->nPosHigh);
        // Position and value are written before the command, in the same hold of the mutex, so
        // that the command is not seen with old data.
        m_pPvr->SetSeekPosition(entry->nPosLow, entry->nPosHigh);
        m_pPvr->SetSeekValue(entry->nValue);
        m_pPvr->SetCommand(TVX_PVR_CMD_SEEK);
    }
    if (mutex)
        ReleaseMutex(mutex);
    if (!ok)
        return 0;
    m_pPvr->Signal();
    if (!m_pSeeking)
        return 0;
    // A second seek to the position used last would look like no change, so the splitter is told
    // to resync first.
    if (m_pSplitterControl && static_cast<int64_t>(position) == m_nLastSeekPosition)
        m_pSplitterControl->Resync();
    LONGLONG current = static_cast<LONGLONG>(position);
    if (m_pSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning) != S_OK)
        return 0;
    // Remembered only after the graph has accepted the seek, so a failed attempt is not taken for
    // a repeat next time.
    m_nLastSeekPosition = static_cast<int64_t>(position);
    return 1;
}
