// The BDA analog (hybrid) cards' bus and lines, through the access object of
// their analog capture filter.
#pragma once
#include <string>

#include "AnalogCaptureAccess.h"
#include "CardAccess.h"

class CBdaAnalogCardI2C : public CCardI2C {
public:
    // devicePath: the card to drive; empty for the first one found.
    // nameCount: of the access object's names, how many are looked for.
    explicit CBdaAnalogCardI2C(const wchar_t* devicePath = nullptr, int nameCount = CAnalogCaptureAccess::kNameCount);
    ~CBdaAnalogCardI2C() override;
    int Open(void* handle) override;
    int Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
             uint8_t* buffer) override;
    int ReadRegister(int address, uint8_t reg, uint8_t* value) override;
    int Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
              const uint8_t* buffer) override;
    int WriteRegister(int address, uint8_t reg, uint8_t value) override;

    CAnalogCaptureAccess* Access() const { return static_cast<CAnalogCaptureAccess*>(m_pDevice); }

private:
    std::wstring m_devicePath;
    int m_nNames;
};

class CBdaAnalogCardGpio : public CCardGpio {
public:
    explicit CBdaAnalogCardGpio(const wchar_t* devicePath = nullptr, int nameCount = CAnalogCaptureAccess::kNameCount);
    ~CBdaAnalogCardGpio() override;
    int Open(void* handle) override;
    int GetLine(int line, int* value) override;
    int SetLine(int line, int value) override;

private:
    std::wstring m_devicePath;
    int m_nNames;
};

// Opened when the access object found its filter and reports "No Error".
bool AccessOpened(const CAnalogCaptureAccess& access);
