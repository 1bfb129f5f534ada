// The two ways the program reaches a card's own chips: its I2C bus and its
// general-purpose lines. One concrete class per card family; the tuner chip,
// the scheduler's power-up alarm and the card wake alarm work through these
// alone.
#pragma once
#include <cstdint>

// Results of every transfer.
enum {
    CARD_OK = 0,
    CARD_FAILED = 1,
    CARD_NOT_OPEN = 99,
};

class CCardI2C {
public:
    virtual ~CCardI2C() = default;
    // 1 when the object can talk to the card.
    virtual int Open(void* handle) = 0;
    // address: the 8-bit bus address in its write form (bit 0 clear) in the
    // low byte. A read fills buffer only when it succeeds.
    virtual int Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                     uint8_t* buffer) = 0;
    virtual int ReadRegister(int address, uint8_t reg, uint8_t* value) = 0;
    virtual int Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
                      const uint8_t* buffer) = 0;
    virtual int WriteRegister(int address, uint8_t reg, uint8_t value) = 0;

protected:
    int m_bOpen = 0;
    void* m_pDevice = nullptr;
};

class CCardGpio {
public:
    virtual ~CCardGpio() = default;
    virtual int Open(void* handle) = 0;
    // Lines 0-15 and 23.
    virtual int GetLine(int line, int* value) = 0;
    virtual int SetLine(int line, int value) = 0;

    static bool ValidLine(int line) { return (line >= 0 && line <= 15) || line == 23; }
    bool IsOpen() const { return m_bOpen != 0; }

protected:
    int m_bOpen = 0;
    void* m_pDevice = nullptr;
};
