// The outside programs the panel starts, closes or tells: the teletext
// viewers, the Y/C-separation tool and the IP-sink program. Programs start
// by their full path as the application name with that path quoted in the
// command line, never through a shell, so a folder with blanks cannot make
// another program run.
#include "MainControlPanel.h"

#include <cstring>
#include <string>
#include <vector>

#include "AppContext.h"
#include "ChannelFile.h"
#include "OSDWnd.h"
// After the window classes: it brings the system's window macros.
#include "GraphManager.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

namespace {

// Starts, closes and notifies helper programs, and finds running ones by their window titles.
// LaunchTeletextProgram picks the viewer from the tuner kind, file mode and device name, or
// switches the OSD to teletext when the live graph reports a VMR. ProgramDirectory supplies the
// folder for the bundled programs, and StartProgram launches them. The Y/C tool gets its settings
// on the command line, while the IP sink gets a posted message once its stored name matches.
const char kTVCapture[] = "Zentavo TV Capture";
const char kPulse[] = "Zentavo Pulse";
const char kWSeries[] = "Zentavo W series Video Capture";
const char* const kBdaFamily[] = {"Zentavo BDA Analog Capture", "Zentavo K350 BDA Analog Capture",
                                  "Zentavo Dual A+DVB-T Capture", "Zentavo Hybrid A+DVB-T Capture"};
const char* const kOtherTeletextFamily[] = {kWSeries, "Zentavo M630 Video Capture", "Zentavo 4417x Video Capture"};
const char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" TVX_APP_PATHS_OTHER_TELETEXT;

// The array length is deduced, so a name added to a list needs no count. The comparison is exact,
// including upper and lower case.
template <size_t N> bool IsOneOf(const std::string& name, const char* const (&list)[N])
{
    for (const char* entry : list) {
        if (name == entry)
            return true;
    }
    return false;
}

// Starts commandLine with path as the program; the handle of the process
// when asked for, else none is kept.
bool StartProgram(const std::string& path, const std::string& commandLine, HANDLE* process = nullptr)
{
    // CreateProcessA takes a writable command line, so the string is copied into a buffer that
    // ends with a zero.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    // A caller that asks for the process handle owns it and must close it. Closing a handle does
    // not end the program.
    if (process)
        *process = pi.hProcess;
    else
        CloseHandle(pi.hProcess);
    return true;
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// Posts the same command as the window's own Close item and does not wait, so the program may
// still be running on return. Nothing happens when no window has the title.
void CloseWindowTitled(const char* title)
{
    if (HWND w = FindWindowA(nullptr, title))
        ::PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool IsExistingFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// The longest wait for the other teletext program's window, in milliseconds. At 100 a step, 10000
// allows about 100 rounds.
DWORD CMainControlPanel::s_dwTeletextWindowWaitMs = 10000;

// Trailing separators are removed because callers add their own: "C:\TV\" becomes "C:\TV". Without
// a context the result is empty.
std::string CMainControlPanel::ProgramDirectory() const
{
    std::string dir = m_pContext ? m_pContext->DataPath("") : std::string();
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

std::string CMainControlPanel::ReadOtherTeletextPath()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::string();
    // One byte more than the registry is told about, so the terminator written at value[size] fits
    // even when all 256 bytes are used. Registry strings need not be stored with one.
    char value[257] = {};
    DWORD size = 256, type = 0;
    const LONG rc = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size > 256)
        return std::string();
    value[size] = 0;
    std::string path(value, strnlen(value, size));
    // The value is one file name, often written in quotes; anything more
    // (arguments, a second quoted part) is no file and starts nothing.
    while (!path.empty() && (path.back() == ' ' || path.back() == '"'))
        path.pop_back();
    size_t first = 0;
    while (first < path.size() && (path[first] == ' ' || path[first] == '"'))
        ++first;
    path.erase(0, first);
    // A value such as "C:\tt.exe" /x loses its leading quote but keeps the inner one, and is
    // refused here. An empty result tells the caller to start nothing.
    if (path.empty() || path.find('"') != std::string::npos || !IsExistingFile(path))
        return std::string();
    return path;
}

// Analog tuners use a viewer that depends on the device; digital tuners and file mode use the OSD
// or, without a VMR, the teletext browser. A program whose window is already open is not started
// twice.
void CMainControlPanel::LaunchTeletextProgram(int on)
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    const int fileMode = IsFileMode(m_pLiveGraph);
    const std::string teletextDir = ProgramDirectory() + "\\Teletext\\";

    if (CurrentKind() != tvx::TUNER_DIGITAL && !fileMode) {
        const std::string vtx = teletextDir + "vtx.exe";
        if (c.VideoDev == kTVCapture) {
            if (!on)
                CloseWindowTitled(TVX_TITLE_ANALOG_TELETEXT);
            else if (!FindWindowA(nullptr, TVX_TITLE_ANALOG_TELETEXT))
                StartProgram(vtx, Quoted(vtx));
        } else if (IsOneOf(c.VideoDev, kBdaFamily)) {
            // The same viewer as above, but started with -ANALOG and known by another window
            // title, so closing must look for that title.
            if (!on)
                CloseWindowTitled(TVX_TITLE_ANALOG_TELETEXT_BDA);
            else if (!FindWindowA(nullptr, TVX_TITLE_ANALOG_TELETEXT_BDA))
                StartProgram(vtx, Quoted(vtx) + " -ANALOG");
        } else if (IsOneOf(c.VideoDev, kOtherTeletextFamily)) {
            if (!on) {
                CloseWindowTitled(TVX_TITLE_OTHER_TELETEXT);
            } else if (!FindWindowA(nullptr, TVX_TITLE_OTHER_TELETEXT)) {
                const std::string path = ReadOtherTeletextPath();
                HANDLE process = nullptr;
                if (!path.empty() && StartProgram(path, Quoted(path), &process)) {
                    // Its window shows the program is ready; one that ended
                    // has none to wait for.
                    for (DWORD waited = 0; waited < s_dwTeletextWindowWaitMs; waited += 100) {
                        // WaitForSingleObject is also the pause between looks: it takes up to 100
                        // ms and returns early if the program ends.
                        if (FindWindowA(nullptr, TVX_TITLE_OTHER_TELETEXT) ||
                            WaitForSingleObject(process, 100) == WAIT_OBJECT_0)
                            break;
                    }
                    CloseHandle(process);
                }
            }
        }
        return;
    }

    if (m_pLiveGraph && m_pLiveGraph->Command(GMC_HAS_VMR, nullptr)) {
        if (on) {
            // Teletext may be entered from live viewing or in file mode. Other states are left as
            // they are.
            if (m_nPlayState != PS_LIVE && !fileMode)
                return;
            m_nPlayState = PS_TELETEXT;
            EnableButtons(0x110);
            if (m_pOSD)
                m_pOSD->SetTeletextMode(1, nullptr);
        } else {
            // Leaves only if teletext is the current state, so a late "off" cannot overwrite a
            // state set since. File mode then goes back to playback, the tuner to live.
            if (m_nPlayState != PS_TELETEXT)
                return;
            if (fileMode) {
                m_nPlayState = PS_PLAYBACK;
                EnableButtons(0x25F32);
            } else {
                m_nPlayState = PS_LIVE;
                // Sets all bits except 0x1000 and 0x400, which gives 0xFFFFEBFF.
                EnableButtons(~static_cast<DWORD>(0x1400));
            }
            if (m_pOSD)
                m_pOSD->SetTeletextMode(0, nullptr);
        }
        return;
    }

    if (!on) {
        CloseWindowTitled(TVX_TITLE_TELETEXT_BROWSER);
    } else if (!FindWindowA(nullptr, TVX_TITLE_TELETEXT_BROWSER)) {
        const std::string browser = teletextDir + "teletext.exe";
        StartProgram(browser, Quoted(browser));
    }
}

// For folder C:\TV, another device and mode 1 the line is "C:\TV\Lumasep.exe" -l640 -noise,
// followed by a blank. The custom flag matters only from mode 3 up, and a negative mode gives an
// empty line.
std::string CMainControlPanel::YCToolCommandLine(const std::string& programDir, const std::string& videoDev, int mode,
                                                 bool custom)
{
    if (mode < 0)
        return std::string();
    std::string line = Quoted(programDir + "\\Lumasep.exe") + " ";
    line += videoDev == kPulse ? "-q640 " : videoDev == kWSeries ? "-w640 " : "-l640 ";
    switch (mode) {
    case 0: line += "-tv "; break;
    case 1: line += "-noise "; break;
    case 2: line += "-detail "; break;
    default: line += custom ? "-custom " : "-prechn "; break;
    }
    return line;
}

// The program path here and the one inside the command line are built separately and must stay the
// same. An empty line means there is nothing to start.
void CMainControlPanel::StartYCTool(int mode, bool custom)
{
    if (!m_pContext)
        return;
    const std::string dir = ProgramDirectory();
    const std::string line = YCToolCommandLine(dir, m_pContext->VideoDev, mode, custom);
    if (!line.empty())
        StartProgram(dir + "\\Lumasep.exe", line);
}

void CMainControlPanel::RunYCTool(int mode)
{
    StartYCTool(mode, false);
}

void CMainControlPanel::RunYCToolCustom(int mode)
{
    StartYCTool(mode, true);
}

// Posts the value only if the sink's window exists and its DisplayName in the registry equals name
// exactly; otherwise returns 0. A result of 1 does not mean that the sink has handled the message.
int CMainControlPanel::NotifyIPSink(const char* name, int value)
{
    HWND sink = FindWindowA(nullptr, TVX_TITLE_IPSINK);
    if (!sink)
        return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIPSinkKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 0;
    char stored[257] = {};
    DWORD size = 256, type = 0;
    const LONG rc = RegQueryValueExA(key, "DisplayName", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ || size > 256)
        return 0;
    // Ends the text within the 257-byte buffer before strcmp reads it, as the stored value may
    // have no terminator.
    stored[size] = 0;
    if (!name || std::strcmp(stored, name) != 0)
        return 0;
    ::PostMessageA(sink, WM_TVX_IPSINK_NOTIFY, static_cast<WPARAM>(value), static_cast<LPARAM>(value));
    return 1;
}
