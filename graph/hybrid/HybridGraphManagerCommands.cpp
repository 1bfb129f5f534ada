// CHybridGraphManager: the command table (the codes it answers itself and
// those it passes unchanged to the recorder, the capture or the renderer;
// the shared handlers are CComponentGraphManager's), analog tuning, the
// frequency-table tuner and the tuner chip.
#include "HybridGraphManager.h"

#include "FreqTableTuner.h"
#include "GraphCommands.h"
#include "HybridAnalogCapture.h"
#include "KsPropertyTuner.h"
#include "TunerSettingsFile.h"
#include "VideoRendererComponent.h"

namespace {

// These ranges include both ends and are checked before the switch in Command. A code added here
// therefore never reaches a case label there.
const GraphCodeRange kCaptureCodes[] = {
    {100, 100}, {102, 103}, {105, 105}, {136, 137}, {143, 144}, {148, 148}, {155, 159}, {161, 163},   {165, 170},
    {179, 179}, {183, 183}, {300, 305}, {313, 313}, {595, 596}, {629, 629}, {631, 632}, {1508, 1509}, {2020, 2020},
};

const GraphCodeRange kRendererCodes[] = {
    {149, 150}, {310, 312}, {314, 314}, {627, 628}, {634, 634},
};

constexpr DWORD kChipSettleMs = 100;
constexpr DWORD kTableTuneSettleMs = 80;

} // namespace

// The first match decides: recorder codes, capture ranges, renderer ranges, picture controls, the
// switch, then the base class. For example, 2020 goes to the capture unless the recorder claims it
// first. The argument is viewed as int32_t or long, both 32 bits wide on Windows.
int CHybridGraphManager::Command(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    long* pLong = static_cast<long*>(pArg);
    if (IsRecorderCode(nCode))
        return PassToEncoder(nCode, pArg);
    // A register command without an argument is not passed on here and falls through to the later
    // checks.
    if (InCodeRanges(kCaptureCodes, nCode) || (nCode == GMC_WRITE_REGISTER && pArg))
        return PassToCapture(nCode, pArg);
    if (InCodeRanges(kRendererCodes, nCode))
        return PassToRenderer(nCode, pArg);
    // Picture controls go to the capture component only in digital mode with an argument;
    // otherwise the base class handles them.
    if (nCode >= GMC_GET_PROCAMP_RANGE && nCode <= GMC_SET_PROCAMP_LAST) {
        if (pArg && IsDigitalMode() && m_pCapture)
            return PassToCapture(nCode, pArg);
        return CGraphManager::Command(nCode, pArg);
    }
    switch (nCode) {
    // Neither answers yes before a capture kind exists.
    case GMC_IS_ANALOG_MODE: return m_pCapture && !IsDigitalMode() ? 1 : 0;
    case GMC_SELECT_CAPTURE_KIND: return SelectCaptureKind(pInt);
    case GMC_IS_DIGITAL_MODE: return m_pCapture && IsDigitalMode() ? 1 : 0;
    case GMC_GET_MAX_CHANNEL:
    case GMC_GET_MIN_CHANNEL: return GetChannelRange(nCode, pLong);
    case GMC_SET_ANALOG_CHANNEL: return SetAnalogChannel(pLong);
    case GMC_SET_COUNTRY_CODE: return SetCountryCode(pLong);
    case GMC_SET_INPUT_TYPE: return SetInputType(pLong);
    case GMC_GET_TV_FORMAT: return GetTVFormat(pLong);
    case GMC_SET_TV_FORMAT: return SetTVFormat(pLong);
    case GMC_GET_VIDEO_CONNECTOR:
    case GMC_SELECT_VIDEO_CONNECTOR: return IsDigitalMode() ? 0 : CGraphManager::Command(nCode, pArg);
    case GMC_TUNE_AND_WAIT_LOCK: return TuneAndWait(pInt);
    case GMC_GET_COLOR_KEY: return m_pRenderer && pArg && m_pRenderer->Command(nCode, pArg) ? 1 : 0;
    case GMC_USE_TABLE_TUNER: return UseTableTuner(pInt);
    case GMC_TUNE_CHIP: return TuneChip(pInt);
    default: return CComponentGraphManager::Command(nCode, pArg);
    }
}

// -------------------------------------------------------------- tuning

int CHybridGraphManager::GetChannelRange(int32_t nCode, long* pOut)
{
    // In analog mode this refreshes the cached limits that SetAnalogChannel checks, so callers ask
    // for the range before tuning. If the tuner does not answer, the old limits are still written
    // out but the result is 0. Digital mode answers 1 with the cached values.
    int result = 0;
    if (IsDigitalMode()) {
        result = 1;
    } else if (m_pTuner) {
        long min = 0, max = 0;
        if (m_pTuner->ChannelMinMax(&min, &max) == S_OK) {
            m_nChannelMin = min;
            m_nChannelMax = max;
            result = 1;
        }
    }
    if (pOut)
        *pOut = nCode == GMC_GET_MAX_CHANNEL ? m_nChannelMax : m_nChannelMin;
    return result;
}

int CHybridGraphManager::SetAnalogChannel(const long* pChannel)
{
    if (!pChannel)
        return 0;
    const long n = *pChannel;
    // The capture gets 1 before the change and 0 after it. No path between the two returns early,
    // which keeps the setting from staying on after a failed tune.
    int32_t settle = 1;
    PassToCapture(GMC_SET_SETTLE_FRAMES, &settle);
    int result = 0;
    if (m_bUseTableTuner) {
        // The table gives the nominal frequency and the AFC step corrects it: channel 5 at
        // 175250000 Hz can end at 175312500 Hz. The channel is remembered only when this succeeds.
        if (m_pTableTuner && m_pTableTuner->SetChannelWithAfc(static_cast<int>(n))) {
            m_nChannel = n;
            result = 1;
        }
    } else if (m_pTuner && n >= m_nChannelMin && n <= m_nChannelMax) {
        result = m_pTuner->put_Channel(n, AMTUNER_SUBCHAN_NO_TUNE, AMTUNER_SUBCHAN_NO_TUNE) == S_OK ? 1 : 0;
        m_nChannel = n;
    }
    // Multi-standard countries need the standard again after a change; a
    // tune that failed stays failed.
    if (m_bReapplyTVFormat && m_nTVFormat) {
        long standard = m_nTVFormat;
        // This goes to the base class on purpose. SetTVFormat answers 1 without touching the tuner
        // when the standard equals the cached one, which is the case here, so the standard would
        // not be set again.
        const int reapplied = CGraphManager::Command(GMC_SET_TV_FORMAT, &standard);
        if (result)
            result = reapplied;
    }
    settle = 0;
    PassToCapture(GMC_SET_SETTLE_FRAMES, &settle);
    return result;
}

int CHybridGraphManager::SetCountryCode(long* pCode)
{
    if (!m_pCapture || !pCode)
        return 0;
    // The flag changes only when the base class accepts the country. Code 852 turns reapplying on,
    // 49 turns it off, and a refused code leaves it as it was.
    const int result = CGraphManager::Command(GMC_SET_COUNTRY_CODE, pCode);
    if (result)
        m_bReapplyTVFormat = IsMultiStandardCountry(*pCode) ? 1 : 0;
    return result;
}

int CHybridGraphManager::SetInputType(long* pType)
{
    if (!pType)
        return 0;
    const int result = CGraphManager::Command(GMC_SET_INPUT_TYPE, pType);
    // Type 0 is cable and gives 1; antenna, type 1, gives 0. The same value selects the list in
    // the table tuner, and it must be set before the retune because one channel number can have a
    // different frequency in each list.
    m_bCableInput = *pType == 0 ? 1 : 0;
    if (m_bUseTableTuner && m_pTableTuner) {
        m_pTableTuner->m_nSelector = m_bCableInput;
        m_pTableTuner->SetChannelWithAfc(m_nChannel);
    }
    return result;
}

int CHybridGraphManager::GetTVFormat(long* pOut)
{
    if (!pOut)
        return 0;
    // A cached standard is returned without asking the tuner; 0 means nothing is cached yet.
    if (m_nTVFormat) {
        *pOut = m_nTVFormat;
        return 1;
    }
    const int result = CGraphManager::Command(GMC_GET_TV_FORMAT, pOut);
    if (result)
        m_nTVFormat = static_cast<int32_t>(*pOut);
    return result;
}

int CHybridGraphManager::SetTVFormat(long* pStandard)
{
    if (!pStandard)
        return 0;
    // In a reapplying country each channel change sets the standard again, so a request for the
    // current one can be answered at once. In other countries the request always goes through.
    if (m_bReapplyTVFormat && m_nTVFormat && *pStandard == m_nTVFormat)
        return 1;
    const int result = CGraphManager::Command(GMC_SET_TV_FORMAT, pStandard);
    // Only a standard that was set is remembered as current.
    if (result)
        m_nTVFormat = static_cast<int32_t>(*pStandard);
    return result;
}

int CHybridGraphManager::TuneAndWait(int32_t* pValue)
{
    if (!pValue)
        return 0;
    if (IsDigitalMode())
        return m_pCapture ? PassToCapture(GMC_TUNE_AND_WAIT_LOCK, pValue) : 0;
    if (m_bUseTableTuner && m_pTableTuner) {
        // This tunes to the plain table frequency without AFC and leaves m_nChannel alone.
        m_pTableTuner->SetChannel(*pValue);
        // The tuner needs this pause before its signal reading belongs to the new frequency.
        Sleep(kTableTuneSettleMs);
        long present = 0;
        // SignalPresent can also report -1 when the tuner cannot measure a signal, so the value is
        // compared with 1 and not just tested for nonzero.
        return m_pTuner && m_pTuner->SignalPresent(&present) == S_OK && present == 1 ? 1 : 0;
    }
    long found = 0;
    return m_pTuner && m_pTuner->AutoTune(*pValue, &found) == S_OK && found ? 1 : 0;
}

int CHybridGraphManager::UseTableTuner(const int32_t* pOn)
{
    if (!pOn)
        return 0;
    m_bUseTableTuner = *pOn;
    // Switching off frees only the table tuner. The chip stays and is used again at the next
    // switch-on.
    if (!*pOn) {
        delete m_pTableTuner;
        m_pTableTuner = nullptr;
        return 1;
    }
    if (!m_pTunerChip)
        CreateTunerChip();
    if (!m_pTableTuner && m_pTunerChip)
        m_pTableTuner = new CFreqTableTuner(m_pTunerChip);
    if (!m_pTableTuner)
        return 0;
    // The path must already be filled, as GMC_LOCATE_CHANNEL_TABLE does. An existing table tuner
    // is kept and loads the table again, and the load decides the result.
    const int result = m_pTableTuner->LoadTable(m_szChannelTablePath);
    m_pTableTuner->m_nSelector = m_bCableInput;
    return result;
}

int CHybridGraphManager::CreateTunerChip()
{
    if (IsDigitalMode())
        return 0;
    // The cast gives null for a missing or non-analog capture; the old chip is then still deleted
    // and none replaces it.
    auto* analog = dynamic_cast<CHybridAnalogCapture*>(m_pCapture);
    // The table tuner holds the chip: it goes first.
    delete m_pTableTuner;
    m_pTableTuner = nullptr;
    delete m_pTunerChip;
    // The chip starts with the cached standard, or PAL B while none is known.
    m_pTunerChip = analog ? analog->CreateTunerChip(m_nTVFormat ? static_cast<long>(m_nTVFormat)
                                                                : static_cast<long>(TVX_STD_PAL_B))
                          : nullptr;
    return m_pTunerChip ? m_pTunerChip->Init(m_szTunerSettingsPath) : 0;
}

int CHybridGraphManager::TuneChip(int32_t* pArg)
{
    if (!pArg)
        return 0;
    if (!m_pTunerChip) {
        // The settings file is located only when a chip has to be made, because the chip's Init
        // reads that path.
        if (!LocateTunerSettingsFile(m_szTunerSettingsPath))
            return 0;
        CreateTunerChip();
        if (!m_pTunerChip)
            return 0;
    }
    // On entry pArg[0] is the channel and pArg[1] the frequency in Hz; on return pArg[0] holds the
    // status, so the channel is saved first. With {12, 175312500} and a station on that frequency,
    // m_nChannel becomes 12 and pArg[0] becomes 2.
    m_nChannel = pArg[0];
    const int result = m_pTunerChip->SetFrequencyHz(pArg[1]);
    // The status is read only after this wait, so that it describes the new frequency.
    Sleep(kChipSettleMs);
    pArg[0] = m_pTunerChip->GetTuneStatus() & 0xFF;
    return result;
}
