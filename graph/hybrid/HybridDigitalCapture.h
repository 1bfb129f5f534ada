// CHybridDigitalCapture: the DVB-T capture component of the hybrid graph
// manager, the digital capture base with the hybrid card's filter names.
#pragma once
#include "DigitalCaptureBase.h"

class CHybridDigitalCapture : public CDigitalCaptureBase {
public:
    using CDigitalCaptureBase::CDigitalCaptureBase;

    // The card's analog filter names, kept beside the digital ones so that
    // the manager reads all six from whichever capture it made first.
    char m_szAnalogCaptureName[MAX_PATH] = {};
    char m_szCrossbarName[MAX_PATH] = {};
    char m_szTVAudioName[MAX_PATH] = {};
    char m_szTVTunerName[MAX_PATH] = {};
};
