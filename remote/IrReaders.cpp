/*
 * Finds capture devices by friendly name, keeps their property set interfaces and polls them for
 * remote codes on a worker thread, which posts what it reads to a window. Constructors attach the
 * devices, Start checks them and launches the thread, and Poll runs until the stop event is set
 * or, in some readers, until a device fails. The thread uses the interfaces without a lock, so
 * Stop must end it before releasing them. Start needs an attached interface, so it returns false
 * after Stop.
 */
#include "IrReaders.h"

#include <dshow.h>

#include <cstring>

#include "TvxMessages.h"
#include "TvxPropertySets.h"
#include "VendorExchange.h"

const GUID kIrCategoryVideoInput = {0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const GUID kIrCategoryTvTuner = {0xA799A800, 0xA46D, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4}};
const GUID kIrCategoryBdaReceiver = {0xFD0A5AF4, 0xB41D, 0x11D2, {0x9C, 0x95, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};

namespace {

// A moniker property as ANSI text in a buffer of size bytes.
bool MonikerText(IMoniker* moniker, const wchar_t* property, char* out, int size)
{
    TvxComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()))))
        return false;
    VARIANT v;
    VariantInit(&v);
    // The type is tested before bstrVal is read, since a property can hold something other than a
    // string.
    bool ok = SUCCEEDED(bag->Read(property, &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal;
    // The length -1 converts the terminator too. A text that does not fit in size bytes gives 0
    // and so counts as a failure.
    if (ok)
        ok = WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, out, size, nullptr, nullptr) > 0;
    VariantClear(&v);
    return ok;
}

bool DisplayName(IMoniker* moniker, char* out, int size)
{
    LPOLESTR display = nullptr;
    if (FAILED(moniker->GetDisplayName(nullptr, nullptr, &display)) || !display)
        return false;
    const bool ok = WideCharToMultiByte(CP_ACP, 0, display, -1, out, size, nullptr, nullptr) > 0;
    CoTaskMemFree(display);
    return ok;
}

// COM for the length of one walk on a thread of its own.
class CWalkCom {
public:
    CWalkCom() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~CWalkCom()
    {
        // S_FALSE, COM already initialized on this thread, is a success and needs its own
        // CoUninitialize. This lets IsTunerPresent nest one of these inside the one in ThreadMain.
        // A failed initialization must not be balanced.
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }

private:
    HRESULT m_hr;
};

} // namespace

// Offers each device whose name passes rule to take, until take returns false. The result tells
// only whether the category could be enumerated: it is true even when no name matched.
bool IrWalkDevicesRaw(const GUID& category, bool (*rule)(const char*, void*), void* ruleContext,
                      bool (*take)(IKsPropertySet*, const char*, void*), void* takeContext)
{
    TvxComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(devices.Put()))))
        return false;
    TvxComPtr<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and no enumerator, which a FAILED test would let through.
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK || !monikers)
        return false;
    TvxComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        char name[260] = {};
        if (!MonikerText(moniker, L"FriendlyName", name, sizeof name) || !rule(name, ruleContext))
            continue;
        char path[260] = {};
        DisplayName(moniker, path, sizeof path);
        TvxComPtr<IBaseFilter> filter;
        TvxComPtr<IKsPropertySet> set;
        if (SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.Put()))))
            filter->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(set.Put()));
        // The interface is null when the device cannot be bound or lacks a property set, so take
        // has to test it.
        if (!take(set, path, takeContext))
            break;
    }
    return true;
}

// ---- the reader framework

CIrReader::CIrReader() : m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// The event is closed after the thread has ended, because Pause waits on it.
CIrReader::~CIrReader()
{
    EndThread();
    if (m_stop)
        CloseHandle(m_stop);
}

DWORD WINAPI CIrReader::ThreadMain(void* self)
{
    auto* reader = static_cast<CIrReader*>(self);
    CWalkCom com;
    reader->Poll();
    return 0;
}

bool CIrReader::StartThread(HWND window)
{
    // m_thread stays set after Poll returns by itself, so EndThread has to run before another
    // start.
    if (m_thread || !m_stop)
        return false;
    m_window = window;
    // EndThread leaves the manual-reset event signalled. Without this reset a new thread would
    // stop at its first Pause.
    ResetEvent(m_stop);
    m_thread = CreateThread(nullptr, 0, ThreadMain, this, 0, &m_threadId);
    return m_thread != nullptr;
}

// Waits without limit for Poll to notice the event, so the call can last as long as a device
// request in progress. It must not be made from the polling thread, which would wait for itself.
void CIrReader::EndThread()
{
    if (!m_thread)
        return;
    SetEvent(m_stop);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

// True when the whole time has passed, false as soon as a stop is requested. Poll loops return on
// false, so a stop does not have to sit out the delay.
bool CIrReader::Pause(DWORD ms) const
{
    return WaitForSingleObject(m_stop, ms) == WAIT_TIMEOUT;
}

bool CIrReader::BusyHook() const
{
    while (g_TunerBusy) {
        if (!Pause(kIrBusyPauseMs))
            return false;
    }
    // Covers the case where the tuner was not busy and no Pause looked at the event.
    return !Stopping();
}

// Posting does not wait for the window. A sent message could deadlock if the window's thread were
// inside EndThread at that moment.
void CIrReader::PostCode(uint32_t code, LPARAM lParam) const
{
    PostMessageA(m_window, WM_TVX_IR_CODE, code, lParam);
}

void CIrReader::PostFailed(uint32_t family) const
{
    PostMessageA(m_window, WM_TVX_IR_READER_FAILED, family, 0);
}

// ---- single-port readers

CSinglePortIrReader::~CSinglePortIrReader()
{
    Stop();
}

void CSinglePortIrReader::Stop()
{
    EndThread();
    m_propertySet.Reset();
}

namespace {
// Single-port attach: the last matching device that gives an interface.
struct LastMatch {
    TvxComPtr<IKsPropertySet>* held;
    bool* bound;
    bool operator()(IKsPropertySet* set, const char*) const
    {
        if (set) {
            *held = TvxComPtr<IKsPropertySet>(set);
            *bound = true;
        }
        // Keeps the walk going, so a later match replaces an earlier one.
        return true;
    }
};
} // namespace

CUsbIrReader::CUsbIrReader()
{
    // The names are tried in order, and the second is looked for only if the first gave no
    // interface.
    for (const char* name : {"Zentavo Pulse", "Zentavo DVB Q4810"}) {
        m_deviceName = name;
        Attach();
        if (m_propertySet)
            break;
    }
    // Holds the pointer's value as a number, zero when nothing was attached. It is no reference
    // and does not keep the interface alive.
    m_found = reinterpret_cast<uintptr_t>(static_cast<IKsPropertySet*>(m_propertySet));
}

void CUsbIrReader::Attach()
{
    bool bound = false;
    const char* name = m_deviceName;
    IrWalkDevices(
        kIrCategoryVideoInput, [name](const char* friendly) { return tvx::IrNameEquals(friendly, name); },
        LastMatch{&m_propertySet, &bound});
}

bool CUsbIrReader::Start(HWND window)
{
    return m_propertySet && StartThread(window);
}

void CUsbIrReader::Poll()
{
    uint32_t v = 0;
    for (;;) {
        uint32_t instance = 0x730;
        DWORD returned = 0;
        if (FAILED(m_propertySet->Get(PROPSETID_TVX_USB_CTRL, TVX_USB_CTRL_IR, &instance, sizeof instance, &v, sizeof v,
                                      &returned))) {
            // One failed read ends the polling. The window is told which family failed, and the
            // thread handle remains until Stop.
            PostFailed(tvx::IRF_USB_CTRL);
            return;
        }
        uint32_t code = 0;
        if (tvx::UsbCtrlKey(v, &code)) {
            PostCode(code, static_cast<LPARAM>(v));
            // A key adds 100 ms to the usual 150, so the next read comes 250 ms after it.
            if (!Pause(100))
                return;
        }
        if (!Pause(150))
            return;
    }
}

CQ270IrProbe::CQ270IrProbe()
{
    bool bound = false;
    for (const char* name : {"Zentavo Q270 BDA Digital Capture", "Zentavo Q270 Family BDA Digital Capture",
                             "DiBcom BDA Digital Capture (Dev1 Path0) "}) {
        m_deviceName = name;
        IrWalkDevices(
            kIrCategoryBdaReceiver, [name](const char* friendly) { return tvx::IrNameQ270(friendly, name); },
            LastMatch{&m_propertySet, &bound});
        if (m_propertySet)
            break;
    }
    m_found = reinterpret_cast<uintptr_t>(static_cast<IKsPropertySet*>(m_propertySet));
}

bool CQ270IrProbe::Start(HWND window)
{
    // No polling: the thread ends at once.
    return m_propertySet && window && StartThread(window);
}

CTunerIrReader::CTunerIrReader(const char* name, uint32_t family, bool storeInterface) : m_family(family)
{
    m_deviceName = name;
    bool bound = false;
    IrWalkDevices(
        kIrCategoryTvTuner, [name](const char* f) { return tvx::IrNameBegins(f, name, tvx::kIrNamePrefix); },
        LastMatch{&m_propertySet, &bound});
    // Depending on storeInterface, m_found is the pointer's value or just 1 or 0.
    m_found = storeInterface ? reinterpret_cast<uintptr_t>(static_cast<IKsPropertySet*>(m_propertySet))
                             : (m_propertySet ? 1 : 0);
}

bool CTunerIrReader::Start(HWND window)
{
    // The init command has to succeed before the thread starts, so Poll never queries a tuner that
    // refused it.
    if (!m_propertySet || FAILED(TvxVendorSend(m_propertySet, kTvxVendorIrInit, sizeof kTvxVendorIrInit)))
        return false;
    return StartThread(window);
}

// Walks the category afresh and stops at the first match with an interface. A match on the name is
// enough; it is not compared with the interface held.
bool CTunerIrReader::IsTunerPresent() const
{
    CWalkCom com;
    bool present = false;
    const char* name = m_deviceName;
    IrWalkDevices(
        kIrCategoryTvTuner, [name](const char* f) { return tvx::IrNameBegins(f, name, tvx::kIrNamePrefix); },
        [&present](IKsPropertySet* set, const char*) {
            present = present || set != nullptr;
            return !present;
        });
    return present;
}

void CTunerIrReader::Poll()
{
    for (;;) {
        // Waits out other use of the tuner before the vendor exchange below.
        if (!BusyHook())
            return;
        TvxVendorCmdBlock reply;
        HRESULT setResult = E_FAIL;
        // Presence is tested first, so no exchange is tried when the tuner is gone. Both results
        // must be exactly S_OK; another success code such as S_FALSE also ends the polling.
        if (!IsTunerPresent() ||
            TvxVendorExchange(m_propertySet, kTvxVendorIrCodeQuery, sizeof kTvxVendorIrCodeQuery, &reply, &setResult) !=
                S_OK ||
            setResult != S_OK) {
            PostFailed(m_family);
            return;
        }
        uint32_t code = 0;
        if (tvx::VendorReplyKey(reply.data[0], &code))
            PostCode(code);
        if (!Pause(250))
            return;
    }
}

// ---- multi-port readers

CMultiPortIrReader::~CMultiPortIrReader()
{
    Stop();
}

void CMultiPortIrReader::Stop()
{
    EndThread();
    ReleasePorts();
}

void CMultiPortIrReader::ReleasePorts()
{
    for (auto& p : m_ports)
        p.Reset();
    m_portCount = 0;
}

void CMultiPortIrReader::AttachPorts(const GUID& category, bool (*rule)(const char*, const char*))
{
    // Attaching again first ends a running thread and drops the old ports, so the numbering starts
    // from 0.
    if (m_portCount)
        Stop();
    const char* name = m_deviceName;
    IrWalkDevices(
        category, [name, rule](const char* f) { return rule(f, name); },
        [this](IKsPropertySet* set, const char*) {
            // Devices without an interface take no port number, and the walk ends once kMaxPorts
            // are held.
            if (set && m_portCount < kMaxPorts)
                m_ports[m_portCount++] = TvxComPtr<IKsPropertySet>(set);
            return m_portCount < kMaxPorts;
        });
    m_found = m_portCount;
}

bool CMultiPortIrReader::SupportsGet(IKsPropertySet* port, REFGUID set)
{
    DWORD support = 0;
    const HRESULT hr = port->QuerySupported(set, 0, &support);
    return SUCCEEDED(hr) || (support & KSPROPERTY_SUPPORT_GET);
}

namespace {
// AttachPorts takes a plain function pointer, so the name tests are wrapped here with a common
// signature.
bool RuleEquals(const char* f, const char* name)
{
    return tvx::IrNameEquals(f, name);
}
bool RuleBegins22(const char* f, const char* name)
{
    return tvx::IrNameBegins(f, name, tvx::kIrNamePrefix);
}
bool RuleBeginsWhole(const char* f, const char* name)
{
    return tvx::IrNameBegins(f, name, 0);
}
} // namespace

CR410IrReader::CR410IrReader()
{
    m_deviceName = "Telvix Zentavo R410 DVB-T Video Capture 1";
    AttachPorts(kIrCategoryBdaReceiver, RuleEquals);
}

bool CR410IrReader::Start(HWND window)
{
    if (!m_portCount)
        return false;
    // Only port 0 is asked before the start. A read that fails on a port later is skipped in Poll.
    if (m_ports[0] && !SupportsGet(m_ports[0], PROPSETID_TVX_DVBT_CMD))
        return false;
    return StartThread(window);
}

// Compares the port number with a count of the devices found now. With two devices ports 0 and 1
// pass; with one left port 1 fails, whichever device went.
bool CR410IrReader::IsPortPresent(int port) const
{
    CWalkCom com;
    int count = 0;
    const char* name = m_deviceName;
    IrWalkDevices(
        kIrCategoryBdaReceiver, [name](const char* f) { return tvx::IrNameBegins(f, name, 0); },
        [&count](IKsPropertySet* set, const char*) {
            count += set != nullptr;
            return true;
        });
    return port < count;
}

HRESULT CR410IrReader::ReadPort(int port, uint8_t address, uint8_t* reply) const
{
    TvxDvbtCmdBlock ask{};
    ask.address = address;
    ask.sub[0] = 0xFF;
    ask.subLength = 1;
    ask.dataLength = 1;
    TvxDvbtCmdBlock answer{};
    DWORD returned = 0;
    const HRESULT hr =
        m_ports[port]->Get(PROPSETID_TVX_DVBT_CMD, 0, &ask, sizeof ask, &answer, sizeof answer, &returned);
    // On failure the caller's byte is left as it was.
    if (SUCCEEDED(hr))
        *reply = answer.data[0];
    return hr;
}

void CR410IrReader::Poll()
{
    uint8_t address[kMaxPorts] = {};
    tvx::R410Replies replies;
    for (int i = 0; i < m_portCount; ++i) {
        if (!m_ports[i])
            continue;
        uint8_t r = 0;
        // The address 0x77 is tried first and counts only with exactly S_OK; 0x47 is tried next
        // and any success will do. The address that answered is used for the port from then on,
        // and its first reply goes to replies before the loop asks for keys.
        if (ReadPort(i, 0x77, &r) == S_OK)
            address[i] = 0x77;
        else if (SUCCEEDED(ReadPort(i, 0x47, &r)))
            address[i] = 0x47;
        if (address[i])
            replies.Answered(static_cast<unsigned>(i), r);
    }
    if (!Pause(200))
        return;
    for (;;) {
        for (int i = 0; i < m_portCount; ++i) {
            // A missing port ends the polling of all ports, while a failed read below passes over
            // just that port for this round.
            if (!IsPortPresent(i)) {
                PostFailed(tvx::IRF_R410);
                return;
            }
            if (!BusyHook())
                return;
            if (!m_ports[i])
                continue;
            uint8_t r = 0;
            if (FAILED(ReadPort(i, address[i], &r)))
                continue;
            uint32_t code = 0;
            if (replies.Poll(static_cast<unsigned>(i), r, &code))
                PostCode(code);
        }
        if (!Pause(200))
            return;
    }
}

C4417xIrReader::C4417xIrReader()
{
    m_deviceName = "Zentavo 4417x Video Capture";
    AttachPorts(kIrCategoryVideoInput, RuleBeginsWhole);
}

// The same byte serves as instance and data. Start sends 1 and then 3, Poll sends 3 after a key,
// and Stop sends 2.
HRESULT C4417xIrReader::Command(IKsPropertySet* port, uint8_t command)
{
    uint8_t value = command;
    return port->Set(PROPSETID_TVX_IR_START_POLL, 1, &value, 1, &value, 1);
}

bool C4417xIrReader::Start(HWND window)
{
    if (!m_portCount)
        return false;
    for (int i = 0; i < m_portCount; ++i) {
        if (!m_ports[i])
            continue;
        if (!SupportsGet(m_ports[i], PROPSETID_TVX_IR_START_POLL))
            return false; // the boards before stay switched on until Stop
        // A failed start command is only logged; the port is still polled.
        OutputDebugStringA(SUCCEEDED(Command(m_ports[i], 1)) ? "Start IR OK" : "Start IR FAILED");
        Sleep(200);
        Command(m_ports[i], 3);
    }
    // Start blocks its caller: with two ports the waits come to 200 + 200 + 200 = 600 ms.
    Sleep(200);
    return StartThread(window);
}

void C4417xIrReader::Stop()
{
    // The thread ends first, so that Poll cannot send a command 3 after the closing 2. The command
    // also has to go out before the port is released. A second Stop finds no ports and does not
    // sleep.
    EndThread();
    bool any = false;
    for (int i = 0; i < m_portCount; ++i) {
        if (!m_ports[i])
            continue;
        OutputDebugStringA(SUCCEEDED(Command(m_ports[i], 2)) ? "Close IR OK" : "Close IR FAILED");
        m_ports[i].Reset();
        any = true;
    }
    if (any)
        Sleep(200);
    m_portCount = 0;
}

void C4417xIrReader::Poll()
{
    TvxIrStartPollBlock block{};
    for (;;) {
        for (int i = 0; i < m_portCount; ++i) {
            if (!m_ports[i])
                continue;
            DWORD returned = 0;
            const HRESULT hr =
                m_ports[i]->Get(PROPSETID_TVX_IR_START_POLL, 0, &block, sizeof block, &block, sizeof block, &returned);
            // A failed read is treated like an absent key: no failure is posted and the polling
            // goes on until Stop.
            if (FAILED(hr) || !returned || !block.present)
                continue;
            PostCode(tvx::Ir4417xCode(block.code));
            // After a key the port gets command 3 once 200 ms have passed. With a single port the
            // next read follows 400 ms after the key.
            if (!Pause(200))
                return;
            Command(m_ports[i], 3);
        }
        if (!Pause(200))
            return;
    }
}

// The base class argument picks the exchange Ask uses: false for the 4-byte buffer, true for the
// 32-byte one.
CM630IrReader::CM630IrReader() : CCodeIrReader(false)
{
    m_deviceName = "Zentavo M630 Video Capture";
    AttachPorts(kIrCategoryVideoInput, RuleBegins22);
}

CWSeriesIrReader::CWSeriesIrReader() : CCodeIrReader(true)
{
    for (const char* name : {"Zentavo W series Video Capture", "Zentavo TV W350 Capture"}) {
        m_deviceName = name;
        AttachPorts(kIrCategoryVideoInput, RuleBegins22);
        if (m_portCount)
            break;
    }
}

bool CCodeIrReader::Start(HWND window)
{
    if (!m_portCount)
        return false;
    // Tests the same property set that Ask will use for this size.
    if (m_ports[0] && !SupportsGet(m_ports[0], m_code32 ? PROPSETID_TVX_IR_CODE32 : PROPSETID_TVX_IR_CODE4))
        return false;
    return StartThread(window);
}

// Sends one request byte and takes one back. The long form puts the request in instance[0] and
// data[24] and finds the reply in data[24]; the short form uses one buffer both ways and keeps its
// low byte, so 0x00000140 gives 0x40. The reply is written even on failure, so callers must test
// the result first.
bool CCodeIrReader::Ask(IKsPropertySet* port, uint8_t request, uint8_t* reply) const
{
    DWORD returned = 0;
    HRESULT hr;
    if (m_code32) {
        uint8_t instance[32] = {};
        uint8_t data[32] = {};
        instance[0] = request;
        data[24] = request;
        hr = port->Get(PROPSETID_TVX_IR_CODE32, 0, instance, sizeof instance, data, sizeof data, &returned);
        *reply = data[24];
    } else {
        uint32_t buffer = request;
        hr = port->Get(PROPSETID_TVX_IR_CODE4, 0, &buffer, sizeof buffer, &buffer, sizeof buffer, &returned);
        *reply = static_cast<uint8_t>(buffer);
    }
    return SUCCEEDED(hr) && returned != 0;
}

void CCodeIrReader::Poll()
{
    bool pending[kMaxPorts];
    for (bool& p : pending)
        p = true;
    for (int i = 0; i < m_portCount; ++i) {
        // Each port gets up to four tries to answer 0x3F with bit 0x40 set, which clears its
        // pending flag. A port that never does costs 4 x 100 = 400 ms and enters the loop still
        // pending.
        for (int attempt = 0; m_ports[i] && attempt < 4; ++attempt) {
            uint8_t r = 0;
            if (Ask(m_ports[i], 0x3F, &r) && (r & 0x40)) {
                pending[i] = false;
                break;
            }
            if (!Pause(100))
                return;
        }
    }
    for (;;) {
        for (int i = 0; i < m_portCount; ++i) {
            uint8_t r = 0;
            uint32_t code = 0;
            // The order of the tests matters: PendingRuleKey sees only replies that were really
            // read, so a failed read leaves the pending flag unchanged.
            if (!m_ports[i] || !Ask(m_ports[i], 0xFF, &r) || !tvx::PendingRuleKey(r, &pending[i], &code))
                continue;
            PostCode(code);
            if (!Pause(100))
                return;
        }
        if (!Pause(150))
            return;
    }
}
