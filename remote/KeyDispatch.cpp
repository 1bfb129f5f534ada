/*
 * Routes one key at a time: a key too soon after the last is dropped, others pass through the TV
 * windows, WinDVR, the HID key maps, the FM program, the DVD players and finally the countdown.
 * The stages are not exclusive: outside HID mode one key can reach a TV window, the FM program and
 * a DVD player in the same pass. Each early return marks a case where one stage settles the key.
 * Windows are looked up again for every key, so the order of the lookups and tests decides who
 * gets it.
 */
#include "KeyDispatch.h"

namespace tvx {

std::string QuotedCommandLine(const std::string& path)
{
    return "\"" + path + "\"";
}

bool ProgramFolder(const std::string& path, std::string& folder)
{
    const size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos)
        return false;
    folder = path.substr(0, slash);
    return true;
}

namespace {

// An empty path means no program is stored, and the host is not called.
bool StartStoredProgram(IDispatchHost& host, const std::string& path)
{
    if (path.empty())
        return false;
    std::string folder;
    const bool hasFolder = ProgramFolder(path, folder);
    return host.RunProgram(QuotedCommandLine(path), hasFolder ? &folder : nullptr);
}

void StartTvProgram(const DispatchState& s, IDispatchHost& host)
{
    if (s.PvrPath.empty() && s.Dtv25Path.empty() && s.Dtv3Path.empty())
        return;
    // With both PVR and 2.5 paths stored, PVR wins only if one of its receiver families is
    // present. The version 3 path is used only when the other two are empty, and the test above
    // ensures it is then not empty.
    const std::string* path;
    if (!s.PvrPath.empty())
        path = (s.Dtv25Path.empty() || s.PvrFamilyPresent) ? &s.PvrPath : &s.Dtv25Path;
    else
        path = !s.Dtv25Path.empty() ? &s.Dtv25Path : &s.Dtv3Path;
    StartStoredProgram(host, *path);
}

// Null means the player has no use for the key: no table, a code past its end, or an entry whose
// message is 0. The range test must precede the indexing.
const PlayerKeyMessage* PlayerEntry(const PlayerKeyMessage* table, uint64_t code)
{
    if (!table || code >= static_cast<uint64_t>(kPlayerKeyEntries) || table[code].Message == 0)
        return nullptr;
    return &table[code];
}

void PostPlayerKey(IDispatchHost& host, WindowRef window, const PlayerKeyMessage& m)
{
    // Going through int32_t sign-extends the value where intptr_t is 64 bits wide, so 0xC0000001
    // becomes 0xFFFFFFFFC0000001.
    host.Post(window, m.Message, m.WParam, static_cast<intptr_t>(static_cast<int32_t>(m.LParam)));
}

// The key maps: the window list's entry for the foreground window, else the
// general map.
void DispatchHidKey(uint64_t code, DispatchState& s, IDispatchHost& host)
{
    const WindowRef foreground = host.ForegroundWindow();
    std::string file;
    if (foreground && s.WindowKeyMaps) {
        const std::string title = host.WindowTitle(foreground);
        for (const WindowKeyMap& m : *s.WindowKeyMaps) {
            if (m.WindowName != title)
                continue;
            // Skips only this entry; a later one with the same title can still supply the map.
            if (!IsPlainFileName(m.FileName)) {
                host.Trace("key map of window \"" + m.WindowName + "\" ignored: file name \"" + m.FileName + "\"");
                continue;
            }
            file = m.FileName;
            break;
        }
    }
    // A window map that does not open leaves the general map to decide.
    if (file.empty() || !host.LoadKeyMap(file))
        host.LoadKeyMap(kGeneralKeyMapFile);
    // Read only after the loading above, which replaces the entries for each key.
    if (!s.KeyMap || code >= static_cast<uint64_t>(kKeyMapEntries))
        return;
    const KeyMapEntry& e = s.KeyMap[code];
    // An argument that names no existing file, such as a program followed by parameters, goes out
    // unquoted as a full command line.
    if (e.Operation == kOperationRunProgram) {
        // A path with blanks, given unquoted, would start the first word.
        const std::string command = host.FileExists(e.Argument) ? QuotedCommandLine(e.Argument) : e.Argument;
        if (!host.RunProgram(command, nullptr))
            host.ShowLaunchError();
    } else if (e.Operation == kOperationHidKey) {
        // The events serve only to check the name; the host is given the name itself.
        std::vector<HidKeyEvent> events;
        if (HidKeyEvents(e.Argument, events))
            host.SendHidKey(e.Argument);
        else
            host.Trace("unknown key name \"" + e.Argument + "\"");
    }
}

void Dispatch(uint64_t code, DispatchState& s, IDispatchHost& host)
{
    const uint32_t now = host.TickCount();
    if (s.LastKeyTick) {
        // Unsigned 32-bit difference: right across the tick count's wrap.
        if (static_cast<uint32_t>(now - s.LastKeyTick->load()) < s.IrDelay)
            return;
        s.LastKeyTick->exchange(now);
    }
    const bool power = code == RKC_DVR_TV || code == RKC_POWER;

    const WindowRef pvr = host.FindTarget(DispatchTarget::Pvr);
    const WindowRef dtv = host.FindTarget(DispatchTarget::OlderDtv);
    WindowRef disp = host.FindTarget(DispatchTarget::DisplayTitled);
    // The looser searches run only when the exact ones found nothing, so they cannot add a second
    // target to a window already known.
    if (!pvr && !dtv && !disp) {
        disp = host.FindTarget(DispatchTarget::DisplayAnyTitle);
        if (!disp)
            disp = host.FindTarget(DispatchTarget::DtvTitleAnyClass);
    }
    const WindowRef fm = host.FindTarget(DispatchTarget::Fm);
    const WindowRef tvWindows[] = {pvr, dtv, disp};
    WindowRef wdvr = 0;

    if (pvr || dtv || disp) {
        // Power closes every TV window found and then carries on below, where HID mode also looks
        // it up in the key map. Other keys in HID mode go to the map alone.
        if (power) {
            for (WindowRef w : tvWindows)
                if (w)
                    host.Post(w, keys::kWmClose, 0, 0);
        } else if (s.HidMode) {
            DispatchHidKey(code, s, host);
            return;
        } else {
            for (WindowRef w : tvWindows)
                if (w)
                    host.Post(w, kMsgRemoteKey, static_cast<uintptr_t>(code), 0);
        }
    } else {
        // WinDVR is looked for only when no TV window is open. Its table comes first, so power
        // starts a TV program only if WinDVR is absent or has no entry for it.
        wdvr = host.FindTarget(DispatchTarget::WinDvr);
        const PlayerKeyMessage* m = wdvr ? PlayerEntry(s.WinDvrKeys, code) : nullptr;
        if (m) {
            PostPlayerKey(host, wdvr, *m);
        } else if (power) {
            StartTvProgram(s, host);
            return;
        }
    }

    // Reached in HID mode by power after closing TV windows, or by keys pressed with no TV window
    // open. The return keeps HID mode away from the FM, DVD and countdown stages.
    if (s.HidMode) {
        DispatchHidKey(code, s, host);
        return;
    }

    // The FM key toggles the program: it closes an open window or starts the stored path. Other
    // keys are forwarded and continue to the DVD stage.
    if (fm) {
        host.Post(fm, code == RKC_FM ? keys::kWmClose : kMsgRemoteKey,
                  code == RKC_FM ? 0 : static_cast<uintptr_t>(code), 0);
    } else if (code == RKC_FM) {
        StartStoredProgram(host, s.FmPath);
        return;
    }

    // The table must change together with the window, since each player has its own messages.
    const PlayerKeyMessage* dvdKeys = s.DvdPlayerKeys;
    WindowRef dvd = host.FindTarget(DispatchTarget::DvdPlayer);
    if (!dvd) {
        dvd = host.FindTarget(DispatchTarget::PowerDvd);
        dvdKeys = s.PowerDvdKeys;
    }
    if (dvd) {
        if (const PlayerKeyMessage* m = PlayerEntry(dvdKeys, code))
            PostPlayerKey(host, dvd, *m);
    } else if (code == RKC_DVD_VCD) {
        StartStoredProgram(host, s.DvdPath);
        return;
    }

    // The countdown keys act only when none of these windows is open; otherwise sleep and OK
    // belong to those programs.
    if (pvr || dtv || disp || wdvr || fm || dvd)
        return;
    // Only the key mapper's own countdown counts: a window of another
    // program with the same title arms nothing.
    if (code == RKC_SLEEP) {
        if (host.CountdownOpen())
            host.CloseCountdown();
        else
            host.OpenCountdown();
    } else if (code == RKC_OK && host.CountdownOpen()) {
        // OK confirms an open countdown: it is closed first, then the machine is powered off
        // without waiting for the rest.
        host.CloseCountdown();
        host.PowerOff();
    }
}

} // namespace

// Wrapping Dispatch turns the icon off again whichever return it takes; keys dropped by the delay
// light it too.
void DispatchKey(uint64_t code, DispatchState& state, IDispatchHost& host)
{
    host.SetSignalIcon(true);
    Dispatch(code, state, host);
    host.SetSignalIcon(false);
}

} // namespace tvx
