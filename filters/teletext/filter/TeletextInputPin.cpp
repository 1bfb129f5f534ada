/*
 * Passes samples to the filter and decides when parsing starts afresh. Connecting, disconnecting
 * and end of stream clear m_started, so the next accepted sample calls StartStreaming before
 * ProcessSample.
 */
#include "TeletextInputPin.h"

#include "TeletextParserFilter.h"

CTeletextInputPin::CTeletextInputPin(CTeletextParserFilter* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"Teletext input", filter, lock, hr, L"Input"), m_parser(filter)
{}

HRESULT CTeletextInputPin::CheckMediaType(const CMediaType*)
{
    return S_OK;
}

HRESULT CTeletextInputPin::CompleteConnect(IPin* receivePin)
{
    m_started = false;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTeletextInputPin::BreakConnect()
{
    m_started = false;
    return CBaseInputPin::BreakConnect();
}

STDMETHODIMP CTeletextInputPin::Receive(IMediaSample* sample)
{
    // Held over the whole call, so samples and end of stream cannot overlap in the parser.
    CAutoLock lock(m_parser->ReceiveLock());
    HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE stops here too: the base class returns it while flushing, and such a sample must not
    // be parsed.
    if (hr != S_OK)
        return hr;
    if (!m_started) {
        m_parser->StartStreaming();
        m_started = true;
    }
    m_parser->ProcessSample(sample);
    return S_OK;
}

STDMETHODIMP CTeletextInputPin::EndOfStream()
{
    CAutoLock lock(m_parser->ReceiveLock());
    m_started = false;
    return CBaseInputPin::EndOfStream();
}
