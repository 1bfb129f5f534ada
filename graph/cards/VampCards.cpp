/*
 * Reaches a card through an outside COM enumerator and wraps its I2C and GPIO interfaces as card
 * objects. CVampDevice creates the enumerator when constructed; SelectDevice must then succeed
 * before GetI2CInterface or GetGpioInterface hands anything out. The caller passes the interface
 * to Open of the matching card object, which takes over the reference. The card objects turn COM
 * results into CARD_ codes, and the I2C one also repeats failed transfers.
 */
#include "VampCards.h"

#include "TvxVampInterfaces.h"

CVampDevice::CVampDevice()
{
    if (FAILED(m_pEnum.CreateInstance(CLSID_TvxVampDeviceEnum, __uuidof(ITvxVampDeviceEnum),
                                      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) {
        m_pEnum.Reset();
        return;
    }
    int count = 0;
    // Without an enumerator or a device the count stays at -1, and SelectDevice refuses every
    // index.
    if (SUCCEEDED(m_pEnum->GetDeviceCount(&count)) && count >= 1)
        m_nDevices = count;
}

CVampDevice::~CVampDevice()
{
    Close();
}

int CVampDevice::SelectDevice(int index)
{
    // The index goes to the enumerator as it is (the scheduler asks for 0).
    if (!m_pEnum || m_nDevices < 1 || index < 0 || index > m_nDevices)
        return 0;
    if (m_pDevice)
        return 1;
    TvxComPtr<IUnknown> object;
    if (SUCCEEDED(m_pEnum->GetDevice(index, object.Put())) && object &&
        FAILED(m_pDevice.QueryFrom(object, __uuidof(ITvxVampDevice))))
        m_pDevice.Reset();
    int usable = 0;
    // A device that does not report itself usable leaves m_bSelected at 0, which makes the
    // interface getters return 0.
    m_bSelected = m_pDevice && SUCCEEDED(m_pDevice->IsUsable(&usable)) && usable ? 1 : 0;
    return m_bSelected;
}

namespace {

// Shared body of the two getters: get fetches the object from the device, which is then queried
// for iid. Once out itself is known to be non-null it is cleared, so every later failure leaves
// the caller with null.
template <class Get> int Interface(int selected, ITvxVampDevice* device, REFIID iid, IUnknown** out, Get get)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!selected || !device)
        return 0;
    TvxComPtr<IUnknown> object;
    if (FAILED(get(device, object.Put())) || !object)
        return 0;
    // The reference added here belongs to the caller.
    const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(out));
    if (FAILED(hr)) {
        *out = nullptr;
        return 0;
    }
    return 1;
}

} // namespace

int CVampDevice::GetI2CInterface(IUnknown** out)
{
    return Interface(m_bSelected, m_pDevice, __uuidof(ITvxVampI2C), out,
                     [](ITvxVampDevice* d, IUnknown** o) { return d->GetI2C(o); });
}

int CVampDevice::GetGpioInterface(IUnknown** out)
{
    return Interface(m_bSelected, m_pDevice, __uuidof(ITvxVampGpio), out,
                     [](ITvxVampDevice* d, IUnknown** o) { return d->GetGpio(o); });
}

// Final for this object: only the constructor creates the enumerator, so SelectDevice returns 0
// from here on. The device is released before the enumerator it came from.
void CVampDevice::Close()
{
    m_bSelected = 0;
    m_pDevice.Reset();
    m_pEnum.Reset();
    m_nDevices = -1;
}

// --- I2C

CVampCardI2C::~CVampCardI2C()
{
    m_pI2C.Reset();
    m_bOpen = 0;
}

int CVampCardI2C::Open(void* handle)
{
    if (!handle) {
        m_bOpen = 0;
        return 0;
    }
    // A plain cast with no query, so handle must already be an ITvxVampI2C pointer, as
    // GetI2CInterface supplies it.
    m_pI2C.Attach(static_cast<ITvxVampI2C*>(handle));
    m_bOpen = 1;
    return 1;
}

// The first attempt runs at once and each repeat waits 50 ms, so five attempts add at most 200 ms
// of waiting. Any result but CARD_OK is repeated, CARD_NOT_OPEN included.
template <class F> int CVampCardI2C::Attempts(F attempt)
{
    int result = attempt();
    for (int i = 1; i < m_nAttempts && result != CARD_OK; ++i) {
        if (m_pause)
            m_pause(50);
        else
            Sleep(50);
        result = attempt();
    }
    return result;
}

int CVampCardI2C::Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                       uint8_t* buffer)
{
    return Attempts([&]() -> int {
        ITvxVampI2C* i2c = m_pI2C;
        if (!i2c)
            return CARD_NOT_OPEN;
        // The component takes the address in a separate call, so each attempt selects it again
        // before its transfer.
        if (i2c->SelectDevice(static_cast<BYTE>(address)) != S_OK)
            return CARD_NOT_OPEN;
        ULONG count = 0;
        // Only S_OK counts as success; another success code such as S_FALSE is a failure. With
        // length 0 subAddress is not touched and may be null.
        if (subAddressLength == 0)
            return i2c->Read(buffer, length, &count) == S_OK ? CARD_OK : CARD_FAILED;
        if (subAddressLength == 1)
            return i2c->ReadSub(subAddress[0], buffer, length, &count) == S_OK ? CARD_OK : CARD_FAILED;
        return CARD_OK; // longer sub-addresses are not the component's
    });
}

int CVampCardI2C::Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                        const uint8_t* buffer)
{
    return Attempts([&]() -> int {
        ITvxVampI2C* i2c = m_pI2C;
        if (!i2c)
            return CARD_NOT_OPEN;
        if (i2c->SelectDevice(static_cast<BYTE>(address)) != S_OK)
            return CARD_NOT_OPEN;
        ULONG count = 0;
        if (subAddressLength == 0)
            return i2c->Write(buffer, length, &count) == S_OK ? CARD_OK : CARD_FAILED;
        if (subAddressLength == 1)
            return i2c->WriteSub(subAddress[0], buffer, length, &count) == S_OK ? CARD_OK : CARD_FAILED;
        return CARD_OK;
    });
}

int CVampCardI2C::ReadRegister(int address, uint8_t reg, uint8_t* value)
{
    // A register is a one-byte sub-address, so this shares the repeats of Read.
    return Read(address, 1, &reg, 1, value);
}

int CVampCardI2C::WriteRegister(int address, uint8_t reg, uint8_t value)
{
    return Write(address, 1, &reg, 1, &value);
}

// --- lines

CVampCardGpio::~CVampCardGpio()
{
    m_pGpio.Reset();
    m_bOpen = 0;
}

int CVampCardGpio::Open(void* handle)
{
    if (!handle) {
        m_bOpen = 0;
        return 0;
    }
    // As with I2C, handle must already be the ITvxVampGpio pointer.
    m_pGpio.Attach(static_cast<ITvxVampGpio*>(handle));
    m_bOpen = 1;
    return 1;
}

int CVampCardGpio::GetLine(int line, int* value)
{
    ITvxVampGpio* gpio = m_pGpio;
    if (!gpio)
        return CARD_NOT_OPEN;
    // Line access is tried once, without the repeats of the I2C object.
    return gpio->GetLine(line, value) == S_OK ? CARD_OK : CARD_FAILED;
}

int CVampCardGpio::SetLine(int line, int value)
{
    ITvxVampGpio* gpio = m_pGpio;
    if (!gpio)
        return CARD_NOT_OPEN;
    return gpio->SetLine(line, value) == S_OK ? CARD_OK : CARD_FAILED;
}
