// The main control panel's keyboard: the key table, number entry of
// channels and teletext pages, the remote keys, the mouse wheel, the quick
// snapshot and the small command handlers that keys and the Function
// panel's buttons share.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "App.h"
#include "AppContext.h"
#include "DTVTrace.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "ImageFilesWin32.h"
#include "MainControlPanel.h"
#include "OSDWnd.h"
#include "PanelDialogs.h"
#include "TelvixDTVApp.h"

using namespace tvx;

namespace {

// Turns key presses, remote keys, wheel turns and Function panel buttons into calls on the control
// panel. OnKeyDown is the centre: digits go to OnDigitKey, keys that share a Function panel button
// go to RunFunctionButton, and the rest call their handler directly. Digit buttons call OnKeyDown
// themselves, while remote keys are posted as messages and so arrive later through the queue. The
// handlers share the play state, the context's settings and the graph pointers, and they test
// these before acting. NoteOperation records what was run when a log is attached.
constexpr int32_t kCapsClassMask = 0xF0;
constexpr int32_t kCapsTwoDevices = 0x40;
constexpr int32_t kCapsTwoDevicesB = 0x50;
constexpr UINT kSubWindowChannelUp = 0x4CF;
constexpr UINT kSubWindowChannelDown = 0x4D0;
constexpr int kTunerDigital = 2;

// The cast gives null when there is no application object or it is of another class, so callers
// test the result before they read a member.
CTelvixDTVApp* TheApp()
{
    return dynamic_cast<CTelvixDTVApp*>(AfxGetApp());
}

// Keeps just bits 4 to 7 of nCaps0, so 0x53 gives 0x50. Without a graph the zeroed structure gives
// class 0, which IsTwoDeviceClass answers with false.
int CapsClass(CGraphManager* g)
{
    GM_CAPABILITIES caps = {};
    if (g)
        g->GetCapabilities(&caps);
    return caps.nCaps0 & kCapsClassMask;
}

bool IsTwoDeviceClass(int cls)
{
    return cls == kCapsTwoDevices || cls == kCapsTwoDevicesB;
}

} // namespace

// Null unless someone sets it, and then NoteOperation does nothing. The panel just appends to the
// vector, so whoever sets the pointer must keep the vector alive while it is set.
std::vector<std::string>* CMainControlPanel::s_pOperationLog = nullptr;

// Writes name and number as one entry with a blank between them, for example "ChangeVolume 1".
void CMainControlPanel::NoteOperation(const char* name, int arg)
{
    if (s_pOperationLog)
        s_pOperationLog->push_back(std::string(name) + " " + std::to_string(arg));
}

void CMainControlPanel::NoteOperation(const char* name)
{
    if (s_pOperationLog)
        s_pOperationLog->push_back(name);
}

// The repeat count and flags are ignored, so a key held down acts again with each repeat. Handlers
// that log for themselves, such as QuickSnapshot and LCDFullScreen, are called here without a
// NoteOperation, or the log would show them twice.
void CMainControlPanel::OnKeyDown(UINT key, UINT, UINT)
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    // This is the flag set by the VK_CONTROL case below, not the state of the key at this moment.
    const bool ctrl = m_bCtrlDown != 0;
    const bool live = m_nPlayState == PS_LIVE;
    // A lambda, so the application and its command line are looked at just for the Up and Down
    // keys. It holds only in live viewing with the QC command line.
    auto testMode = [&] {
        CTelvixDTVApp* app = TheApp();
        return live && app && IsQCVersionCommandLine(app->m_lpCmdLine);
    };
    if ((key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)) {
        // The first digit button stands for all ten: while it is missing or disabled, digits from
        // the keyboard are dropped too.
        if (!m_btnDigits[0].m_hWnd || !m_btnDigits[0].IsWindowEnabled())
            return;
        // Both key ranges become the characters '0' to '9'. VK_NUMPAD3 is three above VK_NUMPAD0
        // and gives '3', while the main row's key codes already equal the characters.
        const char digit = static_cast<char>(key >= VK_NUMPAD0 ? '0' + (key - VK_NUMPAD0) : key);
        OnDigitKey(digit);
        return;
    }
    switch (key) {
    case VK_TAB:
        if (m_pDisplay) {
            NoteOperation("RefitWindow");
            // Steps through 0, 1, 2 and back to 0. The new value must be stored before RefitWindow
            // so that the refit can use it.
            c.DisplayAspect = (c.DisplayAspect + 1) % 3;
            m_pDisplay->RefitWindow();
            RefreshLCDStatus();
        }
        break;
    case VK_RETURN:
    case 'U':
        NoteOperation("OnPlayPause");
        OnPlayPause();
        break;
    case VK_CONTROL: m_bCtrlDown = 1; break;
    case VK_ESCAPE:
        // Escape only leaves the zoomed state. In a normal window it does nothing, though
        // LCDFullScreen itself is a toggle.
        if (m_pDisplay && m_pDisplay->m_hWnd && ::IsZoomed(m_pDisplay->m_hWnd))
            LCDFullScreen();
        break;
    case VK_SPACE: QuickSnapshot(); break;
    case VK_PRIOR:
    case VK_NEXT: {
        const bool up = key == VK_PRIOR;
        // Asks the system for the Ctrl key instead of using the tracked flag. With Ctrl down and
        // sub windows open, the page keys change the sub windows' channels and leave the main
        // picture alone.
        if (GetKeyState(VK_CONTROL) < 0 && !m_SubWindows.empty()) {
            NoteOperation(up ? "SubWindowChannelUp" : "SubWindowChannelDown");
            for (CDisplayWindow* w : m_SubWindows) {
                // Sub windows without a window handle are passed over. SendMessage waits, so one
                // window has finished its channel change before the next begins.
                if (HWND h = SubWindowHandle(w))
                    ::SendMessageA(h, up ? kSubWindowChannelUp : kSubWindowChannelDown, 0, 0);
            }
        } else if (up) {
            NoteOperation("OnChannelUp");
            OnChannelUp();
        } else {
            NoteOperation("OnChannelDown");
            OnChannelDown();
        }
        break;
    }
    case VK_LEFT:
    case VK_RIGHT:
        NoteOperation(key == VK_RIGHT ? "StepForward" : "StepBack");
        if (m_pLCDPanel)
            m_pLCDPanel->Step(key == VK_RIGHT);
        break;
    case VK_UP:
        // Up and Down have two meanings: device cycling in test mode, otherwise audio mode and
        // quick snapshot.
        if (testMode()) {
            CycleTestDevice(true);
        } else {
            NoteOperation("CycleAudioMode");
            CycleAudioMode();
        }
        break;
    case VK_DOWN:
        if (testMode())
            CycleTestDevice(false);
        else
            QuickSnapshot();
        break;
    case 'A':
        if (m_pDisplay) {
            NoteOperation("ToggleAlwaysOnTop");
            m_pDisplay->ToggleAlwaysOnTop();
        }
        break;
    case 'B': RunFunctionButton(48); break;
    case 'C': RunFunctionButton(45); break;
    case 'D':
        NoteOperation("ToggleDock");
        ToggleDock();
        break;
    case 'E': RunFunctionButton(47); break;
    case 'F': RunFunctionButton(41); break;
    case 'G':
        NoteOperation("Minimise");
        Minimise();
        break;
    case 'H':
        NoteOperation("OpenHelp");
        OpenHelp();
        break;
    case 'I':
        NoteOperation("OnFavoritesMenu");
        OnFavoritesMenu();
        break;
    case 'J': RunFunctionButton(57); break;
    case 'K':
        NoteOperation("ApplyYCSeparationMode", -1);
        ApplyYCSeparationMode(m_pLiveGraph, -1);
        if (c.SourceType == 1) {
            const int kind = CurrentKind();
            const int channel = c.ChannelNumber2[kind];
            if (kind >= 0 && kind < 5 && channel >= 0 && channel < kChannelsPerTable) {
                // Properties can give null for a kind, and then the standard is not stored with
                // the channel.
                if (ChannelPropertyRecord* props = c.m_db.Properties(kind))
                    props[channel].VideoStandard = c.StandardSelect;
            }
        }
        break;
    case 'L':
        // The timer setting runs from 0 to 4, and a press at 4 returns to 0. The log entry is made
        // first because SetSleepTimer may change the value that the sum is taken from.
        NoteOperation("SetSleepTimer", (c.m_nSleepTimer + 1) % 5);
        SetSleepTimer((c.m_nSleepTimer + 1) % 5);
        break;
    case 'M':
        NoteOperation("OnMute");
        OnMute();
        break;
    case 'N':
        NoteOperation("RecallChannel");
        RecallChannel();
        break;
    case 'O': RunFunctionButton(44); break;
    case 'P':
        // Ctrl+P toggles repeat through button 55, which RunFunctionButton lets through even when
        // the Function panel has it disabled.
        if (ctrl) {
            RunFunctionButton(55);
        } else {
            NoteOperation("OnPlayPause");
            OnPlayPause();
        }
        break;
    case 'Q':
        NoteOperation("CycleAudioMode");
        CycleAudioMode();
        break;
    case 'R':
        if (ctrl) {
            NoteOperation("OnRecordFormatMenu");
            OnRecordFormatMenu();
        } else {
            NoteOperation("OnOneTouchRecord");
            OnOneTouchRecord();
        }
        break;
    case 'S':
        NoteOperation("OnRecord");
        OnRecord();
        break;
    case 'T':
        // One key covers the whole time shift cycle: it pauses a running one, resumes a paused one
        // and, from other states, starts one through button 43.
        if (m_nPlayState == PS_TIMESHIFT) {
            NoteOperation("TogglePause");
            TogglePause();
        } else if (m_nPlayState == PS_TIMESHIFT_PAUSED) {
            NoteOperation("Resume");
            Resume();
        } else {
            RunFunctionButton(43);
        }
        break;
    case 'V': RunFunctionButton(49); break;
    case 'W':
        NoteOperation("OnToggleKeypad");
        OnToggleKeypad();
        break;
    case 'X':
        if (ctrl) {
            NoteOperation("Quit");
            // Posted, not sent, so this key handler has returned before the main window starts to
            // close.
            if (CWnd* main = AfxGetMainWnd())
                ::PostMessageA(main->m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
            RunFunctionButton(46);
        }
        break;
    case 'Y':
        NoteOperation("OnLock");
        if (m_pLCDPanel)
            m_pLCDPanel->Lock();
        break;
    case 'Z': LCDFullScreen(); break;
    case VK_ADD:
    case VK_OEM_PLUS:
    case VK_VOLUME_UP:
        NoteOperation("ChangeVolume", 1);
        ChangeVolume(1);
        break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
    case VK_VOLUME_DOWN:
        NoteOperation("ChangeVolume", 0);
        ChangeVolume(0);
        break;
    case VK_F2: RunFunctionButton(51); break;
    case VK_F3: RunFunctionButton(50); break;
    case VK_F5: RunFunctionButton(52); break;
    case VK_F6: RunFunctionButton(53); break;
    case VK_F7:
        NoteOperation("OnDesktopMode");
        OnDesktopMode();
        break;
    case VK_F8: RunFunctionButton(42); break;
    default: break;
    }
}

// The LCD panel has first claim on the switch. The display window is toggled directly only when
// there is no LCD panel.
void CMainControlPanel::LCDFullScreen()
{
    NoteOperation("OnFullScreen");
    if (m_pLCDPanel)
        m_pLCDPanel->FullScreen();
    else if (m_pDisplay)
        m_pDisplay->ToggleFullScreen();
}

// Collects digits until m_nChannelDigits are in, then changes the channel. The caller must have
// checked m_pContext. A finished entry leaves the counter at m_nChannelDigits, which is how the
// next digit knows to start a new number.
void CMainControlPanel::OnDigitKey(char digit)
{
    CAppContext& c = *m_pContext;
    const int kind = CurrentKind();
    const bool teletext = m_nPlayState == PS_TELETEXT;
    // The counter passes the limit only after a finished entry, so this digit replaces the old
    // text and starts the two-second timer. Later digits do not restart the timer: the two seconds
    // run from the first digit.
    if (++m_nDigitCount > m_nChannelDigits) {
        m_nDigitCount = 1;
        m_strDigits.assign(1, digit);
        ::SetTimer(m_hWnd, kNumberEntryTimer, 2000, nullptr);
    } else {
        m_strDigits += digit;
    }
    // The text keeps leading zeros for the display while the value drops them: "05" is shown as
    // typed and gives channel 5.
    const int value = std::atoi(m_strDigits.c_str());
    if (!teletext) {
        if (m_pLCDPanel)
            m_pLCDPanel->ShowChannelDigits(m_nDigitCount, value);
        if (m_pOSD)
            m_pOSD->ShowText(("CH " + m_strDigits).c_str(), 4);
    } else if (m_pOSD) {
        m_pOSD->ShowText(("Page " + m_strDigits).c_str(), 4);
    }
    // Complete early when one more digit could only name a channel past the
    // highest one.
    const int highest = kind >= 0 && kind < 5 ? c.m_anLastChannel[kind] : 0;
    // With three digits and 125 as the last channel, "1" waits because 10 is within range, but
    // "13" completes because 130 is past it. A leading 0 keeps waiting, as 0 times 10 is never
    // above the limit. An unknown kind has limit 0, so a non-zero digit completes at once.
    if (m_nDigitCount < m_nChannelDigits && value * 10 > highest)
        m_nDigitCount = m_nChannelDigits;
    // The timer has to go before the channel change, or it would fire later and change to the same
    // number again.
    if (m_nDigitCount == m_nChannelDigits) {
        ::KillTimer(m_hWnd, kNumberEntryTimer);
        NoteOperation("ChangeChannel", value);
        ChangeChannel(m_pLiveGraph, kind, value, 1, 0, 1);
    }
}

// Runs when the user stopped typing before the number was complete, and accepts what is there: a
// lone "7" becomes channel 7.
void CMainControlPanel::OnNumberEntryTimer()
{
    ::KillTimer(m_hWnd, kNumberEntryTimer);
    if (!m_pContext)
        return;
    // Marks the entry as finished, so the next digit starts a new number instead of being added to
    // this one.
    m_nDigitCount = m_nChannelDigits;
    const int value = std::atoi(m_strDigits.c_str());
    if (m_nPlayState != PS_TELETEXT && m_pLCDPanel)
        m_pLCDPanel->ShowChannelDigits(m_nChannelDigits, value);
    NoteOperation("ChangeChannel", value);
    ChangeChannel(m_pLiveGraph, CurrentKind(), value, 1, 0, 1);
}

// Maps the ten consecutive control ids to '0' to '9' and hands them to OnKeyDown, so buttons and
// keys share one number entry. Unlike the keys, the buttons also need a graph, either the
// display's or the live one.
void CMainControlPanel::OnDigitButton(UINT id)
{
    if (id < IDC_PANEL_DIGIT0 || id > IDC_PANEL_DIGIT0 + 9)
        return;
    const bool graph = (m_pDisplay && m_pDisplay->m_pGraph) || m_pLiveGraph;
    if (!m_btnDigits[0].m_hWnd || !m_btnDigits[0].IsWindowEnabled() || !graph)
        return;
    OnKeyDown('0' + (id - IDC_PANEL_DIGIT0), 1, 0);
}

// Looks the remote key up in the hot key table and posts the message stored there. The counter and
// last key are updated first, so they also cover keys that have no entry or arrive without a
// context.
void CMainControlPanel::OnRemoteCommand(WPARAM key, LPARAM)
{
    ++m_nRemoteCommands;
    m_LastRemoteKey = key;
    if (!m_pContext)
        return;
    const tvx::CHotKey* entry = m_pContext->m_hotKeys.Find(static_cast<int32_t>(key));
    if (!entry)
        return;
    uint32_t message = 0, wParam = 0, lParam = 0;
    if (!entry->Decode(&message, &wParam, &lParam)) {
        DTVTrace("hot key %d is damaged\n", static_cast<int>(key));
        return;
    }
    const int s = m_nPlayState;
    // In these play states key 8 is sent as 'U', which OnKeyDown treats as play/pause, whatever
    // message the table holds. The table entry must still exist and decode, since both are checked
    // above.
    if (key == 8 && (s == 1 || s == 2 || s == 3 || s == 5 || s == 6 || s == 7)) {
        message = WM_KEYDOWN;
        wParam = 'U';
        // Builds the lParam of a real key press: the scan code from bit 16 up and a repeat count
        // of 1. On a US keyboard 'u' has scan code 0x16, which gives 0x160001.
        lParam = ((OemKeyScan('u') & 0xFFFF) << 16) + 1;
    } else if (key == 11 && s == PS_LIVE) {
        message = WM_KEYDOWN;
        wParam = 'K';
        lParam = ((OemKeyScan('k') & 0xFFFF) << 16) + 1;
    }
    CTelvixDTVApp* app = TheApp();
    // An open dialog registered with the application gets the key in place of the panel, so the
    // remote can work the dialog.
    HWND target = app && app->m_hwndOpenDialog ? app->m_hwndOpenDialog : m_hWnd;
    ::PostMessageA(target, message, wParam, static_cast<LPARAM>(lParam));
}

// Shift turns the volume, Ctrl the audio mode, and the plain wheel changes the channel. Shift is
// tested first and wins when both are held. TRUE is returned in all cases, so the turn counts as
// handled.
BOOL CMainControlPanel::OnMouseWheel(UINT flags, short delta, POINT)
{
    if (!m_pContext || delta == 0)
        return TRUE;
    // The sign decides: fine wheels send less than a notch, fast turns more.
    const bool up = delta > 0;
    CAppContext& c = *m_pContext;
    if (flags & MK_SHIFT) {
        NoteOperation("ChangeVolume", up ? 1 : 0);
        ChangeVolume(up ? 1 : 0);
    } else if (flags & MK_CONTROL) {
        char text[128] = {};
        if (CurrentKind() == kTunerDigital) {
            // Adding 7 modulo 8 is one step back without a negative number: 0 goes to 7, and 3
            // goes to 2. The analog branch does the same with 2 modulo 3.
            const int mode = up ? (c.AudioMode + 1) % 8 : (c.AudioMode + 7) % 8;
            NoteOperation("SetAudioMode", mode);
            SetAudioMode(mode, 0, 0);
            c.AudioMode = mode;
            // Modes count from 0 but are shown from 1, so mode 0 appears as 1 after the text.
            std::snprintf(text, sizeof text, "%s %d", c.m_language.Text(73).c_str(), c.AudioMode + 1);
        } else {
            const int mode = up ? (c.AudioMode + 1) % 3 : (c.AudioMode + 2) % 3;
            NoteOperation("SetAudioMode", mode);
            SetAudioMode(mode, 0, 0);
            c.AudioMode = mode;
            static const int kTexts[3] = {209, 210, 213};
            std::snprintf(text, sizeof text, "%s", c.m_language.Text(kTexts[mode]).c_str());
        }
        if (m_pOSD)
            m_pOSD->ShowText(text, 4);
    } else if (up) {
        NoteOperation("ChannelUp");
        ChannelUp(m_pLiveGraph, CurrentKind(), 0, -1);
    } else {
        NoteOperation("ChannelDown");
        ChannelDown(m_pLiveGraph, CurrentKind(), 0, -1);
    }
    return TRUE;
}

int CMainControlPanel::IsFunctionButtonEnabled(int id)
{
    // Without a Function panel the key acts on its own.
    return m_pFunctionPanel ? m_pFunctionPanel->IsButtonEnabled(id) : 1;
}

// The common entry for keys and Function panel buttons. A button the panel shows as disabled is
// ignored, also when its key is pressed. Actions that need a picture test the live graph one by
// one, because setup, the window toggle and repeat work without it.
void CMainControlPanel::RunFunctionButton(int id)
{
    if (id != 55 && !IsFunctionButtonEnabled(id))
        return;
    const bool graph = m_pLiveGraph != nullptr;
    switch (id) {
    case 41:
        if (graph) {
            NoteOperation("OnSurfMode");
            OnSurfMode();
        }
        break;
    case 42:
        if (graph)
            OnSnapshot();
        break;
    case 43:
        if (graph) {
            NoteOperation("StartTimeShift");
            StartTimeShift();
        }
        break;
    case 44:
        NoteOperation("OpenSetup");
        OpenSetup();
        break;
    case 45:
        if (graph)
            ToggleClosedCaptions();
        break;
    case 46:
        if (graph)
            ToggleTeletext();
        break;
    case 47:
        if (graph) {
            NoteOperation("OnEPG");
            OnEPG();
        }
        break;
    case 48:
        if (graph) {
            NoteOperation("OnScheduleList");
            OnScheduleList();
        }
        break;
    case 49:
        if (graph) {
            NoteOperation("CycleSource");
            CycleSource();
        }
        break;
    case 50:
        if (graph) {
            NoteOperation("OnDigitalSubWindowMenu");
            OnDigitalSubWindowMenu();
        }
        break;
    case 51:
        if (graph) {
            NoteOperation("CloseLastSubWindow");
            CloseLastSubWindow();
        }
        break;
    case 52:
        // The layout depends on open sub windows, not on the live graph. The panel is then shown
        // the mode that TogglePiPLayout left in the context.
        if (!m_SubWindows.empty()) {
            NoteOperation("TogglePiPLayout");
            TogglePiPLayout();
            if (m_pFunctionPanel)
                m_pFunctionPanel->ShowLayoutState(m_pContext ? m_pContext->PIPMode : 0);
        }
        break;
    case 53:
        NoteOperation("TogglePiPWindows");
        TogglePiPWindows();
        break;
    case 54:
        if (graph) {
            NoteOperation("RecallChannel");
            RecallChannel();
        }
        break;
    case 55:
        NoteOperation("ToggleRepeat");
        m_bPlaybackRepeat = !m_bPlaybackRepeat;
        if (m_pOSD)
            m_pOSD->ShowText(m_bPlaybackRepeat ? "Repeat ON" : "Repeat OFF", 4);
        break;
    case 57:
        if (graph) {
            NoteOperation("CycleAudioChannel");
            CycleAudioChannel();
        }
        break;
    default: break;
    }
    // Buttons 50 to 53 deal with sub windows, which can change what other buttons may do, so the
    // panel refreshes even if the action itself was skipped.
    if (id >= 50 && id <= 53 && m_pFunctionPanel)
        m_pFunctionPanel->UpdateButtons();
}

// Channel 7 on 5 March at 14:09:30 gives "CH007_0305_140930". There is no year, and two snapshots
// of one channel within a second get the same name. A buffer too small for the whole name gives
// false.
bool CMainControlPanel::MakeSnapshotName(int channel, const SYSTEMTIME& when, char* name, size_t size)
{
    if (!name || size == 0)
        return false;
    const int n = std::snprintf(name, size, "CH%03d_%02d%02d_%02d%02d%02d", channel, when.wMonth, when.wDay, when.wHour,
                                when.wMinute, when.wSecond);
    return n > 0 && static_cast<size_t>(n) < size;
}

// Picks the graph whose picture is on screen: the playback graph in time shift or when the display
// is attached to it, otherwise the live one. The result can be null, so QuickSnapshot checks the
// live graph beforehand.
CGraphManager* CMainControlPanel::SnapshotGraph()
{
    if (m_pPlaybackGraph && (m_nPlayState == PS_TIMESHIFT || m_nPlayState == PS_TIMESHIFT_PAUSED ||
                             (m_pDisplay && m_pDisplay->m_pGraph == m_pPlaybackGraph)))
        return m_pPlaybackGraph;
    return m_pLiveGraph;
}

void CMainControlPanel::QuickSnapshot()
{
    NoteOperation("QuickSnapshot");
    if (!m_pLiveGraph || !m_pContext)
        return;
    CAppContext& c = *m_pContext;
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int kind = CurrentKind();
    char name[64];
    if (!MakeSnapshotName(kind >= 0 && kind < 5 ? c.ChannelNumber2[kind] : 0, now, name, sizeof name))
        return;
    // A folder setting too long for a path gives no snapshot rather than a
    // cut one.
    char bmp[MAX_PATH], jpg[MAX_PATH];
    // Folder and name are joined as they are, so SnapShotPath must end with a separator.
    const int nb = std::snprintf(bmp, sizeof bmp, "%s%s.bmp", c.SnapShotPath.c_str(), name);
    const int nj = std::snprintf(jpg, sizeof jpg, "%s%s.jpg", c.SnapShotPath.c_str(), name);
    if (nb <= 0 || nj <= 0 || static_cast<size_t>(nb) >= sizeof bmp || static_cast<size_t>(nj) >= sizeof jpg) {
        DTVTrace("snapshot path too long\n");
        return;
    }
    SnapshotGraph()->Command(GMC_SAVE_SNAPSHOT, bmp);
    std::string shown = name;
    if (c.SnapShotFile) {
        // The graph writes a bitmap in either case. For JPEG that file is just the source of the
        // conversion and is deleted afterwards.
        SaveBmpFileAsJpeg(bmp, jpg, c.JPGQuality);
        ::DeleteFileA(bmp);
        shown += ".jpg";
    } else {
        shown += ".bmp";
    }
    if (m_pOSD)
        m_pOSD->ShowText(shown.c_str(), 4);
}

// Up chooses another device before reopening, while down reopens the current one. The choice goes
// into VideoDev and DisplayName, so it must be made before CloseCaptureDevice and
// OpenCaptureDevice.
void CMainControlPanel::CycleTestDevice(bool up)
{
    NoteOperation(up ? "CycleTestDevice 1" : "CycleTestDevice 0");
    if (!m_pContext || !m_pLiveGraph)
        return;
    CAppContext& c = *m_pContext;
    const int count = c.GetDeviceCount();
    int slot = 0;
    if (up && count > 0) {
        const int index = m_pLiveGraph->GetDeviceIndex();
        std::string curName, curPath;
        c.GetDeviceInfo(index, &curName, &curPath);
        int chosen = -1;
        if (!IsTwoDeviceClass(CapsClass(m_pLiveGraph))) {
            // Steps one device back and wraps round: with three devices, index 0 goes to 2. Adding
            // count keeps the value from going negative.
            chosen = (index - 1 + count) % count;
        } else {
            // On a two-device card the neighbour may belong to the same card, so the search goes
            // forward to the first device whose name and path both differ. If none does, chosen
            // stays -1 and the current device is reopened.
            for (int step = 1; step < count && chosen < 0; ++step) {
                const int i = (index + step) % count;
                std::string name, path;
                c.GetDeviceInfo(i, &name, &path);
                if (name != curName && path != curPath)
                    chosen = i;
            }
        }
        if (chosen >= 0) {
            std::string name, path;
            slot = c.GetDeviceInfo(chosen, &name, &path);
            c.VideoDev = name;
            c.DisplayName = path;
        }
    }
    CloseCaptureDevice();
    if (OpenCaptureDevice()) {
        StartViewing();
        // A two-device card shows its sibling device in a sub window.
        if (m_pLiveGraph && IsTwoDeviceClass(CapsClass(m_pLiveGraph))) {
            // The index is read again because the reopened graph may now hold another device than
            // before.
            const int index = m_pLiveGraph->GetDeviceIndex();
            for (int step = 1; step < count; ++step) {
                const int i = (index + step) % count;
                std::string name, path;
                c.GetDeviceInfo(i, &name, &path);
                if (MatchDeviceInstance(c.DisplayName.c_str(), path.c_str()) && name != c.VideoDev &&
                    path != c.DisplayName) {
                    OpenSecondDeviceWindow(i, 5364);
                    break;
                }
            }
        }
    }
    char text[300];
    // A slot is known only if a device was chosen above; otherwise the name stands alone.
    if (up && slot > 0)
        std::snprintf(text, sizeof text, "Slot %d - %s", slot, c.VideoDev.c_str());
    else
        std::snprintf(text, sizeof text, "%s", c.VideoDev.c_str());
    if (m_pOSD)
        m_pOSD->ShowText(text, 4);
}

void CMainControlPanel::OnAbout()
{
    NoteOperation("OnAbout");
    if (m_pDisplay)
        m_pDisplay->HideCursor(0);
    CWnd* main = AfxGetMainWnd();
    // In these two modes the main window owns the dialog, and in the others the panel does.
    const bool overMain = m_pContext && (m_pContext->FullScreen || m_pContext->ASOT) && main;
    GetPanelDialogs()->About(*this, overMain ? main->m_hWnd : m_hWnd);
}

void CMainControlPanel::OnSnapshot()
{
    NoteOperation("OnSnapshot");
    if (!m_pLiveGraph)
        return;
    if (m_pDisplay)
        m_pDisplay->HideCursor(0);
    // The flag is up just while the Snapshot call below runs. A request arriving in that time
    // takes a picture through the open dialog instead of opening a second one.
    if (m_bSnapshotDlgOpen) {
        GetPanelDialogs()->TakeSnapshot(*this,
                                        m_pDisplay && m_pDisplay->m_pGraph ? m_pDisplay->m_pGraph : m_pLiveGraph);
        return;
    }
    m_bSnapshotDlgOpen = 1;
    GetPanelDialogs()->Snapshot(*this, m_hWnd);
    m_bSnapshotDlgOpen = 0;
}

int CMainControlPanel::ToggleClosedCaptions()
{
    NoteOperation("ToggleClosedCaptions");
    if (!m_pLiveGraph || !m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    Sleep(100);
    c.CC = !c.CC;
    SetClosedCaptions(c.CC);
    // In file playback, but not in time shift, the graph is set to the position it already has
    // after the caption switch. Command takes a pointer to a 32-bit value, hence the local copy.
    if (m_pPlaybackGraph && m_pLCDPanel && m_nPlayState != PS_TIMESHIFT && m_nPlayState != PS_TIMESHIFT_PAUSED &&
        m_pSavedLiveGraph) {
        int32_t position = static_cast<int32_t>(m_pLCDPanel->GetPlaybackPosition());
        m_pPlaybackGraph->Command(GMC_PLAY_SET_POSITION, &position);
    }
    if (m_pOSD)
        m_pOSD->ShowText(c.m_language.Text(c.CC ? 146 : 147).c_str(), 4);
    return 1;
}

int CMainControlPanel::ToggleTeletext()
{
    NoteOperation("ToggleTeletext");
    if (!m_pLiveGraph || !m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    c.m_bTeletext = !c.m_bTeletext;
    const std::string text = c.m_language.Text(c.m_bTeletext ? 361 : 362);
    // Switching on digital teletext may put the OSD into teletext mode inside
    // LaunchTeletextProgram, so the notice is shown before that call. In the other cases it
    // follows the call.
    const bool early = c.m_bTeletext && CurrentKind() == kTunerDigital;
    if (early && m_pOSD)
        m_pOSD->ShowText(text.c_str(), 4);
    LaunchTeletextProgram(c.m_bTeletext);
    if (!early && m_pOSD)
        m_pOSD->ShowText(text.c_str(), 4);
    return 1;
}

void CMainControlPanel::ToggleDock()
{
    if (!m_pContext || m_pContext->FullScreen || IsDesktopMode())
        return;
    m_pContext->Dock = !m_pContext->Dock;
    if (m_pContext->Dock) {
        const RECT r = GetWindowRect();
        // Sends the panel a move message with its present position, so its move handling runs as
        // soon as docking is turned on, without waiting for the user to drag the window.
        SendMessage(WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    }
}
