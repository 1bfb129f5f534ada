// CTeletextParserFilter, "Telvix DVB Teletext Filter": a sink behind the
// demultiplexer's teletext pin. It decodes DVB teletext (the platform-free
// parser of core/) into the shared page store, tells the main program's
// display window and the teletext browser of complete pages and of a PID
// change, and hands subtitle pages as text to the video decoder found
// behind the demultiplexer's "Video" pin (ITvixTeletextSubtitle).
#pragma once
#include "TeletextInputPin.h"
#include "TeletextParser.h"
#include "TeletextStoreMapping.h"
#include "TeletextWindows.h"
#include "TelvixTeletext.h"
#include "TvixDec.h"

extern const AMOVIESETUP_FILTER g_TeletextParserSetup;

class CTeletextParserFilter : public CBaseFilter, private tvx::ttx::TeletextSink {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CTeletextParserFilter(IUnknown* outer, HRESULT* hr);
    ~CTeletextParserFilter() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override { return &g_TeletextParserSetup; }

    // Streaming side, under the receive lock.
    CCritSec* ReceiveLock() { return &m_csReceive; }
    void StartStreaming();
    void ProcessSample(IMediaSample* sample);

    // For tests: what the filter found.
    bool HasSubtitleTarget();
    const CTeletextWindows& Windows() const { return m_windows; }

private:
    // TeletextSink
    void StoreRows(const TeletextRowRecord* rows, const int64_t* indexes, int count) override;
    void ClearRecords(int64_t first, int count) override;
    void PageComplete(int page) override;
    void SubtitlePage(const TeletextTextPage& page) override;
    void Trace(const char* line) override;
    int MappedPid() override;
    void PidChanged() override;

    void FindSubtitleTarget();

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CTeletextInputPin* m_pInput = nullptr;
    CCritSec m_csSubtitle;
    ITvixTeletextSubtitle* m_pSubtitle = nullptr; // counted
    CTeletextStoreMapping m_store;
    CTeletextWindows m_windows;
    tvx::ttx::TeletextParser m_parser;
};
