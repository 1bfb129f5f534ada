/*
 * Runs the DVB-T side of a hybrid capture in a DirectShow graph. Command turns numeric codes into
 * calls, and BuildGraph has to succeed before tuning or connecting can work. The transport stream
 * runs from the network provider through tuner, receiver and stream filter into an MPEG-2
 * demultiplexer, whose named pins Connect later joins to decoders and a display or to a recorder.
 * SetChannel and ScanTune tune through the provider and tell the PSI parser which service to
 * select; the parser also answers table and guide queries. Fields such as m_nLastFrequency and
 * m_nRecordKind carry state from one command to the next.
 */
#include "HybridDigitalCapture.h"

#include <dvdmedia.h>
#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ColorConvert.h"
#include "DShowDeviceList.h"
#include "DTVTrace.h"
#include "GraphCommands.h"
#include "LastError.h"
#include "OSVersion.h"
#include "RecorderTarget.h"
#include "VideoRendererComponent.h"

// The constructor reads this to size the slot array, so a later change affects only captures
// created afterwards. Zero or a negative value gives a capture without sub-channels.
int32_t g_nSubChannelSlots = 3;

namespace {

// Class ids of the chain's filters.
// {216C62DF-6D7F-4E9A-8571-05F14EDB766A}
constexpr CLSID kDVBTNetworkProvider = {0x216C62DF, 0x6D7F, 0x4E9A, {0x85, 0x71, 0x05, 0xF1, 0x4E, 0xDB, 0x76, 0x6A}};
// {B1B7C3E1-053B-4BB4-BB0B-5F93023C351F}
constexpr CLSID kTeletextParser = {0xB1B7C3E1, 0x053B, 0x4BB4, {0xBB, 0x0B, 0x5F, 0x93, 0x02, 0x3C, 0x35, 0x1F}};
// {AFB6C280-2C41-11D3-8A60-0000F81E0E4A}
constexpr CLSID kMpeg2Demultiplexer = {0xAFB6C280, 0x2C41, 0x11D3, {0x8A, 0x60, 0x00, 0x00, 0xF8, 0x1E, 0x0E, 0x4A}};
// {79376820-07D0-11CF-A24D-0020AFD79767}
constexpr CLSID kDSoundRender = {0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
// {D02AAC50-027E-11D3-9D8E-00C04F72D980}
constexpr CLSID kSystemTuningSpaces = {0xD02AAC50, 0x027E, 0x11D3, {0x9D, 0x8E, 0x00, 0xC0, 0x4F, 0x72, 0xD9, 0x80}};
// {C6B14B32-76AA-4A86-A7AC-5C79AAF58DA7}
constexpr CLSID kDVBTuningSpace = {0xC6B14B32, 0x76AA, 0x4A86, {0xA7, 0xAC, 0x5C, 0x79, 0xAA, 0xF5, 0x8D, 0xA7}};
// {9CD64701-BDF3-4D14-8E03-F12983D86664}
constexpr CLSID kDVBTLocator = {0x9CD64701, 0xBDF3, 0x4D14, {0x8E, 0x03, 0xF1, 0x29, 0x83, 0xD8, 0x66, 0x64}};

// Device categories.
// {FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}
constexpr GUID kCategoryReceiver = {0xFD0A5AF4, 0xB41D, 0x11D2, {0x9C, 0x95, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
// {71985F48-1CA1-11D3-9CC8-00C04F7971E0}
constexpr GUID kCategoryTuner = {0x71985F48, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
// {A2E3074F-6C3D-11D3-B653-00C04F79498E}
constexpr GUID kCategoryTransportInfo = {0xA2E3074F, 0x6C3D, 0x11D3, {0xB6, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0x49, 0x8E}};
// {71985F47-1CA1-11D3-9CC8-00C04F7971E0}
constexpr GUID kBdaFrequencyFilter = {0x71985F47, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
// Property id inside the frequency filter set above; SetBandwidth writes the channel width through
// it.
constexpr DWORD kBdaTunerBandwidth = 4;

// Media types of the default demultiplexer pins.
// {73647561-0000-0010-8000-00AA00389B71}
constexpr GUID kMediaAudio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {73646976-0000-0010-8000-00AA00389B71}
constexpr GUID kMediaVideo = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {E06D802B-DB46-11CF-B4D1-00805F6CBBEA}
constexpr GUID kSubMpeg2Audio = {0xE06D802B, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
// {E06D8026-DB46-11CF-B4D1-00805F6CBBEA}
constexpr GUID kSubMpeg2Video = {0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
// {05589F81-C356-11CE-BF01-00AA0055595A}
constexpr GUID kFormatWaveEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// {E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}
constexpr GUID kFormatMpeg2Video = {0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// DefaultVideoType copies these bytes behind the MPEG2VIDEOINFO header. The copy length,
// cbSequenceHeader, cbFormat and the spare room in DefaultVideoFormat all come from sizeof, so
// they follow if the array changes length.
const uint8_t kSequenceHeader[76] = {
    0x00, 0x00, 0x01, 0xB3, 0x2C, 0x01, 0xE0, 0x37, 0x1D, 0x4C, 0x23, 0x81, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12, 0x13,
    0x13, 0x13, 0x13, 0x14, 0x14, 0x14, 0x14, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16, 0x16, 0x16, 0x16,
    0x16, 0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x18, 0x18, 0x18, 0x19, 0x18, 0x18, 0x18, 0x19, 0x1A,
    0x1A, 0x1A, 0x1A, 0x19, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1C, 0x1C, 0x1C, 0x1C, 0x1E, 0x1E, 0x1E, 0x1F, 0x1F, 0x21};

// One row per picture property, in the order of the case labels in DtvProcAmpFromDecoder: lowest
// value, highest value, step, default and a final 0. DtvProcAmpToDecoder turns the defaults 128,
// 68, 0, 64 and 0 into 0, 1, 0, 1 and 120.
constexpr int kProcAmpRanges[5][5] = {
    {0, 255, 1, 128, 0}, {0, 127, 1, 68, 0}, {-128, 127, 1, 0, 0}, {0, 127, 1, 64, 0}, {-8, 7, 1, 0, 0}};

// Equals 1928 x 1088 x 4, so the largest accepted frame fits both as three-byte RGB (6292992
// bytes) and as two-byte UYVY (4195328 bytes). Raising either limit below means raising this as
// well.
constexpr int kSnapshotBufferBytes = 8390656;
constexpr int kSnapshotMaxWidth = 1928;
constexpr int kSnapshotMaxHeight = 1088;

// Default audio type: MPEG-1 layer 2, 48 kHz stereo.
void DefaultAudioType(AM_MEDIA_TYPE* mt, MPEG1WAVEFORMAT* wf)
{
    // The caller owns both structures. pbFormat ends up pointing at *wf, so *wf must outlive every
    // use of *mt, and the type must not be given to DeleteMediaType, which would free memory it
    // does not own.
    std::memset(wf, 0, sizeof(*wf));
    wf->wfx.wFormatTag = WAVE_FORMAT_MPEG;
    wf->wfx.nChannels = 2;
    wf->wfx.nSamplesPerSec = 48000;
    // The numbers depend on each other: 256000 bits per second are 32000 bytes, and a layer 2
    // frame at 48 kHz takes 144 x 256000 / 48000 = 768 bytes, the block size on the next line.
    wf->wfx.nAvgBytesPerSec = 32000;
    wf->wfx.nBlockAlign = 768;
    wf->wfx.wBitsPerSample = 0;
    // Bytes that follow the WAVEFORMATEX part: MPEG1WAVEFORMAT has 40 bytes and WAVEFORMATEX 18,
    // which leaves 22.
    wf->wfx.cbSize = 22;
    wf->fwHeadLayer = ACM_MPEG_LAYER2;
    wf->dwHeadBitrate = 256000;
    wf->fwHeadMode = ACM_MPEG_STEREO;
    wf->fwHeadModeExt = 1;
    wf->wHeadEmphasis = 1;
    wf->fwHeadFlags = 0x1C;
    std::memset(mt, 0, sizeof(*mt));
    mt->majortype = kMediaAudio;
    mt->subtype = kSubMpeg2Audio;
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = 65536;
    mt->formattype = kFormatWaveEx;
    mt->cbFormat = sizeof(*wf);
    mt->pbFormat = reinterpret_cast<BYTE*>(wf);
}

// Default video type: MPEG-2 704 x 480 with its sequence header.
struct DefaultVideoFormat {
    // MPEG2VIDEOINFO ends in an array of a single DWORD, so the sequence header runs on into rest.
    // The two members have to stay adjacent and in this order.
    MPEG2VIDEOINFO info;
    uint8_t rest[sizeof(kSequenceHeader)];
};

void DefaultVideoType(AM_MEDIA_TYPE* mt, DefaultVideoFormat* fmt)
{
    // As with the audio type, the format block belongs to the caller and has to stay alive while
    // *mt is in use.
    std::memset(fmt, 0, sizeof(*fmt));
    VIDEOINFOHEADER2& h = fmt->info.hdr;
    SetRect(&h.rcSource, 0, 0, 704, 480);
    h.dwBitRate = 12000000;
    // Counted in units of 100 ns: 10000000 / 166833 is about 59.94 per second.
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
    // The first 4 of the 76 bytes fill dwSequenceHeader and the other 72 land in rest.
    std::memcpy(fmt->info.dwSequenceHeader, kSequenceHeader, sizeof(kSequenceHeader));
    std::memset(mt, 0, sizeof(*mt));
    mt->majortype = kMediaVideo;
    mt->subtype = kSubMpeg2Video;
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = 65536;
    mt->formattype = kFormatMpeg2Video;
    // Counts up to the start of the header and adds its 76 bytes. sizeof(DefaultVideoFormat) would
    // be 4 too many, because rest has room for the whole header although its first DWORD sits in
    // info.
    mt->cbFormat = offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sizeof(kSequenceHeader);
    mt->pbFormat = reinterpret_cast<BYTE*>(fmt);
}

void Widen(const char* text, wchar_t* out, int cch)
{
    // cch counts characters including the terminator. A text that does not fit makes the
    // conversion return 0, and closing the last element by hand keeps the buffer a terminated
    // string.
    out[0] = L'\0';
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, cch) == 0)
        out[cch - 1] = L'\0';
}

void Narrow(const wchar_t* text, char* out, int cch)
{
    // A null text gives an empty string. Text that is too long for cch bytes is handled as in
    // Widen, so the result is terminated there too.
    out[0] = '\0';
    if (text && WideCharToMultiByte(CP_ACP, 0, text, -1, out, cch, nullptr, nullptr) == 0)
        out[cch - 1] = '\0';
}

// A name read by one of the parser's name methods, narrowed into a field of
// cch bytes.
template <class Read>
void TakeName(Read read, char* out, int cch)
{
    // The BSTR is freed here even if the call failed but still set the pointer. Without a name the
    // field keeps its contents, which GetServiceTable has zeroed beforehand.
    BSTR name = nullptr;
    if (read(&name) == S_OK && name)
        Narrow(name, out, cch);
    if (name)
        SysFreeString(name);
}

// A numbered demultiplexer pin's first media type and PID map.
struct PinMap {
    // Owned by this struct and freed in the destructor, so a PinMap must be passed by pointer: a
    // copy would free the same type a second time.
    AM_MEDIA_TYPE* pType = nullptr;
    std::vector<PID_MAP> pids;
    ~PinMap() { DeleteMediaType(pType); }
};

bool ReadDemuxPinMap(IBaseFilter* demux, const wchar_t* pinName, PinMap* out)
{
    // The result depends on the media type alone. A pin without a PID map, or with an empty one,
    // still returns true and leaves pids empty, and CreateMappedPin then makes a pin without PIDs.
    IPin* pin = nullptr;
    if (demux->FindPin(pinName, &pin) != S_OK || !pin)
        return false;
    IEnumMediaTypes* types = nullptr;
    if (pin->EnumMediaTypes(&types) == S_OK && types) {
        AM_MEDIA_TYPE* mt = nullptr;
        // Only the first type offered is taken. Next allocates it, and from here on the PinMap is
        // responsible for freeing it.
        if (types->Next(1, &mt, nullptr) == S_OK)
            out->pType = mt;
        types->Release();
    }
    IMPEG2PIDMap* map = nullptr;
    // The map is an interface of the pin and not of the filter, so it has to be read before the
    // numbered pin is deleted in BuildGraph.
    if (out->pType && pin->QueryInterface(__uuidof(IMPEG2PIDMap), reinterpret_cast<void**>(&map)) == S_OK && map) {
        IEnumPIDMap* entries = nullptr;
        if (map->EnumPIDMap(&entries) == S_OK && entries) {
            PID_MAP entry;
            ULONG got = 0;
            // A demultiplexer pin maps at most a handful of PIDs; the bound
            // keeps a misbehaving enumerator from running away.
            while (out->pids.size() < 64 && entries->Next(1, &entry, &got) == S_OK && got == 1)
                out->pids.push_back(entry);
            entries->Release();
        }
        map->Release();
    }
    pin->Release();
    return out->pType != nullptr;
}

bool IsWaveFormat(const AM_MEDIA_TYPE* mt)
{
    // Tests the format tag, the size and the pointer before the block may count as a WAVEFORMATEX.
    // CreateNamedPins uses the answer to choose between copying the pins and falling back to the
    // fixed types.
    return mt && IsEqualGUID(mt->formattype, kFormatWaveEx) && mt->cbFormat >= sizeof(WAVEFORMATEX) && mt->pbFormat;
}

// Creates an output pin of the type and maps the PIDs with their contents.
bool CreateMappedPin(IMpeg2Demultiplexer* demux, const wchar_t* name, AM_MEDIA_TYPE* mt,
                     const std::vector<PID_MAP>& pids)
{
    // Returns true only if the pin was created and each PID was accepted. A refused PID ends the
    // loop, but the new pin stays in the demultiplexer; just the local reference is dropped.
    IPin* pin = nullptr;
    if (demux->CreateOutputPin(mt, const_cast<LPWSTR>(name), &pin) != S_OK || !pin)
        return false;
    bool ok = true;
    if (!pids.empty()) {
        IMPEG2PIDMap* map = nullptr;
        ok = pin->QueryInterface(__uuidof(IMPEG2PIDMap), reinterpret_cast<void**>(&map)) == S_OK && map;
        for (size_t i = 0; ok && i < pids.size(); ++i) {
            // MapPID takes one content kind for a whole list of PIDs, so they are mapped one at a
            // time and each keeps the kind it was read with.
            ULONG pid = pids[i].ulPID;
            ok = map->MapPID(1, &pid, pids[i].MediaSampleContent) == S_OK;
        }
        if (map)
            map->Release();
    }
    pin->Release();
    return ok;
}

// Writes a 24-bit bottom-up bitmap from top-down rows of width x 3 bytes.
bool WriteBitmapRows(const char* path, const uint8_t* rows, int width, int height)
{
    // Rounds up to the four-byte row size that bitmaps require: a width of 722 has 2166 bytes of
    // pixels and a stride of 2168.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(stride) * height;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + info.biSizeImage;
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    bool ok = std::fwrite(&file, sizeof(file), 1, out) == 1 && std::fwrite(&info, sizeof(info), 1, out) == 1;
    // Starts as zeros and only the first width x 3 bytes are overwritten for each row, so the
    // padding is written as zeros.
    std::vector<uint8_t> line(static_cast<size_t>(stride), 0);
    // The source has its top row first and the file its bottom row, hence the walk from height - 1
    // down to 0.
    for (int y = height - 1; ok && y >= 0; --y) {
        std::memcpy(line.data(), rows + static_cast<size_t>(y) * width * 3, static_cast<size_t>(width) * 3);
        ok = std::fwrite(line.data(), line.size(), 1, out) == 1;
    }
    // fclose stands first so that the file is closed even after a failed write. It also flushes
    // buffered data, so its own failure makes the result false.
    return std::fclose(out) == 0 && ok;
}

}  // namespace

int32_t DtvProcAmpFromDecoder(int nProperty, double d)
{
    // Each property has its own scale, and the cast drops the fraction. For property 0 a decoder
    // value of -20 gives -10 + 128 = 118. A change here needs the matching change in
    // DtvProcAmpToDecoder.
    switch (nProperty) {
    case 0: return static_cast<int32_t>(d * 0.5 + 128);
    // Two slopes meet at 1.0, which is 68: 0.5 gives 34, while 2.0 gives 6 + 68 = 74. Property 3
    // works the same way around 64.
    case 1: return static_cast<int32_t>(d <= 1 ? d * 68 : (d - 1) * 6 + 68);
    case 2: return static_cast<int32_t>(d);
    case 3: return static_cast<int32_t>(d <= 1 ? d * 64 : (d - 1) * 6 + 64);
    // Decoder values 0, 120 and 225 give -8, 0 and 7, the two ends and the default in
    // kProcAmpRanges.
    case 4: return static_cast<int32_t>(d / 15 - 8);
    default: return 0;
    }
}

double DtvProcAmpToDecoder(int nProperty, int32_t v)
{
    // Applies the inverse of each scale: contrast 74 becomes 6 / 6 + 1 = 2.0 and brightness 118
    // becomes -20. The input is not held to kProcAmpRanges, so a value outside its row goes
    // through the same formula.
    switch (nProperty) {
    case 0: return (v - 128) * 2.0;
    case 1: return v > 68 ? (v - 68) / 6.0 + 1 : v / 68.0;
    case 2: return v;
    case 3: return v > 64 ? (v - 64) / 6.0 + 1 : v / 64.0;
    case 4: return (v + 8) * 15.0;
    default: return 0;
    }
}

long DtvVolumeFromLevel(int32_t level)
{
    // The result is in hundredths of a decibel, from -10000 for silence to 0 for full volume.
    // Level 50 gives 2000 x log10(0.5) = -602, level 10 gives -2000 and level 1 gives -4000. This
    // first test also keeps log10 away from zero.
    if (level <= 0)
        return -10000;
    if (level >= 100)
        return 0;
    return static_cast<long>(2000.0 * std::log10(level / 100.0));
}

CHybridDigitalCapture::CHybridDigitalCapture(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CGraphComponent(pGraph, pBuilder)
{
    m_nKind = GC_KIND_CAPTURE;
    m_nStatus = 0x3F;
    // The count is copied because every loop over the slots must match the size of the array
    // allocated here, even if the global changes later.
    m_nSubChannelSlots = g_nSubChannelSlots > 0 ? g_nSubChannelSlots : 0;
    if (m_nSubChannelSlots)
        m_pSubChannels = new SubChannelSlot[m_nSubChannelSlots]();
}

CHybridDigitalCapture::~CHybridDigitalCapture()
{
    // RemoveSubChannels walks the slot array, so it has to run before the array is deleted, and it
    // comes while the stream filter that feeds those chains still exists. Each filter leaves the
    // graph before its reference is dropped.
    RemoveAndRelease(&m_pbfNetworkProvider);
    RemoveAndRelease(&m_pbfBDA_DVBT_DigitalCap);
    RemoveAndRelease(&m_pbfBDA_DVBT_Tuner);
    RemoveAndRelease(&m_pbfTIF);
    RemoveSubChannels();
    RemoveAndRelease(&m_pbfBDA_Stream);
    RemoveAndRelease(&m_pbfPsiParser);
    RemoveAndRelease(&m_pbfTeletextParser);
    RemoveAndRelease(&m_pbfAudioRenderer);
    RemoveAndRelease(&m_pbfAudioDecoder);
    RemoveAndRelease(&m_pbfVideoDecoder);
    RemoveAndRelease(&m_pbfDemux);
    ComRelease(&m_pMoniker);
    ComRelease(&m_pGuideData);
    ComRelease(&m_pTuningSpace);
    ComRelease(&m_pBdaTuner);
    delete[] m_pSubChannels;
    m_pSubChannels = nullptr;
}

void CHybridDigitalCapture::RemoveAndRelease(IBaseFilter** ppFilter)
{
    // An empty slot is skipped, so half-built chains can be handed in. RemoveFilters and the
    // destructor may both reach the same slot, which relies on ComRelease clearing the pointer.
    if (!*ppFilter)
        return;
    RemoveFilter(*ppFilter);
    ComRelease(ppFilter);
}

template <class T>
T* CHybridDigitalCapture::QueryFilter(IBaseFilter* pFilter, REFIID riid)
{
    // The caller must release what comes back. A null filter simply gives null, which lets
    // commands arrive before BuildGraph has created the filter they address.
    T* p = nullptr;
    if (!pFilter || pFilter->QueryInterface(riid, reinterpret_cast<void**>(&p)) != S_OK)
        return nullptr;
    return p;
}

int CHybridDigitalCapture::Command(int32_t nCode, void* pArg)
{
    // Three blocks of consecutive codes carry the picture property as the offset from the block's
    // first code; the others are matched singly. pArg is cast to whatever the code expects without
    // any check of its type, so code and argument must agree. An unknown code returns 0.
    int32_t* pInt = static_cast<int32_t*>(pArg);
    if (nCode >= GMC_GET_PROCAMP_RANGE && nCode <= GMC_GET_PROCAMP_RANGE_LAST)
        return ProcAmpRange(nCode - GMC_GET_PROCAMP_RANGE, pInt);
    if (nCode >= GMC_GET_PROCAMP && nCode <= GMC_GET_PROCAMP_LAST)
        return GetProcAmp(nCode - GMC_GET_PROCAMP, pInt);
    if (nCode >= GMC_SET_PROCAMP && nCode <= GMC_SET_PROCAMP_LAST)
        return SetProcAmp(nCode - GMC_SET_PROCAMP, pInt);
    switch (nCode) {
    case GMC_BUILD_GRAPH: return BuildGraph(pArg);
    case GMC_SET_AUDIO_CAPTURE_DEVICE: return 1;
    case GMC_SAVE_SNAPSHOT: return SaveSnapshot(static_cast<const char*>(pArg));
    case GMC_CANCEL_SNAPSHOT: {
        // Cancelling counts as done even without a decoder, since no grab can then be running.
        ITvixSnapShot* snap = QueryFilter<ITvixSnapShot>(m_pbfVideoDecoder, TVX_IID_ITvixSnapShot);
        if (snap) {
            snap->CancelGrab();
            snap->Release();
        }
        return 1;
    }
    case GMC_TUNE_AND_WAIT_LOCK: return TuneAndWaitLock(pInt);
    case GMC_SET_CAPTURE_MODE:
        if (!pInt)
            return 0;
        // ConnectToRecorder reads this, so it has to be set before Connect is called for a
        // recorder.
        m_nMode = *pInt;
        return 1;
    case GMC_SET_DTV_CHANNEL: return SetChannel(pInt);
    case GMC_SET_DTV_BANDWIDTH: return pArg ? SetBandwidth(*static_cast<uint16_t*>(pArg)) : 0;
    case GMC_GET_SIGNAL_OBJECT: return GetSignalObject(static_cast<void**>(pArg));
    case GMC_IS_SIGNAL_LOCKED: return IsSignalLocked();
    case GMC_GET_SIGNAL_QUALITY: return GetSignalQuality(pInt);
    case GMC_GET_SERVICE_TABLE: return GetServiceTable(static_cast<DigitalServiceRecord*>(pArg));
    case GMC_GET_SERVICE_COUNT: {
        if (!pInt)
            return 0;
        *pInt = 0;
        ITvixPsiTables* tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
        if (tables) {
            int count = 0;
            // Held between 0 and the number of records GetServiceTable can fill, so a caller may
            // use it as an index limit for that table. Without a parser the count stays 0 and the
            // command still returns 1.
            if (tables->GetServiceCount(&count) == S_OK)
                *pInt = count < 0 ? 0 : (count > TVX_SERVICE_TABLE_RECORDS ? TVX_SERVICE_TABLE_RECORDS : count);
            tables->Release();
        }
        return 1;
    }
    case GMC_SET_RECORD_KIND:
        if (!pInt)
            return 0;
        // Used by the next ConnectToRecorder in mode 22, which sets it back to 1. The matching
        // read command returns the kind that was last connected, not this request.
        m_nRecordKind = *pInt;
        return 1;
    case GMC_GET_RECORD_KIND:
        if (!pInt)
            return 0;
        *pInt = m_nConnectedRecordKind;
        return 1;
    case GMC_GET_PRESENT_EVENT: return GetPresentEvent(static_cast<DigitalGuideRequest*>(pArg));
    case GMC_GET_EVENT_LIST: return GetEventList(static_cast<DigitalGuideRequest*>(pArg));
    // Advances the same counter that SetChannel raises when it moves to another frequency;
    // GMC_GET_EVENT_COUNT reads it.
    case GMC_POLL_GRAPH_EVENTS: ++m_nTuneCount; return 1;
    case GMC_GET_EVENT_COUNT:
        if (!pArg)
            return 0;
        *static_cast<uint16_t*>(pArg) = m_nTuneCount;
        return 1;
    case GMC_RESET_TUNING_STATE:
        // SetBandwidth skips a width equal to m_nBandwidth. With the field at 0 the next nonzero
        // width is written to the tuner again.
        m_nScanFrequency = 0;
        m_nRequestBandwidth = 0;
        m_nBandwidth = 0;
        return 1;
    case GMC_SET_AUDIO_DECODER_OPTION: return SetAudioDecoderOption(pInt);
    case GMC_PSI_GET_VALUE: return PsiGetValue();
    case GMC_PSI_SET_VALUE: return PsiSetValue(pInt);
    case GMC_SET_AUDIO_CHANNEL: return SetBalance(pInt);
    case GMC_GET_FREE_SUBCHANNEL: {
        SubChannelSlot** out = static_cast<SubChannelSlot**>(pArg);
        if (!out)
            return 0;
        *out = nullptr;
        // A slot counts as free when it has a demultiplexer and is not in use. It is not marked
        // here, so the same slot is returned again until bInUse is set elsewhere.
        for (int i = 0; i < m_nSubChannelSlots; ++i) {
            if (m_pSubChannels[i].pDemux && !m_pSubChannels[i].bInUse) {
                *out = &m_pSubChannels[i];
                return 1;
            }
        }
        return 0;
    }
    // Unmuting sets full volume and not the earlier level, so a caller that wants that level back
    // has to send GMC_SET_VOLUME afterwards.
    case GMC_SET_MUTE: return pInt ? SetVolume(*pInt ? -10000 : 0) : 0;
    case GMC_SET_LOCK_WAIT:
        if (!pInt)
            return 0;
        m_nLockWait = *pInt;
        return 1;
    case GMC_SUSPEND_VIDEO_DECODERS: return SuspendVideoDecoders(pInt);
    case GMC_SET_VOLUME: return pInt ? SetVolume(DtvVolumeFromLevel(*pInt)) : 0;
    // Existing chains are kept and reported as 1, while a real build returns the number of chains.
    // To force a rebuild, remove the sub-channels first.
    case GMC_BUILD_SUBCHANNELS: return m_nSubChannelsBuilt > 0 ? 1 : BuildSubChannels();
    case GMC_REMOVE_SUBCHANNELS: RemoveSubChannels(); return 1;
    case GMC_DELIVER_BLACK_FRAME: {
        ITvixDecStatus* status = QueryFilter<ITvixDecStatus>(m_pbfVideoDecoder, TVX_IID_ITvixDecStatus);
        if (status) {
            status->DeliverBlackFrame();
            status->Release();
        }
        return 0;
    }
    default: return 0;
    }
}

// ---------------------------------------------------------------- building

int CHybridDigitalCapture::AddDeviceFilter(REFCLSID category, const char* pszName, const char* pszInstance,
                                           IBaseFilter** ppSlot, int32_t nNotFound)
{
    // Searches a device category for the first device whose FriendlyName equals pszName exactly
    // and whose display name contains pszInstance. On success the slot holds the reference from
    // BindToObject. A slot that is already filled returns 1 at once, so a repeated BuildGraph
    // keeps its filter.
    if (*ppSlot)
        return 1;
    ICreateDevEnum* devices = nullptr;
    if (CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                         reinterpret_cast<void**>(&devices)) != S_OK || !devices) {
        g_LastError.SetError(LASTERR_DTV_NO_DEVICE_ENUM);
        return 0;
    }
    wchar_t wanted[MAX_PATH];
    Widen(pszName, wanted, MAX_PATH);
    IEnumMoniker* monikers = nullptr;
    IBaseFilter* found = nullptr;
    // For an empty category CreateClassEnumerator returns S_FALSE and no enumerator, so both the
    // result and the pointer are tested. The search then ends with nNotFound.
    if (devices->CreateClassEnumerator(category, &monikers, 0) == S_OK && monikers) {
        IMoniker* moniker = nullptr;
        while (!found && monikers->Next(1, &moniker, nullptr) == S_OK) {
            bool match = false;
            IPropertyBag* bag = nullptr;
            if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)) == S_OK && bag) {
                VARIANT v;
                VariantInit(&v);
                // The order of these tests matters: bstrVal may be read only once vt has shown
                // that the variant holds a string.
                match = bag->Read(L"FriendlyName", &v, nullptr) == S_OK && v.vt == VT_BSTR && v.bstrVal &&
                        wcscmp(v.bstrVal, wanted) == 0;
                VariantClear(&v);
                bag->Release();
            }
            // Runs only for a device whose name already matched. A null or empty instance text
            // skips it, and the name alone decides.
            if (match && pszInstance && pszInstance[0]) {
                LPOLESTR display = nullptr;
                char narrow[256];
                narrow[0] = '\0';
                if (moniker->GetDisplayName(nullptr, nullptr, &display) == S_OK && display) {
                    Narrow(display, narrow, sizeof(narrow));
                    CoTaskMemFree(display);
                }
                // If no display name could be read, narrow is still empty and the device is passed
                // over.
                match = std::strstr(narrow, pszInstance) != nullptr;
            }
            // A matching device that can't be bound leaves found null, so the loop goes on to the
            // next one.
            if (match && moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&found)) != S_OK)
                found = nullptr;
            moniker->Release();
        }
        monikers->Release();
    }
    devices->Release();
    if (!found) {
        g_LastError.SetError(nNotFound);
        return 0;
    }
    // If the graph refuses the filter, the reference from BindToObject is given back and the slot
    // stays empty, so a later attempt searches again.
    if (!AddFilter(found, pszName)) {
        found->Release();
        g_LastError.SetError(nNotFound);
        return 0;
    }
    *ppSlot = found;
    return 1;
}

int CHybridDigitalCapture::BuildGraph(void* pDeviceEntry)
{
    const CDeviceEntry* entry = static_cast<const CDeviceEntry*>(pDeviceEntry);
    // The first moniker is kept with a reference of its own until the destructor runs; later calls
    // do not replace it.
    if (entry && entry->m_pMoniker && !m_pMoniker) {
        m_pMoniker = entry->m_pMoniker;
        m_pMoniker->AddRef();
    }
    // The card's own filters carry the instance part of its device path.
    char instance[MAX_PATH] = "";
    COSVersion os;
    os.Detect();
    m_nOSVersion = os.GetId();
    // In other cases, such as another Windows version or no device entry, instance stays empty and
    // AddDeviceFilter goes by the names alone.
    if (entry && (m_nOSVersion == OSV_WIN2000 || m_nOSVersion == OSV_WINXP || m_nOSVersion == OSV_VISTA)) {
        char path[1024];
        Narrow(entry->m_szDisplayName, path, sizeof(path));
        if (std::strstr(path, "ven_1131")) {
            // Takes the text between the first two '#' signs. In a#ven_1131#b they are at 1 and
            // 10, so len is 10 - 1 - 1 = 8. A text that would leave no byte for the terminator is
            // not used at all.
            const char* first = std::strchr(path, '#');
            const char* second = first ? std::strchr(first + 1, '#') : nullptr;
            if (second) {
                const size_t len = static_cast<size_t>(second - first - 1);
                if (len < sizeof(instance)) {
                    std::memcpy(instance, first + 1, len);
                    instance[len] = '\0';
                }
            }
        }
    }
    if (!m_pGraph)
        return 0;
    // From here on a filter is created only if its slot is empty, and the first failure of a
    // required step returns 0. What has been created so far stays in place for the next attempt or
    // for the destructor.
    if (!m_pbfNetworkProvider &&
        !CreateFilter(kDVBTNetworkProvider, &m_pbfNetworkProvider, "Microsoft DVBT Network Provider")) {
        g_LastError.SetError(LASTERR_DTV_NETWORK_PROVIDER);
        return 0;
    }
    // The tuner interface belongs to the provider filter. It has to exist before FindTuningSpace,
    // which passes the tuning space to it.
    if (!m_pBdaTuner) {
        m_pBdaTuner = QueryFilter<ITuner>(m_pbfNetworkProvider, __uuidof(ITuner));
        if (!m_pBdaTuner)
            return 0;
    }
    if (!AddDeviceFilter(kCategoryReceiver, m_szDigitalCaptureName, instance, &m_pbfBDA_DVBT_DigitalCap,
                         LASTERR_DTV_NO_RECEIVER))
        return 0;
    if (!AddDeviceFilter(kCategoryTuner, m_szDVBTTunerName, instance, &m_pbfBDA_DVBT_Tuner, LASTERR_DTV_NO_TUNER))
        return 0;
    if (!m_pbfTIF) {
        // A local pointer is used because the filter still has to change its name in the graph.
        // Its reference keeps the filter alive between RemoveFilter and the second AddFilter, and
        // m_pbfTIF is set only after that has worked.
        IBaseFilter* tif = nullptr;
        if (!AddDeviceFilter(kCategoryTransportInfo, "BDA MPEG2 Transport Information Filter", nullptr, &tif,
                             LASTERR_DTV_NO_TIF))
            return 0;
        // Added under the name the graphs know it by.
        RemoveFilter(tif);
        if (!AddFilter(tif, "MS BDA MPEG2 TIF")) {
            tif->Release();
            g_LastError.SetError(LASTERR_DTV_NO_TIF);
            return 0;
        }
        m_pbfTIF = tif;
    }
    // If the system container lacks the tuning space, one is created and the search runs again,
    // because it is FindTuningSpace that stores the space and gives it to the provider.
    if (!FindTuningSpace() && !(CreateTuningSpace() && FindTuningSpace())) {
        DTVTrace("could not find the DVBT tuning space!");
        return 0;
    }
    if (!m_pbfPsiParser && !CreateFilter(CLSID_TvixPsiParser, &m_pbfPsiParser, "Telvix PSI Parser")) {
        g_LastError.SetError(LASTERR_DTV_PSI_PARSER);
        return 0;
    }
    // The teletext parser is optional until its library is installed: the
    // chain works without it.
    if (!m_pbfTeletextParser && !CreateFilter(kTeletextParser, &m_pbfTeletextParser, "Telvix Teletext Parser"))
        DTVTrace("no teletext parser");
    if (!m_pbfBDA_Stream && !CreateFilter(CLSID_TvixBdaStream, &m_pbfBDA_Stream, "Telvix BDA Stream"))
        return 0;
    if (!m_pbfDemux && !CreateFilter(kMpeg2Demultiplexer, &m_pbfDemux, "MPEG-II Demux")) {
        g_LastError.SetError(LASTERR_DTV_DEMUX);
        return 0;
    }
    if (!m_pbfVideoDecoder) {
        if (!CreateFilter(TVX_CLSID_TvixVideoDecoder, &m_pbfVideoDecoder, "Telvix Video Decoder")) {
            g_LastError.SetError(LASTERR_DTV_VIDEO_DECODER);
            return 0;
        }
        // Done only for a newly created decoder, so that another BuildGraph call leaves alone what
        // GetSignalQuality or ConnectToRecorder has set since.
        SetDecoderSignalState(m_pbfVideoDecoder, FALSE);
        ITvixSubtitleIndex* index = QueryFilter<ITvixSubtitleIndex>(m_pbfVideoDecoder, TVX_IID_ITvixSubtitleIndex);
        if (index) {
            index->EnableIndex(0);
            index->Release();
        }
    }
    if (!m_pbfAudioDecoder && !CreateFilter(CLSID_TvixAudioDecoder, &m_pbfAudioDecoder, "Telvix Audio Decoder")) {
        g_LastError.SetError(LASTERR_DTV_AUDIO_DECODER);
        return 0;
    }
    if (!m_pbfAudioRenderer && !CreateFilter(kDSoundRender, &m_pbfAudioRenderer, "DirectSound Device")) {
        g_LastError.SetError(LASTERR_DTV_DSOUND);
        return 0;
    }
    // The chain is joined from the provider downwards, so each filter has its input connected
    // before its output is rendered. The error code of the pair tells which joint failed.
    struct Link { IBaseFilter* from; IBaseFilter* to; int32_t error; } links[] = {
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
    // An output pin holds one connection at a time, so the parser has to come off before the TIF
    // goes on, and the TIF has to come off before the parser is joined again further down.
    DisconnectPinDownstream(m_pbfDemux, "1");
    if (!ConnectPin(m_pbfDemux, "1", m_pbfTIF, nullptr, LASTERR_DTV_DEMUX_TO_TIF))
        return 0;
    DisconnectPinDownstream(m_pbfDemux, "1");
    RemoveAndRelease(&m_pbfTIF);
    // This must run before the numbered pins are deleted, because it copies their media types and
    // PIDs.
    if (!CreateNamedPins()) {
        g_LastError.SetError(LASTERR_DTV_STREAM_TO_DEMUX);
        return 0;
    }
    IMpeg2Demultiplexer* demux = QueryFilter<IMpeg2Demultiplexer>(m_pbfDemux, __uuidof(IMpeg2Demultiplexer));
    if (demux) {
        // Pin 1 is spared because the PSI parser is connected to it below. Deleting pins 2 to 4
        // any earlier would leave CreateNamedPins without a source for audio, video and teletext.
        for (const wchar_t* name : {L"2", L"3", L"4", L"5"})
            demux->DeleteOutputPin(const_cast<LPWSTR>(name));
        demux->Release();
    }
    // Teletext and DVB subtitles are extras: the picture does not need them.
    if (m_pbfTeletextParser && !ConnectPin(m_pbfDemux, "Teletext", m_pbfTeletextParser, "Input", 0))
        DTVTrace("Teletext pin not connected");
    if (!ConnectPin(m_pbfBDA_Stream, "Output2", m_pbfVideoDecoder, "SubPicture", 0))
        DTVTrace("SubPicture pin not connected");
    if (!ConnectPin(m_pbfDemux, "1", m_pbfPsiParser, nullptr, LASTERR_DTV_DEMUX_TO_PSI))
        return 0;
    int32_t language = 0;
    // Puts the parser and m_nPsiProgramValue at 0. The result is ignored, so a parser that refuses
    // the value does not stop the build here.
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

int CHybridDigitalCapture::CreateNamedPins()
{
    // Gives the demultiplexer the names under which the other methods find its pins. Source pin 3
    // becomes Audio and Audio1, 2 becomes Video and Video1, 1 becomes Stream, and 4 becomes
    // Teletext and SubTitle. The plain audio and video pins feed the decoders and those ending in
    // 1 a recorder, since one output pin can't serve both. In the copying branch a source pin that
    // is missing or has no type is skipped without an error.
    IMpeg2Demultiplexer* demux = QueryFilter<IMpeg2Demultiplexer>(m_pbfDemux, __uuidof(IMpeg2Demultiplexer));
    if (!demux)
        return 0;
    bool ok = true;
    PinMap audio, video, stream, teletext;
    // Pin 3 decides for audio and video together: if it offers a type that is not a wave format,
    // the video pin's own type is not read either.
    const bool haveAudio = ReadDemuxPinMap(m_pbfDemux, L"3", &audio);
    if (haveAudio && !IsWaveFormat(audio.pType)) {
        // Nothing usable to copy: the fixed types, and the PSI parser maps
        // the PIDs once a service is selected.
        AM_MEDIA_TYPE mt;
        // wf and vf stay in scope until the end of this branch, because mt points into them while
        // the pins are created. mt itself is reused for video once both audio pins exist.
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
        if (ok && ReadDemuxPinMap(m_pbfDemux, L"2", &video))
            ok = CreateMappedPin(demux, L"Video", video.pType, video.pids) &&
                 CreateMappedPin(demux, L"Video1", video.pType, video.pids);
    }
    if (ok && ReadDemuxPinMap(m_pbfDemux, L"1", &stream))
        ok = CreateMappedPin(demux, L"Stream", stream.pType, stream.pids);
    if (ok && ReadDemuxPinMap(m_pbfDemux, L"4", &teletext))
        ok = CreateMappedPin(demux, L"Teletext", teletext.pType, teletext.pids) &&
             CreateMappedPin(demux, L"SubTitle", teletext.pType, teletext.pids);
    demux->Release();
    if (!ok)
        DTVTrace("could not create the demultiplexer's named pins");
    return ok ? 1 : 0;
}

int CHybridDigitalCapture::ConnectPin(IBaseFilter* pOut, const char* pszOut, IBaseFilter* pIn, const char* pszIn,
                                      int32_t nError)
{
    // An nError of 0 is for attempts that may fail or have a fallback. Nothing is stored then, so
    // an error recorded earlier is not overwritten.
    const GC_CONNECT_PINS pins = {pOut, pszOut, pIn, pszIn};
    if (ConnectFilters(&pins))
        return 1;
    if (nError)
        g_LastError.SetError(nError);
    return 0;
}

void CHybridDigitalCapture::SetDecoderSignalState(IBaseFilter* pDecoder, BOOL bWeak)
{
    // A missing decoder, or one without this interface, is passed over silently because the state
    // is only a hint to the decoder and callers do not depend on it.
    ITvixDecStatus* status = QueryFilter<ITvixDecStatus>(pDecoder, TVX_IID_ITvixDecStatus);
    if (status) {
        status->SetSignalState(bWeak);
        status->Release();
    }
}

void CHybridDigitalCapture::UseAudioRendererClock()
{
    // Makes the sound device's clock the reference for the whole graph. It needs
    // m_pbfAudioRenderer, so BuildGraph calls it last, and BuildSubChannels calls it again after
    // adding renderers of its own. A failure is traced and nothing else.
    IReferenceClock* clock = QueryFilter<IReferenceClock>(m_pbfAudioRenderer, IID_IReferenceClock);
    IMediaFilter* graph = nullptr;
    if (!clock || !m_pGraph ||
        m_pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&graph)) != S_OK ||
        graph->SetSyncSource(clock) != S_OK)
        DTVTrace("SetSyncSource fail");
    ComRelease(&graph);
    ComRelease(&clock);
}

// ------------------------------------------------------------ tuning space

int CHybridDigitalCapture::FindTuningSpace()
{
    // Returns 1 only if the space was found, cloned and accepted by the provider, so a plain match
    // by name is not enough.
    ITuningSpaceContainer* container = nullptr;
    if (CoCreateInstance(kSystemTuningSpaces, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITuningSpaceContainer),
                         reinterpret_cast<void**>(&container)) != S_OK || !container) {
        DTVTrace("Could not set digital channel. Get tuning space container failed");
        return 0;
    }
    IEnumTuningSpaces* spaces = nullptr;
    if (container->get_EnumTuningSpaces(&spaces) != S_OK || !spaces) {
        DTVTrace("Could not set digital channel. Failed to get tuning space enumerator.");
        container->Release();
        return 0;
    }
    int result = 0;
    ITuningSpace* space = nullptr;
    bool seen = false;
    while (!seen && spaces->Next(1, &space, nullptr) == S_OK && space) {
        BSTR name = nullptr;
        // Every pass owns a name and a space, and both are released at the bottom of the loop
        // whether or not the name matched. seen ends the search at the first match, even if the
        // steps after it fail.
        if (space->get_UniqueName(&name) == S_OK && name && wcscmp(name, TVX_DVBT_TUNING_SPACE_NAME) == 0) {
            seen = true;
            ITuningSpace* clone = nullptr;
            IDVBTuningSpace2* dvb = nullptr;
            // The clone keeps later changes private: SubmitTuneRequest writes a frequency into the
            // default locator, which must not alter the space stored in the system container.
            if (space->Clone(&clone) == S_OK && clone &&
                clone->QueryInterface(__uuidof(IDVBTuningSpace2), reinterpret_cast<void**>(&dvb)) == S_OK && dvb) {
                // BuildGraph can come here twice, so a space from an earlier search is released
                // before it is replaced.
                ComRelease(&m_pTuningSpace);
                m_pTuningSpace = dvb;
                if (m_pBdaTuner && m_pBdaTuner->put_TuningSpace(m_pTuningSpace) == S_OK)
                    result = 1;
                else
                    DTVTrace("FindTuningSpace -> putTuningSpace failed!");
            } else {
                DTVTrace("Could not set digital channel. Get DVBTuningSpace failed");
            }
            ComRelease(&clone);
        }
        if (name)
            SysFreeString(name);
        space->Release();
        space = nullptr;
    }
    spaces->Release();
    container->Release();
    return result;
}

int CHybridDigitalCapture::CreateTuningSpace()
{
    // Only registers a new space in the system container; m_pTuningSpace is not touched. The name
    // must be the one FindTuningSpace compares with, or the second search in BuildGraph would
    // fail.
    ITuningSpaceContainer* container = nullptr;
    if (CoCreateInstance(kSystemTuningSpaces, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITuningSpaceContainer),
                         reinterpret_cast<void**>(&container)) != S_OK || !container) {
        DTVTrace("Could not set digital channel. Get tuning space container failed");
        return 0;
    }
    IDVBTuningSpace2* space = nullptr;
    IDVBTLocator* locator = nullptr;
    // ok carries the first failure through the following steps, so none of them uses a null
    // pointer and all paths meet at the one clean-up block below.
    bool ok = CoCreateInstance(kDVBTuningSpace, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IDVBTuningSpace2),
                               reinterpret_cast<void**>(&space)) == S_OK && space;
    // The put methods do not take over these strings, so they are freed below whether or not they
    // were used.
    BSTR unique = SysAllocString(TVX_DVBT_TUNING_SPACE_NAME);
    BSTR friendly = SysAllocString(TVX_DVBT_TUNING_SPACE_FRIENDLY);
    ok = ok && space->put_UniqueName(unique) == S_OK && space->put_FriendlyName(friendly) == S_OK &&
         space->put_SystemType(DVB_Terrestrial) == S_OK && space->put__NetworkType(kDVBTNetworkProvider) == S_OK;
    ok = ok && CoCreateInstance(kDVBTLocator, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IDVBTLocator),
                                reinterpret_cast<void**>(&locator)) == S_OK && locator;
    // Locators count in kHz, so this is 593 MHz. It is only a starting value, since each tune
    // request sets its own carrier.
    ok = ok && locator->put_CarrierFrequency(593000) == S_OK && space->put_DefaultLocator(locator) == S_OK;
    VARIANT index;
    VariantInit(&index);
    ok = ok && container->Add(space, &index) == S_OK;
    VariantClear(&index);
    SysFreeString(unique);
    SysFreeString(friendly);
    ComRelease(&locator);
    ComRelease(&space);
    container->Release();
    if (!ok)
        DTVTrace("Could not create the DVBT tuning space");
    return ok ? 1 : 0;
}

// ------------------------------------------------------------------ tuning

HRESULT CHybridDigitalCapture::SubmitTuneRequest(int32_t nKHz, int32_t nServiceId)
{
    // S_OK means that the provider took the request, not that the tuner has locked; IsSignalLocked
    // answers that. Callers compare with S_OK, so a different success code counts as a failure for
    // them.
    if (!m_pTuningSpace || !m_pBdaTuner)
        return E_POINTER;
    ITuneRequest* request = nullptr;
    HRESULT hr = m_pTuningSpace->CreateTuneRequest(&request);
    if (hr != S_OK || !request) {
        DTVTrace("IsValidFrequency-> Create DVBT tune request failed");
        // A success code without a usable request becomes E_FAIL, so the caller can't mistake it
        // for a tune.
        return FAILED(hr) ? hr : E_FAIL;
    }
    ILocator* defaults = nullptr;
    IDVBTLocator* locator = nullptr;
    IDVBTuneRequest* dvb = nullptr;
    bool submitted = false;
    // The steps form a chain in which each needs the one before, and the trace names the step that
    // failed. The carrier goes first into the default locator and then into a new DVB-T locator,
    // which also holds the bandwidth and replaces the first in the request. An id of -1 leaves the
    // network or transport stream unspecified.
    if (m_pTuningSpace->get_DefaultLocator(&defaults) != S_OK || !defaults)
        DTVTrace("Build-> Get default locator failed");
    else if (defaults->put_CarrierFrequency(nKHz) != S_OK)
        DTVTrace("IsValidFrequency-> Put CarrierFrequency failed");
    else if (request->put_Locator(defaults) != S_OK)
        DTVTrace("IsValidFrequency-> Put Locator failed");
    else if (CoCreateInstance(kDVBTLocator, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IDVBTLocator),
                              reinterpret_cast<void**>(&locator)) != S_OK || !locator)
        DTVTrace("IsValidFrequency-> Create DVBT Locator failed");
    else if (locator->put_CarrierFrequency(nKHz) != S_OK || locator->put_Bandwidth(m_nBandwidth) != S_OK)
        DTVTrace("IsValidFrequency-> Put Bandwidth failed");
    else if (request->put_Locator(locator) != S_OK)
        DTVTrace("IsValidFrequency-> Put Locator failed");
    else if (request->QueryInterface(__uuidof(IDVBTuneRequest), reinterpret_cast<void**>(&dvb)) != S_OK || !dvb)
        DTVTrace("get pDVBTuneRequest failed");
    else if (dvb->put_SID(nServiceId) != S_OK || dvb->put_ONID(-1) != S_OK || dvb->put_TSID(-1) != S_OK)
        DTVTrace("IsValidFrequency-> Put Service ID failed");
    else if ((hr = m_pBdaTuner->put_TuneRequest(request)) != S_OK)
        DTVTrace("Digital SetChannel -> put tune request failed!");
    else
        submitted = true;
    // Steps before put_TuneRequest do not change hr, which is then still S_OK from
    // CreateTuneRequest, so their failure is turned into E_FAIL. A refusal by the provider keeps
    // its own code.
    if (submitted)
        m_nRequestBandwidth = m_nBandwidth;
    else if (hr == S_OK)
        hr = E_FAIL;
    ComRelease(&dvb);
    ComRelease(&locator);
    ComRelease(&defaults);
    request->Release();
    return submitted ? S_OK : hr;
}

int CHybridDigitalCapture::SetBandwidth(uint16_t nMHz)
{
    // There is nothing to write for a width of 0, for the width already set or without a tuner
    // filter. All three return 1, so SetChannel carries on.
    if (nMHz == 0 || !m_pbfBDA_DVBT_Tuner || nMHz == m_nBandwidth)
        return 1;
    IKsPropertySet* props = QueryFilter<IKsPropertySet>(m_pbfBDA_DVBT_Tuner, IID_IKsPropertySet);
    if (!props) {
        DTVTrace("Query m_pbfBDA_DVBT_Tuner fail");
        return 1;
    }
    // The width is passed twice, as the first word of the instance data and as the property value.
    DWORD instance[6] = {nMHz, 0, 0, 0, 0, 0};
    DWORD data = nMHz;
    const HRESULT hr = props->Set(kBdaFrequencyFilter, kBdaTunerBandwidth, instance, sizeof(instance), &data, sizeof(data));
    props->Release();
    // On failure m_nBandwidth keeps its old value, so the same request is tried again next time
    // instead of being skipped as already set.
    if (hr != S_OK)
        return 0;
    m_nBandwidth = nMHz;
    m_nScanFrequency = 0;
    return 1;
}

int CHybridDigitalCapture::SelectService(int32_t nKHz, int32_t nServiceId, int32_t nVideoPid, int32_t nAudioPid)
{
    // Ids and PIDs are cut to the 16 bits the parser takes. SetChannel passes 0 kHz to change the
    // service within the current multiplex. The tuning methods ignore the result, so a refusal
    // here does not fail the tune.
    ITvixPsiTables* tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (!tables)
        return 0;
    const HRESULT hr = tables->SelectService(nKHz, static_cast<uint16_t>(nServiceId), static_cast<uint16_t>(nVideoPid),
                                             static_cast<uint16_t>(nAudioPid));
    tables->Release();
    return hr == S_OK ? 1 : 0;
}

int CHybridDigitalCapture::SetChannel(const int32_t* pChannel)
{
    if (!pChannel)
        return 0;
    // The caller passes five values: frequency in Hz, bandwidth in MHz, service id, video PID and
    // audio PID.
    const int32_t frequency = pChannel[0];
    const int32_t sid = pChannel[2] & 0xFFFF, video = pChannel[3] & 0xFFFF, audio = pChannel[4] & 0xFFFF;
    if (frequency <= 0)
        return 0;
    // Bandwidth comes before the tune because SubmitTuneRequest copies m_nBandwidth into the
    // locator.
    if (!SetBandwidth(static_cast<uint16_t>(pChannel[1]))) {
        DTVTrace("Digital SetChannel -> bandwidth %d refused", pChannel[1]);
        return 0;
    }
    // Only a check that the parser answers, made before the tuner is touched; SelectService asks
    // for the interface again.
    ITvixPsiTables* tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (!tables)
        return 0;
    tables->Release();
    const int32_t kHz = DtvFrequencyHzToKHz(frequency);
    bool tuned = true;
    // A different frequency needs a full tune, with service id -1 because the parser and not the
    // provider picks the service. Two services on 593000000 Hz set one after the other tune once
    // if the first locked. m_nLastFrequency is 0 after a failed lock or a Connect, and as valid
    // frequencies are above 0, the next call then tunes.
    if (frequency != m_nLastFrequency) {
        tuned = SubmitTuneRequest(kHz, -1) == S_OK;
        SelectService(kHz, sid, video, audio);
        ++m_nTuneCount;
        m_nLastFrequency = tuned ? frequency : 0;
    } else {
        // Same multiplex: only the service's PIDs change.
        SelectService(0, sid, video, audio);
    }
    // A switch within the multiplex is checked too, so a lost signal leads to new tunes. There are
    // at most three retries with 200 ms each; without a signal the caller is blocked for at least
    // 600 ms.
    bool locked = IsSignalLocked() != 0;
    for (int retry = 0; retry < 3 && !locked; ++retry) {
        tuned = SubmitTuneRequest(kHz, -1) == S_OK;
        SelectService(kHz, sid, video, audio);
        if (tuned)
            m_nLastFrequency = frequency;
        Sleep(200);
        locked = IsSignalLocked() != 0;
    }
    // ConnectToRecorder reads m_nVideoPid to tell a service with picture from one without. The
    // PIDs are stored even if the tuner did not lock, while a request without service id or audio
    // PID leaves the previous pair in place.
    if (sid && audio) {
        m_nVideoPid = pChannel[3];
        m_nAudioPid = pChannel[4];
    }
    if (!locked) {
        // The next setting of this channel tunes again.
        m_nLastFrequency = 0;
        DTVTrace("Digital SetChannel -> %d kHz did not lock", kHz);
        return 0;
    }
    return 1;
}

int CHybridDigitalCapture::ScanTune(int32_t nFrequencyHz)
{
    if (nFrequencyHz <= 0)
        return 0;
    ITvixPsiTables* tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (!tables)
        return 0;
    tables->Release();
    const int32_t kHz = DtvFrequencyHzToKHz(nFrequencyHz);
    // This tunes even if the frequency is unchanged, and it neither waits for a lock nor sets a
    // bandwidth. The width has to be set by its own command beforehand.
    if (SubmitTuneRequest(kHz, -1) != S_OK) {
        m_nLastFrequency = 0;
        return 0;
    }
    // 0xFFFF goes in for the service and both PIDs because a scan does not yet know any of them.
    SelectService(kHz, 0xFFFF, 0xFFFF, 0xFFFF);
    m_nScanFrequency = kHz;
    // A following SetChannel on this frequency then only selects its service, provided the signal
    // is locked. GetServiceTable also copies this value into its records.
    m_nLastFrequency = nFrequencyHz;
    m_nRequestBandwidth = m_nBandwidth;
    return 1;
}

int CHybridDigitalCapture::TuneAndWaitLock(const int32_t* pFrequencyHz)
{
    if (!pFrequencyHz || !ScanTune(*pFrequencyHz))
        return 0;
    // Each unit of m_nLockWait is worth five polls of 100 ms: a value of 6 gives 30 polls, about
    // three seconds. With 0 the loop does not run and the result is 0, although the tune was
    // submitted.
    const int polls = 5 * m_nLockWait;
    for (int i = 0; i < polls; ++i) {
        if (IsSignalLocked())
            return 1;
        Sleep(100);
    }
    return 0;
}

IBDA_SignalStatistics* CHybridDigitalCapture::GetSignalStatistics()
{
    // The statistics belong to a control node inside the tuner filter, so they are reached through
    // its topology. The caller must release the result, which is null if any step fails.
    IBDA_Topology* topology = QueryFilter<IBDA_Topology>(m_pbfBDA_DVBT_Tuner, __uuidof(IBDA_Topology));
    if (!topology)
        return nullptr;
    IUnknown* node = nullptr;
    IBDA_SignalStatistics* stats = nullptr;
    // The arguments are input pin 0, output pin 1 and node type 0, so this asks for the node of
    // that type between the two pins.
    if (topology->GetControlNode(0, 1, 0, &node) == S_OK && node) {
        if (node->QueryInterface(__uuidof(IBDA_SignalStatistics), reinterpret_cast<void**>(&stats)) != S_OK)
            stats = nullptr;
        node->Release();
    }
    topology->Release();
    return stats;
}

int CHybridDigitalCapture::IsSignalLocked()
{
    // The interface is fetched anew for each check, so nothing is held that could keep the tuner
    // filter alive after its removal. A missing tuner or missing statistics count as not locked.
    IBDA_SignalStatistics* stats = GetSignalStatistics();
    if (!stats)
        return 0;
    BOOLEAN locked = 0;
    const int result = stats->get_SignalLocked(&locked) == S_OK && locked ? 1 : 0;
    stats->Release();
    return result;
}

int CHybridDigitalCapture::GetSignalQuality(int32_t* pOut)
{
    if (!pOut)
        return 0;
    // Stays 0 unless the tuner is locked, so old readings are not reported once the signal has
    // gone.
    int32_t quality = 0;
    IBDA_SignalStatistics* stats = GetSignalStatistics();
    if (stats) {
        BOOLEAN locked = 0;
        if (stats->get_SignalLocked(&locked) == S_OK && locked) {
            // A strength from 1 to 100 is used as it is. Otherwise the quality reading is used,
            // held to 0 to 100: strength 65535 with quality 80 gives 80, and two zeros give 0.
            // Both start at 0, so a failed read counts as no reading.
            LONG s = 0, q = 0;
            stats->get_SignalStrength(&s);
            stats->get_SignalQuality(&q);
            if (s >= 1 && s <= 100)
                quality = s;
            else if (s > 100 || q != 0)
                quality = q < 0 ? 0 : (q > 100 ? 100 : q);
        }
        stats->Release();
    }
    *pOut = quality;
    ITvixDecStatus* status = QueryFilter<ITvixDecStatus>(m_pbfVideoDecoder, TVX_IID_ITvixDecStatus);
    if (status) {
        int frames = 0;
        status->GetDeliveredFrames(&frames);
        // The query also updates the decoder: TRUE stands for a weak signal. A quality of 40 is
        // still weak; 41 is good, provided that the decoder has delivered frames.
        status->SetSignalState(frames > 0 && quality > 40 ? FALSE : TRUE);
        status->Release();
    }
    return 1;
}

int CHybridDigitalCapture::GetSignalObject(void** ppOut)
{
    if (!ppOut)
        return 0;
    // Returns 1 and leaves *ppOut as it was, so the caller should set it to null first and not
    // take the result as proof of a value.
    if (!IsSignalLocked())
        return 1;
    ITvixPsiStatus* status = QueryFilter<ITvixPsiStatus>(m_pbfPsiParser, IID_ITvixPsiStatus);
    ITvixPsiTables* tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    // What is handed out is the parser's status number widened to pointer size, not the address of
    // an object, so it must not be dereferenced or released.
    if (status) {
        int value = 0;
        // Waits up to 25 x 100 ms for a nonzero status together with at least one service. Without
        // the tables interface count stays 0 and the full 2.5 seconds pass. The last status read
        // is stored even if the wait ran out.
        for (int i = 0; i < 25; ++i) {
            int count = 0;
            if (status->GetStatus(&value) != S_OK)
                value = 0;
            if (tables && tables->GetServiceCount(&count) != S_OK)
                count = 0;
            if (value != 0 && count > 0)
                break;
            Sleep(100);
        }
        *ppOut = reinterpret_cast<void*>(static_cast<intptr_t>(value));
    }
    ComRelease(&tables);
    ComRelease(&status);
    return 1;
}

// ------------------------------------------------------- tables and guide

int CHybridDigitalCapture::GetServiceTable(DigitalServiceRecord* pTable)
{
    if (!pTable)
        return 0;
    // The caller must provide room for TVX_SERVICE_TABLE_RECORDS records, since all of them are
    // cleared. A zero in a field means that the parser gave no value.
    std::memset(pTable, 0, sizeof(DigitalServiceRecord) * TVX_SERVICE_TABLE_RECORDS);
    ITvixPsiTables* tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (!tables)
        return 0;
    unsigned short count = 0;
    if (tables->GetProgramCount(&count) != S_OK)
        count = 0;
    const int n = count > TVX_SERVICE_TABLE_RECORDS ? TVX_SERVICE_TABLE_RECORDS : count;
    for (int i = 0; i < n; ++i) {
        DigitalServiceRecord& rec = pTable[i];
        unsigned short sid = 0;
        // A skipped program leaves its record zeroed at its own index, so a reader has to step
        // over records with service id 0 instead of stopping at the first one.
        if (tables->GetProgramNumber(i, &sid) != S_OK || sid == 0)
            continue;
        // Taken from the last tune and not from the parser, so the table describes the multiplex
        // tuned now. After a failed lock the frequency is 0.
        rec.nFrequencyHz = m_nLastFrequency;
        rec.nBandwidthMHz = m_nBandwidth;
        rec.nServiceId = sid;
        unsigned short videoPid = 0;
        if (tables->GetVideoPid(sid, &videoPid) == S_OK && videoPid > 0)
            rec.nVideoPid = videoPid;
        unsigned short audioCount = 0, audioPids[8] = {};
        if (tables->GetAudioPids(sid, &audioCount, audioPids) == S_OK) {
            // Both PID arrays are used for up to eight entries, so a larger count is cut before it
            // controls the copy.
            if (audioCount > 8)
                audioCount = 8;
            for (int a = 0; a < audioCount; ++a)
                rec.nAudioPids[a] = audioPids[a];
            if (audioCount == 0 && rec.nVideoPid) {
                // A video service without its own sound: offer the sound of
                // the multiplex's other video services, each PID once.
                int filled = 0;
                // If this service has no audio, a second has PIDs 101 and 102 and a third 102 and
                // 103, the record gets 101, 102 and 103. The search ends when eight places are
                // filled.
                for (int j = 0; j < n && filled < 8; ++j) {
                    unsigned short other = 0, otherVideo = 0, otherCount = 0, otherPids[8] = {};
                    // Passes over the service itself, both by position and by id, and any program
                    // without an id, a video PID or readable audio PIDs.
                    if (j == i || tables->GetProgramNumber(j, &other) != S_OK || other == 0 || other == sid ||
                        tables->GetVideoPid(other, &otherVideo) != S_OK || otherVideo == 0 ||
                        tables->GetAudioPids(other, &otherCount, otherPids) != S_OK)
                        continue;
                    for (int a = 0; a < otherCount && a < 8 && filled < 8; ++a) {
                        bool seen = false;
                        for (int k = 0; k < filled; ++k)
                            seen = seen || rec.nAudioPids[k] == otherPids[a];
                        if (!seen)
                            rec.nAudioPids[filled++] = otherPids[a];
                    }
                }
            }
        }
        // The first entry serves as the default sound, whether it is the service's own or
        // borrowed. It is 0 if none was found.
        rec.nAudioPid = rec.nAudioPids[0];
        TakeName([&](BSTR* name) { return tables->GetServiceName(sid, name); }, rec.szServiceName, 128);
        TakeName([&](BSTR* name) { return tables->GetProviderName(sid, name); }, rec.szProviderName, 128);
        TakeName([&](BSTR* name) { return tables->GetNetworkName(sid, name); }, rec.szNetworkName, 128);
    }
    tables->Release();
    // Says that the parser listed at least one program, not that every record is filled.
    return n > 0 ? 1 : 0;
}

ITvixPsiEpg* CHybridDigitalCapture::BeginGuideRead(DigitalGuideRequest* pRequest)
{
    if (!pRequest)
        return nullptr;
    // The old events are cleared before the parser is asked, so a failed read does not leave those
    // of an earlier request. The caller must release the interface returned.
    std::memset(pRequest->events, 0, sizeof(pRequest->events));
    pRequest->nEventCount = 0;
    return QueryFilter<ITvixPsiEpg>(m_pbfPsiParser, IID_ITvixPsiEpg);
}

int CHybridDigitalCapture::GetPresentEvent(DigitalGuideRequest* pRequest)
{
    ITvixPsiEpg* epg = BeginGuideRead(pRequest);
    if (!epg)
        return 0;
    // Present and following go into the first two records.
    TvixEpgEventRecord* records = reinterpret_cast<TvixEpgEventRecord*>(pRequest->events);
    // The parser writes through record pointers while the loop below reads the same memory as
    // events[0] and events[1], so a record and an events entry must have the same size.
    const HRESULT hr = epg->GetPresentFollowing(pRequest->nServiceId, &records[0], &records[1]);
    epg->Release();
    if (hr != S_OK)
        return 0;
    uint16_t count = 0;
    for (int i = 0; i < 2; ++i) {
        uint16_t first;
        // A record counts as present if its first 16 bits are not 0. memcpy reads them without a
        // cast to another pointer type.
        std::memcpy(&first, pRequest->events[i], sizeof(first));
        count += first != 0;
    }
    pRequest->nEventCount = count;
    return count > 0 ? 1 : 0;
}

int CHybridDigitalCapture::GetEventList(DigitalGuideRequest* pRequest)
{
    ITvixPsiEpg* epg = BeginGuideRead(pRequest);
    if (!epg)
        return 0;
    // The parser takes the capacity by pointer, hence the local copy. nStartIndex says where to
    // begin, so a guide longer than TVX_GUIDE_EVENTS can be read in several calls.
    int capacity = TVX_GUIDE_EVENTS;
    unsigned short count = 0;
    const HRESULT hr = epg->GetEventList(pRequest->nServiceId, pRequest->nStartIndex, &capacity,
                                         reinterpret_cast<TvixEpgEventRecord*>(pRequest->events), &count);
    epg->Release();
    if (hr != S_OK)
        return 0;
    // The count comes from the parser and is cut to the size of the array, so a reader can loop up
    // to nEventCount.
    pRequest->nEventCount = count > TVX_GUIDE_EVENTS ? TVX_GUIDE_EVENTS : count;
    return pRequest->nEventCount > 0 ? 1 : 0;
}

// ------------------------------------------------------- sound and picture

int CHybridDigitalCapture::SetVolume(long nVolume)
{
    // Takes hundredths of a decibel from -10000 to 0 and acts on the main audio renderer alone;
    // BuildSubChannels sets the volume of its own renderers itself.
    IBasicAudio* audio = QueryFilter<IBasicAudio>(m_pbfAudioRenderer, IID_IBasicAudio);
    if (!audio)
        return 0;
    const HRESULT hr = audio->put_Volume(nVolume);
    audio->Release();
    return hr == S_OK ? 1 : 0;
}

int CHybridDigitalCapture::SetBalance(const int32_t* pChannel)
{
    if (!pChannel)
        return 0;
    IBasicAudio* audio = QueryFilter<IBasicAudio>(m_pbfAudioRenderer, IID_IBasicAudio);
    if (!audio)
        return 0;
    // Balance at one end silences the other side: 1 leaves the left channel, 2 the right, and
    // other values give both.
    const long balance = *pChannel == 1 ? -10000 : (*pChannel == 2 ? 10000 : 0);
    const HRESULT hr = audio->put_Balance(balance);
    audio->Release();
    return hr == S_OK ? 1 : 0;
}

int CHybridDigitalCapture::ProcAmpRange(int nProperty, int32_t* pOut)
{
    if (!pOut)
        return 0;
    // A property of 5 or more has no row and gets 0, 0, 1, 0, 0, an empty range with step 1, while
    // the call still returns 1.
    for (int i = 0; i < 5; ++i)
        pOut[i] = nProperty < 5 ? kProcAmpRanges[nProperty][i] : (i == 2 ? 1 : 0);
    return 1;
}

int CHybridDigitalCapture::GetProcAmp(int nProperty, int32_t* pOut)
{
    if (!pOut || nProperty >= 5)
        return 0;
    ITvixDecSettings* s = QueryFilter<ITvixDecSettings>(m_pbfVideoDecoder, TVX_IID_ITvixDecSettings);
    if (!s)
        return 0;
    // The decoder has one getter per property. default can only mean property 4, because larger
    // numbers were turned away above.
    double d = 0;
    switch (nProperty) {
    case 0: d = s->GetBrightness(); break;
    case 1: d = s->GetContrast(); break;
    case 2: d = s->GetHue(); break;
    case 3: d = s->GetSaturation(); break;
    default: d = s->GetExtraLevel(); break;
    }
    s->Release();
    *pOut = DtvProcAmpFromDecoder(nProperty, d);
    return 1;
}

int CHybridDigitalCapture::SetProcAmp(int nProperty, const int32_t* pValue)
{
    if (!pValue || nProperty >= 5)
        return 0;
    ITvixDecSettings* s = QueryFilter<ITvixDecSettings>(m_pbfVideoDecoder, TVX_IID_ITvixDecSettings);
    if (!s)
        return 0;
    // The value is converted but not checked against kProcAmpRanges, so a value out of range is
    // left to the decoder to accept or refuse.
    const double d = DtvProcAmpToDecoder(nProperty, *pValue);
    HRESULT hr;
    switch (nProperty) {
    case 0: hr = s->SetBrightness(d); break;
    case 1: hr = s->SetContrast(d); break;
    case 2: hr = s->SetHue(d); break;
    case 3: hr = s->SetSaturation(d); break;
    default: hr = s->SetExtraLevel(d); break;
    }
    s->Release();
    return hr == S_OK ? 1 : 0;
}

int CHybridDigitalCapture::SuspendVideoDecoders(const int32_t* pFlag)
{
    if (!pFlag)
        return 0;
    // The same flag goes to the main decoder and to each slot. A slot that was never built has no
    // decoder and is passed over by QueryFilter.
    auto suspend = [&](IBaseFilter* decoder) {
        ITvixDecOption* option = QueryFilter<ITvixDecOption>(decoder, TVX_IID_ITvixDecOption);
        if (option) {
            option->SetOption(*pFlag != 0);
            option->Release();
        }
    };
    suspend(m_pbfVideoDecoder);
    for (int i = 0; i < m_nSubChannelSlots; ++i)
        suspend(m_pSubChannels[i].pVideoDecoder);
    return 1;
}

int CHybridDigitalCapture::PsiGetValue()
{
    ITvixPsiProgram* program = QueryFilter<ITvixPsiProgram>(m_pbfPsiParser, IID_ITvixPsiProgram);
    if (!program)
        return 0;
    // The parser's value is itself the return value, so a caller can't tell a value of 0 from a
    // failure.
    int value = 0;
    if (program->GetValue(&value) != S_OK)
        value = 0;
    program->Release();
    return value;
}

int CHybridDigitalCapture::PsiSetValue(const int32_t* pValue)
{
    if (!pValue)
        return 0;
    // Stored before the parser is asked, so the field holds the request even if the call returns
    // 0.
    m_nPsiProgramValue = *pValue;
    ITvixPsiProgram* program = QueryFilter<ITvixPsiProgram>(m_pbfPsiParser, IID_ITvixPsiProgram);
    if (!program)
        return 0;
    const HRESULT hr = program->SetValue(*pValue);
    program->Release();
    return hr == S_OK ? 1 : 0;
}

int CHybridDigitalCapture::SetAudioDecoderOption(const int32_t* pValue)
{
    if (!pValue)
        return 0;
    ITvixAudioDecoderSettings* settings =
        QueryFilter<ITvixAudioDecoderSettings>(m_pbfAudioDecoder, IID_ITvixAudioDecoderSettings);
    if (!settings)
        return 0;
    // The value is handed on unchecked as the channel mode, and the decoder's answer decides the
    // result.
    const HRESULT hr = settings->SetChannelMode(*pValue);
    settings->Release();
    return hr == S_OK ? 1 : 0;
}

// ---------------------------------------------------------------- snapshot

int CHybridDigitalCapture::SaveSnapshot(const char* pszPath)
{
    if (!pszPath || !pszPath[0])
        return 0;
    // Gives the decoder time to deliver a frame: after 30 ms it polls up to 20 times at 200 ms,
    // about four seconds in all. The count read before the pause is not used. If no frame arrives,
    // the grab is tried anyway.
    ITvixDecStatus* status = QueryFilter<ITvixDecStatus>(m_pbfVideoDecoder, TVX_IID_ITvixDecStatus);
    if (status) {
        int frames = 0;
        status->GetDeliveredFrames(&frames);
        Sleep(30);
        for (int i = 0; i < 20; ++i) {
            frames = 0;
            status->GetDeliveredFrames(&frames);
            if (frames)
                break;
            Sleep(200);
        }
        status->Release();
    }
    std::vector<uint8_t> buffer(kSnapshotBufferBytes, 0);
    DWORD size = 0;
    // The filter writes this and size while the thread sleeps. Both variables and the buffer must
    // stay valid until the filter has finished or CancelGrab has been called.
    volatile DWORD done = 0;
    ITvixSnapShot* snap = QueryFilter<ITvixSnapShot>(m_pbfVideoDecoder, TVX_IID_ITvixSnapShot);
    if (snap && snap->GrabFrame(&size, buffer.data(), const_cast<DWORD*>(&done)) == S_OK) {
        // Up to 30 polls, three seconds in all, so a paused or stopped graph can't block the
        // caller for good.
        for (int waited = 0; !done && waited < 3000; waited += 100)
            Sleep(100);
        if (!done)
            snap->CancelGrab();
    }
    if (snap) {
        // The filter forgets the buffer before it goes.
        snap->CancelGrab();
        snap->Release();
    }
    // The size word has the width in its upper half: 0x050002D0 is 1280 x 720. It is still 0 if
    // nothing was grabbed, and the test below then fails.
    const int width = static_cast<int>(size >> 16), height = static_cast<int>(size & 0xFFFF);
    if (done && width > 0 && height > 0 && width <= kSnapshotMaxWidth && height <= kSnapshotMaxHeight) {
        std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3);
        // With 129 the buffer is copied as finished rows of three bytes per pixel; any other
        // nonzero value is converted from UYVY.
        if (done == 129)
            std::memcpy(rows.data(), buffer.data(), rows.size());
        else
            UYVYToRGB24(buffer.data(), rows.data(), width, height);
        return WriteBitmapRows(pszPath, rows.data(), width, height) ? 1 : 0;
    }
    // The path gets a black 640 x 480 picture even when the grab fails, so only the result 0 tells
    // the caller that it is not a real frame.
    std::vector<uint8_t> black(640 * 480 * 3, 0);
    WriteBitmapRows(pszPath, black.data(), 640, 480);
    return 0;
}

// ------------------------------------------------------------ sub-channels

void CHybridDigitalCapture::RemoveSubChannelChain(SubChannelSlot* pSlot)
{
    if (!pSlot)
        return;
    // The connections below the demultiplexer are broken first, and then the filters go from the
    // end of the chain back to it. Empty members are skipped, so BuildSubChannels can pass a chain
    // that failed halfway.
    if (pSlot->pDemux)
        DisconnectDownstream(pSlot->pDemux);
    RemoveAndRelease(&pSlot->pAudioRenderer);
    RemoveAndRelease(&pSlot->pAudioDecoder);
    RemoveAndRelease(&pSlot->pVideoRenderer);
    RemoveAndRelease(&pSlot->pVideoDecoder);
    RemoveAndRelease(&pSlot->pDemux);
}

void CHybridDigitalCapture::RemoveSubChannels()
{
    // The slots stay allocated and can be filled again. The counter is reset so that the next
    // build command really builds.
    for (int i = 0; i < m_nSubChannelSlots; ++i)
        RemoveSubChannelChain(&m_pSubChannels[i]);
    m_nSubChannelsBuilt = 0;
}

int CHybridDigitalCapture::BuildSubChannels()
{
    // Builds one complete chain per slot, from its own demultiplexer to hidden picture and silent
    // sound. The first chain that fails is taken down and ends the loop, while earlier ones stay:
    // if the third of three fails, the result is 2.
    RemoveSubChannels();
    if (!m_pbfBDA_Stream)
        return 0;
    int built = 0;
    for (int i = 0; i < m_nSubChannelSlots; ++i) {
        SubChannelSlot& slot = m_pSubChannels[i];
        char name[64];
        bool ok = true;
        std::snprintf(name, sizeof(name), "Sub-Channel Demux %d", i);
        // The pins get the fixed types and no PIDs, so no elementary stream is routed to them in
        // this method. mt points into wf and then vf, which both live until the pins exist.
        if (!slot.pDemux && CreateFilter(kMpeg2Demultiplexer, &slot.pDemux, name)) {
            IMpeg2Demultiplexer* demux = QueryFilter<IMpeg2Demultiplexer>(slot.pDemux, __uuidof(IMpeg2Demultiplexer));
            AM_MEDIA_TYPE mt;
            MPEG1WAVEFORMAT wf;
            DefaultVideoFormat vf;
            DefaultAudioType(&mt, &wf);
            ok = demux && CreateMappedPin(demux, L"Audio", &mt, {});
            DefaultVideoType(&mt, &vf);
            ok = ok && CreateMappedPin(demux, L"Video", &mt, {});
            ComRelease(&demux);
        }
        ok = ok && slot.pDemux;
        std::snprintf(name, sizeof(name), "Sub-Chn Video Decoder %d", i);
        ok = ok && (slot.pVideoDecoder || CreateFilter(TVX_CLSID_TvixVideoDecoder, &slot.pVideoDecoder, name));
        std::snprintf(name, sizeof(name), "Sub-Chn Audio Decoder %d", i);
        ok = ok && (slot.pAudioDecoder || CreateFilter(CLSID_TvixAudioDecoder, &slot.pAudioDecoder, name));
        std::snprintf(name, sizeof(name), "Sub-Chn Audio Renderer %d", i);
        ok = ok && (slot.pAudioRenderer || CreateFilter(kDSoundRender, &slot.pAudioRenderer, name));
        std::snprintf(name, sizeof(name), "Sub-Chn Video Renderer %d", i);
        // VMR-9 is preferred, and VMR-7 takes its place if the first can't be created.
        ok = ok && (slot.pVideoRenderer || CreateFilter(TVX_CLSID_VMR9, &slot.pVideoRenderer, name) ||
                    CreateFilter(TVX_CLSID_VMR7, &slot.pVideoRenderer, name));
        // The stream filter that feeds the main demultiplexer feeds this one too, so every
        // sub-channel shows the multiplex tuned at present.
        ok = ok && RenderStream(nullptr, nullptr, m_pbfBDA_Stream, nullptr, slot.pDemux);
        ok = ok && ConnectPin(slot.pDemux, "Video", slot.pVideoDecoder, nullptr, 0);
        ok = ok && ConnectPin(slot.pDemux, "Audio", slot.pAudioDecoder, nullptr, 0);
        ok = ok && RenderStream(nullptr, nullptr, slot.pAudioDecoder, nullptr, slot.pAudioRenderer);
        if (ok) {
            IVMRFilterConfig9* config = QueryFilter<IVMRFilterConfig9>(slot.pVideoRenderer, IID_IVMRFilterConfig9);
            if (config) {
                // This has to come before the decoder is joined, because the VMR accepts a stream
                // count only while its inputs are unconnected. VMR-7 does not have this interface
                // and is left as it is.
                config->SetNumberOfStreams(1);
                config->Release();
            }
        }
        ok = ok && RenderStream(nullptr, nullptr, slot.pVideoDecoder, nullptr, slot.pVideoRenderer);
        if (!ok) {
            RemoveSubChannelChain(&slot);
            break;
        }
        SetDecoderSignalState(slot.pVideoDecoder, FALSE);
        IVideoWindow* window = QueryFilter<IVideoWindow>(slot.pVideoRenderer, IID_IVideoWindow);
        if (window) {
            // Without this the renderer would open a window of its own as soon as the graph runs.
            window->put_AutoShow(OAFALSE);
            window->put_Visible(OAFALSE);
            window->Release();
        }
        IBasicAudio* audio = QueryFilter<IBasicAudio>(slot.pAudioRenderer, IID_IBasicAudio);
        if (audio) {
            // A new chain starts silent, or its sound would mix with that of the main channel.
            audio->put_Volume(-10000);
            audio->Release();
        }
        ++built;
    }
    UseAudioRendererClock();
    m_nSubChannelsBuilt = built;
    return built;
}

// ------------------------------------------------------------- connecting

int CHybridDigitalCapture::Connect(CGraphComponent* pNext)
{
    // All four filters have to be there whichever target is connected, so BuildGraph must have
    // run, and must run again after RemoveFilters.
    if (!pNext || !m_pbfDemux || !m_pbfVideoDecoder || !m_pbfAudioDecoder || !m_pbfAudioRenderer)
        return 0;
    // Makes the next SetChannel treat its frequency as new, so it tunes and has the parser select
    // the service again for the pins connected now.
    m_nLastFrequency = 0;
    if (pNext->m_nKind == GC_KIND_RENDERER)
        return ConnectToRenderer(pNext);
    if (pNext->m_nKind == GC_KIND_ENCODER)
        return ConnectToRecorder(pNext);
    return 0;
}

int CHybridDigitalCapture::ConnectToRenderer(CGraphComponent* pNext)
{
    CVideoRendererComponent* renderer = dynamic_cast<CVideoRendererComponent*>(pNext);
    if (!renderer)
        return 0;
    // Sound and picture are joined to the decoders before the display is looked at, so a return of
    // 0 further down leaves these links in place until Disconnect.
    if (!ConnectPin(m_pbfDemux, "Video", m_pbfVideoDecoder, nullptr, LASTERR_DTV_VIDEO_TO_DECODER) ||
        !ConnectPin(m_pbfDemux, "Audio", m_pbfAudioDecoder, nullptr, LASTERR_DTV_AUDIO_TO_DECODER))
        return 0;
    if (!RenderStream(nullptr, nullptr, m_pbfAudioDecoder, nullptr, m_pbfAudioRenderer)) {
        g_LastError.SetError(LASTERR_DTV_AUDIO_TO_RENDERER);
        return 0;
    }
    if (!renderer->m_pbfVMR && !renderer->m_pbfVideoRenderer)
        return 0;
    // A VMR takes precedence; the overlay mixer and the plain renderer are used only when there is
    // none.
    if (renderer->m_pbfVMR)
        return ConnectPin(m_pbfVideoDecoder, nullptr, renderer->m_pbfVMR, nullptr, LASTERR_DTV_DECODER_TO_RENDERER);
    if (renderer->m_pbfOverlayMixer) {
        if (ConnectPin(m_pbfVideoDecoder, nullptr, renderer->m_pbfOverlayMixer, nullptr, 0))
            return ConnectPin(renderer->m_pbfOverlayMixer, nullptr, renderer->m_pbfVideoRenderer, nullptr,
                              LASTERR_DTV_MIXER_TO_RENDERER);
        // The mixer refused the decoder, so the component is asked to change to a VMR. The pointer
        // is tested again because the command must have filled it for the last connection.
        int vmrFirst = 1;
        if (!renderer->Command(GMC_SET_RENDERER_ORDER, &vmrFirst) || !renderer->m_pbfVMR) {
            g_LastError.SetError(LASTERR_DTV_DECODER_TO_RENDERER);
            return 0;
        }
        return ConnectPin(m_pbfVideoDecoder, nullptr, renderer->m_pbfVMR, nullptr, LASTERR_DTV_DECODER_TO_RENDERER);
    }
    return ConnectPin(m_pbfVideoDecoder, nullptr, renderer->m_pbfVideoRenderer, nullptr,
                      LASTERR_DTV_DECODER_TO_RENDERER);
}

int CHybridDigitalCapture::ConnectMuxAndSink(IBaseFilter* pMux, IBaseFilter* pSink)
{
    // Stops at the first joint that fails, whose error code is stored. Both inputs of the
    // multiplexer are joined before its output.
    return ConnectPin(m_pbfDemux, "Video1", pMux, "Input Video", LASTERR_DTV_VIDEO_TO_MUX) &&
           ConnectPin(m_pbfDemux, "Audio1", pMux, "Input Audio", LASTERR_DTV_AUDIO_TO_MUX) &&
           ConnectPin(pMux, nullptr, pSink, nullptr, LASTERR_DTV_MUX_TO_SINK);
}

int CHybridDigitalCapture::ConnectToRecorder(CGraphComponent* pNext)
{
    CRecorderTarget* recorder = dynamic_cast<CRecorderTarget*>(pNext);
    if (!recorder)
        return 0;
    IBaseFilter* mux = recorder->GetMultiplexer();
    IBaseFilter* sink = recorder->GetSink();
    // Mode 33 ignores the record kind and leaves the request for a later call.
    if (m_nMode == 33)
        return mux && sink && ConnectMuxAndSink(mux, sink) ? 1 : 0;
    if (m_nMode != 22)
        return 0;
    // The request is valid once: it goes back to 1 whatever happens below, so a different kind has
    // to be set before every recording. m_nConnectedRecordKind changes only on success and
    // otherwise keeps its previous value.
    const int kind = m_nRecordKind;
    const bool video = m_nVideoPid != 0;
    m_nRecordKind = 1;
    ITvixSubtitleIndex* index = QueryFilter<ITvixSubtitleIndex>(m_pbfVideoDecoder, TVX_IID_ITvixSubtitleIndex);
    int result = 0;
    // No other branch takes kinds 4 to 6, so without a video PID they end with 0 and connect
    // nothing.
    if (kind >= 4 && kind <= 6 && video) {
        // The disc muxer's own settings belong to its maker's interfaces,
        // which this build does not drive yet: it is connected as it is.
        IBaseFilter* burn = recorder->GetDirectBurnMuxer();
        if (burn && AddFilter(burn, "Zorir MPEG DirectBurn Muxer") &&
            ConnectPin(m_pbfDemux, "Video1", burn, "Input Video", LASTERR_DTV_VIDEO_TO_MUX) &&
            ConnectPin(m_pbfDemux, "Audio1", burn, "Input Audio", LASTERR_DTV_AUDIO_TO_MUX)) {
            if (index)
                index->EnableIndex(0);
            m_nConnectedRecordKind = kind;
            result = 1;
        }
    } else if (kind == 1 && video) {
        if (mux && sink && ConnectMuxAndSink(mux, sink)) {
            if (index) {
                // The decoder writes its subtitle index under the recording's name. It is switched
                // on only after the file chain is complete, so a failed connection starts no
                // index.
                index->EnableIndex(1);
                index->SetIndexBaseName(recorder->GetOutputFileName());
            }
            m_nConnectedRecordKind = 1;
            result = 1;
        }
    } else if (kind == 3 || kind == 1) {
        // Kind 1 gets here when the service has no video PID, as with radio. The audio pin then
        // goes straight to the sink without a multiplexer, and the kind reported is 3 although 1
        // was asked for.
        if (sink && ConnectPin(m_pbfDemux, "Audio1", sink, nullptr, LASTERR_DTV_AUDIO_TO_SINK)) {
            m_nConnectedRecordKind = 3;
            result = 1;
        }
    } else if (kind == 2) {
        if (sink) {
            // Kind 2 takes the stream ahead of the demultiplexer, so the sink gets the transport
            // stream and no single service is picked out.
            if (RenderStream(nullptr, nullptr, m_pbfBDA_Stream, nullptr, sink)) {
                m_nConnectedRecordKind = 2;
                result = 1;
            } else {
                g_LastError.SetError(LASTERR_DTV_STREAM_TO_SINK);
            }
        }
    }
    ComRelease(&index);
    return result;
}

int CHybridDigitalCapture::Disconnect()
{
    if (m_pbfDemux) {
        // These are the pins used for viewing and recording. Pin 1 to the PSI parser and the
        // teletext pin stay connected, so tables can still be read while nothing is shown.
        for (const char* pin : {"Video", "Video1", "Audio", "Audio1", "Stream"})
            DisconnectPinDownstream(m_pbfDemux, pin);
    }
    return 1;
}

int CHybridDigitalCapture::RemoveFilters()
{
    // The sound renderer goes before the decoders that feed it. Tuner, demultiplexer and parser
    // stay in the graph.
    RemoveAndRelease(&m_pbfAudioRenderer);
    RemoveAndRelease(&m_pbfAudioDecoder);
    RemoveAndRelease(&m_pbfVideoDecoder);
    return 1;
}
