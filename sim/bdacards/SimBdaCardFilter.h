// The simulated BDA card filter of TelvixSimBdaCards.dll, shared by its
// files: the filter and its front-end core (SimBdaCardFilter.cpp), the
// receiver's stream (SimBdaTsStream.h), the property sets
// (SimBdaCardProperties.cpp) and the control nodes (SimBdaControlNode.cpp).
#pragma once
#include <windows.h>
#include <bdaiface.h>
#include <ks.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SimBdaCards.h"
#include "SimCardShared.h"
#include "SimCom.h"
#include "SimFilterSupport.h"
#include "SimLinkPin.h"
#include "SimMuxTable.h"
#include "TvxBdaIds.h"
#include "TvxDShow.h"
#include "TvxPropertySets.h"

namespace simbda {

// At 188 bytes a packet this makes 65,424 bytes; one packet more would be 65,612 and pass 65,536.
constexpr size_t kPacketsPerSample = 348; // about 64 KB, as BDA receivers hand out
constexpr DWORD kIdleWaitMs = 20;

uint64_t NowMs();
std::wstring ReadText(const wchar_t* name);
bool ReadDword(const wchar_t* name, DWORD* out);
// The table the settings name; an empty one when none is set or it does not
// read (the reason goes to the record).
std::shared_ptr<const SimMuxTable> LoadTable(std::string* problem);

// Declared ahead because the node keeps a pointer to the filter, while the filter holds its nodes
// by value and so needs the whole node class first.
class CSimBdaCardFilter;

// A control node of the front end; it lives inside its filter and shares its
// reference count.
class CControlNode : public IBDA_FrequencyFilter,
                     public IBDA_SignalStatistics,
                     public IBDA_LNBInfo,
                     public IBDA_DigitalDemodulator {
public:
    // Only stores the pointer, so the filter can pass its own this while it is still being
    // constructed. Type 0 is the tuner node and type 1 the demodulator node.
    CControlNode(CSimBdaCardFilter* filter, ULONG type) : m_filter(filter), m_type(type) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IBDA_FrequencyFilter
    STDMETHODIMP put_Autotune(ULONG) override { return S_OK; }
    // The put method accepts any value and drops it, so setting it does not stop a caller, and
    // this reads back 0. Range works the same way, and the sample time reads back 100.
    STDMETHODIMP get_Autotune(ULONG* v) override { return Out(v, 0UL); }
    STDMETHODIMP put_Frequency(ULONG f) override;
    STDMETHODIMP get_Frequency(ULONG* f) override;
    STDMETHODIMP put_Polarity(Polarisation p) override;
    STDMETHODIMP get_Polarity(Polarisation* p) override;
    STDMETHODIMP put_Range(ULONG) override { return S_OK; }
    STDMETHODIMP get_Range(ULONG* v) override { return Out(v, 0UL); }
    STDMETHODIMP put_Bandwidth(ULONG b) override;
    STDMETHODIMP get_Bandwidth(ULONG* b) override;
    STDMETHODIMP put_FrequencyMultiplier(ULONG m) override;
    STDMETHODIMP get_FrequencyMultiplier(ULONG* m) override;
    // IBDA_SignalStatistics
    STDMETHODIMP put_SignalStrength(LONG v) override;
    STDMETHODIMP get_SignalStrength(LONG* v) override;
    STDMETHODIMP put_SignalQuality(LONG v) override;
    STDMETHODIMP get_SignalQuality(LONG* v) override;
    STDMETHODIMP put_SignalPresent(BOOLEAN v) override;
    STDMETHODIMP get_SignalPresent(BOOLEAN* v) override;
    STDMETHODIMP put_SignalLocked(BOOLEAN v) override;
    STDMETHODIMP get_SignalLocked(BOOLEAN* v) override;
    STDMETHODIMP put_SampleTime(LONG) override { return S_OK; }
    STDMETHODIMP get_SampleTime(LONG* v) override { return Out(v, 100L); }
    // IBDA_LNBInfo
    STDMETHODIMP put_LocalOscilatorFrequencyLowBand(ULONG v) override;
    STDMETHODIMP get_LocalOscilatorFrequencyLowBand(ULONG* v) override;
    STDMETHODIMP put_LocalOscilatorFrequencyHighBand(ULONG v) override;
    STDMETHODIMP get_LocalOscilatorFrequencyHighBand(ULONG* v) override;
    STDMETHODIMP put_HighLowSwitchFrequency(ULONG v) override;
    STDMETHODIMP get_HighLowSwitchFrequency(ULONG* v) override;
    // IBDA_DigitalDemodulator: kept for the record, not needed for a lock
    // beyond the symbol rate.
    STDMETHODIMP put_ModulationType(ModulationType* v) override { return Keep(v, &m_modulation); }
    // The demodulator values live in the node object itself and not in the filter's pending
    // tuning. They change at once, and neither StartChanges nor CommitChanges touches them.
    STDMETHODIMP get_ModulationType(ModulationType* v) override { return Give(v, m_modulation); }
    STDMETHODIMP put_InnerFECMethod(FECMethod* v) override { return Keep(v, &m_innerFec); }
    STDMETHODIMP get_InnerFECMethod(FECMethod* v) override { return Give(v, m_innerFec); }
    STDMETHODIMP put_InnerFECRate(BinaryConvolutionCodeRate* v) override { return Keep(v, &m_innerRate); }
    STDMETHODIMP get_InnerFECRate(BinaryConvolutionCodeRate* v) override { return Give(v, m_innerRate); }
    STDMETHODIMP put_OuterFECMethod(FECMethod* v) override { return Keep(v, &m_outerFec); }
    STDMETHODIMP get_OuterFECMethod(FECMethod* v) override { return Give(v, m_outerFec); }
    STDMETHODIMP put_OuterFECRate(BinaryConvolutionCodeRate* v) override { return Keep(v, &m_outerRate); }
    STDMETHODIMP get_OuterFECRate(BinaryConvolutionCodeRate* v) override { return Give(v, m_outerRate); }
    STDMETHODIMP put_SymbolRate(ULONG* v) override;
    STDMETHODIMP get_SymbolRate(ULONG* v) override;
    STDMETHODIMP put_SpectralInversion(SpectralInversion* v) override { return Keep(v, &m_inversion); }
    STDMETHODIMP get_SpectralInversion(SpectralInversion* v) override { return Give(v, m_inversion); }

private:
    LONG SignalValue(int which);
    // T is deduced from both arguments, so they must agree exactly: callers write 0UL for a ULONG
    // and 100L for a LONG, and a plain 0 would not compile.
    template <class T> static HRESULT Out(T* p, T v)
    {
        if (!p)
            return E_POINTER;
        *p = v;
        return S_OK;
    }
    // The demodulator's put methods take pointers, so null is refused here and the field keeps its
    // old value.
    template <class T> static HRESULT Keep(T* in, T* field)
    {
        if (!in)
            return E_POINTER;
        *field = *in;
        return S_OK;
    }
    template <class T> static HRESULT Give(T* out, T field) { return Out(out, field); }

    // Not counted: the node is a member of this filter, and a reference held here would keep the
    // filter alive for good.
    CSimBdaCardFilter* m_filter;
    ULONG m_type;
    ModulationType m_modulation = BDA_MOD_NOT_SET;
    FECMethod m_innerFec = BDA_FEC_METHOD_NOT_SET, m_outerFec = BDA_FEC_METHOD_NOT_SET;
    BinaryConvolutionCodeRate m_innerRate = BDA_BCC_RATE_NOT_SET, m_outerRate = BDA_BCC_RATE_NOT_SET;
    SpectralInversion m_inversion = BDA_SPECTRAL_INVERSION_NOT_SET;
};

class CTsStream;

// One class plays both roles. m_receiver is fixed at construction and m_combined by Load, and
// together they decide the pins, the interfaces and the property sets offered, so Load has to come
// before the first pin request.
class CSimBdaCardFilter : public CSource,
                          public IPersistPropertyBag,
                          public IKsPropertySet,
                          public IBDA_Topology,
                          public IBDA_DeviceControl,
                          public ITvxSimCallRecord,
                          public ITvxSimFrontEnd {
public:
    CSimBdaCardFilter(bool receiver, HRESULT* hr);
    ~CSimBdaCardFilter() override;
    // Sends the IUnknown calls of all the interface bases to the one owner, which ends in
    // NonDelegatingQueryInterface for the filter itself.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // A live source: a paused graph gets no data and does not wait for any.
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override
    {
        // Only a successful answer in the paused state is replaced; errors and other states pass
        // through, and so does everything on a tuner. VFW_S_CANT_CUE is itself a success code.
        // *state is looked at only after the success check.
        HRESULT hr = CSource::GetState(timeoutMs, state);
        return m_receiver && SUCCEEDED(hr) && *state == State_Paused ? VFW_S_CANT_CUE : hr;
    }

    // IPersist / IPersistPropertyBag
    STDMETHODIMP GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IKsPropertySet
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // IBDA_Topology
    STDMETHODIMP GetNodeTypes(ULONG* count, ULONG max, ULONG types[]) override;
    STDMETHODIMP GetNodeDescriptors(ULONG*, ULONG, BDANODE_DESCRIPTOR[]) override { return E_NOTIMPL; }
    STDMETHODIMP GetNodeInterfaces(ULONG type, ULONG* count, ULONG max, GUID interfaces[]) override;
    STDMETHODIMP GetPinTypes(ULONG* count, ULONG max, ULONG types[]) override;
    STDMETHODIMP GetTemplateConnections(ULONG*, ULONG, BDA_TEMPLATE_CONNECTION[]) override { return E_NOTIMPL; }
    STDMETHODIMP CreatePin(ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP DeletePin(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetMediaType(ULONG, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetMedium(ULONG, REGPINMEDIUM*) override { return E_NOTIMPL; }
    // The single path from pin 0 to pin 1 is there from the start, so there is nothing to build.
    STDMETHODIMP CreateTopology(ULONG, ULONG) override { return S_OK; }
    STDMETHODIMP GetControlNode(ULONG in, ULONG out, ULONG type, IUnknown** node) override;

    // IBDA_DeviceControl
    STDMETHODIMP StartChanges() override;
    // Nothing is checked ahead of the commit; a tuning that matches no table entry is accepted and
    // shows up as a missing signal.
    STDMETHODIMP CheckChanges() override { return S_OK; }
    STDMETHODIMP CommitChanges() override;
    STDMETHODIMP GetChangeState(ULONG* state) override
    {
        // Zero is BDA_CHANGES_COMPLETE. It is the answer even between StartChanges and
        // CommitChanges, because pending values are not tracked as a state.
        if (!state)
            return E_POINTER;
        *state = 0;
        return S_OK;
    }

    // ITvxSimCallRecord
    STDMETHODIMP GetRecord(char** text) override;
    STDMETHODIMP ClearRecord() override;
    // ITvxSimFrontEnd
    STDMETHODIMP ReadSignal(TvxSimSignal* signal) override;

    // For the nodes and the stream.
    bool HasFrontEnd() const { return !m_receiver || m_combined; }
    bool Satellite() const { return m_system == SimSystem::Satellite; }
    // Hands out the field itself, so hold FrontEndLock for as long as the reference is used. The
    // same goes for Multiplier.
    SimTuning& Pending() { return m_pending; }
    CCritSec* FrontEndLock() { return &m_feLock; }
    ULONG& Multiplier() { return m_multiplier; }
    void Record(const std::string& line);
    // The signal as the node reports it, with the values forced through the
    // statistics' put methods.
    SimFrontEnd::Signal NodeSignal();
    // The index follows the order at m_forced, 0 to 3, and is not checked. A forced value lasts
    // until the next Tune clears it.
    void Force(int which, LONG value)
    {
        CAutoLock lock(&m_feLock);
        m_forced[which] = true;
        m_forcedValue[which] = value;
    }
    // Leaves *value untouched when nothing is forced, so it may be used only after a true result.
    bool Forced(int which, LONG* value)
    {
        if (!m_forced[which])
            return false;
        *value = m_forcedValue[which];
        return true;
    }
    // The upstream tuner's signal (or our own when we are the tuner).
    bool UpstreamSignal(TvxSimSignal* signal);

private:
    void MakePins();
    void Tune(const SimTuning& tuning);
    // Both run with m_feLock held by Set or Get, so one exchange cannot mix with another.
    HRESULT VendorSet(const uint8_t* block, DWORD size);
    HRESULT DvbtCommand(bool get, TvxDvbtCmdBlock* block);

    bool m_receiver;
    bool m_combined = false;
    bool m_dvbtCommands = false;
    SimSystem m_system = SimSystem::Terrestrial;
    std::wstring m_friendlyName, m_devicePath;

    // The filter owns its pins and deletes them in its destructor. All three are null until
    // MakePins, and afterwards exactly one of m_linkOut and m_ts is set, by role.
    CSimLinkPin* m_in = nullptr;
    CSimLinkPin* m_linkOut = nullptr;
    CTsStream* m_ts = nullptr;

    // Must stay re-entrant, as the Windows critical section behind it is: Set, Get and
    // CommitChanges hold it while Record takes it again.
    CCritSec m_feLock; // front end, record, properties
    SimFrontEnd m_fe{SimSystem::Terrestrial};
    // Keeps the table last given to m_fe alive until the next Tune replaces it.
    std::shared_ptr<const SimMuxTable> m_table;
    // What the next CommitChanges will tune, as opposed to m_fe.Tuned(), which is in effect now.
    // The two differ between a put and its commit.
    SimTuning m_pending;
    ULONG m_multiplier = 1000;
    // Parallel to m_forcedValue: an entry there counts only while its flag here is true, so
    // forcing a value of 0 is possible.
    bool m_forced[4] = {}; // strength, quality, present, locked
    LONG m_forcedValue[4] = {};
    CControlNode m_tunerNode{this, 0};
    CControlNode m_demodNode{this, 1};
    // Filled by a vendor Set and read by a later Get, since the request and its answer travel in
    // separate calls.
    TvxVendorCmdBlock m_vendorReply{};
    // Opened in Load, and only for a receiver with the DVB-T command set. While it is closed,
    // VendorSet makes up its own answers and DvbtCommand fails.
    CSimCardShared m_bus; // the card's bus, which the DVB-T command set reaches
    std::string m_record;
};

} // namespace simbda
