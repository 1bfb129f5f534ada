// CDualDigitalCapture: the dual card's parameters on the digital capture
// base, the ready check, the signal value and the commands that differ.
#include "DualDigitalCapture.h"

#include <ks.h>
#include <ksproxy.h>
#include <cstdio>

#include "DTVTrace.h"
#include "GraphCommands.h"
#include "HybridCaptureParts.h"
#include "LastError.h"
#include "VendorExchange.h"

char g_szDualDigitalCaptureName[MAX_PATH] = "";
wchar_t g_wszDualDigitalCaptureName[MAX_PATH] = L"";
char g_szDualDigitalTunerName[MAX_PATH] = "";
wchar_t g_wszDualDigitalTunerName[MAX_PATH] = L"";

// A null name is stored as an empty one, and a name that is too long is cut to MAX_PATH - 1
// characters. The wide copies are made from the narrow buffers, so the narrow ones must be written
// first.
void SetDualDigitalFilterNames(const char* pszCapture, const char* pszTuner)
{
    std::snprintf(g_szDualDigitalCaptureName, MAX_PATH, "%s", pszCapture ? pszCapture : "");
    std::snprintf(g_szDualDigitalTunerName, MAX_PATH, "%s", pszTuner ? pszTuner : "");
    hybrid::Widen(g_szDualDigitalCaptureName, g_wszDualDigitalCaptureName, MAX_PATH);
    hybrid::Widen(g_szDualDigitalTunerName, g_wszDualDigitalTunerName, MAX_PATH);
}

namespace {

// The same digits in two units: 400000000 kHz is 400 GHz, while 400000000 Hz is 400 MHz.
constexpr int32_t kOutOfBandKHz = 400000000; // outside every band
constexpr int32_t kIdleTuneHz = 400000000;   // 400 MHz

} // namespace

CDualDigitalCapture::CDualDigitalCapture(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CDigitalCaptureBase(pGraph, pBuilder)
{
    // The base constructor has already run, so these values replace the ones it left.
    m_bChannelNeedsLock = false;
    m_bRetuneOnBandwidth = true;
    m_nLockPollMs = 200;
    m_nPreTuneSleepMs = 500;
    m_nPreTuneKHz = kOutOfBandKHz;
    m_nPsiPollMs = 200;
    m_nPsiSettleMs = 500;
    m_bBandwidthWithoutPropertySet = true;
    m_nIdleTuneHz = kIdleTuneHz;
    m_bTeletextRequired = true;
}

int CDualDigitalCapture::IsCardReady()
{
    const auto props = QueryFilter<IKsPropertySet>(m_pbfBDA_DVBT_DigitalCap, IID_IKsPropertySet);
    if (!props)
        return 1;
    TvxVendorCmdBlock reply{};
    HRESULT setResult = S_OK;
    const HRESULT hr =
        TvxVendorExchange(props, kTvxVendorStatusQuery, sizeof(kTvxVendorStatusQuery), &reply, &setResult);
    // The Set's own result is looked at before hr. A refused Set means the card cannot be asked
    // and counts as ready; a failure after an accepted Set counts as not ready.
    if (FAILED(setResult))
        return 1;
    if (FAILED(hr))
        return 0;
    uint8_t data[kTvxVendorCmdMaxData];
    uint32_t length = 0;
    TvxUnpackVendorReply(reply, data, &length);
    // An empty reply counts as not ready. The length is tested first because data is not
    // initialised.
    return length > 0 && (data[0] & kTvxVendorReadyBit) ? 1 : 0;
}

int CDualDigitalCapture::PrepareBuild()
{
    std::snprintf(m_szDigitalCaptureName, MAX_PATH, "%s", g_szDualDigitalCaptureName);
    std::snprintf(m_szDVBTTunerName, MAX_PATH, "%s", g_szDualDigitalTunerName);
    // A capture filter that is already held is kept. It must be in place before IsCardReady, which
    // sends its query through it.
    if (!m_pbfBDA_DVBT_DigitalCap) {
        IBaseFilter* capture = AddFilterFromMoniker(m_pMoniker);
        if (!capture) {
            g_LastError.SetError(LASTERR_DTV_NO_RECEIVER);
            return 0;
        }
        m_pbfBDA_DVBT_DigitalCap = TvxComPtr<IBaseFilter>::Adopt(capture);
    }
    if (!IsCardReady()) {
        g_LastError.SetError(LASTERR_DTV_CARD_NOT_READY);
        return 0;
    }
    return 1;
}

int32_t CDualDigitalCapture::QualityFromStatistics(IBDA_SignalStatistics* pStats)
{
    LONG strength = 0, quality = 0;
    if (pStats->get_SignalStrength(&strength) != S_OK)
        strength = 0;
    if (pStats->get_SignalQuality(&quality) != S_OK)
        return strength;
    // The quality replaces a strength that is out of range or missing: 0 with 55 gives 55, and 130
    // with 140 gives 140, which the clamp below cuts to 100. A strength of -5 is not replaced and
    // ends as 0.
    if (strength > 100 || (strength == 0 && quality != 0))
        strength = quality;
    return strength < 0 ? 0 : (strength > 100 ? 100 : strength);
}

int CDualDigitalCapture::Command(int32_t nCode, void* pArg)
{
    switch (nCode) {
    // The sub-channel slots render through the VMR-9 (else the VMR) whatever
    // the main picture's order.
    case GMC_SET_RENDERER_ORDER: return 0;
    // A positive answer of the base, whatever its size, becomes 1; zero and negative answers
    // become 0.
    case GMC_BUILD_SUBCHANNELS: return CDigitalCaptureBase::Command(nCode, pArg) > 0 ? 1 : 0;
    default: return CDigitalCaptureBase::Command(nCode, pArg);
    }
}
