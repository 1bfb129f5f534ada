#include "PlaybackEncoder.h"

#include "GraphCommands.h"

CPlaybackEncoder::CPlaybackEncoder(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CHybridEncoder(pGraph, pBuilder)
{
    m_bAsfWriterInGraph = TRUE;
}

IZorirMuxSettings* CPlaybackEncoder::GetEncoderSettings()
{
    ITvixEncoderConfig* proxy = GetEncoderProxy();
    return proxy ? proxy->GetMuxerSettings() : nullptr;
}

int CPlaybackEncoder::Command(int32_t nCode, void* pArg)
{
    switch (nCode) {
    case GMC_REC_SET_SECOND_FILE_NAME: return 0;
    case GMC_REC_CONFIGURE_WMV_PROFILE: return ApplyAsfProfile();
    case GMC_BURN_RELEASE:
    case GMC_BURN_IS_AVAILABLE:
        // Answer through the out word only, and only when the proxy can be
        // had; nothing is released.
        if (pArg && GetEncoderProxy())
            *static_cast<int32_t*>(pArg) = 1;
        return 0;
    default: return CHybridEncoder::Command(nCode, pArg);
    }
}
