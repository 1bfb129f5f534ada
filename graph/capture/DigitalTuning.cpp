// CDigitalCaptureBase: the DVB-T tuning space, tune requests, bandwidth
// and the signal.
#include "DigitalCaptureBase.h"

#include <ks.h>
#include <ksmedia.h>
#include <cstring>

#include "DTVTrace.h"
#include "TvxOutsideIds.h"

// ------------------------------------------------------------ tuning space

int CDigitalCaptureBase::FindTuningSpace()
{
    // Looks up the DVB-T tuning space by its unique name among those registered with the system.
    // The result is 1 only when the space was found, copied and accepted by the tuner.
    TvxComPtr<ITuningSpaceContainer> container;
    if (container.CreateInstance(TVX_CLSID_SystemTuningSpaces) != S_OK || !container) {
        DTVTrace("Could not set digital channel. Get tuning space container failed");
        return 0;
    }
    TvxComPtr<IEnumTuningSpaces> spaces;
    if (container->get_EnumTuningSpaces(spaces.Put()) != S_OK || !spaces) {
        DTVTrace("Could not set digital channel. Failed to get tuning space enumerator.");
        return 0;
    }
    int result = 0;
    TvxComPtr<ITuningSpace> space;
    bool seen = false;
    while (!seen && spaces->Next(1, space.Put(), nullptr) == S_OK && space) {
        BSTR name = nullptr;
        if (space->get_UniqueName(&name) == S_OK && name && wcscmp(name, TVX_DVBT_TUNING_SPACE_NAME) == 0) {
            // The first name that matches ends the search, even if the copy or the tuner then
            // fails.
            seen = true;
            TvxComPtr<ITuningSpace> clone;
            TvxComPtr<IDVBTuningSpace2> dvb;
            // A copy is kept instead of the enumerated object, so later changes through
            // m_pTuningSpace stay off that object.
            if (space->Clone(clone.Put()) == S_OK && clone && dvb.QueryFrom(clone) == S_OK && dvb) {
                // Assigned before the tuner is asked, so the member can be set although the result
                // is 0.
                m_pTuningSpace = std::move(dvb);
                if (m_pBdaTuner && m_pBdaTuner->put_TuningSpace(m_pTuningSpace) == S_OK)
                    result = 1;
                else
                    DTVTrace("FindTuningSpace -> putTuningSpace failed!");
            } else {
                DTVTrace("Could not set digital channel. Get DVBTuningSpace failed");
            }
        }
        if (name)
            SysFreeString(name);
    }
    return result;
}

// Only registers the space with the system. m_pTuningSpace stays as it was, so FindTuningSpace has
// to run afterwards to fetch the new space and give it to the tuner.
int CDigitalCaptureBase::CreateTuningSpace()
{
    TvxComPtr<ITuningSpaceContainer> container;
    if (container.CreateInstance(TVX_CLSID_SystemTuningSpaces) != S_OK || !container) {
        DTVTrace("Could not set digital channel. Get tuning space container failed");
        return 0;
    }
    TvxComPtr<IDVBTuningSpace2> space;
    TvxComPtr<IDVBTLocator> locator;
    bool ok = space.CreateInstance(TVX_CLSID_DVBTuningSpace) == S_OK && space;
    BSTR unique = SysAllocString(TVX_DVBT_TUNING_SPACE_NAME);
    BSTR friendly = SysAllocString(TVX_DVBT_TUNING_SPACE_FRIENDLY);
    ok = ok && space->put_UniqueName(unique) == S_OK && space->put_FriendlyName(friendly) == S_OK &&
         space->put_SystemType(DVB_Terrestrial) == S_OK &&
         space->put__NetworkType(TVX_CLSID_DVBTNetworkProvider) == S_OK;
    ok = ok && locator.CreateInstance(TVX_CLSID_DVBTLocator) == S_OK && locator;
    // The locator counts in kHz, so this is 593 MHz. It is only a starting value:
    // SubmitTuneRequest puts its own frequency into the default locator it gets.
    ok = ok && locator->put_CarrierFrequency(593000) == S_OK && space->put_DefaultLocator(locator) == S_OK;
    VARIANT index;
    VariantInit(&index);
    ok = ok && container->Add(space, &index) == S_OK;
    VariantClear(&index);
    // Freed on success and failure alike; SysFreeString accepts null, so a failed allocation needs
    // no test.
    SysFreeString(unique);
    SysFreeString(friendly);
    if (!ok)
        DTVTrace("Could not create the DVBT tuning space");
    return ok ? 1 : 0;
}

// ------------------------------------------------------------------ tuning

HRESULT CDigitalCaptureBase::SubmitTuneRequest(int32_t nKHz, int32_t nServiceId)
{
    // Needs the tuning space and the tuner, and reads the bandwidth from m_nBandwidth, which must
    // therefore be set before the call.
    if (!m_pTuningSpace || !m_pBdaTuner)
        return E_POINTER;
    TvxComPtr<ITuneRequest> request;
    HRESULT hr = m_pTuningSpace->CreateTuneRequest(request.Put());
    if (hr != S_OK || !request) {
        DTVTrace("IsValidFrequency-> Create DVBT tune request failed");
        // A success code other than S_OK, or S_OK without an object, becomes E_FAIL, so that no
        // caller takes it for a submitted request.
        return FAILED(hr) ? hr : E_FAIL;
    }
    TvxComPtr<ILocator> defaults;
    TvxComPtr<IDVBTLocator> locator;
    TvxComPtr<IDVBTuneRequest> dvb;
    bool submitted = false;
    // The chain stops at the first step that fails. The request first gets the default locator
    // with the new frequency, then a new DVB-T locator that also carries the bandwidth; the second
    // one replaces the first and is what the tuner sees.
    if (m_pTuningSpace->get_DefaultLocator(defaults.Put()) != S_OK || !defaults)
        DTVTrace("Build-> Get default locator failed");
    else if (defaults->put_CarrierFrequency(nKHz) != S_OK)
        DTVTrace("IsValidFrequency-> Put CarrierFrequency failed");
    else if (request->put_Locator(defaults) != S_OK)
        DTVTrace("IsValidFrequency-> Put Locator failed");
    else if (locator.CreateInstance(TVX_CLSID_DVBTLocator) != S_OK || !locator)
        DTVTrace("IsValidFrequency-> Create DVBT Locator failed");
    else if (locator->put_CarrierFrequency(nKHz) != S_OK || locator->put_Bandwidth(m_nBandwidth) != S_OK)
        DTVTrace("IsValidFrequency-> Put Bandwidth failed");
    else if (request->put_Locator(locator) != S_OK)
        DTVTrace("IsValidFrequency-> Put Locator failed");
    else if (dvb.QueryFrom(request) != S_OK || !dvb)
        DTVTrace("get pDVBTuneRequest failed");
    else if (dvb->put_SID(nServiceId) != S_OK || dvb->put_ONID(-1) != S_OK || dvb->put_TSID(-1) != S_OK)
        DTVTrace("IsValidFrequency-> Put Service ID failed");
    else if ((hr = m_pBdaTuner->put_TuneRequest(request)) != S_OK)
        DTVTrace("Digital SetChannel -> put tune request failed!");
    else
        submitted = true;
    // The bandwidth that went out with the request is noted, so that SetChannel can tell when the
    // same frequency needs a new request.
    if (submitted)
        m_nRequestBandwidth = m_nBandwidth;
    else if (hr == S_OK)
        hr = E_FAIL;
    // In the chain above hr changes only at put_TuneRequest, so an earlier failure still holds
    // S_OK and was turned into E_FAIL. The tuner's own answer passes through unchanged and may be
    // a success code such as S_FALSE; callers must compare with S_OK.
    return submitted ? S_OK : hr;
}

int CDigitalCaptureBase::SetBandwidth(uint16_t nMHz)
{
    // Nothing to do counts as success: a bandwidth of 0 keeps the current one, as does a missing
    // tuner filter.
    if (nMHz == 0 || !m_pbfBDA_DVBT_Tuner || nMHz == m_nBandwidth)
        return 1;
    const auto props = QueryFilter<IKsPropertySet>(m_pbfBDA_DVBT_Tuner, IID_IKsPropertySet);
    if (!props) {
        DTVTrace("Query m_pbfBDA_DVBT_Tuner fail");
        // Kept so that the same value is not tried again.
        if (m_bBandwidthWithoutPropertySet)
            m_nBandwidth = nMHz;
        return 1;
    }
    DWORD instance[6] = {nMHz, 0, 0, 0, 0, 0};
    DWORD data = nMHz;
    const HRESULT hr = props->Set(TVX_KSPROPSETID_BdaFrequencyFilter, TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, instance,
                                  sizeof(instance), &data, sizeof(data));
    // On a refusal m_nBandwidth keeps its old value, so the same bandwidth is tried again at the
    // next call.
    if (hr != S_OK)
        return 0;
    m_nBandwidth = nMHz;
    m_nScanFrequency = 0;
    return 1;
}

int CDigitalCaptureBase::SelectService(int32_t nKHz, int32_t nServiceId, int32_t nVideoPid, int32_t nAudioPid)
{
    const auto tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (!tables)
        return 0;
    const HRESULT hr = tables->SelectService(nKHz, static_cast<uint16_t>(nServiceId), static_cast<uint16_t>(nVideoPid),
                                             static_cast<uint16_t>(nAudioPid));
    return hr == S_OK ? 1 : 0;
}

// Expects five values: frequency in Hz, bandwidth in MHz, service id, video PID and audio PID.
// Depending on m_bChannelNeedsLock, success means that the tune request was accepted or that the
// signal locked.
int CDigitalCaptureBase::SetChannel(const int32_t* pChannel)
{
    if (!pChannel)
        return 0;
    const int32_t frequency = pChannel[0];
    const int32_t sid = pChannel[2] & 0xFFFF, video = pChannel[3] & 0xFFFF, audio = pChannel[4] & 0xFFFF;
    if (frequency <= 0)
        return 0;
    // Has to come before tuning, since the request takes its bandwidth from m_nBandwidth.
    if (!SetBandwidth(static_cast<uint16_t>(pChannel[1]))) {
        DTVTrace("Digital SetChannel -> bandwidth %d refused", pChannel[1]);
        return 0;
    }
    const auto tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (!tables)
        return 0;
    const int32_t kHz = DtvFrequencyHzToKHz(frequency);
    bool tuned = true;
    // True as well when m_bRetuneOnBandwidth is off; then a change of bandwidth alone does not
    // lead to a new request.
    const bool sameBandwidth = !m_bRetuneOnBandwidth || m_nRequestBandwidth == m_nBandwidth;
    if (frequency != m_nLastFrequency || !sameBandwidth) {
        // The request names no service, only the multiplex; which service to take is told to the
        // parser in the next call.
        tuned = SubmitTuneRequest(kHz, -1) == S_OK;
        SelectService(kHz, sid, video, audio);
        ++m_nTuneCount;
        // The frequency is above 0 here, so a stored 0 can never match and the next setting tunes
        // again.
        m_nLastFrequency = tuned ? frequency : 0;
    } else {
        // Same multiplex: only the service's PIDs change.
        SelectService(0, sid, video, audio);
    }
    if (!m_bChannelNeedsLock) {
        // The PIDs are kept only for a service with sound. ConnectToRecorder later reads
        // m_nVideoPid to decide whether there is a picture to record.
        if (sid && audio) {
            m_nVideoPid = pChannel[3];
            m_nAudioPid = pChannel[4];
        }
        // A refused request fails; the next change of this channel tunes.
        if (!tuned)
            DTVTrace("Digital SetChannel -> %d kHz refused", kHz);
        return tuned ? 1 : 0;
    }
    bool locked = IsSignalLocked() != 0;
    // Each round sends the request again and then waits 200 ms, so three retries can hold up the
    // caller for 600 ms plus the time of the calls.
    for (int retry = 0; retry < m_nChannelLockRetries && !locked; ++retry) {
        tuned = SubmitTuneRequest(kHz, -1) == S_OK;
        SelectService(kHz, sid, video, audio);
        // Sets the frequency again in case the first request failed and cleared it.
        if (tuned)
            m_nLastFrequency = frequency;
        Sleep(200);
        locked = IsSignalLocked() != 0;
    }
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

int CDigitalCaptureBase::ScanTune(int32_t nFrequencyHz)
{
    if (nFrequencyHz <= 0)
        return 0;
    // The interface is fetched only as a test: without a parser to tell, the tuner is left alone.
    const auto tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (!tables)
        return 0;
    const int32_t kHz = DtvFrequencyHzToKHz(nFrequencyHz);
    if (m_nPreTuneSleepMs)
        Sleep(m_nPreTuneSleepMs);
    // Its answer does not matter: the frequency lies outside every band.
    if (m_nPreTuneKHz)
        SubmitTuneRequest(m_nPreTuneKHz, -1);
    // A refusal clears the last frequency, so a following SetChannel cannot take the tuner to be
    // on its multiplex already.
    if (SubmitTuneRequest(kHz, -1) != S_OK) {
        m_nLastFrequency = 0;
        return 0;
    }
    SelectService(kHz, 0xFFFF, 0xFFFF, 0xFFFF);
    // The two fields differ in unit: the scan frequency is kept in kHz, the last frequency in Hz
    // as SetChannel compares it.
    m_nScanFrequency = kHz;
    m_nLastFrequency = nFrequencyHz;
    m_nRequestBandwidth = m_nBandwidth;
    return 1;
}

int CDigitalCaptureBase::TuneAndWaitLock(const int32_t* pFrequencyHz)
{
    if (!pFrequencyHz || !ScanTune(*pFrequencyHz))
        return 0;
    // The wait is the product of two settings: with m_nLockWait at 10 and m_nLockPollMs at 200
    // there are 50 polls, about ten seconds at most.
    const int polls = 5 * m_nLockWait;
    for (int i = 0; i < polls; ++i) {
        if (IsSignalLocked())
            return 1;
        Sleep(m_nLockPollMs);
    }
    // Running out of time does not undo the tuning: m_nLastFrequency stays set, so SetChannel on
    // the same frequency and bandwidth sends no first request.
    return 0;
}

TvxComPtr<IBDA_SignalStatistics> CDigitalCaptureBase::GetSignalStatistics()
{
    const auto topology = QueryFilter<IBDA_Topology>(m_pbfBDA_DVBT_Tuner, __uuidof(IBDA_Topology));
    if (!topology)
        return nullptr;
    TvxComPtr<IUnknown> node;
    TvxComPtr<IBDA_SignalStatistics> stats;
    // Asks for the node of type 0 between input pin 0 and output pin 1 of the tuner filter.
    if (topology->GetControlNode(0, 1, 0, node.Put()) == S_OK && node) {
        // A node without statistics leaves the pointer empty, which callers treat as no signal.
        if (stats.QueryFrom(node) != S_OK)
            stats.Reset();
    }
    return stats;
}

// A missing interface or a failed query counts as not locked, so waiting loops simply go on.
int CDigitalCaptureBase::IsSignalLocked()
{
    const TvxComPtr<IBDA_SignalStatistics> stats = GetSignalStatistics();
    if (!stats)
        return 0;
    BOOLEAN locked = 0;
    return stats->get_SignalLocked(&locked) == S_OK && locked ? 1 : 0;
}

// Also sets the video decoder's signal state, so it is more than a plain query. It reports success
// with a quality of 0 when there are no statistics.
int CDigitalCaptureBase::GetSignalQuality(int32_t* pOut)
{
    if (!pOut)
        return 0;
    int32_t quality = 0;
    const TvxComPtr<IBDA_SignalStatistics> stats = GetSignalStatistics();
    if (stats) {
        BOOLEAN locked = 0;
        // The drivers' figures count only while the signal is locked; otherwise the quality stays
        // 0.
        if (stats->get_SignalLocked(&locked) == S_OK && locked)
            quality = QualityFromStatistics(stats);
    }
    *pOut = quality;
    const auto status = QueryFilter<ITvixDecStatus>(m_pbfVideoDecoder, TVX_IID_ITvixDecStatus);
    if (status) {
        int frames = 0;
        status->GetDeliveredFrames(&frames);
        // FALSE needs both delivered frames and a quality above 40: 41 with frames gives FALSE,
        // while 40, or no frames at all, gives TRUE.
        status->SetSignalState(frames > 0 && quality > 40 ? FALSE : TRUE);
    }
    return 1;
}

// A strength from 1 to 100 is taken as the answer; otherwise the quality figure is used, held to 0
// to 100. Strength 75 gives 75, strength 0 with quality 60 gives 60, and strength 200 with quality
// 130 gives 100.
int32_t CDigitalCaptureBase::QualityFromStatistics(IBDA_SignalStatistics* pStats)
{
    LONG s = 0, q = 0;
    pStats->get_SignalStrength(&s);
    pStats->get_SignalQuality(&q);
    if (s >= 1 && s <= 100)
        return s;
    if (s > 100 || q != 0)
        return q < 0 ? 0 : (q > 100 ? 100 : q);
    return 0;
}

int CDigitalCaptureBase::GetSignalObject(void** ppOut)
{
    if (!ppOut)
        return 0;
    // Without a lock the call succeeds but leaves *ppOut untouched, so the caller has to set it
    // beforehand.
    if (!IsSignalLocked())
        return 1;
    const auto status = QueryFilter<ITvixPsiStatus>(m_pbfPsiParser, IID_ITvixPsiStatus);
    const auto tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (status) {
        int value = 0;
        // Polls at most 25 times for a nonzero status together with at least one service; with
        // m_nPsiPollMs at 100 that is about 2.5 seconds. Without the tables interface the count
        // stays 0, so all rounds are used.
        for (int i = 0; i < 25; ++i) {
            int count = 0;
            if (status->GetStatus(&value) != S_OK)
                value = 0;
            if (tables && tables->GetServiceCount(&count) != S_OK)
                count = 0;
            if (value != 0 && count > 0) {
                // The extra wait applies only when the status and a service were both found, not
                // when the polls ran out.
                if (m_nPsiSettleMs)
                    Sleep(m_nPsiSettleMs);
                break;
            }
            Sleep(m_nPsiPollMs);
        }
        *ppOut = reinterpret_cast<void*>(static_cast<intptr_t>(value));
    }
    return 1;
}
