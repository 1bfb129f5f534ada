// What a digital capture needs of the encoder/recorder component it
// connects to in record and time-shift modes: the filters its demultiplexer
// outputs go into. The recorder components derive from this.
#pragma once
#include "GraphComponent.h"

class CRecorderTarget : public CGraphComponent {
public:
    using CGraphComponent::CGraphComponent;
    // Each null while the recorder has none; borrowed, not referenced.
    virtual IBaseFilter* GetMultiplexer() = 0;
    virtual IBaseFilter* GetSink() = 0;
    virtual IBaseFilter* GetDirectBurnMuxer() = 0;
    // The recording's output path, empty when none is set.
    virtual const char* GetOutputFileName() = 0;
    // The analog capture's encoder filters, null while the recorder has none.
    virtual IBaseFilter* GetVideoCompressor() { return nullptr; }
    virtual IBaseFilter* GetAudioCompressor() { return nullptr; }
    virtual IBaseFilter* GetMpegEncoder() { return nullptr; }
};
