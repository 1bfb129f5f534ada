/*
 * Tunes through the driver's tuner property set instead of the I2C bus. Init checks the table
 * file, queries the filter for the property set and succeeds only if the mode capabilities can be
 * read. Both frequency setters end in SetFrequencyHz, which takes the range from those
 * capabilities before it writes. GetTuneStatus turns the driver's offset into the status scale of
 * the base class.
 */
#include "KsPropertyTuner.h"

#include <ks.h>
#include <ksmedia.h>
#ifndef __STREAMS__
#define __STREAMS__
#endif
#include <ksproxy.h>

#include <cmath>

namespace {

// Get of a property block whose KSPROPERTY header the proxy fills: the rest
// of the block is the instance.
template <class T> HRESULT GetBlock(IKsPropertySet* set, DWORD id, T* block)
{
    DWORD returned = 0;
    return set->Get(PROPSETID_TUNER, id, reinterpret_cast<BYTE*>(block) + sizeof(KSPROPERTY),
                    sizeof(T) - sizeof(KSPROPERTY), block, sizeof(T), &returned);
}

template <class T> HRESULT SetBlock(IKsPropertySet* set, DWORD id, T* block)
{
    return set->Set(PROPSETID_TUNER, id, reinterpret_cast<BYTE*>(block) + sizeof(KSPROPERTY),
                    sizeof(T) - sizeof(KSPROPERTY), block, sizeof(T));
}

} // namespace

// The base gets a null I2C bus, so the inherited EEPROM reads and PLL writes fail at once.
CKsPropertyTuner::CKsPropertyTuner(IBaseFilter* filter, long standard)
    : CTunerChip(nullptr, standard), m_pFilter(filter), m_lStandard(standard)
{}

CKsPropertyTuner::~CKsPropertyTuner() = default;

bool CKsPropertyTuner::CanGet(DWORD id)
{
    DWORD support = 0;
    return m_pKsPropertySet && SUCCEEDED(m_pKsPropertySet->QuerySupported(PROPSETID_TUNER, id, &support)) &&
           (support & KSPROPERTY_SUPPORT_GET);
}

int CKsPropertyTuner::Init(const char* path)
{
    // The records are dropped on return; loading them only makes a missing or malformed table fail
    // Init.
    std::vector<TunerRecord> table;
    if (!path || !LoadTunerTable(path, &table) || !m_pFilter)
        return 0;
    if (FAILED(m_pKsPropertySet.QueryFrom(m_pFilter, IID_IKsPropertySet)))
        m_pKsPropertySet.Reset();
    return CanGet(KSPROPERTY_TUNER_MODE_CAPS) ? 1 : 0;
}

int CKsPropertyTuner::SetFrequency(double mhz)
{
    const double hz = mhz * 1000000.0;
    // The bound is the largest int, which keeps the cast defined; fractions of a hertz are cut.
    if (!std::isfinite(hz) || hz < 0 || hz > 2147483647.0)
        return 0;
    return SetFrequencyHz(static_cast<int>(hz));
}

int CKsPropertyTuner::SetFrequencyHz(int hz)
{
    if (!CanGet(KSPROPERTY_TUNER_MODE_CAPS))
        return 0;
    KSPROPERTY_TUNER_MODE_CAPS_S caps = {};
    // Mode is an input: the driver reports the range of the mode named here.
    caps.Mode = KSPROPERTY_TUNER_MODE_TV;
    if (FAILED(GetBlock(m_pKsPropertySet, KSPROPERTY_TUNER_MODE_CAPS, &caps)))
        return 0;
    // The current block is read first so that the fields not set below go back with the driver's
    // own values.
    KSPROPERTY_TUNER_FREQUENCY_S frequency = {};
    if (FAILED(GetBlock(m_pKsPropertySet, KSPROPERTY_TUNER_FREQUENCY, &frequency)))
        return 0;
    if (hz < 0 || static_cast<ULONG>(hz) < caps.MinFrequency || static_cast<ULONG>(hz) > caps.MaxFrequency)
        return 0;
    frequency.Frequency = static_cast<ULONG>(hz);
    frequency.TuningFlags = caps.Strategy == KS_TUNER_STRATEGY_DRIVER_TUNES ? 2 : 1;
    return SUCCEEDED(SetBlock(m_pKsPropertySet, KSPROPERTY_TUNER_FREQUENCY, &frequency)) ? 1 : 0;
}

int CKsPropertyTuner::GetTuneStatus()
{
    if (!m_pFilter || !m_pKsPropertySet)
        return kTuneStatusNoLock;
    KSPROPERTY_TUNER_STATUS_S status = {};
    // A busy tuner is polled up to ten times, about 100 ms in all; after that the last offset read
    // is used.
    for (int attempt = 0; attempt < 10; ++attempt) {
        status = KSPROPERTY_TUNER_STATUS_S{};
        if (FAILED(GetBlock(m_pKsPropertySet, KSPROPERTY_TUNER_STATUS, &status)))
            return kTuneStatusNoLock;
        if (!status.Busy)
            break;
        Pause(10);
    }
    // PLLOffset is unsigned in the block but holds a signed value: 0xFFFFFFFF is -1 and gives 1,
    // while 0 gives 2, centred.
    return static_cast<int>(static_cast<LONG>(status.PLLOffset)) + 2;
}
