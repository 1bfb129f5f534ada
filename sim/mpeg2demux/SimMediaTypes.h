// Media-type ids the digital stand-ins share, under the names they use; the
// ids themselves are defined once, in shared/TvxOutsideIds.h.
#pragma once
#include "TvxOutsideIds.h"

// The BDA transport subtype.
inline constexpr const GUID& kTvxSubtypeBdaTransport = TVX_KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT;
// MPEG-2 sections, and their DVB SI subtype.
inline constexpr const GUID& kTvxMediaTypeMpeg2Sections = TVX_KSDATAFORMAT_TYPE_MPEG2_SECTIONS;
inline constexpr const GUID& kTvxSubtypeDvbSi = TVX_MEDIASUBTYPE_DVB_SI;
