// Media types of the virtual device: its output, and the demultiplexer
// output pins it creates when it connects to a demultiplexer.
#pragma once
#include "DsMediaType.h"
#include "TvxOutsideIds.h"

namespace vdev {

// The ids, under the names this filter uses; each is defined once, in
// shared/TvxOutsideIds.h.
// The registered pin's major type.
inline constexpr const GUID& kRegisteredMajorType = TVX_FORMAT_MPEGStreams;
inline constexpr const GUID& kClsidMpeg2Demultiplexer = TVX_CLSID_MPEG2Demultiplexer;
inline constexpr const GUID& kMediaStream = TVX_MEDIATYPE_Stream;
inline constexpr const GUID& kNone = TVX_MEDIASUBTYPE_None;
inline constexpr const GUID& kSubMpeg2Transport = TVX_MEDIASUBTYPE_MPEG2_TRANSPORT;
inline constexpr const GUID& kSubMpeg2Audio = TVX_MEDIASUBTYPE_MPEG2_AUDIO;
inline constexpr const GUID& kSubMpeg2Video = TVX_MEDIASUBTYPE_MPEG2_VIDEO;
inline constexpr const GUID& kFormatMpeg2Video = TVX_FORMAT_MPEG2Video;
inline constexpr const GUID& kMediaMpeg2Sections = TVX_KSDATAFORMAT_TYPE_MPEG2_SECTIONS;
inline constexpr const GUID& kSubDvbSi = TVX_MEDIASUBTYPE_DVB_SI;

constexpr ULONG kDemuxSampleSize = 65536;
constexpr ULONG kVideoFormatSize = 216;

// The output pin's only type: a transport stream, no format block.
void TransportStreamType(CMediaType* mt);

enum class DemuxPin {
    Audio,
    Video,
    Sections,
    Teletext
};
void DemuxPinType(DemuxPin kind, CMediaType* mt);

} // namespace vdev
