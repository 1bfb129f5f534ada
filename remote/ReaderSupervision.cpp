// The management window's supervision of the IR readers: which families are
// there at start-up, the retry threads for devices installed but not yet
// answering, the restart of a family that reports failure, the stop and
// restart around a suspend, and the HID remote's raw input.
//
// Only the window thread creates, starts, stops and deletes readers and
// writes the reader pointers, m_nHybridReaders, m_strQSeriesLabel and the
// tray icon. A retry thread only detects (a throw-away reader of its own)
// and hands a found device to the window thread by WM_TVX_IR_READER_FOUND,
// then ends; exit ends every retry thread at once.
#include <memory>
#include <string>
#include <vector>

#include "HybridGpioReader.h"
#include "IrReaders.h"
#include "Registry.h"
#include "RemoteManagementWnd.h"
#include "TvxMessages.h"

// Failure messages whose family number lies outside 1 to 9: OnReaderFailed lets ten pass, reacts
// to the eleventh and then counts from zero again.
volatile LONG g_ReaderFailCount = 0;
DWORD CRemoteManagementWnd::s_dwRetryPeriodMs = kReaderRetryPeriodMs;

namespace {

using namespace tvx;

const char kEnumPci[] = "SYSTEM\\CurrentControlSet\\Enum\\PCI\\";
const char kEnumUsb[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";

const char* const kHybridKeys[] = {
    "VEN_1131&DEV_7130&SUBSYS_C9004A7E&REV_01", "VEN_1131&DEV_7133&SUBSYS_C9004A7E&REV_01",
    "VEN_1131&DEV_7134&SUBSYS_C9004A7E&REV_01", "VEN_1131&DEV_7133&SUBSYS_C9034A7E&REV_01",
    "VEN_1131&DEV_7130&SUBSYS_C9014A7E&REV_01", "VEN_1131&DEV_7130&SUBSYS_C1014A7E&REV_01",
    "VEN_1131&DEV_7133&SUBSYS_C1004A7E&REV_01", "VEN_1131&DEV_7134&SUBSYS_C2004A7E&REV_01",
    "VEN_1131&DEV_7130&SUBSYS_C9034A7E&REV_01", "VEN_1131&DEV_7134&SUBSYS_C9034A7E&REV_01",
    "VEN_1131&DEV_7130&SUBSYS_C9044A7E&REV_01", nullptr};
const char* const kUsbCtrlKeys[] = {"Vid_4a7e&Pid_3000&MI_00", "Vid_4a7e&Pid_3040&MI_00", "Vid_4a7e&Pid_3001&MI_00",
                                    "Vid_4a7e&Pid_3041&MI_00", "Vid_4a7e&Pid_3140&MI_00", "Vid_4a7e&Pid_3141&MI_00",
                                    "Vid_4a7e&Pid_4610&MI_00", "Vid_4a7e&Pid_4810&MI_00", nullptr};
const char* const kQ660Keys[] = {"Vid_4a7e&Pid_4000", nullptr};
const char* const kQ4610Keys[] = {"VID_6000&PID_0001", "VID_4a7e&PID_4001", "VID_4a7e&PID_4610", nullptr};
const char* const kP650Keys[] = {"VID_4a7e&PID_4000", nullptr};
const char* const kQ270Keys[] = {"Vid_4a7e&Pid_1E78", "Vid_4a7e&Pid_1E79", "Vid_4a7e&Pid_1E79&MI_00",
                                 "Vid_4a7e&Pid_1E80", "Vid_4a7e&Pid_1E82", nullptr};

// What the window keeps per family.
struct FamilyInfo {
    uint32_t family;
    int slot;  // in m_pReaders; -1: the hybrid boards
    int retry; // in m_hRetryThreads; -1: none
    // Presence flag, shown in the tooltip and asked on a suspend. Null for the hybrid boards,
    // which count as present while m_nHybridReaders is not zero, so code must branch on
    // IRF_HYBRID_GPIO before using it.
    volatile LONG CRemoteManagementWnd::*flag;
    const char* enumRoot;
    const char* const* keys; // null: no installed test
};

// Slots 0 to 8 and retry indexes 0 to 6 must stay distinct and within m_pReaders and
// m_hRetryThreads, as each family owns its entry. IRF_R410 has a retry index but no keys, so
// IsFamilyInstalled is false for it and start-up gives it no retry thread.
const FamilyInfo kFamilies[] = {
    {IRF_HYBRID_GPIO, -1, 0, nullptr, kEnumPci, kHybridKeys},
    {IRF_USB_CTRL, 0, 1, &CRemoteManagementWnd::m_bUsbCtrlPresent, kEnumUsb, kUsbCtrlKeys},
    {IRF_W_SERIES, 1, -1, &CRemoteManagementWnd::m_bWSeriesPresent, nullptr, nullptr},
    {IRF_M630, 2, -1, &CRemoteManagementWnd::m_bM630Present, nullptr, nullptr},
    {IRF_R410, 3, 6, &CRemoteManagementWnd::m_bR410Present, nullptr, nullptr},
    {IRF_4417X, 4, -1, &CRemoteManagementWnd::m_b4417xPresent, nullptr, nullptr},
    {IRF_Q660, 5, 2, &CRemoteManagementWnd::m_bQ660Present, kEnumUsb, kQ660Keys},
    {IRF_Q270, 6, 3, &CRemoteManagementWnd::m_bQ270Present, kEnumUsb, kQ270Keys},
    {IRF_Q4610, 7, 4, &CRemoteManagementWnd::m_bQ4610Present, kEnumUsb, kQ4610Keys},
    {IRF_P650, 8, 5, &CRemoteManagementWnd::m_bP650Present, kEnumUsb, kP650Keys},
};

const FamilyInfo* Info(uint32_t family)
{
    for (const FamilyInfo& f : kFamilies) {
        if (f.family == family)
            return &f;
    }
    return nullptr;
}

CIrReader* NewReader(uint32_t family)
{
    switch (family) {
    case IRF_USB_CTRL: return new CUsbIrReader;
    case IRF_Q660: return new CQ660IrReader;
    case IRF_Q270: return new CQ270IrProbe;
    case IRF_Q4610: return new CQ4610IrReader;
    case IRF_P650: return new CP650IrReader;
    case IRF_R410: return new CR410IrReader;
    case IRF_W_SERIES: return new CWSeriesIrReader;
    case IRF_M630: return new CM630IrReader;
    case IRF_4417X: return new C4417xIrReader;
    default: return nullptr;
    }
}

// What a retry thread runs: the detection step of the family's probe.
bool Detect(uint32_t family)
{
    if (family == IRF_HYBRID_GPIO) {
        CHybridGpioAccess board;
        return board.Open(0);
    }
    // The reader is destroyed on return, so it is gone before the found message is posted and the
    // window thread makes its own.
    std::unique_ptr<CIrReader> reader(NewReader(family));
    return reader && reader->Found() != 0;
}

// What the thread works on, so that it does not touch the window object except for the counter.
// exit and detections stay the window's: both must outlive the thread, which EndRetryThreads
// ensures by waiting before it closes the event.
struct RetryContext {
    HWND window;
    uint32_t family;
    HANDLE exit;
    DWORD periodMs;
    volatile LONG* detections;
};

DWORD WINAPI ReaderRetryThread(void* param)
{
    std::unique_ptr<RetryContext> c(static_cast<RetryContext*>(param));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // One wait is both the period and the exit check: detection first runs a full period after the
    // start, and a set exit event, or a failed wait, ends the loop at once.
    while (WaitForSingleObject(c->exit, c->periodMs) == WAIT_TIMEOUT) {
        const bool found = Detect(c->family);
        InterlockedIncrement(c->detections);
        if (found) {
            // Posted, not sent: OnReaderFound waits for this thread to end, so a send would leave
            // each waiting for the other.
            PostMessageA(c->window, WM_TVX_IR_READER_FOUND, c->family, 0);
            break;
        }
    }
    // A successful CoInitializeEx, S_FALSE included, needs its CoUninitialize; a failed one must
    // have none.
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

} // namespace

CIrReader* CRemoteManagementWnd::Reader(uint32_t family) const
{
    const FamilyInfo* f = Info(family);
    return f && f->slot >= 0 ? m_pReaders[f->slot] : nullptr;
}

bool CRemoteManagementWnd::IsFamilyInstalled(uint32_t family) const
{
    const FamilyInfo* f = Info(family);
    if (!f || !f->keys)
        return false;
    // One matching key is enough. Windows keeps these keys for unplugged devices too, so true
    // means the device was set up at some time, not that it answers now.
    for (const char* const* id = f->keys; *id; ++id) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(f->enumRoot) + *id).c_str(), 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            RegCloseKey(key);
            return true;
        }
    }
    return false;
}

bool CRemoteManagementWnd::StartFamily(uint32_t family)
{
    const FamilyInfo* f = Info(family);
    if (!f)
        return false;
    if (family == IRF_HYBRID_GPIO)
        return StartHybridGpioReaders() > 0;
    if (m_pReaders[f->slot]) {
        delete m_pReaders[f->slot];
        m_pReaders[f->slot] = nullptr;
    }
    CIrReader* reader = NewReader(family);
    m_pReaders[f->slot] = reader;
    if (reader && reader->Start(m_hWnd)) {
        // Taken before the blink below, which rebuilds the tooltip and so shows the new name.
        if (family == IRF_USB_CTRL)
            m_strQSeriesLabel = static_cast<CUsbIrReader*>(reader)->DeviceName();
        if (family != IRF_W_SERIES && family != IRF_M630)
            BlinkTrayIcon();
        return true;
    }
    delete reader;
    m_pReaders[f->slot] = nullptr;
    // These four vanish from the tooltip when the start fails; the other families keep the flag
    // the probe set.
    if (family == IRF_R410 || family == IRF_4417X || family == IRF_W_SERIES || family == IRF_M630)
        InterlockedExchange(&(this->*(f->flag)), 0);
    else
        UpdateTrayIcon(NIM_MODIFY, m_hIconNormal); // the tooltip lists it all the same
    return false;
}

void CRemoteManagementWnd::StopFamily(uint32_t family)
{
    const FamilyInfo* f = Info(family);
    if (!f)
        return;
    if (family == IRF_HYBRID_GPIO) {
        StopHybridGpioReaders();
        return;
    }
    delete m_pReaders[f->slot]; // deleting stops
    m_pReaders[f->slot] = nullptr;
    InterlockedExchange(&(this->*(f->flag)), 0);
    // This family's keys come as raw input, so the function pointers go with its reader;
    // OnRawInput then returns at its first test.
    if (family == IRF_Q270)
        ReleaseRawInput();
}

// True tells callers that no retry is needed. For IRF_USB_CTRL, Q660, Q4610, P650, R410 and 4417X
// it means the probe found the device, even if its reader did not start. W_SERIES and M630 need a
// started reader, Q270 a raw input registration, and the hybrid boards at least one running
// reader.
bool CRemoteManagementWnd::ProbeFamily(uint32_t family)
{
    const FamilyInfo* f = Info(family);
    if (!f)
        return false;
    if (family == IRF_HYBRID_GPIO) {
        // The board is looked for without a reader thread of its own: the
        // readers below are the only ones.
        CHybridGpioIrReader::InitLock();
        // Stays in scope until the return expression is done, so this object still exists while
        // StartHybridGpioReaders opens the boards again.
        CHybridGpioAccess board;
        return board.Open(0) && StartHybridGpioReaders() > 0;
    }
    {
        // The block ends the probe's life before StartFamily creates the reader that stays.
        std::unique_ptr<CIrReader> probe(NewReader(family));
        InterlockedExchange(&(this->*(f->flag)), probe && probe->Found() ? 1 : 0);
    }
    if (!(this->*(f->flag)))
        return false;
    const bool started = StartFamily(family);
    if (family == IRF_Q270)
        return RegisterRawInput();
    if (family == IRF_W_SERIES || family == IRF_M630)
        return started;
    return true;
}

int CRemoteManagementWnd::StartHybridGpioReaders()
{
    CHybridGpioIrReader::InitLock();
    StopHybridGpioReaders();
    std::vector<std::string> boards;
    for (int board = 0; board < 4; ++board) {
        // A board index whose device has no GPIO access reaches the next
        // matching one, which a later index reaches too: one reader a board.
        CHybridGpioAccess access;
        if (!access.Open(board))
            continue;
        bool duplicate = false;
        // If indexes 0 and 1 both open the same device path, the second is dropped here and the
        // device gets one reader.
        for (const std::string& path : boards)
            duplicate = duplicate || _stricmp(path.c_str(), access.DevicePath()) == 0;
        if (duplicate)
            continue;
        boards.push_back(access.DevicePath());
        auto* reader = new CHybridGpioIrReader;
        if (reader->Start(m_hWnd, board)) {
            m_pHybridReaders[m_nHybridReaders++] = reader;
        } else {
            delete reader;
        }
    }
    if (m_nHybridReaders > 0)
        BlinkTrayIcon();
    return m_nHybridReaders;
}

void CRemoteManagementWnd::StopHybridGpioReaders()
{
    for (CIrReader*& r : m_pHybridReaders) {
        delete r;
        r = nullptr;
    }
    m_nHybridReaders = 0;
}

bool CRemoteManagementWnd::RetryThreadRunning(uint32_t family) const
{
    const FamilyInfo* f = Info(family);
    if (!f || f->retry < 0 || !m_hRetryThreads[f->retry])
        return false;
    // A thread's handle is signalled once the thread has ended, so a zero wait that times out
    // means it still runs.
    return WaitForSingleObject(m_hRetryThreads[f->retry], 0) == WAIT_TIMEOUT;
}

void CRemoteManagementWnd::StartRetryThread(uint32_t family)
{
    const FamilyInfo* f = Info(family);
    if (!f || f->retry < 0)
        return;
    HANDLE& h = m_hRetryThreads[f->retry];
    if (h) {
        if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT)
            return; // one per family
        CloseHandle(h);
        h = nullptr;
    }
    // Manual reset, so one SetEvent in EndRetryThreads releases every waiting thread; an
    // auto-reset event would free just one.
    if (!m_hRetryExit)
        m_hRetryExit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Belongs to the thread once CreateThread succeeds; if that fails, nothing else would free it,
    // so it is deleted below.
    auto* c = new RetryContext{m_hWnd, family, m_hRetryExit, s_dwRetryPeriodMs, &m_nRetryDetections};
    h = CreateThread(nullptr, 0, ReaderRetryThread, c, 0, nullptr);
    if (!h)
        delete c;
}

void CRemoteManagementWnd::EndRetryThreads()
{
    if (m_hRetryExit)
        SetEvent(m_hRetryExit);
    for (HANDLE& h : m_hRetryThreads) {
        if (!h)
            continue;
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
        h = nullptr;
    }
    // Closed only after the threads have ended, as they wait on it; the null makes the next
    // StartRetryThread create a fresh, unsignalled event.
    if (m_hRetryExit) {
        CloseHandle(m_hRetryExit);
        m_hRetryExit = nullptr;
    }
}

void CRemoteManagementWnd::StopAllReaders()
{
    StopHybridGpioReaders();
    const uint32_t families[] = {IRF_USB_CTRL, IRF_W_SERIES, IRF_M630,  IRF_R410, IRF_4417X,
                                 IRF_Q660,     IRF_Q270,     IRF_Q4610, IRF_P650};
    for (uint32_t family : families)
        StopFamily(family);
}

void CRemoteManagementWnd::DetectDevices()
{
    m_dwLastKeyTick.exchange(static_cast<uint32_t>(m_pfnTickCount()));
    const uint32_t retried[] = {IRF_HYBRID_GPIO, IRF_USB_CTRL, IRF_Q660, IRF_Q4610, IRF_P650, IRF_Q270};
    for (uint32_t family : retried) {
        // The registry is asked only when the probe fails. A family that was never installed gets
        // no thread, so nothing polls for it.
        if (!ProbeFamily(family) && IsFamilyInstalled(family))
            StartRetryThread(family);
    }
    // These have no key list to tell an installed device from a missing one, so they get a single
    // probe and its result is not used.
    const uint32_t once[] = {IRF_W_SERIES, IRF_M630, IRF_R410, IRF_4417X};
    for (uint32_t family : once)
        ProbeFamily(family);
}

LRESULT CRemoteManagementWnd::OnReaderFound(WPARAM wParam, LPARAM)
{
    const uint32_t family = static_cast<uint32_t>(wParam);
    const FamilyInfo* f = Info(family);
    if (!f || f->retry < 0 || !m_hRetryThreads[f->retry])
        return 0;                                             // stale: the family was handled since
    WaitForSingleObject(m_hRetryThreads[f->retry], INFINITE); // it ends after posting
    CloseHandle(m_hRetryThreads[f->retry]);
    // Emptied so that the handle is not closed twice and a second found message for the family is
    // taken as stale.
    m_hRetryThreads[f->retry] = nullptr;
    // The probe may fail though detection succeeded, for instance when the device was pulled out
    // in between; no installed test is needed, as the device was just seen.
    if (!ProbeFamily(family))
        StartRetryThread(family); // retried until the probe succeeds
    return 0;
}

LRESULT CRemoteManagementWnd::OnReaderFailed(WPARAM wParam, LPARAM)
{
    const uint32_t family = static_cast<uint32_t>(wParam);
    // Numbers outside 1 to 9 name no family to restart. The first ten return here; the eleventh
    // falls through to the reset and the blink, which 1 and 2 also reach without a restart.
    if (family < 1 || family > 9) {
        if (InterlockedIncrement(&g_ReaderFailCount) <= 10)
            return 0;
    } else if (family >= 3) {
        StopFamily(family);
        StartRetryThread(family);
    }
    InterlockedExchange(&g_ReaderFailCount, 0);
    BlinkTrayIcon();
    return 0;
}

// A suspend query that another program denies ends in a query-failed event:
// the readers stopped for the query are started again as on a resume.
LRESULT CRemoteManagementWnd::OnPowerBroadcast(WPARAM wParam, LPARAM)
{
    switch (wParam) {
    case PBT_APMQUERYSUSPEND:
    case PBT_APMQUERYSTANDBY:
    case PBT_APMSUSPEND:
        // Raised before the readers stop and lowered only after the resume has dealt with them, so
        // a program that asks in between is told the tuner is busy.
        InterlockedExchange(&g_TunerBusy, 1);
        for (uint32_t family : {IRF_Q660, IRF_Q4610, IRF_P650, IRF_R410}) {
            const FamilyInfo* f = Info(family);
            // Query and suspend may both arrive; the first stop cleared the flags, so the second
            // finds nothing to stop.
            if (this->*(f->flag))
                StopFamily(family);
        }
        UpdateTrayIcon(NIM_MODIFY, m_hIconNormal);
        break;
    case PBT_APMQUERYSUSPENDFAILED:
    case PBT_APMQUERYSTANDBYFAILED:
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMESTANDBY:
        // Several resume events can follow one suspend; the reader test makes the repeats
        // harmless.
        for (uint32_t family : {IRF_Q660, IRF_Q4610, IRF_P650}) {
            if (Reader(family))
                continue; // still running: the query was not ours to act on
            if (!ProbeFamily(family) && IsFamilyInstalled(family))
                StartRetryThread(family);
        }
        if (!Reader(IRF_R410))
            ProbeFamily(IRF_R410);
        InterlockedExchange(&g_TunerBusy, 0);
        UpdateTrayIcon(NIM_MODIFY, m_hIconNormal);
        break;
    default: break;
    }
    return 0;
}

// ---- the HID remote

bool CRemoteManagementWnd::RegisterRawInput()
{
    ReleaseRawInput();
    m_hUser32 = LoadLibraryA("User32.DLL");
    if (m_hUser32) {
        // The indexes matter: OnRawInput expects GetRawInputData at 1 and GetRawInputDeviceInfoA
        // at 2.
        m_pfnRawInput[0] = GetProcAddress(m_hUser32, "RegisterRawInputDevices");
        m_pfnRawInput[1] = GetProcAddress(m_hUser32, "GetRawInputData");
        m_pfnRawInput[2] = GetProcAddress(m_hUser32, "GetRawInputDeviceInfoA");
    }
    if (!m_hUser32 || !m_pfnRawInput[0] || !m_pfnRawInput[1] || !m_pfnRawInput[2]) {
        ReleaseRawInput();
        return false;
    }
    RAWINPUTDEVICE device = {};
    // Page 0x0C, usage 0x01 is HID consumer control. Other devices of that kind report here as
    // well, so OnRawInput sorts them out by name.
    device.usUsagePage = 0x0C;
    device.usUsage = 0x01;
    // Delivers input while another program is in front, which a window that is not shown depends
    // on; the flag requires a target window.
    device.dwFlags = RIDEV_INPUTSINK;
    device.hwndTarget = m_hWnd;
    auto registerDevices = reinterpret_cast<decltype(&::RegisterRawInputDevices)>(m_pfnRawInput[0]);
    return registerDevices(&device, 1, sizeof device) != FALSE;
}

void CRemoteManagementWnd::ReleaseRawInput()
{
    if (m_hUser32)
        FreeLibrary(m_hUser32);
    m_hUser32 = nullptr;
    for (FARPROC& p : m_pfnRawInput)
        p = nullptr;
}

LRESULT CRemoteManagementWnd::OnRawInput(WPARAM, LPARAM lParam)
{
    if (!lParam || !m_pfnRawInput[1] || !m_pfnRawInput[2])
        return 0;
    auto getData = reinterpret_cast<decltype(&::GetRawInputData)>(m_pfnRawInput[1]);
    auto getInfo = reinterpret_cast<decltype(&::GetRawInputDeviceInfoA)>(m_pfnRawInput[2]);
    const HRAWINPUT input = reinterpret_cast<HRAWINPUT>(lParam);
    UINT size = 0;
    // Without a buffer the call returns 0 and sets size. The header must fit, so that it can be
    // copied out below, and 64 KiB caps the allocation.
    if (getData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size < sizeof(RAWINPUTHEADER) ||
        size > 64 * 1024)
        return 0;
    std::vector<uint8_t> block(size);
    UINT got = size;
    if (getData(input, RID_INPUT, block.data(), &got, sizeof(RAWINPUTHEADER)) != size)
        return 0;
    RAWINPUTHEADER header;
    memcpy(&header, block.data(), sizeof header);
    char name[256] = {};
    UINT chars = sizeof name;
    const UINT n = getInfo(header.hDevice, RIDI_DEVICENAME, name, &chars);
    if (n == static_cast<UINT>(-1) || n == 0)
        return 0;
    if (!IsHidReceiverName(name, strnlen(name, sizeof name)))
        return 0;
    const uint8_t* report = nullptr;
    size_t reportSize = 0;
    uint32_t code = 0;
    if (RawHidReport(block.data(), block.size(), sizeof(RAWINPUTHEADER), &report, &reportSize) &&
        HidReportKey(report, reportSize, &code))
        ::PostMessageA(m_hWnd, WM_TVX_IR_CODE, code, static_cast<LPARAM>(code));
    return 0;
}
