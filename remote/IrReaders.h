// The key mapper's IR readers: one class per receiver family, each finding
// its device(s) by friendly name in a device category when constructed and,
// once started, polling them on a thread of its own. A reader only posts to
// the management window: WM_TVX_IR_CODE (code, code) for a key and, for the
// numbered families, WM_TVX_IR_READER_FAILED (family, 0) once its device
// stops answering, after which its thread has ended. The window alone
// creates, starts and deletes readers; deleting one stops it.
#pragma once
#include <windows.h>
#include <ks.h>
#include <ksproxy.h>

#include <cstdint>
#include <string>

#include "DsComPtr.h"
#include "IrRules.h"

// The key mapper's tuner-busy flag: the tuner and R410 readers pause while
// it is set (TelvixDTV works the tuner, or the machine suspends).
extern volatile LONG g_TunerBusy;

// Device categories the readers walk.
extern const GUID kIrCategoryVideoInput;  // CLSID_VideoInputDeviceCategory
extern const GUID kIrCategoryTvTuner;     // KSCATEGORY_TVTUNER
extern const GUID kIrCategoryBdaReceiver; // KSCATEGORY_BDA_RECEIVER_COMPONENT

// Pause after a busy test finds the flag set.
constexpr DWORD kIrBusyPauseMs = 5000;

class CIrReader {
public:
    CIrReader();
    virtual ~CIrReader();
    CIrReader(const CIrReader&) = delete;
    CIrReader& operator=(const CIrReader&) = delete;

    // What the detection reads: non-zero when the device was found.
    virtual uintptr_t Found() const = 0;
    virtual bool Start(HWND window) = 0;
    // Ends the thread and waits for it, then releases the device.
    virtual void Stop() = 0;
    bool Running() const { return m_thread != nullptr; }
    DWORD ThreadId() const { return m_threadId; }

protected:
    bool StartThread(HWND window);
    // Signals the thread and waits for it to leave.
    void EndThread();
    // Sleeps; false when the reader is being stopped.
    bool Pause(DWORD ms) const;
    bool Stopping() const { return Pause(0) == false; }
    // While the tuner is busy: sleeps 5 s at a time; false when stopping.
    bool BusyHook() const;
    void PostCode(uint32_t code, LPARAM lParam) const;
    void PostCode(uint32_t code) const { PostCode(code, static_cast<LPARAM>(code)); }
    void PostFailed(uint32_t family) const;
    // The thread's body. Every class that has one stops in its own
    // destructor: the thread must end before the object is taken apart.
    virtual void Poll() = 0;

    HWND m_window = nullptr;

private:
    static DWORD WINAPI ThreadMain(void* self);
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_stop = nullptr;
};

// The device walk: for each device of the category whose friendly name
// (ANSI, 260 bytes) the rule accepts, its filter's IKsPropertySet and its
// display name go to take; take answers false to end the walk.
template <class Rule, class Take> void IrWalkDevices(const GUID& category, Rule rule, Take take);
bool IrWalkDevicesRaw(const GUID& category, bool (*rule)(const char*, void*), void* ruleContext,
                      bool (*take)(IKsPropertySet*, const char* displayName, void*), void* takeContext);

template <class Rule, class Take> void IrWalkDevices(const GUID& category, Rule rule, Take take)
{
    IrWalkDevicesRaw(
        category, [](const char* name, void* c) { return (*static_cast<Rule*>(c))(name); }, &rule,
        [](IKsPropertySet* set, const char* path, void* c) { return (*static_cast<Take*>(c))(set, path); }, &take);
}

// ---- single-port readers

class CSinglePortIrReader : public CIrReader {
public:
    ~CSinglePortIrReader() override;
    uintptr_t Found() const override { return m_found; }
    void Stop() override;
    const char* DeviceName() const { return m_deviceName; }

protected:
    uintptr_t m_found = 0;
    TvxComPtr<IKsPropertySet> m_propertySet;
    const char* m_deviceName = nullptr;
};

// "Zentavo Pulse", else "Zentavo DVB Q4810" (video input, equal names):
// PROPSETID_TVX_USB_CTRL id 12 every 150 ms.
class CUsbIrReader : public CSinglePortIrReader {
public:
    CUsbIrReader();
    ~CUsbIrReader() override { Stop(); }
    bool Start(HWND window) override;

private:
    void Attach();
    void Poll() override;
};

// Q270 and DiBcom sticks (BDA receivers): only tells that one is there; its
// remote comes as HID raw input.
class CQ270IrProbe : public CSinglePortIrReader {
public:
    CQ270IrProbe();
    ~CQ270IrProbe() override { Stop(); }
    bool Start(HWND window) override;

private:
    void Poll() override {}
};

// The USB tuners' vendor command: IR_INIT_CMD at start, IR_CODE_QUERY_CMD
// every 250 ms (TV tuner category, names begun with).
class CTunerIrReader : public CSinglePortIrReader {
public:
    ~CTunerIrReader() override { Stop(); }
    bool Start(HWND window) override;
    bool IsTunerPresent() const;

protected:
    CTunerIrReader(const char* name, uint32_t family, bool storeInterface);

private:
    void Poll() override;
    uint32_t m_family;
};

class CQ660IrReader : public CTunerIrReader {
public:
    CQ660IrReader() : CTunerIrReader("Zentavo Q660/Q760 TvTuner", tvx::IRF_Q660, true) {}
};
class CP650IrReader : public CTunerIrReader {
public:
    CP650IrReader() : CTunerIrReader("Zentavo P650 TvTuner", tvx::IRF_P650, false) {}
};
class CQ4610IrReader : public CTunerIrReader {
public:
    CQ4610IrReader() : CTunerIrReader("Zentavo Q4610 TvTuner", tvx::IRF_Q4610, false) {}
};

// ---- multi-port readers

class CMultiPortIrReader : public CIrReader {
public:
    static constexpr int kMaxPorts = 6;
    ~CMultiPortIrReader() override;
    uintptr_t Found() const override { return static_cast<uintptr_t>(m_found); }
    void Stop() override;
    int PortCount() const { return m_portCount; }

protected:
    // Appends every matching device's interface, at most six.
    void AttachPorts(const GUID& category, bool (*rule)(const char* friendly, const char* name));
    void ReleasePorts();
    // QuerySupported of id 0 on a port: refused when the call fails and the
    // support lacks the get bit.
    static bool SupportsGet(IKsPropertySet* port, REFGUID set);

    int m_found = 0;
    const char* m_deviceName = nullptr;
    TvxComPtr<IKsPropertySet> m_ports[kMaxPorts];
    int m_portCount = 0;
};

// R410 cards: "Telvix Zentavo R410 DVB-T Video Capture 1" (BDA receivers,
// equal), the IR byte through PROPSETID_TVX_DVBT_CMD every 200 ms.
class CR410IrReader : public CMultiPortIrReader {
public:
    CR410IrReader();
    ~CR410IrReader() override { Stop(); }
    bool Start(HWND window) override;
    bool IsPortPresent(int port) const;

private:
    void Poll() override;
    HRESULT ReadPort(int port, uint8_t address, uint8_t* reply) const;
};

// 4417x: PROPSETID_TVX_IR_START_POLL, receivers switched on at start,
// every key acknowledged, closed at stop.
class C4417xIrReader : public CMultiPortIrReader {
public:
    C4417xIrReader();
    ~C4417xIrReader() override { Stop(); }
    bool Start(HWND window) override;
    void Stop() override;

private:
    void Poll() override;
    static HRESULT Command(IKsPropertySet* port, uint8_t command);
};

// M630 (PROPSETID_TVX_IR_CODE4) and W series (PROPSETID_TVX_IR_CODE32,
// "Zentavo W series Video Capture", else "Zentavo TV W350 Capture").
class CCodeIrReader : public CMultiPortIrReader {
public:
    ~CCodeIrReader() override { Stop(); }
    bool Start(HWND window) override;

protected:
    explicit CCodeIrReader(bool code32) : m_code32(code32) {}

private:
    void Poll() override;
    // One request; true with the reply byte when answered.
    bool Ask(IKsPropertySet* port, uint8_t request, uint8_t* reply) const;
    bool m_code32;
};

class CM630IrReader : public CCodeIrReader {
public:
    CM630IrReader();
};

class CWSeriesIrReader : public CCodeIrReader {
public:
    CWSeriesIrReader();
};
