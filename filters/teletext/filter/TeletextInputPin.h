// The parser's one input pin, "Input": takes any media type (the
// demultiplexer's teletext pin hands out whole transport packets) and hands
// every sample to the filter under the filter's receive lock.
#pragma once
#include <atomic>

#include "TvxDShow.h"

class CTeletextParserFilter;

class CTeletextInputPin : public CBaseInputPin {
public:
    CTeletextInputPin(CTeletextParserFilter* filter, CCritSec* lock, HRESULT* hr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CTeletextParserFilter* m_parser;
    std::atomic<bool> m_started{false}; // the first sample since connection or end of stream came
};
