// CHybridEncoder: the command table and its bodies.
#include "HybridEncoder.h"

#include <cstdio>
#include <cstring>

#include "GraphCommands.h"
#include "LastError.h"

namespace {

// Command arguments that hold the owner window first.
HWND OwnerOf(void* pArg)
{
    // Works only when the window handle is the first member of whatever pArg points to, since just
    // those leading bytes are read. pArg must not be null; Command turns null away before it gets
    // here.
    return *static_cast<HWND*>(pArg);
}

// ApplyProfile installs this as the split callback. It takes no account of its argument and
// answers 1 each time, so every split asked for is granted.
int __stdcall GrantSplit(void*)
{
    return 1;
}

// Gives an empty pointer both for a null source and for a failed query, so callers can declare and
// test the result in one if, as Teardown does.
template <class T> TvxComPtr<T> Query(IUnknown* from, REFIID iid)
{
    TvxComPtr<T> p;
    if (from && p.QueryFrom(from, iid) != S_OK)
        p.Reset();
    return p;
}

// The video compressors the recorder offers, by parts of their names.
const char kVideoCompressorNames[][32] = {"InterVideo Video Encoder", "DivX", "Microsoft MPEG-4", "XviD"};

} // namespace

CHybridEncoder::CHybridEncoder(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CRecorderComponent(pGraph, pBuilder)
{}

CHybridEncoder::~CHybridEncoder() = default;

// The captures connect into this component's filters.
int CHybridEncoder::Connect(CGraphComponent*)
{
    return 0;
}

// Connect makes no connection of its own, so there is nothing to undo here.
int CHybridEncoder::Disconnect()
{
    return 0;
}

CDShowDeviceList* CHybridEncoder::GetVideoCompressorList()
{
    // The list is built on the first request and the same pointer is handed out afterwards, so
    // callers share one list and must not delete it.
    if (!m_pVideoCompressorList) {
        // The filter takes the table as flat rows: 4 names, 32 bytes apart. A new name must fit in
        // 31 characters plus its terminator.
        const DEVICE_NAME_FILTER filter = {kVideoCompressorNames, int(std::size(kVideoCompressorNames)),
                                           int(sizeof kVideoCompressorNames[0])};
        m_pVideoCompressorList = new CDShowDeviceList(CLSID_VideoCompressorCategory, "VideoCompressList", filter);
        // Each AddHead goes in front of the one before, so the finished order is Windows Media,
        // AVI stream, then the real compressors.
        m_pVideoCompressorList->AddHead(CDeviceEntry::CreatePseudo(TVX_REC_AVI_STREAM_NAME, REC_PSEUDO_AVI_STREAM, 1));
        m_pVideoCompressorList->AddHead(
            CDeviceEntry::CreatePseudo(TVX_REC_WINDOWS_MEDIA_NAME, REC_PSEUDO_WINDOWS_MEDIA, 1));
    }
    return m_pVideoCompressorList;
}

CDShowDeviceList* CHybridEncoder::GetAudioCompressorList()
{
    if (!m_pAudioCompressorList) {
        m_pAudioCompressorList = new CDShowDeviceList(CLSID_AudioCompressorCategory, "AudioCompressList");
        CDShowDeviceList* legacy = GetLegacyFilterList();
        for (int i = 0; i < legacy->GetCount(); ++i) {
            CDeviceEntry* entry = legacy->GetAt(i);
            // The match is copied because the entry belongs to the legacy list; adding the pointer
            // itself would put one entry in two lists.
            if (entry && wcscmp(entry->m_szFriendlyName, TVX_REC_ZORIR_MP3_NAME) == 0)
                m_pAudioCompressorList->AddTail(new CDeviceEntry(*entry));
        }
        m_pAudioCompressorList->AddHead(CDeviceEntry::CreatePseudo(TVX_REC_AVI_STREAM_NAME, REC_PSEUDO_AVI_STREAM, 2));
        m_pAudioCompressorList->AddHead(
            CDeviceEntry::CreatePseudo(TVX_REC_WINDOWS_MEDIA_NAME, REC_PSEUDO_WINDOWS_MEDIA, 2));
    }
    return m_pAudioCompressorList;
}

// The old chain is taken down before the new entry is looked at, so a failure further on leaves no
// video compressor rather than the earlier one. A pseudo entry answers 1 whatever ChooseMuxAndSink
// returns, while a real compressor passes that result on.
int CHybridEncoder::SelectVideoEncoder(CDeviceEntry* pEntry)
{
    if (!pEntry)
        return 0;
    if (m_pbfMpegEncoder)
        RemoveMpegEncoder();
    RemoveSink();
    RemoveMux();
    RemoveVideoCompressor();
    m_bSeparateCompressors = 0;
    m_bWindowsMedia = 0;
    // An entry without a moniker is one of the pseudo entries from CreatePseudo: there is no
    // filter to add, only a mode to note. An AVI stream entry sets m_bSeparateCompressors to 1 and
    // m_bWindowsMedia to 0, a Windows Media entry the reverse.
    if (!pEntry->m_pMoniker) {
        m_bSeparateCompressors = pEntry->m_nType == REC_PSEUDO_AVI_STREAM ? 1 : 0;
        m_bWindowsMedia = pEntry->m_nType == REC_PSEUDO_WINDOWS_MEDIA ? 1 : 0;
        DeviceNameToAnsi(pEntry->m_szFriendlyName, m_szNames[REC_NAME_VIDEO], REC_NAME_CHARS);
        ChooseMuxAndSink(m_szNames[REC_NAME_VIDEO]);
        return 1;
    }
    if (!AddEntryFilter(pEntry, m_pbfVideoCompressor, m_pVideoCompressorMoniker, REC_NAME_VIDEO)) {
        m_pVideoCompressorMoniker.Reset();
        g_LastError.SetError(LASTERR_REC_VIDEO_COMPRESSOR);
        return 0;
    }
    return ChooseMuxAndSink(m_szNames[REC_NAME_VIDEO]);
}

// Unlike SelectVideoEncoder, this leaves the mux, the sink and the video compressor alone. Both
// methods write the same two mode flags, so whichever is called last decides them.
int CHybridEncoder::SelectAudioEncoder(CDeviceEntry* pEntry)
{
    if (!pEntry)
        return 0;
    if (m_pbfMpegEncoder)
        RemoveMpegEncoder();
    RemoveAudioCompressor();
    m_bSeparateCompressors = 0;
    m_bWindowsMedia = 0;
    if (!pEntry->m_pMoniker) {
        m_bSeparateCompressors = pEntry->m_nType == REC_PSEUDO_AVI_STREAM ? 1 : 0;
        m_bWindowsMedia = pEntry->m_nType == REC_PSEUDO_WINDOWS_MEDIA ? 1 : 0;
        DeviceNameToAnsi(pEntry->m_szFriendlyName, m_szNames[REC_NAME_AUDIO], REC_NAME_CHARS);
        return 1;
    }
    if (!AddEntryFilter(pEntry, m_pbfAudioCompressor, m_pAudioCompressorMoniker, REC_NAME_AUDIO)) {
        // No filter was added, so its moniker is dropped too; otherwise the pair would disagree.
        m_pAudioCompressorMoniker.Reset();
        g_LastError.SetError(LASTERR_REC_AUDIO_COMPRESSOR);
        return 0;
    }
    return 1;
}

int CHybridEncoder::GetAudioFormats(AcmFormatRequest* pRequest)
{
    if (!pRequest)
        return 0;
    // The ACM formats are enumerated once and kept, so later requests only search the list.
    if (!m_pAcmFormats) {
        m_pAcmFormats = new CLinkedList;
        FillAcmFormatList(*m_pAcmFormats);
    }
    // The name comes from the caller and may fill its buffer; ending it here keeps the search from
    // running past the array.
    pRequest->szName[sizeof pRequest->szName - 1] = '\0';
    return FindAcmFormatTag(m_pAcmFormats, pRequest);
}

int CHybridEncoder::SetFileName(const char* pszPath)
{
    if (!pszPath)
        return 0;
    // A path the buffers cannot hold whole is refused, never cut.
    if (strnlen(pszPath, MAX_PATH) >= MAX_PATH) {
        g_LastError.SetError(LASTERR_OUTPUT_FILE);
        return 0;
    }
    // The name is stored before any sink is touched, so PrepareSink can still use it when the
    // calls below fail.
    std::snprintf(m_szFileName, MAX_PATH, "%s", pszPath);
    if (m_bUseMpegEncoder)
        return SetMpegOutput(FALSE, m_szFileName);
    CreateSink(m_nSinkType);
    return SetOutputFile(m_szFileName);
}

// An existing sink is kept with its type and file. Only when there is none does the recorder fall
// back to a dump sink, and m_nSinkType then stays at that type for later CreateSink calls.
int CHybridEncoder::PrepareSink(int32_t nMinutes)
{
    if (!m_pbfSink) {
        m_nSinkType = REC_SINK_DUMP;
        if (IZorirOutput* output = GetOutputInterface())
            output->SetMode(1);
        CreateSink(REC_SINK_DUMP);
        if (m_pbfSink)
            SetOutputFile(m_szFileName);
    }
    return PrepareTimeShift(nMinutes);
}

// Reads the encoder's current block, changes it and writes it back, so fields not assigned here
// keep the encoder's values. The answer is 0 on every path and says nothing about success.
int CHybridEncoder::ApplyVideoSettings()
{
    IZorirVideoSettings* video = GetVideoInterface();
    if (!video)
        return 0;
    ZorirVideoBlock block = {};
    if (video->GetVideoBlock(m_nFormat, m_nTvSystem, &block) != S_OK)
        return 0;
    block.nWidth = m_nWidth;
    block.nHeight = m_nHeight;
    // A GOP value already in range is kept. For formats 0 and 1 the range is 1 to 14, for higher
    // ones 1 to 4. A value of 20 in format 0 becomes 12 for TV system 0 and 8 for the others; a
    // value of 12 in format 2 becomes 2.
    if (m_nFormat <= 1) {
        if (block.nGop < 1 || block.nGop > 14)
            block.nGop = m_nTvSystem == 0 ? 12 : 8;
    } else if (block.nGop < 1 || block.nGop > 4) {
        block.nGop = 2;
    }
    // A bitrate of 0 counts as not set and becomes 4000000.
    const double rate = m_nVideoBitrate ? double(m_nVideoBitrate) : 4000000.0;
    if (m_bVbr) {
        uint32_t limit = 0, b = 0, c = 0;
        video->GetBitRateRange(m_nFormat, &limit, &b, &c);
        // The target lies midway between the range's first value and the chosen rate: 2000000 and
        // 4000000 give 3000000, with those two as minimum and maximum. As limit starts at 0, a
        // range call that writes nothing gives half the rate.
        block.dBitRate = block.dBitRate2 = (rate + limit) / 2;
        block.dMinBitRate = limit;
        block.dMaxBitRate = rate;
        block.bVariableRate = 1;
        block.bConstantRate = 0;
    } else {
        block.dBitRate = block.dBitRate2 = block.dMinBitRate = block.dMaxBitRate = rate;
        block.bConstantRate = 1;
        block.bVariableRate = 0;
    }
    block.nFrameRateCode = m_nFrameRateCode;
    block.dFrameRate = RecorderFrameRate(m_nFrameRateCode);
    video->SetVideoBlock(&block);
    video->SetParameter(1, m_nEncoderLevel, 0);
    if (IZorirParameters* params = GetParamInterface()) {
        params->SetParameter(20, 1);
        params->SetParameter(22, 1);
    }
    return 0;
}

int CHybridEncoder::ApplyAudioSettings()
{
    IZorirAudioSettings* audio = GetAudioInterface();
    if (!audio)
        return 0;
    ZorirAudioBlock block = {};
    if (audio->GetAudioBlock(m_nFormat, &block) != S_OK)
        return 0;
    // The numbering crosses over: parameter 2 is the mode and parameter 1 the layer.
    block.nMode = m_nAudioParam2;
    block.nLayer = m_nAudioParam1;
    block.nBitRateIndex = m_nAudioBitrateIndex;
    audio->SetAudioBlock(&block);
    return 0;
}

int CHybridEncoder::ApplyProfile()
{
    IZorirSystemSettings* system = m_bUseMpegEncoder ? GetSystemInterface() : nullptr;
    if (!system)
        return 0;
    ZorirSystemBlock block = {};
    int result = system->GetSystemBlock(m_nProfile, &block) == S_OK ? 1 : 0;
    block.nSplitSizeMB = m_nSplitSizeMB;
    if (system->SetSystemBlock(&block) == S_OK)
        result = 1;
    // The split size reaches the encoder only through this method, so GMC_REC_SET_SPLIT_SIZE has
    // no effect there until the profile is applied.
    if (m_bSplitArmed) {
        if (IZorirOutput* output = GetOutputInterface())
            output->SetSplitCallback(GrantSplit);
    }
    return result;
}

// A non-zero *pReset removes the sink as well; zero keeps it. Record kinds 4 to 6 then prepare the
// encoder proxy and its own mux, while the other kinds switch direct burn off and choose a new mux
// and sink.
int CHybridEncoder::Teardown(const int32_t* pReset)
{
    if (!pReset)
        return 0;
    ReleaseEncoderSettings();
    RemoveMux();
    RemoveVideoCompressor();
    if (*pReset)
        RemoveSink();
    if (m_nRecordKind >= 4 && m_nRecordKind <= 6) {
        ITvixEncoderConfig* proxy = GetEncoderProxy();
        if (!proxy)
            return 0;
        // The mux filter is queried from the proxy once and reused on later teardowns.
        if (!m_pbfDirectBurnMux && m_pbfDirectBurnMux.QueryFrom(proxy, IID_IBaseFilter) != S_OK)
            m_pbfDirectBurnMux.Reset();
        int prepared = 0;
        proxy->PrepareWrite(0, &prepared);
        if (const auto system = Query<IZorirSystemSettings>(m_pbfDirectBurnMux, IID_IZorirSystemSettings)) {
            ZorirSystemBlock block = {};
            if (system->GetSystemBlock(4, &block) == S_OK)
                system->SetSystemBlock(&block);
        }
        return 1;
    }
    int32_t off = 0;
    // Sent through Command rather than set directly, so that BurnCommand sees the code first. If
    // it does not take it, the case there clears m_bUseMpegEncoder and removes the MPEG encoder
    // before a new mux is chosen.
    Command(GMC_SET_DIRECT_BURN, &off);
    ChooseMuxAndSink(TVX_REC_ZORIR_VIDEO_NAME);
    if (IZorirMuxerFilter* muxer = GetMuxerFilterInterface())
        muxer->SetOutputForm(4);
    if (const auto stream = Query<IZorirStreamSettings>(m_pbfMux, IID_IZorirStreamSettings)) {
        stream->SetItem(3, 1);
        stream->SetItem(12, 1);
    }
    return 1;
}

int CHybridEncoder::ReleaseHardwareEncoder()
{
    if (m_bHardwareEncoder) {
        RemoveMux();
        ChooseMuxAndSink(TVX_REC_OTHER_ENCODER_NAME);
        RemoveSink();
        CreateSink(m_nSinkType);
    }
    return 1;
}

// Can be repeated: a filter already in the graph counts as success and is not added twice.
int CHybridEncoder::ConnectVideoChain()
{
    if (!m_pbfMpegEncoder)
        return 0;
    if (IsFilterInGraph(m_pbfMpegEncoder) == 1 || AddFilter(m_pbfMpegEncoder, m_szNames[REC_NAME_MPEG]))
        return 1;
    g_LastError.SetError(LASTERR_REC_MPEG_ENCODER);
    return 0;
}

int CHybridEncoder::RemoveVideoChain()
{
    // Tells only whether there was an MPEG encoder; removing just the direct burn mux still
    // answers 0.
    const int result = m_pbfMpegEncoder ? 1 : 0;
    if (m_pbfMpegEncoder)
        RemoveDownstream(m_pbfMpegEncoder);
    if (m_pbfDirectBurnMux)
        RemoveDownstream(m_pbfDirectBurnMux);
    return result;
}

// Also adds the video compressor and the mux, not just audio. Failure of either stops with 0. A
// failed audio compressor only records the error, and the call still answers 1.
int CHybridEncoder::ConnectAudioChain()
{
    const int any = m_pbfVideoCompressor || m_pbfMux || m_pbfAudioCompressor ? 1 : 0;
    if (m_pbfVideoCompressor && IsFilterInGraph(m_pbfVideoCompressor) != 1 &&
        !AddFilter(m_pbfVideoCompressor, m_szNames[REC_NAME_VIDEO])) {
        g_LastError.SetError(LASTERR_REC_VIDEO_COMPRESSOR);
        return 0;
    }
    if (m_pbfMux && IsFilterInGraph(m_pbfMux) != 1 && !AddFilter(m_pbfMux, m_szNames[REC_NAME_MUX])) {
        g_LastError.SetError(LASTERR_REC_MUX);
        return 0;
    }
    if (m_pbfAudioCompressor && IsFilterInGraph(m_pbfAudioCompressor) != 1 &&
        !AddFilter(m_pbfAudioCompressor, m_szNames[REC_NAME_AUDIO]))
        g_LastError.SetError(LASTERR_REC_AUDIO_COMPRESSOR);
    return any;
}

int CHybridEncoder::RemoveAudioChain()
{
    // Only raw pointers are passed and the members are not reset here, so ConnectAudioChain can
    // add the same filters again.
    for (IBaseFilter* filter : {m_pbfVideoCompressor.Get(), m_pbfAudioCompressor.Get(), m_pbfMux.Get()})
        if (filter)
            RemoveDownstream(filter);
    return 1;
}

// Runs in three stages: codes that work without an argument, then BurnCommand, then codes that
// read pArg after the null check. A new case that dereferences pArg belongs in the last switch.
int CHybridEncoder::Command(int32_t nCode, void* pArg)
{
    auto* value = static_cast<int32_t*>(pArg);
    switch (nCode) {
    case GMC_REC_REMOVE_SINK: RemoveSink(); return 1;
    case GMC_REC_CREATE_SINK: return EnsureSink();
    case GMC_REC_TEARDOWN: return Teardown(value);
    case GMC_REC_CONNECT_VIDEO_CHAIN: return ConnectVideoChain();
    case GMC_REC_REMOVE_VIDEO_CHAIN: return RemoveVideoChain();
    case GMC_REC_CONNECT_AUDIO_CHAIN: return ConnectAudioChain();
    case GMC_REC_REMOVE_AUDIO_CHAIN: return RemoveAudioChain();
    case GMC_REC_APPLY_AUDIO_FORMAT: {
        const int result = SetAudioFormat();
        m_bAudioFormatChanged = 0;
        return result;
    }
    case GMC_REC_PAUSE:
    case GMC_REC_RESUME: {
        // Both answer 0: no caller reads them.
        IZorirParameters* params = GetParamInterface();
        IZorirAudioRate* rate = GetAudioRateInterface();
        // Both interfaces are required before either is told, so one is not paused while the other
        // runs on.
        if (params && rate) {
            const bool pause = nCode == GMC_REC_PAUSE;
            params->SetParameter(pause ? 17 : 18, 0);
            rate->SetItem(pause ? 2 : 3, 0);
        }
        return 0;
    }
    case GMC_REC_APPLY_VIDEO_SETTINGS: return ApplyVideoSettings(); // 0: no caller reads it
    case GMC_REC_APPLY_AUDIO_SETTINGS: return ApplyAudioSettings(); // 0: no caller reads it
    case GMC_REC_APPLY_PROFILE: return ApplyProfile();
    case GMC_REC_CONFIGURE_AVI_MUX: return m_bAviMux ? ConfigureAviMux() : 0;
    case GMC_REC_RELEASE_HW_ENCODER: return ReleaseHardwareEncoder();
    case GMC_REC_CONFIGURE_WMV_PROFILE:
        // No Windows Media profile file is kept by this recorder: the writer
        // goes into the graph and the load of the empty name fails.
        return m_bWindowsMedia && m_pbfSink ? ConfigureWmvProfile("") : 0;
    default: break;
    }
    bool burn = false;
    // The flag tells whether the code was taken, because 0 is also a possible answer. This call
    // comes before the null check, so BurnCommand can receive a null pArg.
    const int burnResult = BurnCommand(nCode, pArg, &burn);
    if (burn)
        return burnResult;
    if (!pArg)
        return 0;
    switch (nCode) {
    case GMC_SET_RECORD_KIND: m_nRecordKind = *value; return 1;
    case GMC_REC_SELECT_VIDEO_ENCODER: return SelectVideoEncoder(static_cast<CDeviceEntry*>(pArg));
    case GMC_REC_SELECT_AUDIO_ENCODER: return SelectAudioEncoder(static_cast<CDeviceEntry*>(pArg));
    case GMC_REC_VIDEO_ENCODER_HAS_PROPERTIES:
        // Without a compressor filter, only Windows Media has something to configure, and its
        // pages belong to the sink.
        if (!m_pbfVideoCompressor)
            return m_bWindowsMedia ? HasPropertyPages(OwnerOf(pArg), m_pbfSink) : 0;
        return HasCodecConfigDialog(OwnerOf(pArg), m_pbfVideoCompressor);
    case GMC_REC_SHOW_VIDEO_ENCODER_PROPERTIES:
        if (!m_pbfVideoCompressor)
            return m_bWindowsMedia ? ShowPropertyPages(m_pbfSink, OwnerOf(pArg), TRUE) : 0;
        return ShowCodecConfigDialog(OwnerOf(pArg), m_pbfVideoCompressor);
    case GMC_REC_VIDEO_ENCODER_HAS_ABOUT: return HasCodecAboutBox(OwnerOf(pArg), m_pbfVideoCompressor);
    case GMC_REC_SHOW_VIDEO_ENCODER_ABOUT: return ShowCodecAboutBox(OwnerOf(pArg), m_pbfVideoCompressor);
    case GMC_REC_AUDIO_ENCODER_HAS_PROPERTIES:
    case GMC_REC_SHOW_AUDIO_ENCODER_PROPERTIES:
        return ShowPropertyPages(m_pbfAudioCompressor, OwnerOf(pArg), nCode == GMC_REC_SHOW_AUDIO_ENCODER_PROPERTIES);
    case GMC_REC_MUXER_HAS_PROPERTIES:
    case GMC_REC_SHOW_MUXER_PROPERTIES:
        return ShowPropertyPages(m_pbfMux, OwnerOf(pArg), nCode == GMC_REC_SHOW_MUXER_PROPERTIES);
    case GMC_REC_GET_AUDIO_FORMATS: return GetAudioFormats(static_cast<AcmFormatRequest*>(pArg));
    case GMC_REC_SELECT_AUDIO_FORMAT:
        // Stays set until GMC_REC_APPLY_AUDIO_FORMAT clears it.
        m_bAudioFormatChanged = 1;
        return FindAudioFormat(static_cast<const WAVEFORMATEX*>(pArg));
    case GMC_REC_GET_VIDEO_ENCODERS: *static_cast<CDShowDeviceList**>(pArg) = GetVideoCompressorList(); return 1;
    case GMC_REC_GET_AUDIO_ENCODERS: *static_cast<CDShowDeviceList**>(pArg) = GetAudioCompressorList(); return 1;
    case GMC_REC_SET_FILE_NAME: return SetFileName(static_cast<const char*>(pArg));
    case GMC_REC_GET_FILE_NAME:
        if (!m_pbfSink)
            return 0;
        // The caller's buffer must hold MAX_PATH characters.
        std::snprintf(static_cast<char*>(pArg), MAX_PATH, "%s", m_szFileName);
        return 1;
    case GMC_REC_PREPARE_SINK: return PrepareSink(*value);
    case GMC_REC_GET_STATS:
        // The argument must have room for four int32 values; value[1] is not written. The 64-bit
        // byte count is split low half first: 5368709120 gives 1073741824 in value[2] and 1 in
        // value[3].
        value[0] = m_nTimeShiftSeconds;
        value[2] = int32_t(uint32_t(m_nTimeShiftBytes));
        value[3] = int32_t(uint32_t(m_nTimeShiftBytes >> 32));
        return 1;
    case GMC_REC_SET_SPLIT_SIZE:
        // Sizes from 1 to 4096 arm splitting; anything else, such as 0 or 4700, disarms it. Both
        // cases answer 1.
        if (*value >= 1 && *value <= 4096) {
            m_nSplitSizeMB = *value;
            m_bSplitArmed = 1;
        } else {
            m_nSplitSizeMB = 0;
            m_bSplitArmed = 0;
        }
        return 1;
    case GMC_REC_GET_SPLIT_ON: *value = m_bSplitArmed; return 0; // no caller reads the answer
    case GMC_REC_GET_MUXER_NAME:
        if (!m_pbfMux)
            return 0;
        std::snprintf(static_cast<char*>(pArg), REC_NAME_CHARS, "%s", m_szNames[REC_NAME_MUX]);
        return 1;
    case GMC_REC_GET_AUDIO_FORMAT_CHANGED: *value = m_bAudioFormatChanged; return 0; // no caller reads the answer
    case GMC_REC_SET_SECOND_FILE_NAME:
        std::snprintf(m_szSecondFileName, MAX_PATH, "%s", static_cast<const char*>(pArg));
        return 0; // no caller reads the answer
    case GMC_REC_SET_FORMAT: m_nFormat = *value; return 1;
    case GMC_REC_SET_VIDEO_BITRATE: m_nVideoBitrate = *value; return 1;
    // The argument is a float here, not the int32 that the neighbouring codes take.
    case GMC_REC_SET_FRAME_RATE: m_nFrameRateCode = RecorderFrameRateCode(*static_cast<const float*>(pArg)); return 1;
    case GMC_REC_SET_VIDEO_SIZE: {
        // Width is in the high 16 bits and height in the low 16: 0x02D001E0 means 720 by 480. Zero
        // selects 640 by 480.
        const uint32_t size = *static_cast<const uint32_t*>(pArg);
        m_nWidth = size ? int32_t(size >> 16) : 640;
        m_nHeight = size ? int32_t(size & 0xFFFF) : 480;
        return 0; // no caller reads the answer
    }
    case GMC_REC_SET_TV_SYSTEM: m_nTvSystem = *value; return 1;
    case GMC_REC_SET_ENCODER_LEVEL: m_nEncoderLevel = *value; return 1;
    case GMC_REC_SET_VBR: m_bVbr = *value; return 1;
    case GMC_REC_SET_AUDIO_PARAM1: m_nAudioParam1 = *value; return 1;
    case GMC_REC_SET_AUDIO_PARAM2: m_nAudioParam2 = *value; return 1;
    case GMC_REC_SET_AUDIO_BITRATE: m_nAudioBitrateIndex = *value; return 1;
    case GMC_REC_SET_AUDIO_SAMPLE_RATE: {
        IZorirAudioRate* rate = GetAudioRateInterface();
        if (!rate)
            return 0;
        m_nAudioSampleRate = *value;
        // 48000 sends 4; every other rate sends 2, so 44100 and 32000 are treated alike.
        return rate->SetItem(1, *value == 48000 ? 4 : 2) == S_OK ? 1 : 0;
    }
    case GMC_REC_SET_PROFILE: m_nProfile = *value; return 1;
    case GMC_REC_IS_AVI_MUX: *value = m_bAviMux; return 0; // no caller reads the answer
    case GMC_SET_DIRECT_BURN:
        m_bUseMpegEncoder = *value;
        if (*value)
            return ResetMpegEncoder();
        RemoveMpegEncoder();
        return 1;
    case GMC_GET_DIRECT_BURN: *value = m_bUseMpegEncoder; return 0; // no caller reads the answer
    case GMC_REC_HAS_ENCODERS:
        // With neither mode set, *value is left as it was, so the caller must initialise it.
        if (m_bSeparateCompressors)
            *value = 1;
        else if (m_bWindowsMedia)
            *value = 2;
        return 1;
    case GMC_REC_GET_PVR_CHANNEL: *static_cast<void**>(pArg) = m_pPvrMemory; return 1;
    default: return 0;
    }
}
