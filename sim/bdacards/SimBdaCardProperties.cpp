// The BDA card filter's property sets: the frequency filter, the vendor
// command exchange, DiSEqC and the R410's DVB-T command set.
#include "SimBdaCardFilter.h"

namespace simbda {

namespace {

// "NoVendorSet" plays a card whose filters have no vendor property set.
bool VendorSetOffered()
{
    DWORD absent = 0;
    // An unset value and a value of 0 both leave the set offered. The setting is read at each
    // call, so the set can come and go while the filter runs.
    return !(ReadDword(L"NoVendorSet", &absent) && absent);
}

} // namespace

// First half of a vendor exchange: it takes the request and leaves the answer in m_vendorReply for
// the next Get.
HRESULT CSimBdaCardFilter::VendorSet(const uint8_t* block, DWORD size)
{
    if (!block || size < sizeof(TvxVendorCmdBlock))
        return E_INVALIDARG;
    TvxVendorCmdBlock request;
    // Copied out first, as the caller's bytes need not be aligned for the structure.
    memcpy(&request, block, sizeof request);
    TvxVendorCmdBlock reply{};
    memcpy(reply.set, &PROPSETID_TVX_VENDOR_CMD, sizeof reply.set);
    // The length comes from the caller; capping it keeps the compares and the bus call inside
    // request.data.
    const uint32_t length = std::min<uint32_t>(request.length, sizeof request.data);
    // Length and bytes must both match, so a longer request that merely begins with a known
    // command is not taken for it.
    auto is = [&](const uint8_t* cmd, uint32_t n) { return length == n && memcmp(request.data, cmd, n) == 0; };
    if (is(kTvxVendorStatusQuery, sizeof kTvxVendorStatusQuery)) {
        DWORD notReady = 0;
        // The status query is answered here even when the bus is open, so the setting alone
        // decides readiness. Unset means ready.
        ReadDword(L"NotReady", &notReady);
        reply.data[0] = notReady ? 0 : kTvxVendorReadyBit;
        reply.length = 1;
    } else if (m_bus.IsOpen()) {
        if (!m_bus.With(
                [&](SimCardBus& bus) { return bus.VendorCommand(request.data, length, reply.data, &reply.length); }))
            return E_FAIL;
    } else {
        reply.length = 1; // button up; no key (0x80 up)
        if (is(kTvxVendorIrCodeQuery, sizeof kTvxVendorIrCodeQuery))
            reply.data[0] = 0xFF;
    }
    // Reached only when the exchange worked; after a failure Get still returns the previous reply.
    m_vendorReply = reply;
    return S_OK;
}

// One transfer on the card's bus. The card's chips take a one-byte register
// pointer: the last sub-address byte (the caller sends 00 A0 for the EEPROM
// page). Longer fields than the block has room for are refused.
HRESULT CSimBdaCardFilter::DvbtCommand(bool get, TvxDvbtCmdBlock* b)
{
    // Must come first: subLength is used as an index and dataLength as a copy size below.
    if (b->subLength > sizeof b->sub || b->dataLength > sizeof b->data)
        return E_INVALIDARG;
    if (!m_bus.IsOpen())
        return E_FAIL;
    // Clears bit 0, so 0xA1 and 0xA0 reach the same chip; the direction comes from the get
    // argument instead.
    const uint8_t address = b->address & 0xFE;
    // For the sub-address 00 A0 the length is 2 and this points to sub[1], the A0. With length 0
    // there is no register byte at all.
    const uint8_t* reg = b->subLength ? &b->sub[b->subLength - 1] : nullptr;
    const int r = m_bus.With([&](SimCardBus& bus) {
        if (get)
            return bus.ReadAt(address, reg, reg ? 1 : 0, b->data, b->dataLength);
        // The register byte and the data go out in a single write: register A0 with three data
        // bytes makes four bytes.
        std::vector<uint8_t> bytes;
        if (reg)
            bytes.push_back(*reg);
        bytes.insert(bytes.end(), b->data, b->data + b->dataLength);
        return bus.Write(address, bytes.data(), bytes.size());
    });
    return r == SIM_BUS_OK ? S_OK : E_FAIL;
}

STDMETHODIMP CSimBdaCardFilter::Set(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen)
{
    CAutoLock lock(&m_feLock);
    // This stays the answer when no branch below takes the set, which includes a set that this
    // role or system does not offer.
    HRESULT hr = E_PROP_SET_UNSUPPORTED;
    const auto* d = static_cast<const uint8_t*>(data);
    const auto* in = static_cast<const uint8_t*>(inst);
    if (IsEqualGUID(set, TVX_KSPROPSETID_BdaFrequencyFilter) && HasFrontEnd()) {
        uint32_t v = 0;
        if (!d || dataLen < 4) {
            hr = E_INVALIDARG;
        } else {
            memcpy(&v, d, 4);
            hr = S_OK;
            SimTuning t = m_fe.Tuned();
            if (id == TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH) {
                // Takes effect at once: a tuned multiplex of another
                // bandwidth is lost.
                m_pending.bandwidthMHz = v;
                t.bandwidthMHz = v;
                // Tunes only if a frequency is already set; otherwise the new width waits in
                // m_pending. This goes straight to the front end, so the table is not reloaded and
                // forced values stay.
                if (t.frequencyKHz)
                    m_fe.Tune(t, NowMs());
            } else if (id == TVX_KSPROPERTY_BDA_RF_TUNER_FREQUENCY) {
                // Frequency and polarity wait for CommitChanges, and a StartChanges in between
                // drops them.
                m_pending.frequencyKHz = v;
            } else if (id == TVX_KSPROPERTY_BDA_RF_TUNER_POLARITY) {
                m_pending.polarisation = static_cast<long>(v);
            } else {
                hr = E_PROP_ID_UNSUPPORTED;
            }
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD) && VendorSetOffered()) {
        // The block may come in either buffer; the property data wins when both are given, and its
        // own length goes with it.
        hr = id != 0 ? E_PROP_ID_UNSUPPORTED : VendorSet(d ? d : in, d ? dataLen : instLen);
    } else if (IsEqualGUID(set, PROPSETID_TVX_DISEQC) && HasFrontEnd() && Satellite()) {
        if (id != 0) {
            hr = E_PROP_ID_UNSUPPORTED;
        } else if (!in || instLen < 4 || !d || dataLen < 4) {
            hr = E_INVALIDARG;
        } else {
            uint32_t command, value;
            memcpy(&command, in, 4);
            memcpy(&value, d, 4);
            // The command number comes from the instance data and its value from the property
            // data. The probe command is refused before it reaches the front end.
            const bool known = command != TVX_DISEQC_PROBE && m_fe.Diseqc(command, value, NowMs());
            hr = known ? S_OK : E_INVALIDARG;
            // Written after the command has run, so the port shown is the resulting one.
            Record("DiSEqC " + std::to_string(command) + " " + std::to_string(value) + " port " +
                   std::to_string(m_fe.Port()));
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_DVBT_CMD) && m_dvbtCommands) {
        if (id != 0) {
            hr = E_PROP_ID_UNSUPPORTED;
        } else {
            TvxDvbtCmdBlock b;
            hr = SimTakeBlock(d, dataLen, &b) ? DvbtCommand(false, &b) : E_INVALIDARG;
        }
    }
    // Refused calls are recorded too, together with their result.
    Record(SimPropertyCallLine("Set", set, id, inst, instLen, data, dataLen, hr));
    return hr;
}

STDMETHODIMP CSimBdaCardFilter::Get(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                                    DWORD* returned)
{
    CAutoLock lock(&m_feLock);
    HRESULT hr = E_PROP_SET_UNSUPPORTED;
    DWORD written = 0;
    auto* d = static_cast<uint8_t*>(data);
    if (IsEqualGUID(set, TVX_KSPROPSETID_BdaFrequencyFilter) && HasFrontEnd()) {
        const SimTuning& t = m_fe.Tuned();
        uint32_t v = 0;
        hr = S_OK;
        // Bandwidth is read from the pending values, the other two from what is tuned. A frequency
        // just set therefore reads back as the old one until it is committed.
        if (id == TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH)
            v = m_pending.bandwidthMHz;
        else if (id == TVX_KSPROPERTY_BDA_RF_TUNER_FREQUENCY)
            v = t.frequencyKHz;
        else if (id == TVX_KSPROPERTY_BDA_RF_TUNER_POLARITY)
            v = static_cast<uint32_t>(t.polarisation);
        else
            hr = E_PROP_ID_UNSUPPORTED;
        if (hr == S_OK) {
            if (!d || dataLen < 4) {
                hr = E_INVALIDARG;
            } else {
                memcpy(d, &v, 4);
                written = 4;
            }
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD) && VendorSetOffered()) {
        if (id != 0) {
            hr = E_PROP_ID_UNSUPPORTED;
        } else if (!d || dataLen < sizeof m_vendorReply) {
            hr = E_INVALIDARG;
        } else {
            // Reading does not use the reply up; further calls return the same bytes until another
            // Set succeeds.
            memcpy(d, &m_vendorReply, sizeof m_vendorReply);
            written = sizeof m_vendorReply;
            hr = S_OK;
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_DVBT_CMD) && m_dvbtCommands) {
        if (id != 0) {
            hr = E_PROP_ID_UNSUPPORTED;
        } else {
            // The command in the instance block (the reply buffer may come
            // cleared), else in the property block; the answer goes to the latter.
            TvxDvbtCmdBlock b;
            const bool inInstance = inst && instLen >= sizeof b;
            // Room for the whole answer is checked before the transfer, even when the command came
            // in the instance block, so the card is not read for an answer that could not be
            // returned.
            hr = SimTakeBlock(inInstance ? inst : d, inInstance ? instLen : dataLen, &b) && d && dataLen >= sizeof b
                     ? DvbtCommand(true, &b)
                     : E_INVALIDARG;
            if (hr == S_OK)
                SimGiveBlock(b, d, &written);
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_DISEQC) && HasFrontEnd() && Satellite()) {
        hr = E_PROP_ID_UNSUPPORTED; // commands only
    }
    if (returned)
        *returned = written;
    // Passes the bytes written and not the buffer size, so a failed call is recorded with a length
    // of 0.
    Record(SimPropertyCallLine("Get", set, id, inst, instLen, data, written, hr));
    return hr;
}

// Repeats the conditions of Set and Get branch by branch; a change to which sets or ids they take
// must be made here as well.
STDMETHODIMP CSimBdaCardFilter::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (!support)
        return E_POINTER;
    *support = 0;
    const DWORD both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    if (IsEqualGUID(set, TVX_KSPROPSETID_BdaFrequencyFilter) && HasFrontEnd()) {
        if (id != TVX_KSPROPERTY_BDA_RF_TUNER_FREQUENCY && id != TVX_KSPROPERTY_BDA_RF_TUNER_POLARITY &&
            id != TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH)
            return E_PROP_ID_UNSUPPORTED;
        *support = both;
    } else if ((IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD) && VendorSetOffered()) ||
               (IsEqualGUID(set, PROPSETID_TVX_DVBT_CMD) && m_dvbtCommands)) {
        if (id != 0)
            return E_PROP_ID_UNSUPPORTED;
        *support = both;
    } else if (IsEqualGUID(set, PROPSETID_TVX_DISEQC) && HasFrontEnd() && Satellite()) {
        if (id != 0)
            return E_PROP_ID_UNSUPPORTED;
        *support = KSPROPERTY_SUPPORT_SET;
    } else {
        return E_PROP_SET_UNSUPPORTED;
    }
    return S_OK;
}

} // namespace simbda
