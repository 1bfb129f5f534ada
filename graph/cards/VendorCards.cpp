/*
 * Reaches the I2C bus and the GPIO lines of several tuner card families by sending property
 * requests to their DirectShow filters. A constructor normally looks the filter up by friendly
 * name, and by card when a device path is given, and keeps its property interface. Open then
 * reports whether that worked, in some families after asking the driver which requests it
 * supports. Transfers pack address, sub-address and data into the family's own block and send it
 * through that interface with Get or Set. A request that does not fit the block is refused before
 * the driver sees it, and a failed read leaves the caller's buffer as it was.
 */
#include "VendorCards.h"

#include <ks.h>
#include <ksmedia.h>
#ifndef __STREAMS__
#define __STREAMS__
#endif
#include <ksproxy.h>

#include <cstring>

#include "TvxPropertySets.h"

namespace {

// The R410 is looked up in this category; the other families here search the video input devices.
const GUID kBdaReceiverCategory = {0xFD0A5AF4, 0xB41D, 0x11D2, {0x9C, 0x95, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};

// Folds every success code, S_FALSE included, into CARD_OK, so callers lose the exact HRESULT.
int Result(HRESULT hr)
{
    return SUCCEEDED(hr) ? CARD_OK : CARD_FAILED;
}

} // namespace

std::wstring CardPathPart(const wchar_t* path)
{
    // A null path counts as an empty one, because a wstring must not be built from a null pointer.
    std::wstring p = path ? path : L"";
    // Cuts from the last "#{" on: \\?\PCI#X#3&1#{guid}\global becomes \\?\pci#x#3&1. A path
    // without that mark is kept whole.
    const size_t category = p.rfind(L"#{");
    if (category != std::wstring::npos)
        p.resize(category);
    if (!p.empty())
        CharLowerBuffW(&p[0], static_cast<DWORD>(p.size()));
    return p;
}

// Names are read from each moniker's property bag, and a filter is created only for a device that
// matches. The interface returned holds its own COM reference, which keeps the filter alive after
// the enumerator and moniker are gone.
TvxComPtr<IKsPropertySet> FindCaptureFilter(REFGUID category, const char* text, bool whole, const wchar_t* devicePath)
{
    // An empty card part means no card was asked for, and the name alone decides.
    const std::wstring card = devicePath && *devicePath ? CardPathPart(devicePath) : std::wstring();
    TvxComPtr<ICreateDevEnum> devices;
    if (FAILED(devices.CreateInstance(CLSID_SystemDeviceEnum, IID_ICreateDevEnum)))
        return nullptr;
    TvxComPtr<IEnumMoniker> monikers;
    // For a category without devices CreateClassEnumerator returns S_FALSE, which is a success
    // code, and gives no enumerator. The test must therefore be for S_OK and not SUCCEEDED.
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK || !monikers)
        return nullptr;
    // The walk goes on to the end: with several matching devices the last
    // one enumerated is driven.
    TvxComPtr<IKsPropertySet> found;
    TvxComPtr<IMoniker> moniker;
    const size_t textLength = strlen(text);
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        TvxComPtr<IPropertyBag> bag;
        bool match = false;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) {
            VARIANT v;
            VariantInit(&v);
            if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) {
                // The buffer starts as zeros and the conversion may fill at most 259 of its 260
                // bytes, so the text compared below is always terminated.
                char ansi[260] = {};
                WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, ansi, sizeof ansi - 1, nullptr, nullptr);
                // With whole false, "Zentavo M630 Video C" also accepts a longer name such as
                // "Zentavo M630 Video Capture".
                match = whole ? strcmp(ansi, text) == 0 : strncmp(ansi, text, textLength) == 0;
            }
            // Frees the name's string and empties the variant, which the second Read then uses
            // again.
            VariantClear(&v);
            if (match && !card.empty()) {
                match = SUCCEEDED(bag->Read(L"DevicePath", &v, nullptr)) && v.vt == VT_BSTR &&
                        CardPathPart(v.bstrVal) == card;
                VariantClear(&v);
            }
        }
        TvxComPtr<IBaseFilter> filter;
        // A match whose filter cannot be created skips the query, so an interface found earlier
        // stays in place.
        if (match && SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid())) &&
            FAILED(found.QueryFrom(filter, IID_IKsPropertySet)))
            found.Reset(); // a filter without the interface leaves none
    }
    return found;
}

// --- name-found families

CKsCardI2C::CKsCardI2C(REFGUID category, const char* text, bool whole, const wchar_t* devicePath)
    : m_pSet(FindCaptureFilter(category, text, whole, devicePath))
{
    // The search happens here and not in Open: the Open methods of the derived classes only test
    // this flag and the interface, some with a support query on top.
    m_bOpen = m_pSet ? 1 : 0;
}

CKsCardI2C::~CKsCardI2C()
{
    m_pSet.Reset();
    m_bOpen = 0;
}

// All wanted bits must be present. When GET and SET are both wanted, a driver that answers only
// GET gives false, and so does a failed query or a missing interface.
bool CKsCardI2C::Supports(REFGUID set, DWORD id, DWORD wanted) const
{
    DWORD support = 0;
    return Set() && SUCCEEDED(Set()->QuerySupported(set, id, &support)) && (support & wanted) == wanted;
}

CKsCardGpio::CKsCardGpio(const char* text, bool whole, const wchar_t* devicePath)
    : m_pSet(FindCaptureFilter(CLSID_VideoInputDeviceCategory, text, whole, devicePath))
{
    m_bOpen = m_pSet ? 1 : 0;
}

// Takes the place of the search when the interface is already at hand. A null pointer leaves the
// object closed.
CKsCardGpio::CKsCardGpio(IKsPropertySet* set) : m_pSet(set)
{
    m_bOpen = set ? 1 : 0;
}

bool CKsCardGpio::Supports(REFGUID set, DWORD id, DWORD wanted) const
{
    DWORD support = 0;
    return Set() && SUCCEEDED(Set()->QuerySupported(set, id, &support)) && (support & wanted) == wanted;
}

CKsCardGpio::~CKsCardGpio()
{
    m_pSet.Reset();
    m_bOpen = 0;
}

// --- M630 and 4417x: the command block

CCommandBlockCardI2C::CCommandBlockCardI2C(REFGUID set, const char* text, bool whole, const wchar_t* devicePath)
    : CKsCardI2C(CLSID_VideoInputDeviceCategory, text, whole, devicePath), m_set(set)
{}

// Property 0 carries a block to the card and property 1 fetches one. The same memory serves as
// instance and as data, so on a Get the driver finds the address in the block and puts its answer
// over it. Callers check the interface first, as it is used here without a test.
HRESULT CCommandBlockCardI2C::Command(bool get, void* block)
{
    Sleep(50);
    const DWORD size = sizeof(TvxI2CCommandBlock);
    if (!get)
        return Set()->Set(m_set, 0, block, size, block, size);
    DWORD returned = 0;
    return Set()->Get(m_set, 1, block, size, block, size, &returned);
}

int CCommandBlockCardI2C::WriteRegister(int address, uint8_t reg, uint8_t value)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    // The register number and its value travel as two data bytes. Address 0xC6, register 0x07 and
    // value 0x12 give {1, 0xC6, 2, {0x07, 0x12}}.
    TvxI2CCommandBlock b = {1, static_cast<uint8_t>(address), 2, {reg, value}};
    return Result(Command(false, &b));
}

int CCommandBlockCardI2C::ReadRegister(int address, uint8_t reg, uint8_t* value)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    if (!value)
        return CARD_FAILED;
    // A register read takes two blocks: the first writes the register number to the chip, the
    // second reads from it. The order matters, because the second block has no field for the
    // register.
    TvxI2CCommandBlock place = {1, static_cast<uint8_t>(address), 1, {reg}};
    Command(false, &place);
    // The low bit of an I2C address byte marks a read, so 0xC6 becomes 0xC7. The return value is
    // that of this second transfer.
    TvxI2CCommandBlock b = {1, static_cast<uint8_t>(address | 1), 1, {}};
    const HRESULT hr = Command(true, &b);
    if (SUCCEEDED(hr))
        *value = b.data[0];
    return Result(hr);
}

// One sub-address byte and up to 15 data bytes fit the block: a longer
// request fails whole rather than reach the chip cut short.
int CCommandBlockCardI2C::Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                                const uint8_t* buffer)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    if (subAddressLength > 1 || length > 15 || (length && !buffer) || (subAddressLength && !subAddress))
        return CARD_FAILED;
    // The count includes the byte for the sub-address, so 15 data bytes make 16 and fill the
    // block. Without a sub-address a 0 is sent in that place.
    TvxI2CCommandBlock b = {1, static_cast<uint8_t>(address), static_cast<uint8_t>(length + 1), {}};
    b.data[0] = subAddressLength ? subAddress[0] : 0;
    if (length)
        memcpy(b.data + 1, buffer, length);
    return Result(Command(false, &b));
}

int CCommandBlockCardI2C::Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                               uint8_t* buffer)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    // A read may use all 16 data bytes, one more than Write, because the sub-address goes out in a
    // block of its own beforehand.
    if (subAddressLength > 1 || length > 16 || (length && !buffer) || (subAddressLength && !subAddress))
        return CARD_FAILED;
    TvxI2CCommandBlock place = {1, static_cast<uint8_t>(address), 1, {}};
    place.data[0] = subAddressLength ? subAddress[0] : 0;
    Command(false, &place);
    TvxI2CCommandBlock b = {1, static_cast<uint8_t>(address | 1), static_cast<uint8_t>(length), {}};
    const HRESULT hr = Command(true, &b);
    // The length test keeps a null buffer, which is allowed when nothing is asked for, away from
    // memcpy.
    if (SUCCEEDED(hr) && length)
        memcpy(buffer, b.data, length);
    return Result(hr);
}

// The base class stores the property set by reference, so the GUID passed here has to outlive the
// object; a temporary would not do.
CM630CardI2C::CM630CardI2C(const wchar_t* devicePath)
    : CCommandBlockCardI2C(PROPSETID_TVX_I2C, "Zentavo M630 Video C", false, devicePath)
{}

// Asks for the two properties Command uses, GET on 1 and SET on 0, with a pause between the
// queries. The handle is ignored because the constructor has already found the interface.
int CM630CardI2C::Open(void*)
{
    if (!m_bOpen || !Set() || !Supports(m_set, 1, KSPROPERTY_SUPPORT_GET))
        return 0;
    Sleep(50);
    return Supports(m_set, 0, KSPROPERTY_SUPPORT_SET) ? 1 : 0;
}

C4417xCardI2C::C4417xCardI2C(const wchar_t* devicePath)
    : CCommandBlockCardI2C(PROPSETID_TVX_I2C2, "Zentavo 4417x Video Capture", true, devicePath)
{}

// Finding the device is enough for this family; no support query is made.
int C4417xCardI2C::Open(void*)
{
    return m_bOpen && Set() ? 1 : 0;
}

// --- W series and W350

CWCardI2C::CWCardI2C(const char* text, const wchar_t* devicePath)
    : CKsCardI2C(CLSID_VideoInputDeviceCategory, text, false, devicePath)
{}

CWSeriesCardI2C::CWSeriesCardI2C(const wchar_t* devicePath) : CWCardI2C("Zentavo W series Vid", devicePath) {}

CW350CardI2C::CW350CardI2C(const wchar_t* devicePath) : CWCardI2C("Zentavo TV W350 Capt", devicePath) {}

// Both directions must be supported on the block-wise set, since Read and Write share its property
// 0. The register-wise set is not queried.
int CWCardI2C::Open(void*)
{
    return m_bOpen && Set() && Supports(PROPSETID_TVX_I2C_BLOCK, 0, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)
               ? 1
               : 0;
}

namespace {

// The instance of the W sets: the block from offset 24 on, then 24 zeros.
template <class T> struct WInstance {
    // The array comes out exactly as large as the block. Zeroing it first supplies the tail that
    // the copy does not reach.
    uint8_t bytes[sizeof(T) - 24 + 24] = {};
    explicit WInstance(const T& block) { memcpy(bytes, reinterpret_cast<const uint8_t*>(&block) + 24, sizeof(T) - 24); }
};

} // namespace

int CWCardI2C::ReadRegister(int address, uint8_t reg, uint8_t* value)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    if (!value)
        return CARD_FAILED;
    TvxI2CByteBlock b = {};
    b.address = static_cast<uint8_t>(address);
    b.reg = reg;
    b.regLength = 1;
    b.valueLength = 1;
    // The instance is a copy made at this moment, so the address, register and lengths have to be
    // in the block before it is built.
    WInstance<TvxI2CByteBlock> instance(b);
    DWORD returned = 0;
    const HRESULT hr =
        Set()->Get(PROPSETID_TVX_I2C_BYTE, 0, instance.bytes, sizeof instance.bytes, &b, sizeof b, &returned);
    // The driver answers in the block and not in the instance, so the value is taken from b, and
    // only after a success.
    if (SUCCEEDED(hr))
        *value = b.value;
    return Result(hr);
}

int CWCardI2C::WriteRegister(int address, uint8_t reg, uint8_t value)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    TvxI2CByteBlock b = {};
    b.address = static_cast<uint8_t>(address);
    b.reg = reg;
    b.regLength = 1;
    b.value = value;
    b.valueLength = 1;
    WInstance<TvxI2CByteBlock> instance(b);
    return Result(Set()->Set(PROPSETID_TVX_I2C_BYTE, 0, instance.bytes, sizeof instance.bytes, &b, sizeof b));
}

int CWCardI2C::Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length, uint8_t* buffer)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    TvxI2CTransferBlock b = {};
    // The limit comes from the block's own data array, so it follows a change of that type.
    if (subAddressLength > 1 || length > sizeof b.data || (length && !buffer) || (subAddressLength && !subAddress))
        return CARD_FAILED;
    b.address = static_cast<uint8_t>(address);
    b.sub = subAddressLength ? subAddress[0] : 0;
    // The block has a length field for the sub-address, so a request without one is sent with
    // length 0. The command block of the M630 puts a 0 byte there instead.
    b.subLength = static_cast<uint8_t>(subAddressLength);
    b.dataLength = static_cast<uint8_t>(length);
    WInstance<TvxI2CTransferBlock> instance(b);
    DWORD returned = 0;
    const HRESULT hr =
        Set()->Get(PROPSETID_TVX_I2C_BLOCK, 0, instance.bytes, sizeof instance.bytes, &b, sizeof b, &returned);
    if (SUCCEEDED(hr) && length)
        memcpy(buffer, b.data, length);
    return Result(hr);
}

int CWCardI2C::Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                     const uint8_t* buffer)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    TvxI2CTransferBlock b = {};
    if (subAddressLength > 1 || length > sizeof b.data || (length && !buffer) || (subAddressLength && !subAddress))
        return CARD_FAILED;
    b.address = static_cast<uint8_t>(address);
    b.sub = subAddressLength ? subAddress[0] : 0;
    b.subLength = static_cast<uint8_t>(subAddressLength);
    b.dataLength = static_cast<uint8_t>(length);
    if (length)
        memcpy(b.data, buffer, length);
    // Built last, after the data is in the block, so that the copy includes it.
    WInstance<TvxI2CTransferBlock> instance(b);
    return Result(Set()->Set(PROPSETID_TVX_I2C_BLOCK, 0, instance.bytes, sizeof instance.bytes, &b, sizeof b));
}

// --- R410

CR410CardI2C::CR410CardI2C(const wchar_t* devicePath)
    : CKsCardI2C(kBdaReceiverCategory, "Telvix Zentavo R410 DVB-T Video Capture 1", true, devicePath)
{}

int CR410CardI2C::Open(void*)
{
    return m_bOpen && Set() ? 1 : 0;
}

namespace {

// Fills the DVB-T command block; false when the request does not fit it.
bool FillDvbt(TvxDvbtCmdBlock* b, int address, uint16_t subLength, const uint8_t* sub, uint16_t length)
{
    *b = TvxDvbtCmdBlock{};
    // The block is cleared before this test, so a refused request leaves it all zeros.
    if (subLength > sizeof b->sub || length > sizeof b->data || (subLength && !sub))
        return false;
    b->address = static_cast<uint8_t>(address);
    // For example, sub-address {0xA0} goes out as {0x00, 0xA0} with length 2, while {0x14} goes
    // out as it is with length 1.
    if (subLength && sub[0] == 0xA0) {
        // The demodulator's page register takes the two-byte form.
        b->sub[0] = 0x00;
        b->sub[1] = 0xA0;
        b->subLength = 2;
    } else {
        if (subLength)
            memcpy(b->sub, sub, subLength);
        b->subLength = subLength;
    }
    b->dataLength = length;
    return true;
}

} // namespace

int CR410CardI2C::Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                       uint8_t* buffer)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    TvxDvbtCmdBlock b;
    // FillDvbt knows nothing of the caller's buffer, so a missing one is caught here.
    if (!FillDvbt(&b, address, subAddressLength, subAddress, length) || (length && !buffer))
        return CARD_FAILED;
    DWORD returned = 0;
    const HRESULT hr = Set()->Get(PROPSETID_TVX_DVBT_CMD, 0, &b, sizeof b, &b, sizeof b, &returned);
    if (FAILED(hr))
        return CARD_FAILED;
    if (length)
        memcpy(buffer, b.data, length);
    return CARD_OK;
}

int CR410CardI2C::Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                        const uint8_t* buffer)
{
    if (!m_bOpen || !Set())
        return CARD_NOT_OPEN;
    TvxDvbtCmdBlock b;
    if (!FillDvbt(&b, address, subAddressLength, subAddress, length) || (length && !buffer))
        return CARD_FAILED;
    // The data goes in after FillDvbt, which clears the whole block and sets only the length.
    if (length)
        memcpy(b.data, buffer, length);
    return Result(Set()->Set(PROPSETID_TVX_DVBT_CMD, 0, &b, sizeof b, &b, sizeof b));
}

int CR410CardI2C::ReadRegister(int address, uint8_t reg, uint8_t* value)
{
    // A null value pointer needs no test here, as Read refuses a length of 1 without a buffer.
    // Register 0xA0 gets the two-byte form on this path too.
    return Read(address, 1, &reg, 1, value);
}

int CR410CardI2C::WriteRegister(int address, uint8_t reg, uint8_t value)
{
    return Write(address, 1, &reg, 1, &value);
}

// --- lines

namespace {

// Levels are read from the first of these registers. SetLine writes the other two, first the
// enable register and then the set register.
constexpr uint32_t kM630LinesRegister = 0xC7002010;
constexpr uint32_t kM630EnableRegister = 0xC7008108;
constexpr uint32_t kM630SetRegister = 0xC7008100;

// Line 23 is bit 1 of the M630's line registers.
int M630Bit(int line)
{
    return line == 23 ? 1 : line >= 0 && line <= 15 ? line : -1;
}

} // namespace

CM630CardGpio::CM630CardGpio(const wchar_t* devicePath) : CKsCardGpio("Zentavo M630 Video C", false, devicePath) {}

// Checks the properties the line methods use: 5 with GET for reading, 6 with SET for writing.
int CM630CardGpio::Open(void*)
{
    DWORD support = 0;
    if (!m_bOpen || !Set() || FAILED(Set()->QuerySupported(PROPSETID_TVX_I2C, 5, &support)) ||
        !(support & KSPROPERTY_SUPPORT_GET))
        return 0;
    Sleep(50);
    support = 0;
    return SUCCEEDED(Set()->QuerySupported(PROPSETID_TVX_I2C, 6, &support)) && (support & KSPROPERTY_SUPPORT_SET) ? 1
                                                                                                                  : 0;
}

int CM630CardGpio::GetLine(int line, int* value)
{
    const int bit = M630Bit(line);
    if (bit < 0 || !Set() || !value)
        return CARD_FAILED;
    Sleep(50);
    TvxI2CRegisterBlock b = {kM630LinesRegister, 0};
    DWORD returned = 0;
    // A call that succeeds but returns no bytes counts as a failure, since the block would still
    // hold the 0 put in above.
    if (FAILED(Set()->Get(PROPSETID_TVX_I2C, 5, &b, sizeof b, &b, sizeof b, &returned)) || returned < 1)
        return CARD_FAILED;
    *value = (b.value >> bit) & 1;
    return CARD_OK;
}

int CM630CardGpio::SetLine(int line, int value)
{
    const int bit = M630Bit(line);
    if (bit < 0 || !Set())
        return CARD_FAILED;
    Sleep(50);
    TvxI2CRegisterBlock enable = {kM630EnableRegister, 0x10000u << bit};
    if (FAILED(Set()->Set(PROPSETID_TVX_I2C, 6, &enable, sizeof enable, &enable, sizeof enable)))
        return CARD_FAILED;
    Sleep(50);
    TvxI2CRegisterBlock level = {kM630SetRegister, (value ? 0x10001u : 0x10000u) << bit};
    return Result(Set()->Set(PROPSETID_TVX_I2C, 6, &level, sizeof level, &level, sizeof level));
}

C4417xCardGpio::C4417xCardGpio(const wchar_t* devicePath) : CKsCardGpio("Zentavo 4417x Video Capture", true, devicePath)
{}

// Open returns 1 once the device is found, so an open object does not mean that its lines can be
// used.
int C4417xCardGpio::Open(void*)
{
    return m_bOpen && Set() ? 1 : 0;
}

int C4417xCardGpio::GetLine(int, int*)
{
    return CARD_FAILED;
}

int C4417xCardGpio::SetLine(int, int)
{
    return CARD_FAILED;
}
