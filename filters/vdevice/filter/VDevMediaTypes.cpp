/*
 * Fills in the media types that the virtual device hands out. TransportStreamType describes the
 * filter's own output and needs no format block. DemuxPinType describes one output pin of a
 * demultiplexer: it clears the type, lets the chosen kind set its identifiers and, for audio and
 * video, a format block, and then gives all kinds the same sample settings. The numbers are
 * constants, so nothing here depends on the loaded file.
 */
#include "VDevMediaTypes.h"

#include <dvdmedia.h>
#include <mmreg.h>
#include <cstddef>
#include <cstring>

namespace vdev {
namespace {

// An MPEG-2 main-profile sequence header for 704 x 480 at 29.97 Hz with its
// intra quantiser matrix, as the decoder expects before the first one in the
// stream.
const BYTE kSequenceHeader[76] = {
    0x00, 0x00, 0x01, 0xB3, 0x2C, 0x01, 0xE0, 0x37, 0x1D, 0x4C, 0x23, 0x81, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12, 0x13,
    0x13, 0x13, 0x13, 0x14, 0x14, 0x14, 0x14, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16, 0x16, 0x16, 0x16,
    0x16, 0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x18, 0x18, 0x18, 0x19, 0x18, 0x18, 0x18, 0x19, 0x1A,
    0x1A, 0x1A, 0x1A, 0x19, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1C, 0x1C, 0x1C, 0x1C, 0x1E, 0x1E, 0x1E, 0x1F, 0x1F, 0x21};

static_assert(sizeof(MPEG1WAVEFORMAT) == 40, "MPEG-1 wave format block");
// The header starts at byte 132 of the block and is 76 bytes long, so it ends at 208 of the 216
// allocated. A longer header must raise kVideoFormatSize too.
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sizeof(kSequenceHeader) <= kVideoFormatSize,
              "sequence header inside the video format block");

void FixedSamples(CMediaType* mt)
{
    mt->bFixedSizeSamples = TRUE;
    mt->bTemporalCompression = FALSE;
    mt->lSampleSize = kDemuxSampleSize;
}

void AudioType(CMediaType* mt)
{
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&kSubMpeg2Audio);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    auto* w = reinterpret_cast<MPEG1WAVEFORMAT*>(mt->AllocFormatBuffer(sizeof(MPEG1WAVEFORMAT)));
    // Without memory the type keeps its three identifiers but has no format block, and the caller
    // is not told.
    if (!w)
        return;
    w->wfx.wFormatTag = WAVE_FORMAT_MPEG;
    w->wfx.nChannels = 2;
    w->wfx.nSamplesPerSec = 48000;
    // 256000 bits per second divided by 8.
    w->wfx.nAvgBytesPerSec = 32000;
    // One frame of 1152 samples at 48000 Hz lasts 24 ms, and 32000 bytes per second times 0.024 s
    // gives 768 bytes.
    w->wfx.nBlockAlign = 768;
    w->wfx.wBitsPerSample = 0;
    // The bytes that follow the 18-byte WAVEFORMATEX: 40 - 18 = 22.
    w->wfx.cbSize = 22;
    w->fwHeadLayer = 0;
    w->dwHeadBitrate = 256000;
    w->fwHeadMode = 1;
    w->fwHeadModeExt = 1;
    w->wHeadEmphasis = 1;
    w->fwHeadFlags = 0x1C;
}

void VideoType(CMediaType* mt)
{
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&kSubMpeg2Video);
    mt->SetFormatType(&kFormatMpeg2Video);
    BYTE* block = mt->AllocFormatBuffer(kVideoFormatSize);
    if (!block)
        return;
    auto* v = reinterpret_cast<MPEG2VIDEOINFO*>(block);
    v->hdr.rcSource = RECT{0, 0, 704, 480};
    v->hdr.dwBitRate = 12000000;
    v->hdr.AvgTimePerFrame = 166833;
    v->hdr.dwPictAspectRatioX = 16;
    v->hdr.dwPictAspectRatioY = 9;
    v->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->hdr.bmiHeader.biWidth = 704;
    v->hdr.bmiHeader.biHeight = 480;
    v->hdr.bmiHeader.biXPelsPerMeter = 2000;
    v->hdr.bmiHeader.biYPelsPerMeter = 55362;
    v->dwStartTimeCode = 0xC827C0;
    v->cbSequenceHeader = sizeof(kSequenceHeader);
    v->dwProfile = 0xFFFFFFFF;
    v->dwLevel = 0xFFFFFFFF;
    v->dwFlags = 0;
    // dwSequenceHeader is declared with a single element, so the copy goes through the raw block,
    // whose allocation reaches beyond the structure.
    memcpy(block + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), kSequenceHeader, sizeof(kSequenceHeader));
}

} // namespace

void TransportStreamType(CMediaType* mt)
{
    mt->InitMediaType();
    mt->SetType(&kMediaStream);
    mt->SetSubtype(&kSubMpeg2Transport);
    mt->SetFormatType(&kNone);
}

void DemuxPinType(DemuxPin kind, CMediaType* mt)
{
    mt->InitMediaType();
    switch (kind) {
    case DemuxPin::Audio: AudioType(mt); break;
    case DemuxPin::Video: VideoType(mt); break;
    case DemuxPin::Sections:
        mt->SetType(&kMediaMpeg2Sections);
        mt->SetSubtype(&kSubDvbSi);
        mt->SetFormatType(&FORMAT_None);
        break;
    case DemuxPin::Teletext:
        mt->SetType(&kMediaMpeg2Sections);
        mt->SetSubtype(&kNone);
        mt->SetFormatType(&FORMAT_None);
        break;
    }
    FixedSamples(mt);
}

} // namespace vdev
