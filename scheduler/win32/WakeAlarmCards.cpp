/*
 * Reaches the input and output lines and the I2C bus of several TV card families through driver
 * property calls, and picks the access path for a card by index. The W350 and W series classes
 * write fields at fixed offsets into a block, send it and, for a read, fetch the answer into the
 * same block. The backend functions create a bus object and usually a line object, and probe what
 * the path requires. Their return value says whether the path can be used, since the pointers may
 * be filled even after a failure.
 */
#include "WakeAlarmCards.h"

#include <ks.h>
#include <ksmedia.h>

#include <cstring>

#include "BdaAnalogCard.h"
#include "TvxPropertySets.h"

// --- register-block lines

CRegisterBlockCardGpio::CRegisterBlockCardGpio(const char* text, size_t blockSize, const wchar_t* devicePath)
    : CKsCardGpio(text, false, devicePath), m_size(blockSize)
{}

CRegisterBlockCardGpio::CRegisterBlockCardGpio(IKsPropertySet* set, size_t blockSize)
    : CKsCardGpio(set), m_size(blockSize)
{}

void CRegisterBlockCardGpio::Block::Put(size_t at, uint32_t value)
{
    // Copied with memcpy because an offset into a byte array need not suit a uint32_t. There is no
    // range check: at + 4 must stay inside the block.
    memcpy(bytes + at, &value, 4);
}

uint32_t CRegisterBlockCardGpio::Block::Field(size_t at) const
{
    uint32_t value;
    memcpy(&value, bytes + at, 4);
    return value;
}

int CRegisterBlockCardGpio::Open(void*)
{
    // The answer is 1 only if the device was opened and the driver supports the register property;
    // the argument is not used.
    return m_bOpen && Supports(PROPSETID_TVX_REGISTER, 2, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET) ? 1 : 0;
}

bool CRegisterBlockCardGpio::Send(Block& block)
{
    const DWORD size = static_cast<DWORD>(m_size);
    // The property data is the whole block and the instance data starts 24 bytes in, the size of a
    // KSPROPERTY header. Both have length m_size, so bytes must reach m_size + 24: 352 for a size
    // of 328, 120 for 96.
    return Set() && SUCCEEDED(Set()->Set(PROPSETID_TVX_REGISTER, 2, block.bytes + 24, size, block.bytes, size));
}

bool CRegisterBlockCardGpio::Fetch(Block& block, DWORD* returned)
{
    const DWORD size = static_cast<DWORD>(m_size);
    *returned = 0;
    return Set() &&
           SUCCEEDED(Set()->Get(PROPSETID_TVX_REGISTER, 2, block.bytes + 24, size, block.bytes, size, returned));
}

CW350CardGpio::CW350CardGpio(const wchar_t* devicePath)
    : CRegisterBlockCardGpio("Zentavo TV W350 Capt", 328, devicePath)
{}

CW350CardGpio::CW350CardGpio(IKsPropertySet* set) : CRegisterBlockCardGpio(set, 328) {}

// Sends two commands, and the second only if the first succeeded. Both use one block, so the 1 at
// offset 40 is still set in the second.
int CW350CardGpio::SetLine(int line, int value)
{
    Block b;
    b.Put(24, 6);
    b.Put(40, 1);
    if (!Send(b))
        return CARD_FAILED;
    b.Put(24, 11);
    b.Put(44, static_cast<uint32_t>(value));
    b.Put(52, 0);
    b.Put(56, static_cast<uint32_t>(line));
    b.Put(60, static_cast<uint32_t>(line));
    return Send(b) ? CARD_OK : CARD_FAILED;
}

// Sends the request and then fetches the answer into the same block. *value is written only on
// success and takes the full 32-bit field, not just 0 or 1.
int CW350CardGpio::GetLine(int line, int* value)
{
    if (!value)
        return CARD_FAILED;
    Block b;
    b.Put(24, 0x1000000B);
    b.Put(52, 0);
    b.Put(56, static_cast<uint32_t>(line));
    b.Put(60, static_cast<uint32_t>(line));
    DWORD returned = 0;
    if (!Send(b) || !Fetch(b, &returned) || returned < 1)
        return CARD_FAILED;
    *value = static_cast<int>(b.Field(68));
    return CARD_OK;
}

// The highest field used sits at offset 92 and ends at byte 96, exactly the size passed here.
CWSeriesCardGpio::CWSeriesCardGpio(const wchar_t* devicePath)
    : CRegisterBlockCardGpio("Zentavo W series Vid", 96, devicePath)
{}

CWSeriesCardGpio::CWSeriesCardGpio(IKsPropertySet* set) : CRegisterBlockCardGpio(set, 96) {}

namespace {

// Line 23 is wired to line 17's place on these cards.
void WSeriesPlace(int line, uint32_t* bank, uint32_t* bit)
{
    if (line == 23)
        line = 17;
    *bank = line <= 7 ? 0 : line <= 15 ? 1 : 2;
    *bit = static_cast<uint32_t>(line % 8);
}

} // namespace

int CWSeriesCardGpio::SetLine(int line, int value)
{
    if (line < 0)
        return CARD_FAILED;
    uint32_t bank, bit;
    WSeriesPlace(line, &bank, &bit);
    Block b;
    b.Put(24, 9);
    b.Put(36, 1);
    b.Put(44, bit);
    b.Put(92, bank);
    if (!Send(b))
        return CARD_FAILED;
    b.Put(24, 14);
    // One byte only, unlike the 32-bit fields around it, so just the low 8 bits of value are sent.
    b.bytes[52] = static_cast<uint8_t>(value);
    b.Put(60, bit);
    b.Put(64, bit);
    b.Put(92, bank);
    return Send(b) ? CARD_OK : CARD_FAILED;
}

int CWSeriesCardGpio::GetLine(int line, int* value)
{
    if (!value || line < 0)
        return CARD_FAILED;
    uint32_t bank, bit;
    WSeriesPlace(line, &bank, &bit);
    Block b;
    b.Put(24, 0x1000000E);
    b.Put(60, 0);
    b.Put(64, 7);
    b.Put(92, bank);
    DWORD returned = 0;
    if (!Send(b) || !Fetch(b, &returned))
        return CARD_FAILED;
    *value = static_cast<int>((b.Field(72) >> bit) & 1);
    return CARD_OK;
}

// --- the access paths

bool CCardWakeBackends::OpenBackend(int index, std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio)
{
    // An index outside 0 to 6 returns false and leaves both pointers as they were.
    switch (index) {
    case 0: return OpenWSeriesBackend(i2c, gpio);
    case 1: return OpenW350Backend(i2c, gpio);
    case 2: return OpenBdaAnalogBackend(i2c, gpio);
    case 3: return OpenM630Backend(i2c, gpio);
    case 4: return OpenR410Backend(i2c, gpio);
    case 5: return Open4417xBackend(i2c, gpio);
    case 6: return OpenVampBackend(i2c, gpio);
    default: return false;
    }
}

namespace {

bool BlockI2CReady(const CKsCardI2C& i2c)
{
    return i2c.Supports(PROPSETID_TVX_I2C_BLOCK, 0, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
}

// The M630 test, used for the 4417x too although its transfers take another set.
bool CommandI2CReady(const CKsCardI2C& i2c)
{
    if (!i2c.Supports(PROPSETID_TVX_I2C, 1, KSPROPERTY_SUPPORT_GET))
        return false;
    // The pause comes only after the first test has passed, so a card that fails it costs no
    // waiting.
    Sleep(50);
    return i2c.Supports(PROPSETID_TVX_I2C, 0, KSPROPERTY_SUPPORT_SET);
}

bool CommandGpioReady(const CKsCardGpio& gpio)
{
    if (!gpio.Supports(PROPSETID_TVX_I2C, 5, KSPROPERTY_SUPPORT_GET))
        return false;
    Sleep(50);
    return gpio.Supports(PROPSETID_TVX_I2C, 6, KSPROPERTY_SUPPORT_SET);
}

} // namespace

bool CCardWakeBackends::OpenWSeriesBackend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio)
{
    // The plain pointer keeps the concrete type that the readiness test needs, while i2c owns the
    // object.
    CWSeriesCardI2C* bus = new CWSeriesCardI2C();
    i2c.reset(bus);
    gpio.reset(new CWSeriesCardGpio()); // not tested: the lines are optional
    return BlockI2CReady(*bus);
}

bool CCardWakeBackends::OpenW350Backend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio)
{
    CW350CardI2C* bus = new CW350CardI2C();
    i2c.reset(bus);
    gpio.reset(new CW350CardGpio());
    return BlockI2CReady(*bus);
}

bool CCardWakeBackends::OpenBdaAnalogBackend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio)
{
    // The scheduler looks for the first two capture names only.
    const int names = CAnalogCaptureAccess::kSchedulerNameCount;
    i2c.reset(new CBdaAnalogCardI2C(nullptr, names));
    // The lines are created only once the bus has opened; here both must open for the path to
    // count.
    if (!i2c->Open(nullptr))
        return false;
    gpio.reset(new CBdaAnalogCardGpio(nullptr, names));
    return gpio->Open(nullptr) != 0;
}

// The lines are required here, unlike in the W series: a working bus without them still returns
// false. When both are present, the two probes add 100 ms of pauses.
bool CCardWakeBackends::OpenM630Backend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio)
{
    CM630CardI2C* bus = new CM630CardI2C();
    i2c.reset(bus);
    if (!CommandI2CReady(*bus))
        return false;
    CM630CardGpio* lines = new CM630CardGpio();
    gpio.reset(lines);
    return CommandGpioReady(*lines);
}

// This path has no lines: gpio is left as the caller passed it, so success does not mean that it
// holds an object.
bool CCardWakeBackends::OpenR410Backend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>&)
{
    i2c.reset(new CR410CardI2C());
    return i2c->Open(nullptr) != 0;
}

// Same order as for the M630: the bus is probed first, and the lines are created only if it
// answers.
bool CCardWakeBackends::Open4417xBackend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio)
{
    C4417xCardI2C* bus = new C4417xCardI2C();
    i2c.reset(bus);
    if (!CommandI2CReady(*bus))
        return false;
    C4417xCardGpio* lines = new C4417xCardGpio();
    gpio.reset(lines);
    return CommandGpioReady(*lines);
}

bool CCardWakeBackends::OpenVampBackend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio)
{
    // Device index 0; one try per transfer.
    return OpenVampDevice(0, 1, i2c, gpio);
}
