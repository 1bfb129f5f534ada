// The scheduler's card side of the power-up alarm: the W350 and W-series
// line access over the card register set, and the seven access paths the
// alarm tries, in order.
#pragma once
#include <windows.h>

#include <memory>

#include "VendorCards.h"
#include "WakeAlarmBackends.h"

// Both use register property 2: one zeroed block passed whole as the data and
// from byte 24 on as the instance, both with the block's length.
class CRegisterBlockCardGpio : public CKsCardGpio {
public:
    int Open(void* handle) override;

protected:
    CRegisterBlockCardGpio(const char* text, size_t blockSize, const wchar_t* devicePath);
    CRegisterBlockCardGpio(IKsPropertySet* set, size_t blockSize);
    // Room of the block plus the instance's reach past it (kept zero).
    struct Block {
        uint8_t bytes[328 + 24] = {};
        void Put(size_t at, uint32_t value);
        uint32_t Field(size_t at) const;
    };
    bool Send(Block& block);
    bool Fetch(Block& block, DWORD* returned);
    const size_t m_size;
};

class CW350CardGpio : public CRegisterBlockCardGpio {
public:
    explicit CW350CardGpio(const wchar_t* devicePath = nullptr);
    explicit CW350CardGpio(IKsPropertySet* set);
    int GetLine(int line, int* value) override;
    int SetLine(int line, int value) override;
};

class CWSeriesCardGpio : public CRegisterBlockCardGpio {
public:
    explicit CWSeriesCardGpio(const wchar_t* devicePath = nullptr);
    explicit CWSeriesCardGpio(IKsPropertySet* set);
    int GetLine(int line, int* value) override;
    int SetLine(int line, int value) override;
};

class CCardWakeBackends : public CWakeAlarmBackendsBase {
public:
    int BackendCount() const override { return 7; }
    bool OpenBackend(int index, std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio) override;

    bool OpenWSeriesBackend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio);
    bool OpenW350Backend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio);
    bool OpenBdaAnalogBackend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio);
    bool OpenM630Backend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio);
    bool OpenR410Backend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio);
    bool Open4417xBackend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio);
    bool OpenVampBackend(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio);
};

// The alarm as the scheduler's callers make it: one object per call.
class CCardWakeAlarm : private CCardWakeBackends, public CWakeAlarm {
public:
    CCardWakeAlarm() : CCardWakeBackends(), CWakeAlarm(static_cast<CCardWakeBackends&>(*this)) {}
};
