// Class ids of the decoder library and the media-type identifiers it uses,
// under the decoder's short names, so that nothing depends on which of them
// a header set declares or an import library carries.
#pragma once
#include <windows.h>

#include "TvixDec.h"
#include "TvxOutsideIds.h"

namespace tvxguid {
// The ids, under the names the decoder uses; each is defined once: the
// library's own in shared/TvixDec.h, the outside ones in
// shared/TvxOutsideIds.h.
inline constexpr const GUID& CLSID_TvixVideoDecoder = TVX_CLSID_TvixVideoDecoder;
inline constexpr const GUID& CLSID_TvixDecSettingsPage = TVX_CLSID_TvixDecSettingsPage;

// The names are references, not copies, so &MediaVideo is the address of the outside constant
// itself. The static registration and type tables store such addresses, which stay valid for the
// life of the module.
inline constexpr const GUID& MediaVideo = TVX_MEDIATYPE_Video;
inline constexpr const GUID& MediaDvdEncryptedPack = TVX_MEDIATYPE_DVD_ENCRYPTED_PACK;
inline constexpr const GUID& MediaMpeg2Pack = TVX_MEDIATYPE_MPEG2_PACK;
inline constexpr const GUID& MediaMpeg2Pes = TVX_MEDIATYPE_MPEG2_PES;
inline constexpr const GUID& MediaMpeg2Sections = TVX_KSDATAFORMAT_TYPE_MPEG2_SECTIONS;
inline constexpr const GUID& MediaLine21 = TVX_MEDIATYPE_AUXLine21Data;
inline constexpr const GUID& MediaStream = TVX_MEDIATYPE_Stream;

// The compressed input subtypes. A subtype means nothing alone: the input check compares it
// together with its major type, and SubMpeg2Video is accepted under four different ones.
inline constexpr const GUID& SubMpeg2Video = TVX_MEDIASUBTYPE_MPEG2_VIDEO;
inline constexpr const GUID& SubMpeg1Packet = TVX_MEDIASUBTYPE_MPEG1Packet;
inline constexpr const GUID& SubMpeg1Payload = TVX_MEDIASUBTYPE_MPEG1Payload;
inline constexpr const GUID& SubMpeg2Data = TVX_MEDIASUBTYPE_MPEG2DATA;
// From here to SubRgb555 stand the uncompressed output subtypes, in the order in which the
// filter's output table offers them.
inline constexpr const GUID& SubYuy2 = TVX_MEDIASUBTYPE_YUY2;
inline constexpr const GUID& SubYv12 = TVX_MEDIASUBTYPE_YV12;
inline constexpr const GUID& SubI420 = TVX_MEDIASUBTYPE_I420;
inline constexpr const GUID& SubIyuv = TVX_MEDIASUBTYPE_IYUV;
inline constexpr const GUID& SubArgb32 = TVX_MEDIASUBTYPE_ARGB32;
inline constexpr const GUID& SubRgb32 = TVX_MEDIASUBTYPE_RGB32;
inline constexpr const GUID& SubRgb24 = TVX_MEDIASUBTYPE_RGB24;
inline constexpr const GUID& SubRgb565 = TVX_MEDIASUBTYPE_RGB565;
inline constexpr const GUID& SubRgb555 = TVX_MEDIASUBTYPE_RGB555;
inline constexpr const GUID& SubLine21Gop = TVX_MEDIASUBTYPE_Line21_GOPPacket;
inline constexpr const GUID& SubDvdSubpicture = TVX_MEDIASUBTYPE_DVD_SUBPICTURE;
inline constexpr const GUID& SubNone = TVX_MEDIASUBTYPE_None;
inline constexpr const GUID& SubMpeg2Transport = TVX_MEDIASUBTYPE_MPEG2_TRANSPORT;
inline constexpr const GUID& SubBdaMpeg2Transport = TVX_KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT;

// The format kind tells which structure lies at pbFormat. The VideoInfo and MpegVideo blocks begin
// with VIDEOINFOHEADER, the two "2" kinds with VIDEOINFOHEADER2, so the kind must be compared
// before the block is cast.
inline constexpr const GUID& FormatVideoInfo = TVX_FORMAT_VideoInfo;
inline constexpr const GUID& FormatMpegVideo = TVX_FORMAT_MPEGVideo;
inline constexpr const GUID& FormatVideoInfo2 = TVX_FORMAT_VideoInfo2;
inline constexpr const GUID& FormatMpeg2Video = TVX_FORMAT_MPEG2Video;
inline constexpr const GUID& FormatNone = TVX_FORMAT_None;

inline constexpr const GUID& PropSetRateChange = TVX_AM_KSPROPSETID_TSRateChange;
inline constexpr const GUID& PropSetDvdSubPic = TVX_AM_KSPROPSETID_DvdSubPic;

// Class ids of neighbouring filters. The decoder compares them with the class of the filter at the
// other end of a connection: the navigator upstream, and renderers and mixers downstream, where
// types, sizes and sample flags are treated differently.
inline constexpr const GUID& ClsidVideoRenderer = TVX_CLSID_VideoRenderer;
inline constexpr const GUID& ClsidOverlayMixer = TVX_CLSID_OverlayMixer;
inline constexpr const GUID& ClsidVmr7 = TVX_CLSID_VMR7;
inline constexpr const GUID& ClsidVmr9 = TVX_CLSID_VMR9;
inline constexpr const GUID& ClsidDvdNavigator = TVX_CLSID_DVDNavigator;
inline constexpr const GUID& ClsidAsyncReader = TVX_CLSID_AsyncReader;
} // namespace tvxguid
