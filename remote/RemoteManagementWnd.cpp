/*
 * Drives the key mapper's hidden window, which turns IR codes into actions in other programs and
 * keeps the tray icon and its menu. OnIrCode gathers paths, key tables and flags into a
 * DispatchState, and the dispatch calls back into the same object to find windows, post messages,
 * start programs or load another key map. The key map and player tables are globals filled here
 * and lent to the dispatch by address. OnCreate runs inside the constructor, before the key maps
 * are read; OnExit releases readers, icons and threads, and the destructor can repeat that without
 * harm.
 */
#include "RemoteManagementWnd.h"

#include <cstdio>

#include "FileWarning.h"
#include "IRKeyConfigDlg.h"
#include "PowerControl.h"
#include "Registry.h"
#include "RemoteResource.h"
#include "ShutdownCountdownDlg.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

// Raised and lowered by WM_TVX_TUNER_BUSY and around a suspend, and answered by OnQueryTunerBusy.
volatile LONG g_TunerBusy = 0;
// One map is in use at a time: LoadKeyMap overwrites it in place, even when the dispatch calls it
// in the middle of a key.
tvx::KeyMapEntry g_KeyMap[tvx::kKeyMapEntries];
tvx::PlayerKeyMessage g_DvdPlayerKeys[tvx::kPlayerKeyEntries];
tvx::PlayerKeyMessage g_PowerDvdKeys[tvx::kPlayerKeyEntries];
tvx::PlayerKeyMessage g_WinDvrKeys[tvx::kPlayerKeyEntries];

// The dispatch keeps its own copies of these numbers; a mismatch would send wrong messages, so it
// stops the build.
static_assert(tvx::keys::kWmClose == WM_CLOSE && tvx::keys::kWmKeyDown == WM_KEYDOWN && tvx::keys::kWmChar == WM_CHAR &&
                  tvx::keys::kWmSysCommand == WM_SYSCOMMAND && tvx::keys::kScClose == SC_CLOSE &&
                  tvx::kMsgRemoteKey == WM_TVX_REMOTE_KEY,
              "message numbers");
static_assert(tvx::keys::kBrowserRefresh == VK_BROWSER_REFRESH &&
                  tvx::keys::kLaunchMediaSelect == VK_LAUNCH_MEDIA_SELECT && tvx::keys::kSleep == VK_SLEEP &&
                  tvx::keys::kLWin == VK_LWIN && tvx::keys::kMediaPlayPause == VK_MEDIA_PLAY_PAUSE &&
                  tvx::keys::kNext == VK_NEXT,
              "virtual-key numbers");

namespace {
const char kRemoteKey[] = "Software\\Telvix\\TelvixRemote";
const char kDtv3Key[] = "Software\\Telvix\\TelvixDTV 3";
const char kDtv25Key[] = "Software\\Telvix\\TelvixDTV2.5";
const char kPvrKey[] = "Software\\Telvix\\TelvixPVR2";
const char kWinDvrKey[] = "Software\\InterVideo\\WinDVR3";
const char kFmKey[] = "Software\\Telvix\\TelvixFM2";
const char kDvdKey[] = "Software\\Telvix\\TelvixDVD2";
const char kPowerDvdKey[] = "Software\\Cyberlink\\PowerDVD";

// A key of the first root, else of the second; null when neither opens.
// Write access is asked for where a value may be written back.
HKEY OpenEither(HKEY first, HKEY second, const char* subKey, bool writable = false)
{
    CRegistry reg;
    HKEY key = nullptr;
    for (HKEY root : {first, second}) {
        // For each root, writing is tried first and reading second, so a read-only key in the
        // first root wins over a writable one in the second.
        if (writable && reg.OpenKeyEx(root, subKey, KEY_READ | KEY_SET_VALUE, &key))
            return key;
        if (reg.OpenKeyEx(root, subKey, KEY_READ, &key))
            return key;
    }
    return nullptr;
}

// A string value of at most 260 bytes; a longer one counts as absent.
bool ReadString(HKEY key, const char* name, CString& out)
{
    if (!key)
        return false;
    // One byte more than the size passed to the query, so data[size] is in range even at the full
    // 260.
    BYTE data[CRemoteManagementWnd::kMaxRegistryString + 1] = {};
    DWORD type = 0, size = CRemoteManagementWnd::kMaxRegistryString;
    CRegistry reg;
    if (!reg.QueryValue(key, name, &type, data, &size) || type != REG_SZ)
        return false;
    // Registry strings may be stored without their terminator.
    data[size] = 0;
    out = reinterpret_cast<const char*>(data);
    return true;
}

// out keeps its old value on any failure, so a caller's default stands.
bool ReadDword(HKEY key, const char* name, DWORD& out)
{
    if (!key)
        return false;
    DWORD value = 0, type = 0, size = sizeof(value);
    CRegistry reg;
    if (!reg.QueryValue(key, name, &type, reinterpret_cast<BYTE*>(&value), &size) || type != REG_DWORD ||
        size != sizeof(value))
        return false;
    out = value;
    return true;
}

// A null key is ignored, and so is a failed write, as with a key OpenEither could open only for
// reading.
void WriteDword(HKEY key, const char* name, DWORD value)
{
    CRegistry reg;
    if (key)
        reg.SetValueEx(key, name, REG_DWORD, &value, sizeof(value));
}

uint32_t ScanCodeOf(uint32_t vk)
{
    return MapVirtualKeyA(vk, 0 /* virtual key to scan code */);
}

CString ExecutableFolder()
{
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // "C:\App\x.exe" gives "C:\App", without the closing backslash, which callers add with the
    // file name.
    CString full(path, static_cast<int>(n));
    return full.Left(full.ReverseFind('\\'));
}
} // namespace

BEGIN_MESSAGE_MAP(CRemoteManagementWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_COMMAND(ID_TRAY_ABOUT, OnAbout)
ON_COMMAND(ID_TRAY_EXIT, OnExit)
ON_COMMAND(ID_TRAY_HID, OnToggleHidMode)
ON_COMMAND(ID_TRAY_OPTION, OnOption)
ON_MESSAGE(WM_TVX_TRAY_NOTIFY, OnTrayNotify)
ON_MESSAGE(WM_TVX_TUNER_BUSY, OnTunerBusy)
ON_MESSAGE(WM_TVX_QUERY_TUNER_BUSY, OnQueryTunerBusy)
ON_MESSAGE(WM_TVX_IR_CODE, OnIrCode)
ON_MESSAGE(WM_INPUT, OnRawInput)
ON_MESSAGE(WM_TVX_IR_READER_FAILED, OnReaderFailed)
ON_MESSAGE(WM_TVX_IR_READER_FOUND, OnReaderFound)
ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
END_MESSAGE_MAP()

CRemoteManagementWnd::CRemoteManagementWnd(const char* folder)
    : m_aboutDlg(this), m_strFolder(folder ? CString(folder) : ExecutableFolder())
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = TVX_CLASS_KEY_MAPPER;
    if (!RegisterWindowClass(wc))
        ThrowResourceException();
    // Never shown; placed outside the screen all the same.
    CreateEx(0, TVX_CLASS_KEY_MAPPER, "Telvix Management", 0, GetSystemMetrics(SM_CXSCREEN),
             GetSystemMetrics(SM_CYSCREEN), 10, 10, nullptr, nullptr);
    LoadWindowKeyMaps();
    LoadKeyMap(tvx::kGeneralKeyMapFile);
}

// Repeats OnExit's cleanup for a window that ends without it. OnExit leaves the icons, reader
// slots and thread handles null, so nothing is freed twice.
CRemoteManagementWnd::~CRemoteManagementWnd()
{
    StopAllReaders();
    EndRetryThreads();
    ReleaseRawInput();
    if (m_hCountdown && IsWindow(m_hCountdown))
        ::DestroyWindow(m_hCountdown);
    m_tray.Remove();
    if (m_hIconNormal)
        DestroyIcon(m_hIconNormal);
    if (m_hIconSignal)
        DestroyIcon(m_hIconSignal);
}

int CRemoteManagementWnd::OnCreate(LPCREATESTRUCTA cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    InterlockedExchange(&g_TunerBusy, 0);
    m_hUser32 = nullptr;
    for (FARPROC& p : m_pfnRawInput)
        p = nullptr;
    m_pKeyConfigDlg = nullptr;
    m_bHidMode = FALSE;
    HINSTANCE inst = AfxGetInstanceHandle();
    m_hIconNormal = static_cast<HICON>(LoadImageA(inst, MAKEINTRESOURCEA(IDI_TRAY_NORMAL), IMAGE_ICON, 16, 16, 0));
    m_hIconSignal = static_cast<HICON>(LoadImageA(inst, MAKEINTRESOURCEA(IDI_TRAY_SIGNAL), IMAGE_ICON, 16, 16, 0));
    m_nPvrIsWinDvr = 0;
    m_nDvdChoice = 0;
    // Has to run before LoadDvdPath, which goes by the m_nDvdChoice this reads from IRID.
    LoadProgramPaths();
    LoadFmPath();
    LoadDvdPath();
    // Stands until StartFamily puts the USB reader's device name here, so it must be set before
    // DetectDevices.
    m_strQSeriesLabel = "Zentavo Q Series";
    BuildPlayerKeyTable(tvx::kDvdPlayerKeyStrings, tvx::kPlayerKeyEntries, g_DvdPlayerKeys);
    BuildPlayerKeyTable(tvx::kPowerDvdKeyStrings, tvx::kPlayerKeyEntries, g_PowerDvdKeys);
    BuildPlayerKeyTable(tvx::kWinDvrKeyStrings, tvx::kPlayerKeyEntries, g_WinDvrKeys);

    // Kept when the DTV 3 key does not exist: that key is opened, not created, and 100 is written
    // only if it is there without the value.
    m_dwIrDelay = 100;
    CRegistry reg;
    HKEY key = nullptr;
    if (reg.OpenKeyEx(HKEY_CURRENT_USER, kDtv3Key, KEY_READ | KEY_SET_VALUE, &key)) {
        DWORD delay = 0;
        if (ReadDword(key, "IRDELAY", delay))
            m_dwIrDelay = delay;
        else
            WriteDword(key, "IRDELAY", 100);
        RegCloseKey(key);
    }
    if (reg.CreateKeyEx(HKEY_CURRENT_USER, kRemoteKey, KEY_READ | KEY_SET_VALUE, &key)) {
        DWORD hid = 0;
        if (!ReadDword(key, "RemoteHIDMode", hid))
            WriteDword(key, "RemoteHIDMode", 0);
        m_bHidMode = hid != 0;
        RegCloseKey(key);
    }

    // Cleared before DetectDevices, since StartFamily and StopHybridGpioReaders delete whatever
    // non-null pointer they find.
    for (CIrReader*& r : m_pHybridReaders)
        r = nullptr;
    for (CIrReader*& r : m_pReaders)
        r = nullptr;
    for (HANDLE& h : m_hRetryThreads)
        h = nullptr;
    for (volatile LONG* flag : {&m_bUsbCtrlPresent, &m_bQ660Present, &m_bWSeriesPresent, &m_bM630Present,
                                &m_bR410Present, &m_b4417xPresent, &m_bQ270Present, &m_bQ4610Present, &m_bP650Present})
        InterlockedExchange(flag, 0);
    m_nHybridReaders = 0;
    // Comes after the members above are set, and before the tray icon is added, so that the first
    // tooltip lists the families found.
    DetectDevices();
    UpdateTrayIcon(NIM_ADD, m_hIconNormal);
    return 0;
}

void CRemoteManagementWnd::LoadProgramPaths()
{
    m_strPvrPath.Empty();
    m_strDtv25Path.Empty();
    m_strDtv3Path.Empty();
    if (HKEY key = OpenEither(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, kPvrKey, true)) {
        ReadString(key, "Path", m_strPvrPath);
        DWORD irid = 0;
        if (!ReadDword(key, "IRID", irid))
            WriteDword(key, "IRID", 0);
        // IRID packs two numbers: 0x00010000 gives m_nPvrIsWinDvr 1 and m_nDvdChoice 0; a missing
        // value leaves both 0.
        m_nPvrIsWinDvr = static_cast<int>(irid >> 16);
        m_nDvdChoice = static_cast<int>(irid & 0xFFFF);
        RegCloseKey(key);
    }
    if (m_nPvrIsWinDvr == 1) {
        if (HKEY key = OpenEither(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, kWinDvrKey)) {
            CString path;
            // The program name is joined without a separator, so the value has to end in a
            // backslash. Without the value, the path read from TelvixPVR2 stays.
            if (ReadString(key, "Path", path))
                m_strPvrPath = path + "WinDvr.exe";
            RegCloseKey(key);
        }
    }
    const struct {
        const char* subKey;
        CString* path;
    } others[] = {{kDtv25Key, &m_strDtv25Path}, {kDtv3Key, &m_strDtv3Path}};
    for (const auto& o : others) {
        if (HKEY key = OpenEither(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, o.subKey)) {
            ReadString(key, "Path", *o.path);
            RegCloseKey(key);
        }
    }
}

void CRemoteManagementWnd::LoadFmPath()
{
    m_strFmPath.Empty();
    if (HKEY key = OpenEither(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, kFmKey)) {
        ReadString(key, "Path", m_strFmPath);
        RegCloseKey(key);
    }
}

void CRemoteManagementWnd::LoadDvdPath()
{
    m_strDvdPath.Empty();
    // Choice 0 turns to 1 first and returns to 0 only if the TelvixDVD2 path can be read, so a
    // missing player leads on to the PowerDVD lookup below.
    if (m_nDvdChoice == 0) {
        m_nDvdChoice = 1;
        if (HKEY key = OpenEither(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, kDvdKey)) {
            if (ReadString(key, "Path", m_strDvdPath))
                m_nDvdChoice = 0;
            RegCloseKey(key);
        }
    }
    // Values other than 0 and 1 skip both lookups and leave the path empty.
    if (m_nDvdChoice == 1) {
        if (HKEY key = OpenEither(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, kPowerDvdKey)) {
            CString install, product;
            if (ReadString(key, "InstallPath", install)) {
                const bool powerDvd = ReadString(key, "ProductName", product) && strcmp(product, "PowerDVD") == 0;
                m_strDvdPath = install + (powerDvd ? "\\PowerDVD.exe" : "\\TelvixDVD.exe");
            }
            RegCloseKey(key);
        }
    }
}

tvx::KeyMapFileLoad LoadKeyMapReporting(const std::string& path, tvx::KeyMapEntry* rows)
{
    const tvx::KeyMapFileLoad load = tvx::LoadKeyMapFileKeepingDamage(path, rows);
    // Damage is shown to the user but does not change the result, so LoadKeyMap still returns true
    // for a damaged file that opened.
    if (load.Damaged())
        tvx::ShowFileWarning(tvx::DescribeKeyMapDamage(path, load), "TelvixRemote");
    return load;
}

bool CRemoteManagementWnd::LoadKeyMap(const char* fileName)
{
    if (!fileName) {
        tvx::ReadKeyMap(tvx::CProfileFile(), g_KeyMap); // empties the map
        return false;
    }
    // An unopened file empties the map.
    return LoadKeyMapReporting(std::string(m_strFolder) + "\\" + fileName, g_KeyMap).Opened;
}

void CRemoteManagementWnd::LoadWindowKeyMaps()
{
    tvx::CProfileFile file;
    // The result is not needed: a failed Load leaves no sections, so the window maps are read as
    // from an empty file.
    file.Load(std::string(m_strFolder) + "\\" + tvx::kWindowListFile);
    tvx::ReadWindowKeyMaps(file, m_windowKeyMaps);
}

void CRemoteManagementWnd::BuildPlayerKeyTable(const char* const* keyStrings, int count, tvx::PlayerKeyMessage* table)
{
    tvx::BuildPlayerKeyTable(keyStrings, count, table, ScanCodeOf);
}

CString CRemoteManagementWnd::BuildTooltip() const
{
    const struct {
        bool present;
        const char* name;
    } families[] = {
        {m_nHybridReaders != 0, "Zentavo HybridTV"},
        {m_bUsbCtrlPresent != 0, m_strQSeriesLabel},
        {m_bWSeriesPresent != 0, "Zentavo W"},
        {m_bM630Present != 0, "Zentavo M630"},
        {m_bR410Present != 0, "Zentavo R410 Dual DVB-T"},
        {m_b4417xPresent != 0, "Zentavo 4417x Video Capture"},
        {m_bQ660Present != 0, "Zentavo Q6xx/Q7xx"},
        {m_bQ4610Present != 0, "Zentavo Q4610 Hybrid"},
        {m_bP650Present != 0, "Zentavo P650 DVB-S"},
        {m_bQ270Present != 0, "Zentavo Q270 Family"},
    };
    CString tip;
    for (const auto& f : families) {
        if (!f.present)
            continue;
        if (!tip.IsEmpty())
            tip += "\r\n";
        tip += f.name;
    }
    if (tip.IsEmpty())
        tip = "No Device";
    // The tray's tooltip field holds 128 characters with the terminator; a longer list loses its
    // end, thus the later families of the table.
    if (tip.GetLength() > 127)
        tip = tip.Left(127);
    return tip;
}

void CRemoteManagementWnd::UpdateTrayIcon(DWORD operation, HICON icon)
{
    // Built anew on each call, so a changed presence flag shows up only when some later call
    // refreshes the icon.
    const CString tip = BuildTooltip();
    switch (operation) {
    case NIM_ADD: m_tray.Add(m_hWnd, kTrayIconId, WM_TVX_TRAY_NOTIFY, icon, tip); break;
    case NIM_MODIFY: m_tray.Modify(icon, tip); break;
    case NIM_DELETE: m_tray.Remove(); break;
    default: break;
    }
}

void CRemoteManagementWnd::BlinkTrayIcon()
{
    UpdateTrayIcon(NIM_MODIFY, m_hIconSignal);
    // Blocks the window thread, so each start that blinks holds up message handling for a tenth of
    // a second.
    Sleep(100);
    UpdateTrayIcon(NIM_MODIFY, m_hIconNormal);
}

bool CRemoteManagementWnd::RunProgram(const char* commandLine, const char* folder)
{
    // CreateProcessA needs a writable command line, hence the copy; a null becomes an empty
    // string.
    std::string cmd = commandLine ? commandLine : "";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, folder, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Holds the window thread for m_dwRunWaitMs, which gives the started program that much time
    // before the caller goes on.
    Sleep(m_dwRunWaitMs);
    return true;
}

void CRemoteManagementWnd::SendHidKey(const char* name)
{
    std::vector<tvx::HidKeyEvent> events;
    if (!name || !tvx::HidKeyEvents(name, events))
        return;
    IKeySink* sink = m_pKeySink ? m_pKeySink : &m_systemKeySink;
    sink->Send(events, strcmp(name, "Enter") == 0);
}

// ---- messages -----------------------------------------------------------------

void CRemoteManagementWnd::OnClose()
{
    OnExit();
}

void CRemoteManagementWnd::OnAbout()
{
    // The box's modal loop still handles tray commands, so About can come again while it is open:
    // a visible box is brought forward, and DoModal is not entered twice.
    if (m_aboutDlg.m_hWnd && m_aboutDlg.IsWindowVisible()) {
        ::SetForegroundWindow(m_aboutDlg.m_hWnd);
        return;
    }
    if (!m_aboutDlg.m_hWnd)
        m_aboutDlg.DoModal();
}

void CRemoteManagementWnd::OnToggleHidMode()
{
    m_bHidMode = !m_bHidMode;
}

void CRemoteManagementWnd::OnOption()
{
    if (m_pKeyConfigDlg) {
        if (m_pKeyConfigDlg->m_hWnd)
            ::SetForegroundWindow(m_pKeyConfigDlg->m_hWnd);
        return;
    }
    CDialog* dlg =
        m_keyConfigDialogFactory ? m_keyConfigDialogFactory(*this) : new CIRKeyConfigDlg(this, m_windowKeyMaps);
    if (!dlg)
        return;
    // Set before DoModal, whose message loop can bring this command in again; cleared before the
    // delete, so no later call meets a dead dialog.
    m_pKeyConfigDlg = dlg;
    const INT_PTR result = dlg->DoModal();
    m_pKeyConfigDlg = nullptr;
    delete dlg;
    if (result == IDOK) {
        // Reads both back from the files, which the dialog may have changed; g_KeyMap returns to
        // the general map whatever map was loaded before.
        LoadWindowKeyMaps();
        LoadKeyMap(tvx::kGeneralKeyMapFile);
    }
}

void CRemoteManagementWnd::OnExit()
{
    // Taken off the tray before its icons are destroyed.
    UpdateTrayIcon(NIM_DELETE, nullptr);
    if (m_hIconNormal)
        DestroyIcon(m_hIconNormal);
    if (m_hIconSignal)
        DestroyIcon(m_hIconSignal);
    // Keeps the destructor from destroying them again.
    m_hIconNormal = m_hIconSignal = nullptr;
    StopAllReaders();
    // Leaves the thread handles null, so a found message still in the queue is dropped by
    // OnReaderFound as stale instead of starting a reader.
    EndRetryThreads();
    CRegistry reg;
    HKEY key = nullptr;
    if (reg.OpenKeyEx(HKEY_CURRENT_USER, kRemoteKey, KEY_SET_VALUE, &key)) {
        WriteDword(key, "RemoteHIDMode", m_bHidMode ? 1 : 0);
        RegCloseKey(key);
    }
    PostQuitMessage(0);
}

LRESULT CRemoteManagementWnd::OnTrayNotify(WPARAM, LPARAM lParam)
{
    if (lParam != WM_RBUTTONUP)
        return 0;
    CMenu menu;
    if (!menu.LoadMenu(IDR_TRAY_MENU))
        return 0;
    HMENU popup = menu.GetSubMenu(0);
    if (!popup)
        return 0;
    CheckMenuItem(popup, ID_TRAY_HID, MF_BYCOMMAND | (m_bHidMode ? MF_CHECKED : MF_UNCHECKED));
    SetMenuDefaultItem(popup, 0, TRUE);
    ::SetForegroundWindow(m_hWnd);
    POINT pt = {};
    GetCursorPos(&pt);
    TrackPopupMenu(popup, TPM_LEFTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
    // With the SetForegroundWindow above, the usual remedy for a tray menu that would otherwise
    // stay open when the user clicks elsewhere.
    PostMessage(WM_NULL);
    return 0;
}

LRESULT CRemoteManagementWnd::OnTunerBusy(WPARAM wParam, LPARAM lParam)
{
    // lParam 0 leaves the flag as it was; otherwise wParam becomes the new value.
    if (lParam != 0)
        InterlockedExchange(&g_TunerBusy, static_cast<LONG>(wParam));
    return 0;
}

// Answers the flag; wParam is never written through (any program can send
// this message with any number in it).
LRESULT CRemoteManagementWnd::OnQueryTunerBusy(WPARAM, LPARAM)
{
    return g_TunerBusy;
}

LRESULT CRemoteManagementWnd::OnIrCode(WPARAM wParam, LPARAM)
{
    tvx::DispatchState s;
    s.IrDelay = m_dwIrDelay;
    s.LastKeyTick = &m_dwLastKeyTick;
    s.HidMode = m_bHidMode != FALSE;
    s.WindowKeyMaps = &m_windowKeyMaps;
    s.KeyMap = g_KeyMap;
    s.WinDvrKeys = g_WinDvrKeys;
    s.DvdPlayerKeys = g_DvdPlayerKeys;
    s.PowerDvdKeys = g_PowerDvdKeys;
    s.PvrPath = m_strPvrPath;
    s.Dtv25Path = m_strDtv25Path;
    s.Dtv3Path = m_strDtv3Path;
    s.FmPath = m_strFmPath;
    s.DvdPath = m_strDvdPath;
    // The hybrid boards and the IRF_USB_CTRL, Q4610, P650 and Q270 families do not count here.
    s.PvrFamilyPresent = m_bQ660Present || m_bWSeriesPresent || m_bM630Present || m_bR410Present || m_b4417xPresent;
    tvx::DispatchKey(static_cast<uint64_t>(wParam), s, *this);
    return 0;
}

// ---- what the dispatch asks --------------------------------------------------

uint32_t CRemoteManagementWnd::TickCount()
{
    // The same clock DetectDevices used for m_dwLastKeyTick. In milliseconds, 32 bits wrap after
    // about 49.7 days, so spans must be taken as unsigned differences.
    return static_cast<uint32_t>(m_pfnTickCount());
}

tvx::WindowRef CRemoteManagementWnd::FindTarget(tvx::DispatchTarget target)
{
    using T = tvx::DispatchTarget;
    // Null matches anything in FindWindowA, so a new DispatchTarget needs a case of its own: with
    // both null the call returns some unrelated top-level window.
    const char* cls = nullptr;
    const char* title = nullptr;
    switch (target) {
    case T::Pvr: cls = "Class of TelvixPVR"; break;
    case T::OlderDtv: cls = "Class of TelvixDTV"; break;
    case T::DisplayTitled:
        cls = TVX_CLASS_DISPLAY_WINDOW;
        title = TVX_TITLE_DISPLAY_WINDOW;
        break;
    case T::DisplayAnyTitle: cls = TVX_CLASS_DISPLAY_WINDOW; break;
    case T::DtvTitleAnyClass: title = TVX_TITLE_DISPLAY_WINDOW; break;
    case T::WinDvr:
        cls = "WinDVRClass";
        title = "InterVideo WinDVR 3";
        break;
    case T::Fm: cls = TVX_CLASS_FM_RADIO; break;
    case T::DvdPlayer:
        cls = TVX_CLASS_DVD_PLAYER;
        title = TVX_TITLE_DVD_PLAYER;
        break;
    case T::PowerDvd: cls = "Class of CyberLink Universal Player"; break;
    }
    return reinterpret_cast<tvx::WindowRef>(FindWindowA(cls, title));
}

tvx::WindowRef CRemoteManagementWnd::ForegroundWindow()
{
    return reinterpret_cast<tvx::WindowRef>(::GetForegroundWindow());
}

std::string CRemoteManagementWnd::WindowTitle(tvx::WindowRef window)
{
    // Titles longer than 511 bytes are cut; a window without a title, or a failed call, gives an
    // empty string.
    char title[512] = {};
    const int n = ::GetWindowTextA(reinterpret_cast<HWND>(window), title, sizeof(title));
    return std::string(title, n > 0 ? static_cast<size_t>(n) : 0);
}

void CRemoteManagementWnd::Post(tvx::WindowRef window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    ::PostMessageA(reinterpret_cast<HWND>(window), message, wParam, lParam);
}

bool CRemoteManagementWnd::RunProgram(const std::string& commandLine, const std::string* folder)
{
    // A null folder lets the program inherit this one's current folder.
    return RunProgram(commandLine.c_str(), folder ? folder->c_str() : nullptr);
}

bool CRemoteManagementWnd::FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CRemoteManagementWnd::LoadKeyMap(const std::string& fileName)
{
    return LoadKeyMap(fileName.c_str());
}

void CRemoteManagementWnd::SendHidKey(const std::string& name)
{
    SendHidKey(name.c_str());
}

void CRemoteManagementWnd::ShowLaunchError()
{
    MessageBox("Launch Error", "", MB_OK);
}

bool CRemoteManagementWnd::CountdownOpen()
{
    // The stored handle may outlive its window, so IsWindow decides.
    return m_hCountdown && IsWindow(m_hCountdown);
}

void CRemoteManagementWnd::CloseCountdown()
{
    // Sent, not posted, so the dialog has dealt with the close when this returns.
    if (CountdownOpen())
        ::SendMessageA(m_hCountdown, WM_CLOSE, 0, 0);
}

void CRemoteManagementWnd::OpenCountdown()
{
    // The dialog gets the address of m_hCountdown. After a successful Create only its window
    // handle is kept here; a dialog that was not created is deleted.
    auto* dlg = new CShutdownCountdownDlg(&m_hCountdown);
    if (!dlg->Create(IDD_SHUTDOWN_COUNTDOWN, nullptr)) {
        delete dlg;
        return;
    }
    if (dlg->m_hWnd)
        m_hCountdown = dlg->m_hWnd;
}

void CRemoteManagementWnd::PowerOff()
{
    if (!GetPowerControl()->PowerOff())
        Trace("power-off failed");
}

void CRemoteManagementWnd::SetSignalIcon(bool signal)
{
    // The tooltip is rebuilt along with the icon.
    UpdateTrayIcon(NIM_MODIFY, signal ? m_hIconSignal : m_hIconNormal);
}

void CRemoteManagementWnd::Trace(const std::string& line)
{
    OutputDebugStringA(("IR: " + line + "\n").c_str());
}
