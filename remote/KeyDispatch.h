// Where a remote key goes: the TV programs, the players, the FM program,
// the key maps of HID mode or the shut-down countdown. The decision is
// platform-free; the management window answers the questions it asks about
// windows, files and programs (IDispatchHost) and carries out what it
// decides.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "KeyMap.h"
#include "KeyTables.h"

namespace tvx {

// A window of another program (or of the key mapper); 0 = none.
using WindowRef = uintptr_t;

constexpr uint32_t kMsgRemoteKey = 0x464; // to the TV programs and the FM program

// The windows searched for every key, by class and title.
enum class DispatchTarget {
    Pvr,              // "Class of TelvixPVR", any title
    OlderDtv,         // "Class of TelvixDTV", any title
    DisplayTitled,    // "Class of Telvix Display Window" titled "TelvixDTV 3"
    DisplayAnyTitle,  // the same class, any title
    DtvTitleAnyClass, // any top-level window titled "TelvixDTV 3"
    WinDvr,           // "WinDVRClass" titled "InterVideo WinDVR 3"
    Fm,               // "Class of TelvixFM", any title
    DvdPlayer,        // class and title "Telvix DVD 2"
    PowerDvd,         // "Class of CyberLink Universal Player", any title
};

class IDispatchHost {
public:
    virtual ~IDispatchHost() = default;
    virtual uint32_t TickCount() = 0;
    virtual WindowRef FindTarget(DispatchTarget target) = 0;
    virtual WindowRef ForegroundWindow() = 0;
    virtual std::string WindowTitle(WindowRef window) = 0;
    virtual void Post(WindowRef window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Starts a program; folder null: the key mapper's own working folder.
    virtual bool RunProgram(const std::string& commandLine, const std::string* folder) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // Fills the key map from a file beside the key mapper (cleared first);
    // false when the file does not open.
    virtual bool LoadKeyMap(const std::string& fileName) = 0;
    virtual void SendHidKey(const std::string& name) = 0;
    virtual void ShowLaunchError() = 0;
    // The key mapper's own countdown window: whether it is open, closing it
    // (as its Cancel does), opening it.
    virtual bool CountdownOpen() = 0;
    virtual void CloseCountdown() = 0;
    virtual void OpenCountdown() = 0;
    virtual void PowerOff() = 0;
    virtual void SetSignalIcon(bool signal) = 0;
    virtual void Trace(const std::string& line) = 0;
};

// What the dispatch reads of the management window.
struct DispatchState {
    uint32_t IrDelay = 100; // ms between two accepted keys
    std::atomic<uint32_t>* LastKeyTick = nullptr;
    bool HidMode = false;
    const std::vector<WindowKeyMap>* WindowKeyMaps = nullptr;
    const KeyMapEntry* KeyMap = nullptr;          // kKeyMapEntries entries, as LoadKeyMap left them
    const PlayerKeyMessage* WinDvrKeys = nullptr; // kPlayerKeyEntries each
    const PlayerKeyMessage* DvdPlayerKeys = nullptr;
    const PlayerKeyMessage* PowerDvdKeys = nullptr;
    std::string PvrPath, Dtv25Path, Dtv3Path, FmPath, DvdPath;
    // Families whose presence makes a power key prefer the PVR program: Q660
    // (family 4), W series, M630, R410 (family 9), 4417x.
    bool PvrFamilyPresent = false;
};

void DispatchKey(uint64_t code, DispatchState& state, IDispatchHost& host);

// The command line and working folder that start a stored program path:
// the path in double quotes, and the text before its last backslash (none
// when it has no backslash).
std::string QuotedCommandLine(const std::string& path);
bool ProgramFolder(const std::string& path, std::string& folder);

} // namespace tvx
