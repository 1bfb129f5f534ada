// CDualDigitalCapture: the DVB-T capture component of the dual-tuner card's
// digital device, on the digital capture base. The capture filter comes
// from the device's own moniker; the card must answer ready to its vendor
// status query before the chain is built. A channel change answers once the
// tune request is taken (no lock wait); a scan tune first leaves the band.
#pragma once
#include "DigitalCaptureBase.h"

// Last-error code of a card that answers "not ready".
constexpr int32_t LASTERR_DTV_CARD_NOT_READY = 0x10000005;

// The filter names the next digital build of the dual card looks for, as the
// manager opened last wrote them (narrow and wide).
extern char g_szDualDigitalCaptureName[MAX_PATH];
extern wchar_t g_wszDualDigitalCaptureName[MAX_PATH];
extern char g_szDualDigitalTunerName[MAX_PATH];
extern wchar_t g_wszDualDigitalTunerName[MAX_PATH];
void SetDualDigitalFilterNames(const char* pszCapture, const char* pszTuner);

class CDualDigitalCapture : public CDigitalCaptureBase {
public:
    CDualDigitalCapture(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);

    int Command(int32_t nCode, void* pArg) override;

    // The vendor status query on the capture filter: 1 when the card is
    // ready, or cannot be asked (no property set, a Set refused).
    int IsCardReady();

protected:
    int PrepareBuild() override;
    int32_t QualityFromStatistics(IBDA_SignalStatistics* pStats) override;
};
