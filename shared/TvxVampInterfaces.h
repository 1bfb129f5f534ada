// The interfaces of the outside component "VampDeviceEnum Class", through
// which the program reaches the I2C bus and the general-purpose lines of
// the card families that have no vendor property sets. The program relies
// on the methods by number (counted from 1 after the three IUnknown
// methods); the positions below keep those numbers, and the others are
// placeholders of the component's that nobody calls.
#pragma once
#include <windows.h>
#include <objbase.h>

// {B8A9279E-C453-11D4-AD45-0060080BA634}
inline const CLSID CLSID_TvxVampDeviceEnum = {
    0xB8A9279E, 0xC453, 0x11D4, {0xAD, 0x45, 0x00, 0x60, 0x08, 0x0B, 0xA6, 0x34}};

// The enumerator: method 5 the device count, method 6 a device by index
// (from 1).
MIDL_INTERFACE("B8A9279D-C453-11D4-AD45-0060080BA634")
ITvxVampDeviceEnum : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Method1() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method2() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method4() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCount(int* count) = 0;              // 5
    virtual HRESULT STDMETHODCALLTYPE GetDevice(int index, IUnknown** device) = 0; // 6
};
__CRT_UUID_DECL(ITvxVampDeviceEnum, 0xB8A9279D, 0xC453, 0x11D4, 0xAD, 0x45, 0x00, 0x60, 0x08, 0x0B, 0xA6, 0x34)

// A device: method 5 tells whether it is usable (non-zero), 19 and 20 give
// its GPIO and I2C objects.
MIDL_INTERFACE("3D43E3B1-5692-11D6-80CF-00B0D05C7D1B")
ITvxVampDevice : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Method1() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method2() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method4() = 0;
    virtual HRESULT STDMETHODCALLTYPE IsUsable(int* usable) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE Method6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method9() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method10() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method11() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method12() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method13() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method14() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method15() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method16() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method17() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method18() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGpio(IUnknown * *gpio) = 0; // 19
    virtual HRESULT STDMETHODCALLTYPE GetI2C(IUnknown * *i2c) = 0;   // 20
};
__CRT_UUID_DECL(ITvxVampDevice, 0x3D43E3B1, 0x5692, 0x11D6, 0x80, 0xCF, 0x00, 0xB0, 0xD0, 0x5C, 0x7D, 0x1B)

// The bus: method 6 selects the device address (fails when nothing answers
// there); 12 and 13 read, 15 and 16 write, without and with one sub-address
// byte. 0 is success.
MIDL_INTERFACE("B50FC4B0-CD0E-11D4-AD5D-0060080BA634")
ITvxVampI2C : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Method1() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method2() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method5() = 0;
    virtual HRESULT STDMETHODCALLTYPE SelectDevice(BYTE address) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE Method7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method9() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method10() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method11() = 0;
    virtual HRESULT STDMETHODCALLTYPE Read(BYTE * buffer, ULONG length, ULONG * count) = 0;                   // 12
    virtual HRESULT STDMETHODCALLTYPE ReadSub(BYTE sub, BYTE * buffer, ULONG length, ULONG * count) = 0;      // 13
    virtual HRESULT STDMETHODCALLTYPE Method14() = 0;                                                         // 14
    virtual HRESULT STDMETHODCALLTYPE Write(const BYTE* buffer, ULONG length, ULONG* count) = 0;              // 15
    virtual HRESULT STDMETHODCALLTYPE WriteSub(BYTE sub, const BYTE* buffer, ULONG length, ULONG* count) = 0; // 16
};
__CRT_UUID_DECL(ITvxVampI2C, 0xB50FC4B0, 0xCD0E, 0x11D4, 0xAD, 0x5D, 0x00, 0x60, 0x08, 0x0B, 0xA6, 0x34)

// The lines: method 9 reads one, 10 sets one.
MIDL_INTERFACE("B50FC4B1-CD0E-11D4-AD5D-0060080BA634")
ITvxVampGpio : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Method1() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method2() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Method8() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLine(int line, int* value) = 0; // 9
    virtual HRESULT STDMETHODCALLTYPE SetLine(int line, int value) = 0;  // 10
};
__CRT_UUID_DECL(ITvxVampGpio, 0xB50FC4B1, 0xCD0E, 0x11D4, 0xAD, 0x5D, 0x00, 0x60, 0x08, 0x0B, 0xA6, 0x34)
