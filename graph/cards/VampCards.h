// The card families reached through the outside enumerator component
// "VampDeviceEnum Class": its device, I2C and GPIO interfaces.
#pragma once
#include <windows.h>

#include "CardAccess.h"
#include "DsComPtr.h"
#include "TvxVampInterfaces.h"

class CVampDevice {
public:
    CVampDevice();
    ~CVampDevice();
    CVampDevice(const CVampDevice&) = delete;
    CVampDevice& operator=(const CVampDevice&) = delete;

    // index 0..count, as the enumerator counts; 1 when the device's interface
    // was obtained and usable.
    int SelectDevice(int index);
    int GetDeviceCount() const { return m_nDevices; }
    // The caller owns the reference and hands it to the card object's Open.
    int GetI2CInterface(IUnknown** out);
    int GetGpioInterface(IUnknown** out);
    void Close();

private:
    int m_bSelected = 0;
    int m_nDevices = -1;
    TvxComPtr<ITvxVampDeviceEnum> m_pEnum;
    TvxComPtr<ITvxVampDevice> m_pDevice;
};

// Every operation makes up to five attempts (SetAttempts), 50 ms apart.
class CVampCardI2C : public CCardI2C {
public:
    ~CVampCardI2C() override;
    // handle: the I2C interface; its reference moves in.
    int Open(void* handle) override;
    int Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
             uint8_t* buffer) override;
    int ReadRegister(int address, uint8_t reg, uint8_t* value) override;
    int Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
              const uint8_t* buffer) override;
    int WriteRegister(int address, uint8_t reg, uint8_t value) override;

    void SetPause(void (*pause)(unsigned)) { m_pause = pause; }
    // Attempts per operation (the scheduler's alarm makes one).
    void SetAttempts(int attempts) { m_nAttempts = attempts < 1 ? 1 : attempts; }

private:
    template <class F> int Attempts(F attempt);
    TvxComPtr<ITvxVampI2C> m_pI2C; // the base's m_pDevice stays unused
    void (*m_pause)(unsigned) = nullptr;
    int m_nAttempts = 5;
};

class CVampCardGpio : public CCardGpio {
public:
    ~CVampCardGpio() override;
    // handle: the GPIO interface; its reference moves in.
    int Open(void* handle) override;
    int GetLine(int line, int* value) override;
    int SetLine(int line, int value) override;

private:
    TvxComPtr<ITvxVampGpio> m_pGpio; // the base's m_pDevice stays unused
};
