// The property sets of the card filters: the tuner set, the video decoder's
// standard, and each family's vendor sets on its capture filter, all onto
// the card's bus. Every block's size is checked before it is read; every
// call is recorded.
#include <cstdio>
#include <cstring>

#include "SimCardFilter.h"
#include "SimFilterSupport.h"
#include "TvxPropertySets.h"

namespace {

constexpr DWORD kRecordedBytes = 64; // of each block, in the record

// Which vendor sets a family's capture filter has.
enum : unsigned {
    SET_BDA_I2C = 1,     // PROPSETID_TVX_BDA_I2C and PROPSETID_TVX_GPIO
    SET_I2C = 2,         // PROPSETID_TVX_I2C with the register block (M630)
    SET_I2C2 = 4,        // PROPSETID_TVX_I2C2 (4417x)
    SET_I2C_BYTE = 8,    // PROPSETID_TVX_I2C_BYTE and _I2C_BLOCK (W series, W350)
    SET_REGISTER = 16,   // PROPSETID_TVX_REGISTER 2 and 6 (W series, W350)
    SET_USB = 32,        // PROPSETID_TVX_USB_CTRL (USB devices)
    SET_IR_START = 64,   // PROPSETID_TVX_IR_START_POLL (4417x)
    SET_IR_CODE4 = 128,  // PROPSETID_TVX_IR_CODE4 (M630)
    SET_IR_CODE32 = 256, // PROPSETID_TVX_IR_CODE32 (W series, W350)
};

// The keyword decides before the bus type does; a USB family gets SET_USB only if no keyword
// matched, and SET_BDA_I2C is left for the rest. Without a family no bit is set, and VendorSupport
// then knows only the vendor command set.
unsigned FamilySets(const SimCardFamily* family)
{
    if (!family)
        return 0;
    const std::string k = family->keyword;
    if (k == "m630")
        return SET_I2C | SET_IR_CODE4;
    if (k == "4417x")
        return SET_I2C2 | SET_IR_START;
    if (k == "wseries" || k == "w350")
        return SET_I2C_BYTE | SET_REGISTER | SET_IR_CODE32;
    if (family->bus == SIM_BUS_USB)
        return SET_USB;
    return SET_BDA_I2C;
}

// Operation words of a register read: VendorSet accepts only the select word and VendorGet only
// the read word.
constexpr uint32_t kRegisterSelect = 0x30000001, kRegisterRead = 0x30000003;

// memcpy is used because the offset need not be aligned for a uint32_t. There is no bounds check:
// the caller must already know that the block reaches at least to at + 4. The same holds for
// PutField.
uint32_t Field(const uint8_t* block, size_t at)
{
    uint32_t v;
    memcpy(&v, block + at, 4);
    return v;
}

void PutField(uint8_t* block, size_t at, uint32_t v)
{
    memcpy(block + at, &v, 4);
}

// A BDA I2C call's instance block and the bytes it points at.
struct BdaI2CCall {
    TvxBdaI2CInstance block;
    const uint8_t* sub = nullptr;
    uint8_t* buffer = nullptr;
    uint32_t subLength = 0, length = 0;
};

// The instance block is copied first and unpacked only if that worked. After false the call may be
// partly filled and must not be used.
bool TakeBdaI2C(const void* inst, DWORD instLen, BdaI2CCall* call)
{
    return SimTakeBlock(inst, instLen, &call->block) &&
           TvxBdaI2CUnpack(call->block, &call->sub, &call->subLength, &call->buffer, &call->length);
}

// The W-series cards' lines through register property 2: the W350's
// 328-byte block (line at 56, level at 44 to set, 68 read back) and the W
// series' 96-byte block (bank at 92 and bit, line 23 as 17; level byte 52
// to set, the bank's levels at 72 read back). Enabling commands only answer.
HRESULT LineBlock(CSimCardShared& card, bool get, uint8_t* d, DWORD size, DWORD* returned)
{
    // The exact size chooses the layout, so it has to be tested before any field is read. The
    // furthest field of the smaller block, at 92, ends right at byte 96.
    if (!d || (size != 328 && size != 96))
        return E_INVALIDARG;
    // The operation word is the first field behind the 24-byte property header in both layouts.
    const uint32_t op = Field(d, 24);
    if (size == 328) {
        const uint32_t line = Field(d, 56);
        if (get) {
            uint8_t level = 0;
            // Reading takes one operation word only; a line the bus does not have gives the same
            // E_INVALIDARG as a wrong word.
            if (op != 0x1000000B || !card.With([&](SimCardBus& bus) { return bus.GetLine(line, &level); }))
                return E_INVALIDARG;
            PutField(d, 68, level);
            *returned = size;
            return S_OK;
        }
        if (op == 6 || op == 0x1000000B)
            return S_OK;
        if (op != 11)
            return E_INVALIDARG;
        // Any value but zero counts as high; the bus is given only 0 or 1.
        const uint8_t level = Field(d, 44) ? 1 : 0;
        return card.With([&](SimCardBus& bus) { return bus.SetLine(line, level); }) ? S_OK : E_INVALIDARG;
    }
    const uint32_t bank = Field(d, 92);
    if (bank > 2)
        return E_INVALIDARG;
    auto lineOf = [bank](uint32_t bit) {
        const uint32_t line = bank * 8 + bit;
        return line == 17 ? 23u : line;
    };
    if (get) {
        if (op != 0x1000000E)
            return E_INVALIDARG;
        uint32_t levels = 0;
        card.With([&](SimCardBus& bus) {
            for (uint32_t bit = 0; bit < 8; ++bit) {
                uint8_t level = 0;
                if (bus.GetLine(lineOf(bit), &level) && level)
                    levels |= 1u << bit;
            }
            return 0;
        });
        PutField(d, 72, levels);
        *returned = size;
        return S_OK;
    }
    if (op == 9 || op == 0x1000000E)
        return S_OK;
    // The field at 60 is the bit within the bank, so it must be checked against 7 before lineOf
    // uses it; 8 would run into the next bank.
    if (op != 14 || Field(d, 60) > 7)
        return E_INVALIDARG;
    // The level is a single byte here, where the 328-byte block has a 32-bit field.
    const uint8_t level = d[52] ? 1 : 0;
    return card.With([&](SimCardBus& bus) { return bus.SetLine(lineOf(Field(d, 60)), level); }) ? S_OK : E_INVALIDARG;
}

// The M630 and W-series receivers' reply to a request byte: the start-up
// probe (0x3F) shows the state bit (bit 6) unless the card is told not to;
// a poll (0xFF) answers the next key with bit 6 clear, else the bit alone.
uint8_t IrCodeReply(SimCardBus& bus, uint8_t request)
{
    uint8_t code = 0;
    // The probe answers without taking a key, so a waiting key is still there for the next poll.
    if (request == 0x3F)
        return bus.IrFault(SIM_IR_NO_STATE_BIT) ? 0x00 : 0x40;
    // Any request byte other than 0x3F ends up here. IrTake removes the key, so each one is
    // reported once. A code of 0x45 is answered as 0x05, and 0x40 means no key.
    return bus.IrTake(&code) ? static_cast<uint8_t>(code & 0x3F) : 0x40;
}

// The sets through which a remote control can be read, in one family or another. Some of them
// carry other traffic too, so VendorGet narrows the choice before it lets a receiver fault fail a
// call.
bool IsIrSet(REFGUID set)
{
    return IsEqualGUID(set, PROPSETID_TVX_IR_START_POLL) || IsEqualGUID(set, PROPSETID_TVX_IR_CODE4) ||
           IsEqualGUID(set, PROPSETID_TVX_IR_CODE32) || IsEqualGUID(set, PROPSETID_TVX_GPIO) ||
           IsEqualGUID(set, PROPSETID_TVX_USB_CTRL) || IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD);
}

} // namespace

STDMETHODIMP CSimCardFilter::Set(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen)
{
    // This result stands when no branch takes the set, which includes a vendor set on a card that
    // is not open.
    HRESULT hr = E_PROP_SET_UNSUPPORTED;
    bool handled = false;
    if (IsEqualGUID(set, PROPSETID_TUNER) && (m_role == SIM_ROLE_TUNER || m_role == SIM_ROLE_CAPTURE)) {
        // TunerSet relies on this lock. It ends with the branch, before Record is called.
        CAutoLock lock(&m_propLock);
        hr = TunerSet(id, data, dataLen);
        handled = true;
    } else if (IsEqualGUID(set, PROPSETID_VIDCAP_VIDEODECODER) && m_role == SIM_ROLE_CAPTURE) {
        handled = true;
        // The standard is the only decoder property that can be set; QuerySupported offers the
        // status for reading only.
        if (id != KSPROPERTY_VIDEODECODER_STANDARD)
            hr = E_PROP_ID_UNSUPPORTED;
        else if (!data || dataLen < sizeof(KSPROPERTY_VIDEODECODER_S))
            hr = E_INVALIDARG;
        else
            hr = put_TVFormat(static_cast<long>(static_cast<KSPROPERTY_VIDEODECODER_S*>(data)->Value));
    } else if (VendorRole(set) && m_shared.IsOpen()) {
        // Called without m_propLock; VendorSet takes it itself for the moment it stores a vendor
        // reply.
        hr = VendorSet(set, id, inst, instLen, data, dataLen, &handled);
    }
    // A plain filter matches none of the branches above, so its calls leave no line. On the other
    // roles even a call for an unsupported set is recorded.
    if (handled || m_role != SIM_ROLE_PLAIN)
        Record(SimPropertyCallLine("Set", set, id, inst, instLen, data, dataLen, hr, kRecordedBytes));
    return hr;
}

STDMETHODIMP CSimCardFilter::Get(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                                 DWORD* returned)
{
    HRESULT hr = E_PROP_SET_UNSUPPORTED;
    DWORD written = 0;
    bool handled = false;
    if (IsEqualGUID(set, PROPSETID_TUNER) && (m_role == SIM_ROLE_TUNER || m_role == SIM_ROLE_CAPTURE)) {
        CAutoLock lock(&m_propLock);
        hr = TunerGet(id, data, dataLen, &written);
        handled = true;
    } else if (IsEqualGUID(set, PROPSETID_VIDCAP_VIDEODECODER) && m_role == SIM_ROLE_CAPTURE) {
        handled = true;
        long standard = 0, lines = 0, locked = 0;
        if (id == KSPROPERTY_VIDEODECODER_STANDARD || id == KSPROPERTY_VIDEODECODER_STATUS) {
            // The size needed depends on the property, and on success exactly this size is
            // reported as written.
            const DWORD need = id == KSPROPERTY_VIDEODECODER_STANDARD ? sizeof(KSPROPERTY_VIDEODECODER_S)
                                                                      : sizeof(KSPROPERTY_VIDEODECODER_STATUS_S);
            if (!data || dataLen < need) {
                hr = E_INVALIDARG;
            } else if (SUCCEEDED(hr = get_TVFormat(&standard))) {
                if (id == KSPROPERTY_VIDEODECODER_STANDARD) {
                    static_cast<KSPROPERTY_VIDEODECODER_S*>(data)->Value = static_cast<ULONG>(standard);
                } else {
                    // Reached only after get_TVFormat succeeded, so for the status property too a
                    // failure there leaves the caller's block untouched.
                    get_NumberOfLines(&lines);
                    get_HorizontalLocked(&locked);
                    auto* s = static_cast<KSPROPERTY_VIDEODECODER_STATUS_S*>(data);
                    s->NumberOfLines = static_cast<ULONG>(lines);
                    s->SignalLocked = static_cast<ULONG>(locked);
                }
                written = need;
            }
        } else {
            hr = E_PROP_ID_UNSUPPORTED;
        }
    } else if (VendorRole(set) && m_shared.IsOpen()) {
        hr = VendorGet(set, id, inst, instLen, data, dataLen, &written, &handled);
    }
    // A failed call reports zero bytes, whatever a branch had put into written.
    if (returned)
        *returned = SUCCEEDED(hr) ? written : 0;
    // After a failure the length is recorded as 0, since the buffer then holds no answer.
    if (handled || m_role != SIM_ROLE_PLAIN)
        Record(
            SimPropertyCallLine("Get", set, id, inst, instLen, data, SUCCEEDED(hr) ? written : 0, hr, kRecordedBytes));
    return hr;
}

STDMETHODIMP CSimCardFilter::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (!support)
        return E_POINTER;
    *support = 0;
    const DWORD both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    if (IsEqualGUID(set, PROPSETID_TUNER) && (m_role == SIM_ROLE_TUNER || m_role == SIM_ROLE_CAPTURE)) {
        // The ids are compared as a range, so STATUS has to stay the highest one that TunerSet and
        // TunerGet deal with.
        if (id > KSPROPERTY_TUNER_STATUS)
            return E_PROP_ID_UNSUPPORTED;
        *support = id == KSPROPERTY_TUNER_CAPS || id == KSPROPERTY_TUNER_MODE_CAPS || id == KSPROPERTY_TUNER_STATUS
                       ? KSPROPERTY_SUPPORT_GET
                       : both;
        return S_OK;
    }
    if (IsEqualGUID(set, PROPSETID_VIDCAP_VIDEODECODER) && m_role == SIM_ROLE_CAPTURE) {
        if (id == KSPROPERTY_VIDEODECODER_STANDARD)
            *support = both;
        else if (id == KSPROPERTY_VIDEODECODER_STATUS)
            *support = KSPROPERTY_SUPPORT_GET;
        else
            return E_PROP_ID_UNSUPPORTED;
        return S_OK;
    }
    if (!VendorRole(set))
        return E_PROP_SET_UNSUPPORTED;
    // This has to come before VendorSupport, which does not know the M630's set for this family.
    // For the same reason Set and Get still refuse the set that is answered here.
    if ((FamilySets(m_card.family) & SET_I2C2) && IsEqualGUID(set, PROPSETID_TVX_I2C)) {
        // The 4417x driver answers support queries of the M630's set as the
        // M630 does, although its transfers take the second set.
        *support = id == 0 || id == 6 ? KSPROPERTY_SUPPORT_SET : id == 1 || id == 5 ? KSPROPERTY_SUPPORT_GET : 0;
        return *support ? S_OK : E_PROP_ID_UNSUPPORTED;
    }
    // known separates the two refusals: a set the family lacks gives E_PROP_SET_UNSUPPORTED, a
    // known set with an unused id gives E_PROP_ID_UNSUPPORTED.
    bool known = false;
    *support = VendorSupport(set, id, &known);
    if (!known)
        return E_PROP_SET_UNSUPPORTED;
    // The simulated refusal applies only to a set the family really has. A card that is not open
    // has no bus to ask and answers from the table alone.
    if (IsIrSet(set) && m_shared.IsOpen() &&
        m_shared.With([](SimCardBus& bus) { return bus.IrFault(SIM_IR_REFUSE_SUPPORT); })) {
        *support = 0;
        return E_FAIL;
    }
    return *support ? S_OK : E_PROP_ID_UNSUPPORTED;
}

// The capture filter has the vendor sets; a USB tuner's TV tuner filter the
// vendor command set too.
bool CSimCardFilter::VendorRole(REFGUID set) const
{
    // True for the capture filter whatever the set is; whether the set exists is left to
    // VendorSupport. The family pointer is tested before its bus is read.
    return m_role == SIM_ROLE_CAPTURE ||
           (m_role == SIM_ROLE_TUNER && m_card.family && m_card.family->bus == SIM_BUS_USB &&
            IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD));
}

// The one table of which ids each family can get and set. QuerySupported reports it, and VendorSet
// and VendorGet check it before doing anything, so a new property must be entered here or it is
// not reached. Zero with known true means that the set is there but the id is not.
DWORD CSimCardFilter::VendorSupport(REFGUID set, DWORD id, bool* known)
{
    const unsigned sets = FamilySets(m_card.family);
    const DWORD get = KSPROPERTY_SUPPORT_GET, put = KSPROPERTY_SUPPORT_SET, both = get | put;
    *known = true;
    // Tested before the family's bits, so this set is known for every family and even without one.
    if (IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD))
        return id == 0 ? both : 0;
    if ((sets & SET_BDA_I2C) && (IsEqualGUID(set, PROPSETID_TVX_BDA_I2C) || IsEqualGUID(set, PROPSETID_TVX_GPIO)))
        return id == 0 ? both : 0;
    if ((sets & SET_I2C) && IsEqualGUID(set, PROPSETID_TVX_I2C))
        return id == 0 || id == 6 ? put : id == 1 || id == 5 ? get : 0;
    if ((sets & SET_I2C2) && IsEqualGUID(set, PROPSETID_TVX_I2C2))
        return id == 0 || id == 10 ? put : id == 1 ? get : 0;
    if ((sets & SET_I2C_BYTE) &&
        (IsEqualGUID(set, PROPSETID_TVX_I2C_BYTE) || IsEqualGUID(set, PROPSETID_TVX_I2C_BLOCK)))
        return id == 0 ? both : 0;
    if ((sets & SET_REGISTER) && IsEqualGUID(set, PROPSETID_TVX_REGISTER))
        return id == 6 || id == 2 ? both : 0;
    // Polling is a get on id 0 and the receiver commands are a set on id 1, so neither direction
    // works on the other's id.
    if ((sets & SET_IR_START) && IsEqualGUID(set, PROPSETID_TVX_IR_START_POLL))
        return id == 0 ? get : id == 1 ? put : 0;
    if (((sets & SET_IR_CODE4) && IsEqualGUID(set, PROPSETID_TVX_IR_CODE4)) ||
        ((sets & SET_IR_CODE32) && IsEqualGUID(set, PROPSETID_TVX_IR_CODE32)))
        return id == 0 ? get : 0;
    if ((sets & SET_USB) && IsEqualGUID(set, PROPSETID_TVX_USB_CTRL))
        return id == TVX_USB_CTRL_BANDWIDTH ? put
               : id == TVX_USB_CTRL_IR || id == TVX_USB_CTRL_AUDIO || id == TVX_USB_CTRL_LOCK ||
                       id == TVX_USB_CTRL_LEVEL
                   ? get
                   : 0;
    *known = false;
    return 0;
}

HRESULT CSimCardFilter::VendorSet(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                                  bool* handled)
{
    bool known = false;
    // Ids that cannot be set are turned away here, which lets the branches below leave most ids
    // unchecked.
    const DWORD support = VendorSupport(set, id, &known);
    *handled = known;
    if (!known)
        return E_PROP_SET_UNSUPPORTED;
    if (!(support & KSPROPERTY_SUPPORT_SET))
        return E_PROP_ID_UNSUPPORTED;
    // Asked only after the table, so an unsupported property keeps its own error code even while
    // the bus refuses sets.
    if (m_shared.With([](SimCardBus& bus) { return bus.RefusesSets(); }))
        return E_FAIL;
    const auto* d = static_cast<const uint8_t*>(data);
    if (IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD)) {
        // The request may come as the data or, when there is no data pointer, as the instance
        // block; the size is taken from the same one.
        const uint8_t* block = d ? d : static_cast<const uint8_t*>(inst);
        const DWORD size = d ? dataLen : instLen;
        if (!block || size < sizeof(TvxVendorCmdBlock))
            return E_INVALIDARG;
        TvxVendorCmdBlock request;
        memcpy(&request, block, sizeof request);
        // A length beyond the data array is cut to the array's size and not refused.
        const uint32_t length = request.length < sizeof request.data ? request.length : sizeof request.data;
        TvxVendorCmdBlock reply{};
        memcpy(reply.set, &PROPSETID_TVX_VENDOR_CMD, sizeof reply.set);
        if (!m_shared.With(
                [&](SimCardBus& bus) { return bus.VendorCommand(request.data, length, reply.data, &reply.length); }))
            return E_FAIL;
        // The bus has finished by now; the lock covers only the exchange of the kept reply, which
        // a later Get hands out. If the command fails, the previous reply stays.
        CAutoLock lock(&m_propLock);
        m_vendorReply = reply;
        return S_OK;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_BDA_I2C)) {
        BdaI2CCall c;
        if (!TakeBdaI2C(inst, instLen, &c))
            return E_INVALIDARG;
        // The sub-address and the data go out as one write. A sub-address of 0x10 with the data
        // 0x01 0x02 is sent as 10 01 02.
        std::vector<uint8_t> bytes(c.sub, c.sub + c.subLength);
        bytes.insert(bytes.end(), c.buffer, c.buffer + c.length);
        const int r =
            m_shared.With([&](SimCardBus& bus) { return bus.Write(c.block.address, bytes.data(), bytes.size()); });
        return r == SIM_BUS_OK ? S_OK : E_FAIL;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_GPIO)) {
        if (!inst || instLen < sizeof(TvxGpioInstance) || !d || dataLen < 1)
            return E_INVALIDARG;
        // The line number is the first four bytes of the instance block, while the level is the
        // first byte of the data.
        uint32_t line = 0;
        memcpy(&line, inst, 4);
        const uint8_t level = d[0];
        return m_shared.With([&](SimCardBus& bus) { return bus.SetLine(line, level ? 1 : 0); }) ? S_OK : E_INVALIDARG;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_I2C) || IsEqualGUID(set, PROPSETID_TVX_I2C2)) {
        // The table lets id 6 through only for the first set and id 10 only for the second. What
        // is left after this block is id 0, the plain write, which both share.
        if (id == 6 || id == 10) {
            if (id == 10) {
                // The 4417x capture run state: a 16-bit value, only recorded.
                return d && dataLen >= 2 ? S_OK : E_INVALIDARG;
            }
            TvxI2CRegisterBlock reg;
            if (!SimTakeBlock(d, dataLen, &reg))
                return E_INVALIDARG;
            return m_shared.With([&](SimCardBus& bus) { return bus.WriteRegister(reg.address, reg.value); }) ? S_OK
                                                                                                             : E_FAIL;
        }
        TvxI2CCommandBlock b;
        if (!SimTakeBlock(d, dataLen, &b))
            return E_INVALIDARG;
        // The count comes from the caller and must be checked before the bus is told to use that
        // many bytes of the array.
        if (b.count > sizeof b.data)
            return E_INVALIDARG;
        // Bit 0 of an I2C address byte gives the direction, so it is cleared for the device
        // address: 0xC3 becomes 0xC2.
        const int r = m_shared.With([&](SimCardBus& bus) { return bus.Write(b.address & 0xFE, b.data, b.count); });
        return r == SIM_BUS_OK ? S_OK : E_FAIL;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_I2C_BYTE)) {
        TvxI2CByteBlock b;
        if (!SimTakeBlock(d, dataLen, &b))
            return E_INVALIDARG;
        // The register number goes out first and its value follows in the same write.
        const uint8_t bytes[2] = {b.reg, b.value};
        const int r =
            m_shared.With([&](SimCardBus& bus) { return bus.Write(static_cast<uint8_t>(b.address & 0xFE), bytes, 2); });
        return r == SIM_BUS_OK ? S_OK : E_FAIL;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_I2C_BLOCK)) {
        TvxI2CTransferBlock b;
        if (!SimTakeBlock(d, dataLen, &b))
            return E_INVALIDARG;
        if (b.dataLength > sizeof b.data)
            return E_INVALIDARG;
        std::vector<uint8_t> bytes;
        // subLength only says whether there is a sub-address. Any value but zero sends the one
        // byte in sub.
        if (b.subLength)
            bytes.push_back(b.sub);
        bytes.insert(bytes.end(), b.data, b.data + b.dataLength);
        const int r = m_shared.With([&](SimCardBus& bus) {
            return bus.Write(static_cast<uint8_t>(b.address & 0xFE), bytes.data(), bytes.size());
        });
        return r == SIM_BUS_OK ? S_OK : E_FAIL;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_REGISTER) && id == 2) {
        // Setting a line reports no size, but LineBlock needs somewhere to point.
        DWORD unused = 0;
        return LineBlock(m_shared, false, static_cast<uint8_t*>(data), dataLen, &unused);
    }
    if (IsEqualGUID(set, PROPSETID_TVX_REGISTER)) {
        // Selecting a register to read: only the operation word is checked.
        TvxRegisterReadBlock b;
        if (!SimTakeBlock(inst, instLen, &b))
            return E_INVALIDARG;
        // Nothing is remembered from the selection, as the read in VendorGet brings its own
        // address.
        return b.operation == kRegisterSelect ? S_OK : E_INVALIDARG;
    }
    // The value is checked for its size and has no further effect. The table lets only the
    // bandwidth id get this far.
    if (IsEqualGUID(set, PROPSETID_TVX_USB_CTRL))
        return d && dataLen >= 4 ? S_OK : E_INVALIDARG;
    if (IsEqualGUID(set, PROPSETID_TVX_IR_START_POLL)) {
        // Receiver commands: 1 start, 2 close, 3 acknowledge the waiting key.
        if (!d || dataLen < 1 || d[0] < 1 || d[0] > 3)
            return E_INVALIDARG;
        return m_shared.With([&](SimCardBus& bus) {
            // A refused start returns before SetIrStarted, so the receiver keeps the state it had.
            if (d[0] == 1 && bus.IrFault(SIM_IR_REFUSE_INIT))
                return E_FAIL;
            uint8_t code = 0;
            // Acknowledging takes the key off and drops its code; the poll in VendorGet only looks
            // at it. The started state is not changed.
            if (d[0] == 3)
                bus.IrTake(&code);
            else
                bus.SetIrStarted(d[0] == 1);
            return S_OK;
        });
    }
    // Reached only if VendorSupport allows setting a property that has no branch above.
    return E_PROP_ID_UNSUPPORTED;
}

HRESULT CSimCardFilter::VendorGet(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                                  DWORD* returned, bool* handled)
{
    bool known = false;
    const DWORD support = VendorSupport(set, id, &known);
    *handled = known;
    if (!known)
        return E_PROP_SET_UNSUPPORTED;
    if (!(support & KSPROPERTY_SUPPORT_GET))
        return E_PROP_ID_UNSUPPORTED;
    auto* d = static_cast<uint8_t*>(data);
    if (IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD)) {
        if (!d || dataLen < sizeof(TvxVendorCmdBlock))
            return E_INVALIDARG;
        // Gives the reply of the last vendor command that succeeded; reading does not clear it.
        // The lock keeps VendorSet from replacing the reply during the copy.
        CAutoLock lock(&m_propLock);
        memcpy(d, &m_vendorReply, sizeof m_vendorReply);
        *returned = sizeof m_vendorReply;
        return S_OK;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_BDA_I2C)) {
        BdaI2CCall c;
        if (!TakeBdaI2C(inst, instLen, &c))
            return E_INVALIDARG;
        // The bytes read go straight to the buffer named by the instance block. The data block is
        // not filled; it only decides whether its size is reported as returned.
        const int r = m_shared.With([&](SimCardBus& bus) {
            return bus.ReadAt(c.block.address & 0xFE, c.sub, c.subLength, c.buffer, c.length);
        });
        *returned = r == SIM_BUS_OK ? (d && dataLen >= sizeof(TvxBdaI2CData) ? sizeof(TvxBdaI2CData) : 0) : 0;
        return r == SIM_BUS_OK ? S_OK : E_FAIL;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_GPIO)) {
        if (!inst || instLen < sizeof(TvxGpioInstance) || !d || dataLen < 1)
            return E_INVALIDARG;
        uint32_t line = 0;
        memcpy(&line, inst, 4);
        uint8_t level = 0;
        if (!m_shared.With([&](SimCardBus& bus) { return bus.GetLine(line, &level); }))
            return E_INVALIDARG;
        d[0] = level;
        *returned = 1;
        return S_OK;
    }
    // Has to stand before the next branch, which would take id 5 for a plain I2C read and use the
    // wrong block layout.
    if (IsEqualGUID(set, PROPSETID_TVX_I2C) && id == 5) {
        TvxI2CRegisterBlock reg;
        if (!SimTakeBlock(d, dataLen, &reg))
            return E_INVALIDARG;
        // The value is read into the local copy, and the whole block goes back only on success.
        if (!m_shared.With([&](SimCardBus& bus) { return bus.ReadRegister(reg.address, &reg.value); }))
            return E_FAIL;
        return SimGiveBlock(reg, d, returned);
    }
    if (IsEqualGUID(set, PROPSETID_TVX_I2C) || IsEqualGUID(set, PROPSETID_TVX_I2C2)) {
        TvxI2CCommandBlock b;
        if (!SimTakeBlock(d, dataLen, &b))
            return E_INVALIDARG;
        if (b.count > sizeof b.data)
            return E_INVALIDARG;
        // A read without a sub-address, unlike the ReadAt calls below. The count was checked above
        // because the bus fills the array.
        const int r = m_shared.With([&](SimCardBus& bus) { return bus.Read(b.address & 0xFE, b.data, b.count); });
        return r == SIM_BUS_OK ? SimGiveBlock(b, d, returned) : E_FAIL;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_I2C_BYTE)) {
        TvxI2CByteBlock b;
        if (!SimTakeBlock(d, dataLen, &b))
            return E_INVALIDARG;
        // The register number is sent as a one-byte sub-address and one byte is read back, all in
        // one bus call.
        const int r = m_shared.With([&](SimCardBus& bus) {
            return bus.ReadAt(static_cast<uint8_t>(b.address & 0xFE), &b.reg, 1, &b.value, 1);
        });
        return r == SIM_BUS_OK ? SimGiveBlock(b, d, returned) : E_FAIL;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_I2C_BLOCK)) {
        TvxI2CTransferBlock b;
        if (!SimTakeBlock(d, dataLen, &b))
            return E_INVALIDARG;
        if (b.dataLength > sizeof b.data)
            return E_INVALIDARG;
        // As in VendorSet, subLength is only a yes or no: one sub-address byte or none.
        const int r = m_shared.With([&](SimCardBus& bus) {
            return bus.ReadAt(static_cast<uint8_t>(b.address & 0xFE), &b.sub, b.subLength ? 1 : 0, b.data,
                              b.dataLength);
        });
        return r == SIM_BUS_OK ? SimGiveBlock(b, d, returned) : E_FAIL;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_REGISTER) && id == 2)
        return LineBlock(m_shared, true, d, dataLen, returned);
    if (IsEqualGUID(set, PROPSETID_TVX_REGISTER)) {
        TvxRegisterReadBlock b;
        // The request comes in the instance block and the answer goes to the data, so both have to
        // be large enough before the register is read.
        if (!SimTakeBlock(inst, instLen, &b) || !d || dataLen < sizeof b)
            return E_INVALIDARG;
        if (b.operation != kRegisterRead)
            return E_INVALIDARG;
        uint32_t value = 0;
        if (!m_shared.With([&](SimCardBus& bus) { return bus.ReadRegister(b.address, &value); }))
            return E_FAIL;
        // The answer starts zeroed, so fields other than these three do not repeat what the caller
        // sent.
        TvxRegisterReadBlock out{};
        out.operation = b.operation;
        out.address = b.address;
        out.value = value;
        return SimGiveBlock(out, d, returned);
    }
    // A simulated receiver failure makes the key polls fail. Of the USB control set only the IR
    // property is affected; its audio, lock and level values are still answered.
    if (IsIrSet(set) && !IsEqualGUID(set, PROPSETID_TVX_GPIO) && !IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD) &&
        (!IsEqualGUID(set, PROPSETID_TVX_USB_CTRL) || id == TVX_USB_CTRL_IR) &&
        m_shared.With([](SimCardBus& bus) { return bus.IrFault(SIM_IR_FAIL_GETS); }))
        return E_FAIL;
    if (IsEqualGUID(set, PROPSETID_TVX_IR_START_POLL)) {
        // A started receiver shows the waiting key until it is acknowledged;
        // codes from 0x20 up come as 0x40 and more.
        TvxIrStartPollBlock b{};
        if (!d || dataLen < sizeof b)
            return E_INVALIDARG;
        m_shared.With([&](SimCardBus& bus) {
            uint8_t code = 0;
            // The key is only looked at, so repeated polls show it until command 3 takes it off.
            // With the receiver not started or no key waiting, the block goes back zeroed with
            // success. A code of 0x1F is shown as it is, 0x21 as 0x41.
            if (bus.IrStarted() && bus.IrPeek(&code)) {
                b.present = 1;
                b.code = static_cast<uint8_t>(code >= 0x20 ? code + 0x20 : code);
            }
            return 0;
        });
        return SimGiveBlock(b, d, returned);
    }
    if (IsEqualGUID(set, PROPSETID_TVX_IR_CODE4) || IsEqualGUID(set, PROPSETID_TVX_IR_CODE32)) {
        const bool four = IsEqualGUID(set, PROPSETID_TVX_IR_CODE4);
        const DWORD need = four ? 4 : 32;
        // The request byte and the reply share one place: the start of the 4-byte block, or just
        // behind the first 24 bytes of the 32-byte one.
        const DWORD at = four ? 0 : 24;
        if (!d || dataLen < need)
            return E_INVALIDARG;
        // Read before the same byte is overwritten with the reply; the rest of the caller's block
        // is left alone.
        const uint8_t request = d[at];
        d[at] = m_shared.With([&](SimCardBus& bus) { return IrCodeReply(bus, request); });
        *returned = need;
        return S_OK;
    }
    if (IsEqualGUID(set, PROPSETID_TVX_USB_CTRL)) {
        if (!d || dataLen < 4)
            return E_INVALIDARG;
        uint32_t value = 0;
        if (id == TVX_USB_CTRL_AUDIO) {
            // Depends on the family's keyword alone and not on the bus; a card without a family
            // answers 0.
            value = m_card.family && std::string(m_card.family->keyword) == "pulse" ? 0xB2 : 0x00;
        } else if (id == TVX_USB_CTRL_IR) {
            // Bit 2 clear while a key is there; code bits 0-5 on bits 0, 4, 5, 9, 10, 12.
            value = m_shared.With([](SimCardBus& bus) {
                uint8_t c = 0;
                if (!bus.IrTake(&c))
                    return 0x4u;
                // Code 0x2B has bits 0, 1, 3 and 5 set, which become 0x1, 0x10, 0x200 and 0x1000,
                // together 0x1211. No code bit lands on bit 2, so a key cannot be mistaken for the
                // empty answer 0x4. IrTake has removed the key, so the next poll shows the one
                // after it.
                return (c & 1u) | ((c & 6u) << 3) | ((c & 0x18u) << 6) | ((c & 0x20u) << 7);
            });
        } else if (id == TVX_USB_CTRL_LOCK || id == TVX_USB_CTRL_LEVEL)
            value = m_shared.With([](SimCardBus& bus) { return bus.Station(nullptr) != nullptr; })
                        ? (id == TVX_USB_CTRL_LOCK ? 1u : 100u)
                        : 0u;
        // Copied as bytes because the caller's buffer need not be aligned for a uint32_t.
        memcpy(d, &value, 4);
        *returned = 4;
        return S_OK;
    }
    return E_PROP_ID_UNSUPPORTED;
}
