// The tuner chip's operations through the TV tuner filter's tuner property
// set, for cards whose driver tunes.
#pragma once
#include <windows.h>

#include <dshow.h>

#include "DsComPtr.h"
#include "TunerChip.h"

struct IKsPropertySet;

class CKsPropertyTuner : public CTunerChip {
public:
    CKsPropertyTuner(IBaseFilter* filter, long standard);
    ~CKsPropertyTuner() override;
    int Init(const char* path) override;
    int SetFrequency(double mhz) override;
    int SetFrequencyHz(int hz) override;
    int GetTuneStatus() override;

private:
    bool CanGet(DWORD id);

    IBaseFilter* m_pFilter; // the caller's, outlives the tuner
    TvxComPtr<IKsPropertySet> m_pKsPropertySet;
    long m_lStandard;
};
