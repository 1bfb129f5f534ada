/*
 * Implements the card interfaces' bus and line access by passing calls on to a
 * CAnalogCaptureAccess object that each class creates in Open and deletes in its destructor. Open
 * must succeed before transfers work. Arguments are checked first, and the access object's 1 or 0
 * then becomes CARD_OK or CARD_FAILED. The two classes do not share an access object, so each
 * holds its own filter and graph.
 */
#include "BdaAnalogCard.h"

#include <cstring>

bool AccessOpened(const CAnalogCaptureAccess& access)
{
    char message[kAccessMessageSize] = {};
    access.CopyMessage(message, sizeof message);
    // The comparison is exact, so this literal and the constructor's in CAnalogCaptureAccess must
    // change together.
    return strcmp(message, "No Error") == 0;
}

CBdaAnalogCardI2C::CBdaAnalogCardI2C(const wchar_t* devicePath, int nameCount)
    : m_devicePath(devicePath ? devicePath : L""), m_nNames(nameCount)
{}

CBdaAnalogCardI2C::~CBdaAnalogCardI2C()
{
    // Access() restores the type; deleting through the void pointer would not run the destructor
    // that releases the filter and COM.
    delete Access();
    m_pDevice = nullptr;
    m_bOpen = 0;
}

int CBdaAnalogCardI2C::Open(void*)
{
    // The object is kept even when it found no filter, so a later call does not search again.
    if (!m_pDevice)
        m_pDevice = new CAnalogCaptureAccess(m_devicePath.c_str(), m_nNames);
    m_bOpen = AccessOpened(*Access()) ? 1 : 0;
    return m_bOpen;
}

int CBdaAnalogCardI2C::Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                            uint8_t* buffer)
{
    if (!m_bOpen || !Access())
        return CARD_NOT_OPEN;
    if ((length && !buffer) || (subAddressLength && !subAddress))
        return CARD_FAILED;
    return Access()->ReadI2C(static_cast<BYTE>(address), subAddressLength, subAddress, length, buffer) == 1
               ? CARD_OK
               : CARD_FAILED;
}

int CBdaAnalogCardI2C::Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                             const uint8_t* buffer)
{
    if (!m_bOpen || !Access())
        return CARD_NOT_OPEN;
    if ((length && !buffer) || (subAddressLength && !subAddress))
        return CARD_FAILED;
    return Access()->WriteI2C(static_cast<BYTE>(address), subAddressLength, subAddress, length, buffer) == 1
               ? CARD_OK
               : CARD_FAILED;
}

int CBdaAnalogCardI2C::ReadRegister(int address, uint8_t reg, uint8_t* value)
{
    return Read(address, 1, &reg, 1, value);
}

int CBdaAnalogCardI2C::WriteRegister(int address, uint8_t reg, uint8_t value)
{
    return Write(address, 1, &reg, 1, &value);
}

CBdaAnalogCardGpio::CBdaAnalogCardGpio(const wchar_t* devicePath, int nameCount)
    : m_devicePath(devicePath ? devicePath : L""), m_nNames(nameCount)
{}

CBdaAnalogCardGpio::~CBdaAnalogCardGpio()
{
    delete static_cast<CAnalogCaptureAccess*>(m_pDevice);
    m_pDevice = nullptr;
    m_bOpen = 0;
}

int CBdaAnalogCardGpio::Open(void*)
{
    if (m_pDevice)
        return m_bOpen;
    CAnalogCaptureAccess* access = new CAnalogCaptureAccess(m_devicePath.c_str(), m_nNames);
    // Unlike in the bus class, a failed object is dropped, so the next Open searches afresh.
    if (!AccessOpened(*access)) {
        delete access;
        return m_bOpen = 0;
    }
    m_pDevice = access;
    return m_bOpen = 1;
}

int CBdaAnalogCardGpio::GetLine(int line, int* value)
{
    CAnalogCaptureAccess* access = static_cast<CAnalogCaptureAccess*>(m_pDevice);
    if (!access || !value || !ValidLine(line))
        return CARD_FAILED;
    BYTE level = 0;
    if (access->GetGpio(line, &level) != 1)
        return CARD_FAILED;
    *value = level;
    return CARD_OK;
}

int CBdaAnalogCardGpio::SetLine(int line, int value)
{
    CAnalogCaptureAccess* access = static_cast<CAnalogCaptureAccess*>(m_pDevice);
    if (!access || !ValidLine(line))
        return CARD_FAILED;
    // Any nonzero value becomes 1; a bare cast would turn 256 into 0.
    return access->SetGpio(line, static_cast<BYTE>(value ? 1 : 0)) == 1 ? CARD_OK : CARD_FAILED;
}
