// CDualDigitalGraphManager: the graph manager of the dual-tuner card's
// digital device ("Zentavo Dual A+DVB-T Digital Capture"). It shows and
// records DVB-T from the card's digital tuner: its capture is always the
// dual card's DVB-T capture, its recorder the dual card's digital encoder
// and its renderer the video renderer component. The card's analog device
// has a manager of its own; the two share only process-wide things (the
// dump-error event, the time-shift memory, the digital filter names).
#pragma once
#include "ComponentGraphManager.h"

class CRecorderTarget;

// The filter names Open writes for the digital build.
#define TVX_DUAL_DIGITAL_CAPTURE_NAME "Zentavo Dual A+DVB-T Digital Capture"
#define TVX_DUAL_DIGITAL_TUNER_NAME   "Zentavo Dual A+DVB-T DVBT Tuner"

class CDualDigitalGraphManager : public CComponentGraphManager {
public:
    CDualDigitalGraphManager();
    ~CDualDigitalGraphManager() override;

    int Open(void* pArg) override;
    int32_t GetStatus() override;
    int Command(int32_t nCode, void* pArg) override;
    int Run() override;

protected:
    // The recorder Open creates; null while the dual card's digital encoder
    // cannot be made, and record and time-shift modes then answer 0.
    virtual CRecorderTarget* CreateRecorder();

private:
    int SelectCaptureKind();
    int GetChannelRange(int32_t nCode, long* pOut);
};

// The factory's creation of this manager (the secondary type-204 entry).
CGraphManager* CreateDualDigitalGraphManager();
// The dual card's digital encoder; null until it exists.
CRecorderTarget* CreateDualDigitalEncoder(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);
