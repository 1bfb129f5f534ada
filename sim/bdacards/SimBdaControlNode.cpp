// The front end's control nodes: frequency filter, LNB, demodulator and
// signal statistics, each living inside its filter.
#include "SimBdaCardFilter.h"

namespace simbda {

// The node type decides what is offered: statistics on either type, the frequency filter on type
// 0, the demodulator on type 1, and the LNB interface on type 0 only when the filter is a
// satellite one. IUnknown is answered with the IBDA_SignalStatistics pointer, so that repeated
// queries for it give the same address, which COM needs to compare identities.
STDMETHODIMP CControlNode::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IBDA_SignalStatistics)))
        *ppv = static_cast<IBDA_SignalStatistics*>(this);
    else if (m_type == 0 && IsEqualIID(riid, __uuidof(IBDA_FrequencyFilter)))
        *ppv = static_cast<IBDA_FrequencyFilter*>(this);
    else if (m_type == 0 && m_filter->Satellite() && IsEqualIID(riid, __uuidof(IBDA_LNBInfo)))
        *ppv = static_cast<IBDA_LNBInfo*>(this);
    else if (m_type == 1 && IsEqualIID(riid, __uuidof(IBDA_DigitalDemodulator)))
        *ppv = static_cast<IBDA_DigitalDemodulator*>(this);
    if (!*ppv)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CControlNode::AddRef()
{
    // The node is part of its filter and has no count of its own. A client holding only a node
    // interface therefore keeps the whole filter alive, and the last Release here may destroy the
    // filter and this node with it.
    return m_filter->AddRef();
}
STDMETHODIMP_(ULONG) CControlNode::Release()
{
    return m_filter->Release();
}

// Stands for the entire body of a put method, braces and return included, so it follows the
// signature directly. The value goes into the pending tuning under the front-end lock; nothing
// here starts a tune.
#define TVX_NODE_PUT(field, value)                                                                                     \
    {                                                                                                                  \
        CAutoLock lock(m_filter->FrontEndLock());                                                                      \
        m_filter->Pending().field = (value);                                                                           \
        return S_OK;                                                                                                   \
    }
// The counterpart for get methods. The null check comes first, and the value expression is
// evaluated while the lock is held. What is read back is the pending setting, which need not be
// the one in use yet.
#define TVX_NODE_GET(out, value)                                                                                       \
    {                                                                                                                  \
        if (!(out))                                                                                                    \
            return E_POINTER;                                                                                          \
        CAutoLock lock(m_filter->FrontEndLock());                                                                      \
        *(out) = (value);                                                                                              \
        return S_OK;                                                                                                   \
    }

STDMETHODIMP CControlNode::put_Frequency(ULONG f)
{
    CAutoLock lock(m_filter->FrontEndLock());
    // The pending tuning is kept in kHz, so the client's figure is scaled by the multiplier (in
    // Hz) and divided by 1000. The product needs 64 bits: 11747000 with a multiplier of 1000 is
    // 11747000000, too large for 32 bits, and is stored as 11747000 kHz.
    m_filter->Pending().frequencyKHz = static_cast<uint32_t>(static_cast<uint64_t>(f) * m_filter->Multiplier() / 1000);
    return S_OK;
}
STDMETHODIMP CControlNode::get_Frequency(ULONG* f)
    TVX_NODE_GET(f, m_filter->Pending().frequencyKHz * 1000 / std::max<ULONG>(1, m_filter->Multiplier()))
        STDMETHODIMP CControlNode::put_Polarity(Polarisation p)
            TVX_NODE_PUT(polarisation, static_cast<long>(p)) STDMETHODIMP CControlNode::get_Polarity(Polarisation* p)
                TVX_NODE_GET(p, static_cast<Polarisation>(m_filter->Pending().polarisation)) STDMETHODIMP
    CControlNode::put_Bandwidth(ULONG b)
        TVX_NODE_PUT(bandwidthMHz, static_cast<uint32_t>(b)) STDMETHODIMP CControlNode::get_Bandwidth(ULONG* b)
            TVX_NODE_GET(b,
                         m_filter->Pending().bandwidthMHz) STDMETHODIMP CControlNode::put_FrequencyMultiplier(ULONG m)
{
    // A multiplier of 0 would turn each later frequency into 0, which SimFrontEnd::Find treats as
    // nothing tuned.
    if (m == 0)
        return E_INVALIDARG;
    CAutoLock lock(m_filter->FrontEndLock());
    // Applies at once, but only to frequencies put afterwards: a pending frequency is already in
    // kHz and is not rescaled. A client with a different unit has to set the multiplier before the
    // frequency.
    m_filter->Multiplier() = m;
    return S_OK;
}
STDMETHODIMP CControlNode::get_FrequencyMultiplier(ULONG* m)
    TVX_NODE_GET(m, m_filter->Multiplier()) STDMETHODIMP CControlNode::put_LocalOscilatorFrequencyLowBand(ULONG v)
        TVX_NODE_PUT(lowOscillatorKHz,
                     static_cast<uint32_t>(v)) STDMETHODIMP CControlNode::get_LocalOscilatorFrequencyLowBand(ULONG* v)
            TVX_NODE_GET(v, m_filter->Pending().lowOscillatorKHz) STDMETHODIMP
    CControlNode::put_LocalOscilatorFrequencyHighBand(ULONG v)
        TVX_NODE_PUT(highOscillatorKHz,
                     static_cast<uint32_t>(v)) STDMETHODIMP CControlNode::get_LocalOscilatorFrequencyHighBand(ULONG* v)
            TVX_NODE_GET(v, m_filter->Pending().highOscillatorKHz) STDMETHODIMP
    CControlNode::put_HighLowSwitchFrequency(ULONG v)
        TVX_NODE_PUT(switchKHz,
                     static_cast<uint32_t>(v)) STDMETHODIMP CControlNode::get_HighLowSwitchFrequency(ULONG* v)
            TVX_NODE_GET(v, m_filter->Pending().switchKHz) STDMETHODIMP CControlNode::put_SymbolRate(ULONG* v)
{
    // This method receives its input by pointer, so it needs a check of its own before the macro
    // reads through it.
    if (!v)
        return E_POINTER;
    TVX_NODE_PUT(symbolRate, static_cast<uint32_t>(*v))
}
STDMETHODIMP CControlNode::get_SymbolRate(ULONG* v) TVX_NODE_GET(v, m_filter->Pending().symbolRate)

    // Statistics: the front end's, unless a value was forced through a put
    // method (for tests of odd figures); a new tune drops the forced values.
    STDMETHODIMP CControlNode::put_SignalStrength(LONG v)
{
    // The slot numbers given to Force in these four methods must agree with the ones SignalValue
    // looks up: 0 strength, 1 quality, 2 present, 3 locked.
    m_filter->Force(0, v);
    return S_OK;
}
STDMETHODIMP CControlNode::put_SignalQuality(LONG v)
{
    m_filter->Force(1, v);
    return S_OK;
}
STDMETHODIMP CControlNode::put_SignalPresent(BOOLEAN v)
{
    m_filter->Force(2, v);
    return S_OK;
}
STDMETHODIMP CControlNode::put_SignalLocked(BOOLEAN v)
{
    m_filter->Force(3, v);
    return S_OK;
}
// Which: 0 strength, 1 quality, 2 present, 3 locked.
LONG CControlNode::SignalValue(int which)
{
    // The measured signal is fetched before this method takes the lock; the lock then covers the
    // lookup of a forced value, which wins over the measured one.
    const SimFrontEnd::Signal s = m_filter->NodeSignal();
    CAutoLock lock(m_filter->FrontEndLock());
    LONG v;
    if (m_filter->Forced(which, &v))
        return v;
    // An index other than 0, 1 or 2 falls through to the locked state, so a new statistic needs
    // its own case here.
    return which == 0 ? s.strength : which == 1 ? s.quality : which == 2 ? s.present : s.locked;
}
STDMETHODIMP CControlNode::get_SignalStrength(LONG* v)
{
    return Out(v, SignalValue(0));
}
STDMETHODIMP CControlNode::get_SignalQuality(LONG* v)
{
    return Out(v, SignalValue(1));
}
STDMETHODIMP CControlNode::get_SignalPresent(BOOLEAN* v)
{
    // The comparison reduces the LONG to 0 or 1 before it is narrowed. A plain cast to the 8-bit
    // BOOLEAN would turn a value such as 256 into 0.
    return Out(v, static_cast<BOOLEAN>(SignalValue(2) != 0));
}
STDMETHODIMP CControlNode::get_SignalLocked(BOOLEAN* v)
{
    return Out(v, static_cast<BOOLEAN>(SignalValue(3) != 0));
}

} // namespace simbda
