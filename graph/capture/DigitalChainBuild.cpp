// CDigitalCaptureBase: building the chain (network provider, the card's
// tuner and receiver, the TIF, the maker's filters, the demultiplexer and
// its named pins, the decoders and the sound renderer).
#include "DigitalCaptureBase.h"

#include <dvdmedia.h>
#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <cstring>
#include <vector>

#include "DShowDeviceList.h"
#include "DTVTrace.h"
#include "HybridCaptureParts.h"
#include "LastError.h"
#include "OSVersion.h"
#include "TelvixTeletext.h"
#include "TvxOutsideIds.h"

namespace hybrid {

// DefaultVideoType copies these bytes unchanged behind the fixed part of the format block and
// counts their size in both cbSequenceHeader and cbFormat. If the table grows, DefaultVideoFormat
// must keep enough room behind its info member, because the copy is bounded by this array's size
// alone.
const uint8_t kSequenceHeader[76] = {
    0x00, 0x00, 0x01, 0xB3, 0x2C, 0x01, 0xE0, 0x37, 0x1D, 0x4C, 0x23, 0x81, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12, 0x13,
    0x13, 0x13, 0x13, 0x14, 0x14, 0x14, 0x14, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16, 0x16, 0x16, 0x16,
    0x16, 0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x18, 0x18, 0x18, 0x19, 0x18, 0x18, 0x18, 0x19, 0x1A,
    0x1A, 0x1A, 0x1A, 0x19, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1C, 0x1C, 0x1C, 0x1C, 0x1E, 0x1E, 0x1E, 0x1F, 0x1F, 0x21};

// Default audio type: MPEG-1 layer 2, 48 kHz stereo.
void DefaultAudioType(AM_MEDIA_TYPE* mt, MPEG1WAVEFORMAT* wf)
{
    // The caller owns both structures. Clearing first leaves the fields not set below, such as the
    // time stamps, at zero.
    std::memset(wf, 0, sizeof(*wf));
    wf->wfx.wFormatTag = WAVE_FORMAT_MPEG;
    wf->wfx.nChannels = 2;
    wf->wfx.nSamplesPerSec = 48000;
    // The rates belong together: 256000 bits per second are 32000 bytes per second, and a layer 2
    // frame of 1152 samples at 48000 Hz lasts 24 ms, which gives the 768 bytes of nBlockAlign.
    // Changing the bit rate or the sample rate means working out the other figures again.
    wf->wfx.nAvgBytesPerSec = 32000;
    wf->wfx.nBlockAlign = 768;
    wf->wfx.wBitsPerSample = 0;
    // The bytes that MPEG1WAVEFORMAT adds behind its WAVEFORMATEX: 40 - 18 = 22.
    wf->wfx.cbSize = 22;
    wf->fwHeadLayer = ACM_MPEG_LAYER2;
    wf->dwHeadBitrate = 256000;
    wf->fwHeadMode = ACM_MPEG_STEREO;
    wf->fwHeadModeExt = 1;
    wf->wHeadEmphasis = 1;
    wf->fwHeadFlags = 0x1C;
    std::memset(mt, 0, sizeof(*mt));
    mt->majortype = TVX_MEDIATYPE_Audio;
    mt->subtype = TVX_MEDIASUBTYPE_MPEG2_AUDIO;
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = 65536;
    mt->formattype = TVX_FORMAT_WaveFormatEx;
    mt->cbFormat = sizeof(*wf);
    // The type only borrows the caller's buffer. The buffer must outlive every use of the type,
    // and the type must not go to DeleteMediaType or FreeMediaType, which would free stack memory.
    mt->pbFormat = reinterpret_cast<BYTE*>(wf);
}

// Default video type: MPEG-2 704 x 480 with its sequence header.
void DefaultVideoType(AM_MEDIA_TYPE* mt, DefaultVideoFormat* fmt)
{
    std::memset(fmt, 0, sizeof(*fmt));
    VIDEOINFOHEADER2& h = fmt->info.hdr;
    SetRect(&h.rcSource, 0, 0, 704, 480);
    h.dwBitRate = 12000000;
    // In units of 100 ns: 10000000 / 166833 is about 59.94 pictures per second.
    h.AvgTimePerFrame = 166833;
    h.dwPictAspectRatioX = 16;
    h.dwPictAspectRatioY = 9;
    h.bmiHeader.biSize = 40;
    h.bmiHeader.biWidth = 704;
    h.bmiHeader.biHeight = 480;
    h.bmiHeader.biXPelsPerMeter = 2000;
    h.bmiHeader.biYPelsPerMeter = 55362;
    fmt->info.dwStartTimeCode = 0x00C827C0;
    fmt->info.cbSequenceHeader = sizeof(kSequenceHeader);
    fmt->info.dwProfile = 0xFFFFFFFF;
    fmt->info.dwLevel = 0xFFFFFFFF;
    std::memcpy(fmt->info.dwSequenceHeader, kSequenceHeader, sizeof(kSequenceHeader));
    std::memset(mt, 0, sizeof(*mt));
    mt->majortype = TVX_MEDIATYPE_Video;
    mt->subtype = TVX_MEDIASUBTYPE_MPEG2_VIDEO;
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = 65536;
    mt->formattype = TVX_FORMAT_MPEG2Video;
    // MPEG2VIDEOINFO declares just one DWORD of sequence header, so its sizeof would cut the
    // header off. The length is taken as the offset of that member plus the real header: 132 + 76
    // = 208 bytes.
    mt->cbFormat = offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sizeof(kSequenceHeader);
    // The cast is right only while info is the first member of DefaultVideoFormat, since readers
    // of the type expect an MPEG2VIDEOINFO at this address. As with the audio type, the memory
    // stays the caller's.
    mt->pbFormat = reinterpret_cast<BYTE*>(fmt);
}

// Creates an output pin of the type and maps the PIDs with their contents.
bool CreateMappedPin(IMpeg2Demultiplexer* demux, const wchar_t* name, AM_MEDIA_TYPE* mt,
                     const std::vector<PID_MAP>& pids)
{
    // An empty PID list is a valid request and gives a pin with no PIDs mapped. When a mapping
    // fails the result is false, but the pin already created stays on the demultiplexer.
    TvxComPtr<IPin> pin;
    if (demux->CreateOutputPin(mt, const_cast<LPWSTR>(name), pin.Put()) != S_OK || !pin)
        return false;
    bool ok = true;
    if (!pids.empty()) {
        TvxComPtr<IMPEG2PIDMap> map;
        ok = map.QueryFrom(pin) == S_OK && map;
        // MapPID takes one content kind for a whole array of PIDs, so the entries are mapped one
        // at a time to let each keep its own MediaSampleContent. The first failure ends the loop.
        for (size_t i = 0; ok && i < pids.size(); ++i) {
            ULONG pid = pids[i].ulPID;
            ok = map->MapPID(1, &pid, pids[i].MediaSampleContent) == S_OK;
        }
    }
    return ok;
}

// Converts from the ANSI code page; cch counts wide characters and must be at least 1. A text that
// does not fit makes the conversion return 0, and the last element is then set to zero so that the
// buffer is terminated whatever was written before.
void Widen(const char* text, wchar_t* out, int cch)
{
    out[0] = L'\0';
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, cch) == 0)
        out[cch - 1] = L'\0';
}

// The reverse of Widen, with cch in bytes. A null text gives an empty string.
void Narrow(const wchar_t* text, char* out, int cch)
{
    out[0] = '\0';
    if (text && WideCharToMultiByte(CP_ACP, 0, text, -1, out, cch, nullptr, nullptr) == 0)
        out[cch - 1] = '\0';
}

} // namespace hybrid

using namespace hybrid;

namespace {

// Guards any reading of pbFormat as a WAVEFORMATEX: the format GUID, the length and the pointer
// must all agree. The subtype is not looked at, so other audio codings with a wave format pass
// too.
bool IsWaveFormat(const AM_MEDIA_TYPE* mt)
{
    return mt && IsEqualGUID(mt->formattype, TVX_FORMAT_WaveFormatEx) && mt->cbFormat >= sizeof(WAVEFORMATEX) &&
           mt->pbFormat;
}

} // namespace

// The type was allocated by the pin's enumerator and belongs to this structure. That is why
// copying is deleted: two copies would free the same block.
DemuxPinMap::~DemuxPinMap()
{
    DeleteMediaType(pType);
}

// The result depends on the media type alone: a pin with a type but no PID map, or an empty one,
// still gives true with an empty list. Pass a fresh DemuxPinMap, because a type already held would
// be overwritten without being freed and new PIDs would be appended to the old ones.
bool CDigitalCaptureBase::GetDemuxPidMap(IBaseFilter* demux, const wchar_t* pinName, DemuxPinMap* out)
{
    if (!demux || !out)
        return false;
    TvxComPtr<IPin> pin;
    if (demux->FindPin(pinName, pin.Put()) != S_OK || !pin)
        return false;
    TvxComPtr<IEnumMediaTypes> types;
    if (pin->EnumMediaTypes(types.Put()) == S_OK && types) {
        AM_MEDIA_TYPE* mt = nullptr;
        if (types->Next(1, &mt, nullptr) == S_OK)
            out->pType = mt;
    }
    TvxComPtr<IMPEG2PIDMap> map;
    if (out->pType && map.QueryFrom(pin) == S_OK && map) {
        TvxComPtr<IEnumPIDMap> entries;
        if (map->EnumPIDMap(entries.Put()) == S_OK && entries) {
            PID_MAP entry;
            ULONG got = 0;
            // A demultiplexer pin maps at most a handful of PIDs; the bound
            // keeps a misbehaving enumerator from running away.
            while (out->pids.size() < kDemuxPinMaxPids && entries->Next(1, &entry, &got) == S_OK && got == 1)
                out->pids.push_back(entry);
        }
    }
    return out->pType != nullptr;
}

// Finds the first device of the category whose friendly name matches exactly, including case, and
// whose display name contains the instance text if one is given. A filled slot counts as done, and
// a slot is filled only after the filter has entered the graph, so a set member means a filter in
// place.
int CDigitalCaptureBase::AddDeviceFilter(REFCLSID category, const char* pszName, const char* pszInstance,
                                         TvxComPtr<IBaseFilter>& slot, int32_t nNotFound)
{
    if (slot)
        return 1;
    TvxComPtr<ICreateDevEnum> devices;
    if (devices.CreateInstance(CLSID_SystemDeviceEnum, IID_ICreateDevEnum) != S_OK || !devices) {
        g_LastError.SetError(LASTERR_DTV_NO_DEVICE_ENUM);
        return 0;
    }
    wchar_t wanted[MAX_PATH];
    Widen(pszName, wanted, MAX_PATH);
    TvxComPtr<IEnumMoniker> monikers;
    TvxComPtr<IBaseFilter> found;
    // For an empty category the call returns S_FALSE with no enumerator, which is a success code;
    // hence the comparison with S_OK. The search then ends as not found.
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) == S_OK && monikers) {
        TvxComPtr<IMoniker> moniker;
        while (!found && monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
            bool match = false;
            TvxComPtr<IPropertyBag> bag;
            if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()) == S_OK && bag) {
                VARIANT v;
                VariantInit(&v);
                match = bag->Read(L"FriendlyName", &v, nullptr) == S_OK && v.vt == VT_BSTR && v.bstrVal &&
                        wcscmp(v.bstrVal, wanted) == 0;
                VariantClear(&v);
            }
            // Two cards of the same model share their friendly names, so the name alone could pick
            // the other card's filter. A null or empty instance skips this test and the first name
            // match wins.
            if (match && pszInstance && pszInstance[0]) {
                LPOLESTR display = nullptr;
                char narrow[256];
                narrow[0] = '\0';
                if (moniker->GetDisplayName(nullptr, nullptr, &display) == S_OK && display) {
                    Narrow(display, narrow, sizeof(narrow));
                    CoTaskMemFree(display);
                }
                match = std::strstr(narrow, pszInstance) != nullptr;
            }
            if (match && moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, found.PutVoid()) != S_OK)
                found.Detach(); // not referenced on failure
        }
    }
    if (!found || !AddFilter(found, pszName)) {
        g_LastError.SetError(nNotFound);
        return 0;
    }
    slot = std::move(found);
    return 1;
}

// Each filter is created only while its member is empty. The first failure of a required step
// returns 0, and nothing built up to then is undone here. The argument must be a CDeviceEntry or
// null; without an entry the instance text stays empty and the card's filters are matched by name
// alone.
int CDigitalCaptureBase::BuildGraph(void* pDeviceEntry)
{
    const CDeviceEntry* entry = static_cast<const CDeviceEntry*>(pDeviceEntry);
    if (entry && entry->m_pMoniker && !m_pMoniker)
        m_pMoniker = entry->m_pMoniker;
    // The card's own filters carry the instance part of its device path.
    char instance[MAX_PATH] = "";
    COSVersion os;
    os.Detect();
    m_nOSVersion = os.GetId();
    if (entry)
        PciInstancePart(entry->m_szDisplayName, m_nOSVersion, instance, sizeof(instance));
    if (!m_pGraph || !PrepareBuild())
        return 0;
    if (!m_pbfNetworkProvider &&
        !CreateFilter(TVX_CLSID_DVBTNetworkProvider, m_pbfNetworkProvider, "Microsoft DVBT Network Provider")) {
        g_LastError.SetError(LASTERR_DTV_NETWORK_PROVIDER);
        return 0;
    }
    if (!m_pBdaTuner) {
        m_pBdaTuner = QueryFilter<ITuner>(m_pbfNetworkProvider, __uuidof(ITuner));
        if (!m_pBdaTuner)
            return 0;
    }
    if (!AddDeviceFilter(TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT, m_szDigitalCaptureName, instance,
                         m_pbfBDA_DVBT_DigitalCap, LASTERR_DTV_NO_RECEIVER))
        return 0;
    if (!AddDeviceFilter(TVX_KSCATEGORY_BDA_NETWORK_TUNER, m_szDVBTTunerName, instance, m_pbfBDA_DVBT_Tuner,
                         LASTERR_DTV_NO_TUNER))
        return 0;
    if (!m_pbfTIF) {
        // The filter stays in a local until it is back in the graph under its final name, so a
        // failure in between leaves m_pbfTIF empty and a later build starts this step afresh.
        TvxComPtr<IBaseFilter> tif;
        if (!AddDeviceFilter(TVX_KSCATEGORY_BDA_TRANSPORT_INFORMATION, "BDA MPEG2 Transport Information Filter",
                             nullptr, tif, LASTERR_DTV_NO_TIF))
            return 0;
        // Added under the name the graphs know it by.
        RemoveFilter(tif);
        if (!AddFilter(tif, "MS BDA MPEG2 TIF")) {
            g_LastError.SetError(LASTERR_DTV_NO_TIF);
            return 0;
        }
        m_pbfTIF = std::move(tif);
    }
    // The tuning space is created only when the first search fails, and the second search then has
    // to find it before the build goes on.
    if (!FindTuningSpace() && !(CreateTuningSpace() && FindTuningSpace())) {
        DTVTrace("could not find the DVBT tuning space!");
        return 0;
    }
    if (!m_pbfPsiParser && !CreateFilter(CLSID_TvixPsiParser, m_pbfPsiParser, "Telvix PSI Parser")) {
        g_LastError.SetError(LASTERR_DTV_PSI_PARSER);
        return 0;
    }
    // Where the teletext parser is optional the chain works without it.
    if (!m_pbfTeletextParser &&
        !CreateFilter(TVX_CLSID_TelvixTeletextParser, m_pbfTeletextParser, "Telvix Teletext Parser")) {
        if (m_bTeletextRequired) {
            g_LastError.SetError(LASTERR_DTV_TELETEXT);
            return 0;
        }
        DTVTrace("no teletext parser");
    }
    if (!m_pbfBDA_Stream && !CreateFilter(CLSID_TvixBdaStream, m_pbfBDA_Stream, "Telvix BDA Stream"))
        return 0;
    if (!m_pbfDemux && !CreateFilter(TVX_CLSID_MPEG2Demultiplexer, m_pbfDemux, "MPEG-II Demux")) {
        g_LastError.SetError(LASTERR_DTV_DEMUX);
        return 0;
    }
    if (!m_pbfVideoDecoder) {
        if (!CreateFilter(TVX_CLSID_TvixVideoDecoder, m_pbfVideoDecoder, "Telvix Video Decoder")) {
            g_LastError.SetError(LASTERR_DTV_VIDEO_DECODER);
            return 0;
        }
        SetDecoderSignalState(m_pbfVideoDecoder, FALSE);
        const auto index = QueryFilter<ITvixSubtitleIndex>(m_pbfVideoDecoder, TVX_IID_ITvixSubtitleIndex);
        if (index) {
            index->EnableIndex(0);
        }
    }
    if (!m_pbfAudioDecoder && !CreateFilter(CLSID_TvixAudioDecoder, m_pbfAudioDecoder, "Telvix Audio Decoder")) {
        g_LastError.SetError(LASTERR_DTV_AUDIO_DECODER);
        return 0;
    }
    if (!m_pbfAudioRenderer && !CreateFilter(TVX_CLSID_DSoundRender, m_pbfAudioRenderer, "DirectSound Device")) {
        g_LastError.SetError(LASTERR_DTV_DSOUND);
        return 0;
    }
    // The table copies raw pointers, so it must come after the steps that fill the members. Its
    // order follows the stream from the provider down to the demultiplexer, and the separate codes
    // tell which joint failed.
    struct Link {
        IBaseFilter* from;
        IBaseFilter* to;
        int32_t error;
    } links[] = {
        {m_pbfNetworkProvider, m_pbfBDA_DVBT_Tuner, LASTERR_DTV_PROVIDER_TO_TUNER},
        {m_pbfBDA_DVBT_Tuner, m_pbfBDA_DVBT_DigitalCap, LASTERR_DTV_TUNER_TO_RECEIVER},
        {m_pbfBDA_DVBT_DigitalCap, m_pbfBDA_Stream, LASTERR_DTV_RECEIVER_TO_STREAM},
        {m_pbfBDA_Stream, m_pbfDemux, LASTERR_DTV_STREAM_TO_DEMUX},
    };
    for (const Link& link : links) {
        if (!RenderStream(nullptr, nullptr, link.from, nullptr, link.to)) {
            g_LastError.SetError(link.error);
            return 0;
        }
    }
    // Pin "1" feeds the PSI parser; the TIF is connected there once so that
    // the provider learns the stream, then it leaves the graph.
    if (!ConnectPin(m_pbfDemux, "1", m_pbfPsiParser, nullptr, LASTERR_DTV_DEMUX_TO_PSI))
        return 0;
    // An output pin holds one connection at a time, so the parser has to let go before the TIF can
    // take pin "1". The parser gets the pin back near the end of the build.
    DisconnectPinDownstream(m_pbfDemux, "1");
    if (!ConnectPin(m_pbfDemux, "1", m_pbfTIF, nullptr, LASTERR_DTV_DEMUX_TO_TIF))
        return 0;
    DisconnectPinDownstream(m_pbfDemux, "1");
    RemoveAndRelease(m_pbfTIF);
    // This must run while the numbered pins still exist, because the named pins copy their types
    // and PIDs from them. Only then may "2" to "5" be deleted; "1" stays for the PSI parser. A
    // failed deletion is ignored, so a demultiplexer with fewer pins is no error.
    if (!CreateNamedPins()) {
        g_LastError.SetError(LASTERR_DTV_STREAM_TO_DEMUX);
        return 0;
    }
    const auto demux = QueryFilter<IMpeg2Demultiplexer>(m_pbfDemux, __uuidof(IMpeg2Demultiplexer));
    if (demux) {
        for (const wchar_t* name : {L"2", L"3", L"4", L"5"})
            demux->DeleteOutputPin(const_cast<LPWSTR>(name));
    }
    // Teletext and DVB subtitles are extras: the picture does not need them.
    if (m_pbfTeletextParser && !ConnectPin(m_pbfDemux, "Teletext", m_pbfTeletextParser, "Input", 0))
        DTVTrace("Teletext pin not connected");
    if (!ConnectPin(m_pbfBDA_Stream, "Output2", m_pbfVideoDecoder, "SubPicture", 0))
        DTVTrace("SubPicture pin not connected");
    if (!ConnectPin(m_pbfDemux, "1", m_pbfPsiParser, nullptr, LASTERR_DTV_DEMUX_TO_PSI))
        return 0;
    int32_t language = 0;
    PsiSetValue(&language);
    if (!m_pGuideData) {
        m_pGuideData = QueryFilter<IGuideData>(m_pbfPsiParser, IID_IGuideData);
        if (!m_pGuideData) {
            DTVTrace("IGuideData Interface : QueryInterface failed");
            return 0;
        }
    }
    UseAudioRendererClock();
    return 1;
}

// Pin "3" is the source for Audio and Audio1, "2" for Video and Video1, "1" for Stream and "4" for
// Teletext and SubTitle. A missing source only means that its named pins are not made; a failed
// creation stops the rest and gives 0, leaving the pins made so far.
int CDigitalCaptureBase::CreateNamedPins()
{
    const auto demux = QueryFilter<IMpeg2Demultiplexer>(m_pbfDemux, __uuidof(IMpeg2Demultiplexer));
    if (!demux)
        return 0;
    bool ok = true;
    DemuxPinMap audio, video, stream, teletext;
    const bool haveAudio = GetDemuxPidMap(m_pbfDemux, L"3", &audio);
    // Three cases: a wave type on pin "3" is copied; another type there brings the fixed types for
    // sound and picture alike, without looking at pin "2"; no pin "3" at all gives no audio pins,
    // while the video pins are still copied.
    if (haveAudio && !IsWaveFormat(audio.pType)) {
        // Nothing usable to copy: the fixed types, and the PSI parser maps
        // the PIDs once a service is selected.
        AM_MEDIA_TYPE mt;
        // The format blocks wf and vf must stay in scope until their pins are created, as mt only
        // points at them. mt is filled twice, so the audio pins have to be made before
        // DefaultVideoType overwrites it.
        MPEG1WAVEFORMAT wf;
        DefaultAudioType(&mt, &wf);
        ok = CreateMappedPin(demux, L"Audio", &mt, {}) && CreateMappedPin(demux, L"Audio1", &mt, {});
        DefaultVideoFormat vf;
        DefaultVideoType(&mt, &vf);
        ok = ok && CreateMappedPin(demux, L"Video", &mt, {}) && CreateMappedPin(demux, L"Video1", &mt, {});
    } else {
        if (haveAudio)
            ok = CreateMappedPin(demux, L"Audio", audio.pType, audio.pids) &&
                 CreateMappedPin(demux, L"Audio1", audio.pType, audio.pids);
        if (ok && GetDemuxPidMap(m_pbfDemux, L"2", &video))
            ok = CreateMappedPin(demux, L"Video", video.pType, video.pids) &&
                 CreateMappedPin(demux, L"Video1", video.pType, video.pids);
    }
    if (ok && GetDemuxPidMap(m_pbfDemux, L"1", &stream))
        ok = CreateMappedPin(demux, L"Stream", stream.pType, stream.pids);
    if (ok && GetDemuxPidMap(m_pbfDemux, L"4", &teletext))
        ok = CreateMappedPin(demux, L"Teletext", teletext.pType, teletext.pids) &&
             CreateMappedPin(demux, L"SubTitle", teletext.pType, teletext.pids);
    if (!ok)
        DTVTrace("could not create the demultiplexer's named pins");
    return ok ? 1 : 0;
}

// An error code of 0 marks an optional link: the failure is still returned, but the last error
// keeps its earlier value, as for the Teletext and SubPicture pins.
int CDigitalCaptureBase::ConnectPin(IBaseFilter* pOut, const char* pszOut, IBaseFilter* pIn, const char* pszIn,
                                    int32_t nError)
{
    const GC_CONNECT_PINS pins = {pOut, pszOut, pIn, pszIn};
    if (ConnectFilters(&pins))
        return 1;
    if (nError)
        g_LastError.SetError(nError);
    return 0;
}

// Does nothing for a null decoder or one without the status interface, so callers need not check
// first.
void CDigitalCaptureBase::SetDecoderSignalState(IBaseFilter* pDecoder, BOOL bWeak)
{
    const auto status = QueryFilter<ITvixDecStatus>(pDecoder, TVX_IID_ITvixDecStatus);
    if (status) {
        status->SetSignalState(bWeak);
    }
}

// Takes the sound renderer's clock as the graph's reference, so that the picture is timed by the
// sound device. The conditions are tested in order and any failure is only traced; BuildGraph
// still succeeds, and the graph keeps the clock setting it had.
void CDigitalCaptureBase::UseAudioRendererClock()
{
    const auto clock = QueryFilter<IReferenceClock>(m_pbfAudioRenderer, IID_IReferenceClock);
    TvxComPtr<IMediaFilter> graph;
    if (!clock || !m_pGraph || graph.QueryFrom(m_pGraph, IID_IMediaFilter) != S_OK ||
        graph->SetSyncSource(clock) != S_OK)
        DTVTrace("SetSyncSource fail");
}
