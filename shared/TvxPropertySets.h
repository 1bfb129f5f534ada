// The cards' private kernel-streaming property sets (PROPSETID_TVX_...):
// their GUIDs, property ids and block layouts. One definition for the main
// program's graph code, the scheduler, the key mapper, the IR library and the
// simulated card drivers. All multi-byte fields are little-endian; every call
// goes through IKsPropertySet::Set / Get on the card's filter.
//
// The block layouts are platform-free; the GUIDs need the Windows headers.
#pragma once
#include <cstdint>

#ifdef _WIN32
#include <guiddef.h>

// Vendor command exchange (Set the request, Get the reply), id 0, one
// TvxVendorCmdBlock as instance and property data, on the card's capture or
// tuner filter. {85551A18-A51C-4F2D-955F-3F36372ADB5C}
inline const GUID PROPSETID_TVX_VENDOR_CMD = {
    0x85551A18, 0xA51C, 0x4F2D, {0x95, 0x5F, 0x3F, 0x36, 0x37, 0x2A, 0xDB, 0x5C}};
// DiSEqC command of the DVB-S tuner filter, id 0: instance TvxDiseqcInstance,
// data the 32-bit value. {0C12BF87-5BC0-4DDA-9D07-21E5C2F3B9AE}
inline const GUID PROPSETID_TVX_DISEQC = {0x0C12BF87, 0x5BC0, 0x4DDA, {0x9D, 0x07, 0x21, 0xE5, 0xC2, 0xF3, 0xB9, 0xAE}};
// I2C of the DVB-T cards' BDA filter (R410), id 0, TvxDvbtCmdBlock as
// instance and data; Get reads, Set writes. {1E9C5049-1E8C-4ABC-9DB2-AAD869B74F64}
inline const GUID PROPSETID_TVX_DVBT_CMD = {
    0x1E9C5049, 0x1E8C, 0x4ABC, {0x9D, 0xB2, 0xAA, 0xD8, 0x69, 0xB7, 0x4F, 0x64}};
// I2C transfers of the BDA analog (hybrid) cards' analog capture filter, id 0:
// instance TvxBdaI2CInstance, data TvxBdaI2CData; Set writes, Get reads.
// {FBB1C466-BE03-470F-9A8F-A2AA0FA2C0EE}
inline const GUID PROPSETID_TVX_BDA_I2C = {
    0xFBB1C466, 0xBE03, 0x470F, {0x9A, 0x8F, 0xA2, 0xAA, 0x0F, 0xA2, 0xC0, 0xEE}};
// General-purpose lines of the PCI boards' video capture filter, id 0:
// instance TvxGpioInstance, data one byte (the level).
// {9490E589-6B17-44EC-9435-5E3587F9FBCE}
inline const GUID PROPSETID_TVX_GPIO = {0x9490E589, 0x6B17, 0x44EC, {0x94, 0x35, 0x5E, 0x35, 0x87, 0xF9, 0xFB, 0xCE}};
// I2C of the M630 capture filter: ids 0 (Set, write) and 1 (Get, read) with
// TvxI2CCommandBlock, ids 6 (Set) and 5 (Get) with TvxI2CRegisterBlock.
// {16017E0E-CE9F-44B0-A203-05D05724A12B}
inline const GUID PROPSETID_TVX_I2C = {0x16017E0E, 0xCE9F, 0x44B0, {0xA2, 0x03, 0x05, 0xD0, 0x57, 0x24, 0xA1, 0x2B}};
// The same command blocks on the 4417x capture filter; id 10 (Set) the
// capture run state, a 16-bit value. {96EA8493-0034-4935-9531-DFD5D6167C8B}
inline const GUID PROPSETID_TVX_I2C2 = {0x96EA8493, 0x0034, 0x4935, {0x95, 0x31, 0xDF, 0xD5, 0xD6, 0x16, 0x7C, 0x8B}};
// Register-wise I2C of the W350 and W-series capture filters, id 0, 32-byte
// TvxI2CByteBlock. {398E7719-34D0-44D9-8BAD-ED4F22F36291}
inline const GUID PROPSETID_TVX_I2C_BYTE = {
    0x398E7719, 0x34D0, 0x44D9, {0x8B, 0xAD, 0xED, 0x4F, 0x22, 0xF3, 0x62, 0x91}};
// Block-wise I2C of the same filters, id 0, 56-byte TvxI2CTransferBlock.
// {0D62D00C-AE5F-4B48-9951-E47349C01FA1}
inline const GUID PROPSETID_TVX_I2C_BLOCK = {
    0x0D62D00C, 0xAE5F, 0x4B48, {0x99, 0x51, 0xE4, 0x73, 0x49, 0xC0, 0x1F, 0xA1}};
// Card registers: id 2 (the scheduler's GPIO access of the W series, 328- and
// 96-byte blocks), id 6 (TvxRegisterReadBlock). {C44A1A10-0A37-11D2-8328-006097BA83AB}
inline const GUID PROPSETID_TVX_REGISTER = {
    0xC44A1A10, 0x0A37, 0x11D2, {0x83, 0x28, 0x00, 0x60, 0x97, 0xBA, 0x83, 0xAB}};
// The USB devices' capture filter, 32-bit instance and data values; ids in
// TvxUsbCtrlId. {88B318A6-6E2B-436D-9A2B-544A407B46BE}
inline const GUID PROPSETID_TVX_USB_CTRL = {
    0x88B318A6, 0x6E2B, 0x436D, {0x9A, 0x2B, 0x54, 0x4A, 0x40, 0x7B, 0x46, 0xBE}};
// The 4417x hardware MPEG encoder filter. {87489F71-B890-4BA2-A88B-03E0B1A4EC1D}
inline const GUID PROPSETID_TVX_ENCODER = {
    0x87489F71, 0xB890, 0x4BA2, {0xA8, 0x8B, 0x03, 0xE0, 0xB1, 0xA4, 0xEC, 0x1D}};
// IR receivers read by the key mapper.
// {CA9BCF47-C5DF-4FB0-95C6-681D52AFC249}: id 0 Get TvxIrStartPollBlock, id 1 Set one command byte.
inline const GUID PROPSETID_TVX_IR_START_POLL = {
    0xCA9BCF47, 0xC5DF, 0x4FB0, {0x95, 0xC6, 0x68, 0x1D, 0x52, 0xAF, 0xC2, 0x49}};
// {AF7E7994-680E-4743-9824-30415DDE370B}: id 0 Get, one 4-byte buffer (request in, reply byte 0 out).
inline const GUID PROPSETID_TVX_IR_CODE4 = {
    0xAF7E7994, 0x680E, 0x4743, {0x98, 0x24, 0x30, 0x41, 0x5D, 0xDE, 0x37, 0x0B}};
// {752801F7-43E8-41A8-BC6D-60F712EBAA4B}: id 0 Get, 32-byte instance (request
// at byte 0) and 32-byte data (request and reply at byte 24).
inline const GUID PROPSETID_TVX_IR_CODE32 = {
    0x752801F7, 0x43E8, 0x41A8, {0xBC, 0x6D, 0x60, 0xF7, 0x12, 0xEB, 0xAA, 0x4B}};
#endif // _WIN32

#pragma pack(push, 1)

// PROPSETID_TVX_VENDOR_CMD id 0. A request carries the command in data and
// its size in length; the reply of the Get carries the answer the same way.
struct TvxVendorCmdBlock {
    uint8_t set[16];     //  0: the property set's GUID
    uint32_t id;         // 16: 0
    uint32_t flags;      // 20: 0
    uint8_t data[18];    // 24: command or reply bytes
    uint8_t reserved[2]; // 42
    uint32_t length;     // 44: valid bytes in data, 0..18
};
static_assert(sizeof(TvxVendorCmdBlock) == 48, "vendor command block is 48 bytes");

// Vendor commands (data bytes and their length).
constexpr uint8_t kTvxVendorStatusQuery[8] = {0xC0, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}; // reply bit 0x40: ready
constexpr uint8_t kTvxVendorIrCodeQuery[8] = {0xC0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}; // reply: IR code
constexpr uint8_t kTvxVendorButtonQuery[8] = {0xC0, 0x03, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00}; // reply: button state
constexpr uint8_t kTvxVendorIrInit[18] = {0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x80,
                                          0x7E, 0xF2, 0x2B, 0x20, 0x35, 0x60, 0x04, 0xC0, 0x08};
constexpr uint8_t kTvxVendorReadyBit = 0x40;

// PROPSETID_TVX_DISEQC id 0: the instance names the command, the 32-bit
// property data carries its value.
struct TvxDiseqcInstance {
    uint32_t command;
    uint8_t zero[24];
};
static_assert(sizeof(TvxDiseqcInstance) == 28, "DiSEqC instance is 28 bytes");

// DiSEqC commands: the committed switch (port = 1 + 2 x option B + position B)
// and the 1.2 positioner; 255 only probes and is never sent.
enum TvxDiseqcCommand : uint32_t {
    TVX_DISEQC_POWER_ON = 3,
    TVX_DISEQC_POSITION_A = 34, // ports 1 and 3
    TVX_DISEQC_OPTION_A = 35,   // ports 1 and 2
    TVX_DISEQC_POSITION_B = 38, // ports 2 and 4
    TVX_DISEQC_OPTION_B = 39,   // ports 3 and 4
    TVX_DISEQC_HALT = 96,
    TVX_DISEQC_LIMITS_OFF = 99,
    TVX_DISEQC_LIMIT_EAST = 102,
    TVX_DISEQC_LIMIT_WEST = 103,
    TVX_DISEQC_DRIVE_EAST = 104,
    TVX_DISEQC_DRIVE_WEST = 105,
    TVX_DISEQC_STORE = 106,
    TVX_DISEQC_GOTO = 107,
    TVX_DISEQC_PROBE = 255,
};

// PROPSETID_TVX_DVBT_CMD id 0, instance and data.
struct TvxDvbtCmdBlock {
    uint8_t address;      //  0: I2C device address
    uint8_t sub[11];      //  1: register-address bytes
    uint32_t subLength;   // 12
    uint8_t data[12];     // 16: bytes written, or read back
    uint32_t dataLength;  // 28
    uint8_t reserved[24]; // 32
};
static_assert(sizeof(TvxDvbtCmdBlock) == 56, "DVB-T command block is 56 bytes");

// PROPSETID_TVX_BDA_I2C id 0. The pointers are the caller's memory, held as
// 32-bit values (the drivers are 32-bit); a 64-bit caller puts their high
// halves in the unused part, at 20 and 24 (a 32-bit caller writes 0 there).
// Fill and read it only through TvxBdaI2CPack and TvxBdaI2CUnpack.
struct TvxBdaI2CInstance {
    uint8_t address; //  0 (bytes 1-3 zero)
    uint8_t zero[3];
    uint32_t subAddress;      //  4: address of the sub-address bytes, low half
    uint32_t subLength;       //  8
    uint32_t dataAddress;     // 12: address of the data buffer, low half
    uint32_t dataLength;      // 16
    uint32_t subAddressHigh;  // 20
    uint32_t dataAddressHigh; // 24
    uint8_t unused[16];       // 28
};
static_assert(sizeof(TvxBdaI2CInstance) == 44, "BDA I2C instance is 44 bytes");
struct TvxBdaI2CData {
    uint32_t dataAddress;
    uint32_t dataLength;
};
static_assert(sizeof(TvxBdaI2CData) == 8, "BDA I2C data is 8 bytes");

// The longest transfer a card chip takes: a whole register page.
constexpr uint32_t kTvxBdaI2CMaxLength = 256;

inline void TvxBdaI2CPack(uint8_t address, const void* sub, uint16_t subLength, void* buffer, uint16_t length,
                          TvxBdaI2CInstance* instance, TvxBdaI2CData* data)
{
    const uint64_t s = reinterpret_cast<uintptr_t>(sub), b = reinterpret_cast<uintptr_t>(buffer);
    *instance = TvxBdaI2CInstance{};
    instance->address = address;
    instance->subAddress = static_cast<uint32_t>(s);
    instance->subAddressHigh = static_cast<uint32_t>(s >> 32);
    instance->subLength = subLength;
    instance->dataAddress = static_cast<uint32_t>(b);
    instance->dataAddressHigh = static_cast<uint32_t>(b >> 32);
    instance->dataLength = length;
    data->dataAddress = static_cast<uint32_t>(b);
    data->dataLength = length;
}

// The caller's buffers named by an instance; false for a null buffer with a
// length, a length beyond kTvxBdaI2CMaxLength, or (in a 32-bit process) an
// address with a high half.
inline bool TvxBdaI2CUnpack(const TvxBdaI2CInstance& instance, const uint8_t** sub, uint32_t* subLength,
                            uint8_t** buffer, uint32_t* length)
{
    const uint64_t s = instance.subAddress | static_cast<uint64_t>(instance.subAddressHigh) << 32;
    const uint64_t b = instance.dataAddress | static_cast<uint64_t>(instance.dataAddressHigh) << 32;
    if ((s >> 32 || b >> 32) && sizeof(void*) < 8)
        return false;
    if (instance.subLength > kTvxBdaI2CMaxLength || instance.dataLength > kTvxBdaI2CMaxLength)
        return false;
    if ((instance.subLength && !s) || (instance.dataLength && !b) || (!instance.subLength && !instance.dataLength))
        return false;
    *sub = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(s));
    *subLength = instance.subLength;
    *buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(b));
    *length = instance.dataLength;
    return true;
}

// PROPSETID_TVX_GPIO id 0 instance; the data is one byte, the line level.
struct TvxGpioInstance {
    uint32_t line;
    uint8_t zero[21];
};
static_assert(sizeof(TvxGpioInstance) == 25, "GPIO instance is 25 bytes");

// PROPSETID_TVX_I2C and PROPSETID_TVX_I2C2 ids 0 (Set) and 1 (Get).
struct TvxI2CCommandBlock {
    uint8_t one;      // 0: always 1
    uint8_t address;  // 1: write form for Set, bit 0 set for Get
    uint8_t count;    // 2: bytes at 3 (write) or wanted (read), at most 16
    uint8_t data[16]; // 3: sub-address then data; read: the bytes read
};
static_assert(sizeof(TvxI2CCommandBlock) == 19, "I2C command block is 19 bytes");

// PROPSETID_TVX_I2C ids 5 (Get) and 6 (Set): one card register.
struct TvxI2CRegisterBlock {
    uint32_t address;
    uint32_t value;
};
static_assert(sizeof(TvxI2CRegisterBlock) == 8, "I2C register block is 8 bytes");

// PROPSETID_TVX_I2C_BYTE id 0 data; the instance is bytes 24-31 of it then 24 zeros.
struct TvxI2CByteBlock {
    uint8_t zero[24];
    uint32_t address;    // 24: 8-bit address, zero-extended
    uint8_t reg;         // 28
    uint8_t regLength;   // 29: 1
    uint8_t value;       // 30: written, or read back
    uint8_t valueLength; // 31: 1
};
static_assert(sizeof(TvxI2CByteBlock) == 32, "I2C byte block is 32 bytes");

// PROPSETID_TVX_I2C_BLOCK id 0 data; the instance is bytes 24-55 of it then 24 zeros.
struct TvxI2CTransferBlock {
    uint8_t zero[24];
    uint32_t address;   // 24
    uint8_t sub;        // 28: first sub-address byte
    uint8_t zero2[9];   // 29
    uint8_t subLength;  // 38
    uint8_t data[10];   // 39
    uint8_t dataLength; // 49
    uint8_t zero3[6];   // 50
};
static_assert(sizeof(TvxI2CTransferBlock) == 56, "I2C transfer block is 56 bytes");

// PROPSETID_TVX_REGISTER id 6, instance and data; the value read is at byte 32.
struct TvxRegisterReadBlock {
    uint32_t operation; // 0x30000001 select the address, 0x30000003 read
    uint32_t address;
    uint8_t zero[24];
    uint32_t value; // 32
    uint32_t zero2;
};
static_assert(sizeof(TvxRegisterReadBlock) == 40, "register read block is 40 bytes");

// PROPSETID_TVX_USB_CTRL property ids (4-byte values).
enum TvxUsbCtrlId : uint32_t {
    TVX_USB_CTRL_IR = 12,        // Get, instance 0x730: bit 2 set while no key; key code in bits 0, 4, 5, 9, 10, 12
    TVX_USB_CTRL_AUDIO = 26,     // Get
    TVX_USB_CTRL_BANDWIDTH = 38, // Set, MHz
    TVX_USB_CTRL_LOCK = 39,      // Get
    TVX_USB_CTRL_LEVEL = 40,     // Get
};

// PROPSETID_TVX_IR_START_POLL id 0 (Get); id 1 (Set) takes one command byte:
// 1 start, 2 close, 3 acknowledge.
struct TvxIrStartPollBlock {
    uint32_t present; // non-zero while a code waits
    uint8_t code;
    uint8_t reserved[3];
};
static_assert(sizeof(TvxIrStartPollBlock) == 8, "IR poll block is 8 bytes");

#pragma pack(pop)
