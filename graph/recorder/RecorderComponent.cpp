// CRecorderComponent: filters, sink and time-shift set-up, MPEG encoder
// interfaces and codec dialogs of the common recorder layout. The burning
// pass-through is in RecorderBurn.cpp.
#include "RecorderComponent.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "EncoderProxy.h"
#include "GraphCommands.h"
#include "LastError.h"
#include "PvrBlock.h"
#include "RecorderSizing.h"
#include "TvixRecorderInterfaces.h"
#include "TvxAsfWriter.h"
#include "TvxOutsideIds.h"
#include "WMProfile.h"

namespace {

// A text that does not fit with its terminator makes the conversion fail and comes out empty, not
// cut short. cch must be at least 1, because the last character is always written.
void Narrow(const wchar_t* text, char* out, int cch)
{
    if (!WideCharToMultiByte(CP_ACP, 0, text ? text : L"", -1, out, cch, nullptr, nullptr))
        out[0] = '\0';
    out[cch - 1] = '\0';
}

// The target must hold REC_NAME_CHARS characters; a longer text is cut, and null gives an empty
// name.
void CopyName(char* out, const char* text)
{
    std::snprintf(out, REC_NAME_CHARS, "%s", text ? text : "");
}

// Gives an empty pointer both for a null source and for a failed query, so callers need only one
// test.
template <class T> TvxComPtr<T> Query(IUnknown* from, REFIID iid)
{
    TvxComPtr<T> p;
    if (from && p.QueryFrom(from, iid) != S_OK)
        p.Reset();
    return p;
}

// The cache keeps the reference and the caller gets a plain pointer that must not be released. A
// filled cache is never checked against its source, so whoever removes a filter must reset the
// caches taken from it, or the old filter's interface would be handed out for the new one.
template <class T> T* CachedQuery(TvxComPtr<T>& cache, IUnknown* from, REFIID iid)
{
    if (!cache && from)
        cache = Query<T>(from, iid);
    return cache;
}

// The first output pin's stream configuration.
TvxComPtr<IAMStreamConfig> OutputStreamConfig(IBaseFilter* filter)
{
    TvxComPtr<IAMStreamConfig> config;
    if (!filter)
        return config;
    TvxComPtr<IEnumPins> pins;
    if (filter->EnumPins(pins.Put()) != S_OK)
        return config;
    TvxComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION dir;
        if (pin->QueryDirection(&dir) == S_OK && dir == PINDIR_OUTPUT) {
            // An output pin without this interface does not end the search; the next output pin is
            // tried.
            config = Query<IAMStreamConfig>(pin, IID_IAMStreamConfig);
            if (config)
                break;
        }
    }
    return config;
}

// Compares the six fields that PCMWAVEFORMAT also has. cbSize and any codec data behind it are
// left out, so a 16-byte format block can be compared as well.
bool SameWaveCore(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}

} // namespace

// Compares exactly, so only these literal float values get their own code. Everything else gives
// 4: 29.97 does, and so does 50, which RecorderFrameRate then turns back into 29.97.
int32_t RecorderFrameRateCode(float fps)
{
    if (fps == 23.976f)
        return 1;
    if (fps == 24.0f)
        return 2;
    if (fps == 25.0f)
        return 3;
    if (fps == 30.0f)
        return 5;
    return 4;
}

double RecorderFrameRate(int32_t code)
{
    switch (code) {
    case 1: return 23.976;
    case 2: return 24.0;
    case 3: return 25.0;
    case 5: return 30.0;
    default: return 29.97;
    }
}

// Three NTSC formats give 0; every other value gives 1, including 0 and the PAL and SECAM formats.
int32_t RecorderTvSystem(long nTvFormat)
{
    return nTvFormat == AnalogVideo_NTSC_M || nTvFormat == AnalogVideo_NTSC_M_J || nTvFormat == AnalogVideo_NTSC_433
               ? 0
               : 1;
}

// The TV system goes out before the format, and its answer is dropped: the result is that of
// GMC_REC_SET_FORMAT alone. pEncoder must not be null.
int SendRecordFormat(CGraphComponent* pEncoder, long nTvFormat, void* pFormat)
{
    int32_t system = RecorderTvSystem(nTvFormat);
    pEncoder->Command(GMC_REC_SET_TV_SYSTEM, &system);
    return pEncoder->Command(GMC_REC_SET_FORMAT, pFormat);
}

CRecorderComponent::CRecorderComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CRecorderTarget(pGraph, pBuilder)
{
    m_nKind = GC_KIND_ENCODER;
}

// The Remove methods drop the interfaces cached from a filter before the filter itself. Each of
// them accepts an empty slot, so the destructor works however far the set-up got.
CRecorderComponent::~CRecorderComponent()
{
    RemoveMpegEncoder();
    RemoveSink();
    RemoveMux();
    RemoveVideoCompressor();
    RemoveAudioCompressor();
    ReleaseEncoderSettings();
    m_pAudioRateIf.Reset();
    m_pMuxSettings.Reset();
    m_pBurnCallback.Reset();
    RemoveAndRelease(m_pbfDirectBurnMux);
    delete m_pVideoCompressorList;
    delete m_pAudioCompressorList;
    delete m_pLegacyFilterList;
    delete m_pAcmFormats;
    ReleaseEncoderProxy();
}

// The filter leaves the graph while the slot still holds it, and the slot is emptied afterwards. A
// second call does nothing.
void CRecorderComponent::RemoveAndRelease(TvxComPtr<IBaseFilter>& filter)
{
    if (filter) {
        RemoveFilter(filter);
        filter.Reset();
    }
}

// Sink and time-shift.

int CRecorderComponent::CreateSink(int32_t nSinkType)
{
    // Windows Media ignores nSinkType, as the ASF writer is the only sink there. Every path
    // answers 1, so a caller must look at m_pbfSink to learn whether a sink exists, as EnsureSink
    // does.
    if (m_bWindowsMedia) {
        if (m_pbfSink)
            return 1;
        if (!CreateFilterInstance(TVX_CLSID_WMAsfWriter, m_pbfSink)) {
            g_LastError.SetError(LASTERR_REC_SINK);
            return 1;
        }
        CopyName(m_szNames[REC_NAME_SINK], TVX_REC_ASF_WRITER_NAME);
        // Otherwise the writer stays outside the graph until ConfigureWmvProfile adds it.
        if (m_bAsfWriterInGraph) {
            AddFilter(m_pbfSink, TVX_REC_ASF_WRITER_NAME);
            GetAsfProfile();
        }
        return 1;
    }
    if (m_pbfSink)
        return 1;
    if (nSinkType == REC_SINK_DUMP) {
        if (CreateFilter(CLSID_TvixDumpFilter, m_pbfSink, TVX_REC_DUMP_FILTER_NAME))
            CopyName(m_szNames[REC_NAME_SINK], TVX_REC_DUMP_FILTER_NAME);
        else
            g_LastError.SetError(LASTERR_REC_SINK);
    } else if (nSinkType == REC_SINK_OTHER_WRITER) {
        CDeviceEntry* entry = FindLegacyFilter(TVX_REC_OTHER_WRITER_NAME);
        // This writer comes from its moniker in the legacy filter category, not from a class id;
        // without an entry the slot stays empty.
        if (entry && entry->m_pMoniker)
            m_pbfSink = TvxComPtr<IBaseFilter>::Adopt(AddFilterFromMoniker(entry->m_pMoniker));
    } else {
        // Also reached with REC_SINK_NONE, which ChooseMuxAndSink sets for the AVI multiplexer: an
        // AVI recording ends in the file writer.
        if (CreateFilter(CLSID_FileWriter, m_pbfSink, TVX_REC_FILE_WRITER_NAME))
            CopyName(m_szNames[REC_NAME_SINK], TVX_REC_FILE_WRITER_NAME);
        else
            g_LastError.SetError(LASTERR_REC_SINK);
    }
    return 1;
}

int CRecorderComponent::EnsureSink()
{
    // The file name is applied only to a sink made here; one that already exists keeps the file it
    // has.
    if (!m_pbfSink) {
        CreateSink(m_nSinkType);
        if (m_pbfSink)
            SetOutputFile(m_szFileName);
    }
    return 1;
}

void CRecorderComponent::RemoveSink()
{
    // The shared memory goes with the sink because PrepareTimeShift makes it to go with that
    // sink's ring.
    RemoveAndRelease(m_pbfSink);
    delete m_pPvrMemory;
    m_pPvrMemory = nullptr;
}

int CRecorderComponent::SetOutputFile(const char* pszPath)
{
    const auto sink = Query<IFileSinkFilter>(m_pbfSink, IID_IFileSinkFilter);
    wchar_t wide[MAX_PATH];
    // A path that does not fit in MAX_PATH wide characters with its terminator fails the
    // conversion, and ends in the same error as a missing sink or a refused name.
    if (!sink || !pszPath || !MultiByteToWideChar(CP_ACP, 0, pszPath, -1, wide, MAX_PATH) ||
        sink->SetFileName(wide, nullptr) != S_OK) {
        g_LastError.SetError(LASTERR_OUTPUT_FILE);
        return 0;
    }
    return 1;
}

int CRecorderComponent::PrepareTimeShift(int32_t nMinutes)
{
    // The sink must exist and offer ITvixDumpFilter, and the bitrates must be set beforehand
    // because the ring size is worked out from them. For 30 minutes the ring gets 1800 seconds and
    // the shared memory is made with 2 * 1800 = 3600.
    if (nMinutes <= 0 || !m_pbfSink)
        return 0;
    m_nTimeShiftSeconds = nMinutes * 60;
    m_nTimeShiftBytes =
        TimeShiftBufferBytes(m_nVideoBitrate, m_nAudioParam1, m_nAudioBitrateIndex, m_nTimeShiftSeconds);
    const auto dump = Query<ITvixDumpFilter>(m_pbfSink, IID_ITvixDumpFilter);
    if (!dump)
        return 0;
    dump->SetRingMode(1);
    dump->SetRingSize(LONGLONG(m_nTimeShiftBytes));
    dump->SetIndexing(1);
    dump->SetRingSeconds(m_nTimeShiftSeconds);
    // The old block is deleted before a new one is created under the same three names.
    delete m_pPvrMemory;
    m_pPvrMemory = new CPvrSharedMemory(CPvrSharedMemory::CREATOR, TVX_PVR_BLOCK_NAME, TVX_PVR_EVENT_NAME,
                                        TVX_PVR_MUTEX_NAME, 2 * m_nTimeShiftSeconds);
    // No header means the block could not be made. The pointer is cleared so that a non-null
    // m_pPvrMemory had a header when it was made; the ring settings already sent to the sink stay.
    if (!m_pPvrMemory->GetHeader()) {
        delete m_pPvrMemory;
        m_pPvrMemory = nullptr;
        return 0;
    }
    return 1;
}

int CRecorderComponent::GetAsfProfile()
{
    if (!m_bWindowsMedia || !m_pbfSink)
        return 0;
    const auto config = Query<IConfigAsfWriter>(m_pbfSink, TVX_IID_IConfigAsfWriter);
    if (!config)
        return 0;
    // Stores the writer's profile id for ApplyAsfProfile to send back later. In both methods 1
    // means that the interface was found, not that the call succeeded.
    config->GetCurrentProfileGuid(&m_guidProfile);
    return 1;
}

int CRecorderComponent::ApplyAsfProfile()
{
    if (!m_bWindowsMedia || !m_pbfSink)
        return 0;
    const auto config = Query<IConfigAsfWriter>(m_pbfSink, TVX_IID_IConfigAsfWriter);
    if (!config)
        return 0;
    config->ConfigureFilterUsingProfileGuid(m_guidProfile);
    return 1;
}

int CRecorderComponent::ConfigureWmvProfile(const char* pszProfileFile)
{
    if (!m_bWindowsMedia || !m_pbfSink)
        return 0;
    // The writer has to be in the graph before it is configured, so one that CreateSink left
    // outside is added now.
    if (IsFilterInGraph(m_pbfSink) != 1 && !AddFilter(m_pbfSink, TVX_REC_ASF_WRITER_NAME)) {
        g_LastError.SetError(LASTERR_REC_VIDEO_COMPRESSOR);
        return 0;
    }
    wchar_t exe[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // A return of MAX_PATH means that the program's path was cut, and a cut path would lead to the
    // wrong folder.
    if (!n || n >= MAX_PATH || !pszProfileFile || !*pszProfileFile)
        return 0;
    wchar_t name[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, pszProfileFile, -1, name, MAX_PATH))
        return 0;
    // A profile name is a file of "rc", never a path of its own.
    if (wcschr(name, L'\\') || wcschr(name, L'/') || wcschr(name, L':'))
        return 0;
    std::wstring path(exe);
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return 0;
    // The program's own folder is the base, whatever the current directory is: C:\App\rec.exe with
    // the name hq.prx gives C:\App\rc\hq.prx.
    path = path.substr(0, slash) + L"\\rc\\" + name;
    // The profile interface is only passed on: held as its IUnknown.
    TvxComPtr<IUnknown> profile;
    if (LoadWMProfile(path.c_str(), reinterpret_cast<IWMProfile**>(profile.Put())) != S_OK || !profile)
        return 0;
    const auto config = Query<IConfigAsfWriter>(m_pbfSink, TVX_IID_IConfigAsfWriter);
    if (!config)
        return 0;
    return config->ConfigureFilterUsingProfile(reinterpret_cast<IWMProfile*>(profile.Get())) == S_OK ? 1 : 0;
}

// Compressors, multiplexer, MPEG encoder.

CDShowDeviceList* CRecorderComponent::GetLegacyFilterList()
{
    // Built on first use and kept until the destructor, so the entries that FindLegacyFilter
    // returns belong to this list and callers must not delete them.
    if (!m_pLegacyFilterList)
        m_pLegacyFilterList = new CDShowDeviceList(CLSID_LegacyAmFilterCategory, "DXShowDeviceList");
    return m_pLegacyFilterList;
}

CDeviceEntry* CRecorderComponent::FindLegacyFilter(const wchar_t* pszName)
{
    CDShowDeviceList* list = GetLegacyFilterList();
    for (int i = 0; i < list->GetCount(); ++i) {
        CDeviceEntry* entry = list->GetAt(i);
        // The match is exact, including case, and the first entry with the name wins.
        if (entry && wcscmp(entry->m_szFriendlyName, pszName) == 0)
            return entry;
    }
    return nullptr;
}

// Any filter already in the slot must be taken out of the graph first, since the assignment drops
// only the pointer. The name and the moniker are stored before the filter is made and stay when
// that fails; ChooseMuxAndSink therefore clears the moniker itself.
int CRecorderComponent::AddEntryFilter(CDeviceEntry* pEntry, TvxComPtr<IBaseFilter>& slot, TvxComPtr<IMoniker>& moniker,
                                       int nNameIndex)
{
    if (!pEntry || !pEntry->m_pMoniker)
        return 0;
    Narrow(pEntry->m_szFriendlyName, m_szNames[nNameIndex], REC_NAME_CHARS);
    moniker = pEntry->m_pMoniker;
    slot = TvxComPtr<IBaseFilter>::Adopt(AddFilterFromMoniker(pEntry->m_pMoniker));
    return slot ? 1 : 0;
}

// The video compressor's name decides the rest of the chain: the sink type for CreateSink, the
// multiplexer and two flags. A null or unknown name means the AVI multiplexer.
int CRecorderComponent::ChooseMuxAndSink(const char* pszVideoName)
{
    const char* name = pszVideoName ? pszVideoName : "";
    const wchar_t* mux = TVX_REC_AVI_MUX_NAME;
    m_bAviMux = 0;
    m_bHardwareEncoder = 0;
    if (strcmp(name, TVX_REC_ZORIR_VIDEO_NAME) == 0) {
        m_nSinkType = REC_SINK_DUMP;
        mux = TVX_REC_ZORIR_MUX_NAME;
    } else if (strcmp(name, TVX_REC_OTHER_ENCODER_NAME) == 0) {
        m_nSinkType = REC_SINK_OTHER_WRITER;
        mux = TVX_REC_OTHER_MUX_NAME;
        m_bHardwareEncoder = 1;
    } else {
        m_nSinkType = REC_SINK_NONE;
        m_bAviMux = 1;
    }
    // The ASF writer multiplexes by itself, so no multiplexer is looked up and one already present
    // is left alone.
    if (m_bWindowsMedia)
        return 1;
    RemoveMux();
    CDeviceEntry* entry = FindLegacyFilter(mux);
    if (!entry || !AddEntryFilter(entry, m_pbfMux, m_pMuxMoniker, REC_NAME_MUX)) {
        m_pMuxMoniker.Reset();
        g_LastError.SetError(LASTERR_REC_MUX);
        return 0;
    }
    return 1;
}

void CRecorderComponent::RemoveMux()
{
    // This interface was cached from the multiplexer, so it has to go before the filter does.
    m_pMuxerFilterIf.Reset();
    RemoveAndRelease(m_pbfMux);
    m_pMuxMoniker.Reset();
}

void CRecorderComponent::RemoveVideoCompressor()
{
    RemoveAndRelease(m_pbfVideoCompressor);
    m_pVideoCompressorMoniker.Reset();
}

void CRecorderComponent::RemoveAudioCompressor()
{
    // Without this, FindAudioFormat and SetAudioFormat would go on talking to the pin of the
    // removed compressor.
    m_pAudioStreamConfig.Reset();
    RemoveAndRelease(m_pbfAudioCompressor);
    m_pAudioCompressorMoniker.Reset();
}

// Clears the whole chain, not just the encoder, before it makes a new one. The interfaces are then
// fetched in advance; one that is missing does not fail the reset, and its getter tries again on
// the next call.
int CRecorderComponent::ResetMpegEncoder()
{
    RemoveMpegEncoder();
    RemoveSink();
    RemoveMux();
    RemoveVideoCompressor();
    RemoveAudioCompressor();
    if (!CreateFilter(CLSID_ZorirMpegEncoder, m_pbfMpegEncoder, TVX_REC_MPEG_ENCODER_NAME)) {
        g_LastError.SetError(LASTERR_REC_MPEG_ENCODER);
        return 0;
    }
    CopyName(m_szNames[REC_NAME_MPEG], TVX_REC_MPEG_ENCODER_NAME);
    GetParamInterface();
    GetVideoInterface();
    GetAudioInterface();
    GetAudioRateInterface();
    GetOutputInterface();
    GetSystemInterface();
    return 1;
}

void CRecorderComponent::RemoveMpegEncoder()
{
    // These six pointers all come from the encoder filter; left in place, they would keep it alive
    // and be served for the next encoder.
    m_pParamIf.Reset();
    m_pVideoIf.Reset();
    m_pAudioIf.Reset();
    m_pAudioRateIf.Reset();
    m_pOutputIf.Reset();
    m_pMuxSettings.Reset();
    RemoveAndRelease(m_pbfMpegEncoder);
}

// Streaming sets output mode 1 and ignores the file; writing a file sets mode 2 and then the name,
// and needs both to succeed.
int CRecorderComponent::SetMpegOutput(BOOL bStream, const char* pszFile)
{
    IZorirOutput* output = GetOutputInterface();
    if (!output)
        return 0;
    if (bStream)
        return output->SetMode(1) == S_OK ? 1 : 0;
    if (!pszFile)
        return 0;
    // A caller may pass m_szFileName itself, and snprintf must not copy a buffer onto itself.
    if (pszFile != m_szFileName)
        std::snprintf(m_szFileName, MAX_PATH, "%s", pszFile);
    return output->SetMode(2) == S_OK && output->SetOutputFile(m_szFileName) == S_OK ? 1 : 0;
}

// Drops the component's own muxer and what was taken from it, but not the proxy: while one exists,
// GetEncoderSettings still answers through it.
void CRecorderComponent::ReleaseEncoderSettings()
{
    m_pMuxerFilterIf.Reset();
    m_pBurnSettings.Reset();
    m_pOwnBurnMuxer.Reset();
}

int CRecorderComponent::ConfigureAviMux()
{
    const auto interleaving = Query<IConfigInterleaving>(m_pbfMux, IID_IConfigInterleaving);
    const auto avi = Query<IConfigAviMux>(m_pbfMux, IID_IConfigAviMux);
    if (!interleaving || !avi)
        return 0;
    // Both times are in units of 100 nanoseconds: 420000 is 42 ms of interleaving and 5000000 is
    // half a second of preroll.
    REFERENCE_TIME interleave = 420000, preroll = 5000000;
    // The chain stops at the first failure, and settings made before it stay in force. Stream 1
    // becomes the master stream.
    return interleaving->put_Mode(INTERLEAVE_FULL) == S_OK &&
                   interleaving->put_Interleaving(&interleave, &preroll) == S_OK && avi->SetMasterStream(1) == S_OK
               ? 1
               : 0;
}

// Looks for the request among the formats that the audio compressor offers, and stores it in
// m_AudioFormat only on a match. SetAudioFormat later sends that field to the compressor.
int CRecorderComponent::FindAudioFormat(const WAVEFORMATEX* pRequest)
{
    if (!pRequest)
        return 0;
    if (!m_pAudioStreamConfig)
        m_pAudioStreamConfig = OutputStreamConfig(m_pbfAudioCompressor);
    if (!m_pAudioStreamConfig)
        return 0;
    int count = 0, size = 0;
    // GetStreamCaps fills a block of the size reported here, so any other size would not fit the
    // caps variable in the loop.
    if (m_pAudioStreamConfig->GetNumberOfCapabilities(&count, &size) != S_OK ||
        size != int(sizeof(AUDIO_STREAM_CONFIG_CAPS)))
        return 0;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        AUDIO_STREAM_CONFIG_CAPS caps;
        if (m_pAudioStreamConfig->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)) != S_OK || !mt)
            continue;
        // The least size is 18 - 2 = 16 bytes, a WAVEFORMATEX without cbSize, so a plain PCM block
        // passes too.
        bool found = mt->formattype == FORMAT_WaveFormatEx && mt->pbFormat &&
                     mt->cbFormat >= sizeof(WAVEFORMATEX) - sizeof(WORD) &&
                     SameWaveCore(*reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat), *pRequest);
        // The comparison reads the format block, so its result is taken first; freeing here covers
        // both the match and the next round.
        DeleteMediaType(mt);
        if (found) {
            m_AudioFormat = *pRequest;
            return 1;
        }
    }
    return 0;
}

int CRecorderComponent::SetAudioFormat()
{
    if (!m_pAudioStreamConfig)
        m_pAudioStreamConfig = OutputStreamConfig(m_pbfAudioCompressor);
    if (!m_pAudioStreamConfig)
        return 0;
    AM_MEDIA_TYPE* mt = nullptr;
    if (m_pAudioStreamConfig->GetFormat(&mt) != S_OK || !mt)
        return 0;
    int result = 0;
    if (mt->formattype == FORMAT_WaveFormatEx && mt->pbFormat && mt->cbFormat >= sizeof(PCMWAVEFORMAT)) {
        // Only the first 16 bytes are replaced. cbSize and the codec data behind it stay as the
        // compressor gave them, which keeps the block consistent with its cbFormat.
        std::memcpy(mt->pbFormat, &m_AudioFormat, sizeof(PCMWAVEFORMAT));
        result = m_pAudioStreamConfig->SetFormat(mt) == S_OK ? 1 : 0;
    }
    DeleteMediaType(mt);
    return result;
}

// This getter and the five after it query the encoder filter once and then serve the cached
// pointer. They give null without an encoder or without the interface, and their pointers are
// borrowed: RemoveMpegEncoder drops them.
IZorirParameters* CRecorderComponent::GetParamInterface()
{
    return CachedQuery(m_pParamIf, m_pbfMpegEncoder, IID_IZorirParameters);
}
IZorirVideoSettings* CRecorderComponent::GetVideoInterface()
{
    return CachedQuery(m_pVideoIf, m_pbfMpegEncoder, IID_IZorirVideoSettings);
}
IZorirAudioSettings* CRecorderComponent::GetAudioInterface()
{
    return CachedQuery(m_pAudioIf, m_pbfMpegEncoder, IID_IZorirAudioSettings);
}
IZorirAudioRate* CRecorderComponent::GetAudioRateInterface()
{
    return CachedQuery(m_pAudioRateIf, m_pbfMpegEncoder, IID_IZorirAudioRate);
}
IZorirOutput* CRecorderComponent::GetOutputInterface()
{
    return CachedQuery(m_pOutputIf, m_pbfMpegEncoder, IID_IZorirOutput);
}
IZorirSystemSettings* CRecorderComponent::GetSystemInterface()
{
    return CachedQuery(m_pMuxSettings, m_pbfMpegEncoder, IID_IZorirSystemSettings);
}
// Taken from the multiplexer in the graph, not from the encoder, so RemoveMux has to clear it.
IZorirMuxerFilter* CRecorderComponent::GetMuxerFilterInterface()
{
    return CachedQuery(m_pMuxerFilterIf, m_pbfMux, IID_IZorirMuxerFilter);
}

// Creates the proxy on the first call and tries again on later calls if that failed. Its existence
// also redirects GetEncoderSettings.
ITvixEncoderConfig* CRecorderComponent::GetEncoderProxy()
{
    if (!m_pEncoderProxy)
        CreateEncoderProxy(m_pEncoderProxy.Put());
    return m_pEncoderProxy;
}

void CRecorderComponent::ReleaseEncoderProxy()
{
    // The component's own muxer stays, so the next GetEncoderSettings only has to query it again.
    m_pBurnSettings.Reset();
    m_pEncoderProxy.Reset();
}

// Has two sources: the proxy, when there is one, always wins over the component's own muxer. The
// result can therefore change after GetEncoderProxy or ReleaseEncoderProxy and should be fetched
// anew for each command.
IZorirMuxSettings* CRecorderComponent::GetEncoderSettings()
{
    if (m_pEncoderProxy)
        return m_pEncoderProxy->GetMuxerSettings();
    if (!m_pBurnSettings) {
        // This muxer is created directly and not added to the graph. A failure leaves the pointer
        // empty, so the next call tries again.
        if (!m_pOwnBurnMuxer && CoCreateInstance(CLSID_ZorirMpegMuxer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                 m_pOwnBurnMuxer.PutVoid()) != S_OK)
            m_pOwnBurnMuxer.Reset();
        m_pBurnSettings = Query<IZorirMuxSettings>(m_pOwnBurnMuxer, IID_IZorirMuxSettings);
    }
    return m_pBurnSettings;
}

// Codec dialogs.

namespace {

// The query codes only ask whether a dialog exists and show nothing; a filter without the
// interface gives E_NOINTERFACE, which callers read as no.
HRESULT VfwDialog(IBaseFilter* filter, int which, HWND owner)
{
    const auto dialogs = Query<IAMVfwCompressDialogs>(filter, IID_IAMVfwCompressDialogs);
    return dialogs ? dialogs->ShowDialog(which, owner) : E_NOINTERFACE;
}

} // namespace

// Tries property pages first and the Video for Windows dialog second. ShowCodecConfigDialog keeps
// the same order, so the kind of dialog found here is the kind opened there.
int CRecorderComponent::HasCodecConfigDialog(HWND hOwner, IBaseFilter* pFilter)
{
    if (!pFilter)
        return 0;
    if (ShowPropertyPages(pFilter, hOwner, FALSE))
        return 1;
    return VfwDialog(pFilter, VfwCompressDialog_QueryConfig, hOwner) == S_OK ? 1 : 0;
}

int CRecorderComponent::ShowCodecConfigDialog(HWND hOwner, IBaseFilter* pFilter)
{
    if (!pFilter)
        return 0;
    if (ShowPropertyPages(pFilter, hOwner, TRUE))
        return 1;
    return VfwDialog(pFilter, VfwCompressDialog_Config, hOwner) == S_OK ? 1 : 0;
}

// About boxes come from the Video for Windows interface alone; property pages play no part.
int CRecorderComponent::HasCodecAboutBox(HWND hOwner, IBaseFilter* pFilter)
{
    return pFilter && VfwDialog(pFilter, VfwCompressDialog_QueryAbout, hOwner) == S_OK ? 1 : 0;
}

int CRecorderComponent::ShowCodecAboutBox(HWND hOwner, IBaseFilter* pFilter)
{
    return pFilter && VfwDialog(pFilter, VfwCompressDialog_About, hOwner) == S_OK ? 1 : 0;
}

// Needs no null check of its own, because Query gives an empty pointer for a null filter.
int CRecorderComponent::HasPropertyPages(HWND, IBaseFilter* pFilter)
{
    return Query<ISpecifyPropertyPages>(pFilter, IID_ISpecifyPropertyPages) ? 1 : 0;
}
