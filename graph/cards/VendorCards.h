// The card families whose bus and lines sit behind vendor property sets of
// the capture (or BDA receiver) filter, found by friendly name.
#pragma once
#include <windows.h>

#include <dshow.h>

#include <string>

#include "CardAccess.h"
#include "DsComPtr.h"

struct IKsPropertySet;

// The card's part of a device path, before its category: a card's filters
// have one path per category they are in. Lower case.
std::wstring CardPathPart(const wchar_t* path);

// The property interface of the last device of the category whose friendly
// name begins with text (equals it when whole), of the card devicePath names
// when one is given (any of its devices' paths); empty when none.
TvxComPtr<IKsPropertySet> FindCaptureFilter(REFGUID category, const char* text, bool whole, const wchar_t* devicePath);

// Base of the name-found families: the constructor finds the property
// interface (held in m_pSet; the base's m_pDevice stays unused) and is open
// when it did.
class CKsCardI2C : public CCardI2C {
public:
    ~CKsCardI2C() override;
    // The filter answers the property with at least the wanted support.
    bool Supports(REFGUID set, DWORD id, DWORD wanted) const;

protected:
    CKsCardI2C(REFGUID category, const char* text, bool whole, const wchar_t* devicePath);
    IKsPropertySet* Set() const { return m_pSet; }

private:
    TvxComPtr<IKsPropertySet> m_pSet;
};

// M630 and 4417x: the 19-byte command block, a 50 ms pause before each call.
class CCommandBlockCardI2C : public CKsCardI2C {
public:
    int Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
             uint8_t* buffer) override;
    int ReadRegister(int address, uint8_t reg, uint8_t* value) override;
    int Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
              const uint8_t* buffer) override;
    int WriteRegister(int address, uint8_t reg, uint8_t value) override;

protected:
    CCommandBlockCardI2C(REFGUID set, const char* text, bool whole, const wchar_t* devicePath);
    HRESULT Command(bool get, void* block);
    const GUID& m_set;
};

class CM630CardI2C : public CCommandBlockCardI2C {
public:
    explicit CM630CardI2C(const wchar_t* devicePath = nullptr);
    int Open(void* handle) override;
};

class C4417xCardI2C : public CCommandBlockCardI2C {
public:
    explicit C4417xCardI2C(const wchar_t* devicePath = nullptr);
    int Open(void* handle) override;
};

// W series and W350: the register-wise and block-wise sets.
class CWCardI2C : public CKsCardI2C {
public:
    int Open(void* handle) override;
    int Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
             uint8_t* buffer) override;
    int ReadRegister(int address, uint8_t reg, uint8_t* value) override;
    int Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
              const uint8_t* buffer) override;
    int WriteRegister(int address, uint8_t reg, uint8_t value) override;

protected:
    CWCardI2C(const char* text, const wchar_t* devicePath);
};

class CWSeriesCardI2C : public CWCardI2C {
public:
    explicit CWSeriesCardI2C(const wchar_t* devicePath = nullptr);
};

class CW350CardI2C : public CWCardI2C {
public:
    explicit CW350CardI2C(const wchar_t* devicePath = nullptr);
};

// R410: the DVB-T command block of the BDA receiver.
class CR410CardI2C : public CKsCardI2C {
public:
    explicit CR410CardI2C(const wchar_t* devicePath = nullptr);
    int Open(void* handle) override;
    int Read(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
             uint8_t* buffer) override;
    int ReadRegister(int address, uint8_t reg, uint8_t* value) override;
    int Write(int address, uint16_t subAddressLength, const uint8_t* subAddress, uint16_t length,
              const uint8_t* buffer) override;
    int WriteRegister(int address, uint8_t reg, uint8_t value) override;
};

class CKsCardGpio : public CCardGpio {
public:
    ~CKsCardGpio() override;
    bool Supports(REFGUID set, DWORD id, DWORD wanted) const;

protected:
    CKsCardGpio(const char* text, bool whole, const wchar_t* devicePath);
    // On a property interface the caller already has (held here).
    explicit CKsCardGpio(IKsPropertySet* set);
    IKsPropertySet* Set() const { return m_pSet; }

private:
    TvxComPtr<IKsPropertySet> m_pSet;
};

// M630: lines through the card's registers.
class CM630CardGpio : public CKsCardGpio {
public:
    explicit CM630CardGpio(const wchar_t* devicePath = nullptr);
    int Open(void* handle) override;
    int GetLine(int line, int* value) override;
    int SetLine(int line, int value) override;
};

// 4417x: the driver offers no line access; every call fails.
class C4417xCardGpio : public CKsCardGpio {
public:
    explicit C4417xCardGpio(const wchar_t* devicePath = nullptr);
    int Open(void* handle) override;
    int GetLine(int line, int* value) override;
    int SetLine(int line, int value) override;
};
