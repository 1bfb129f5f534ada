// Shared by the shell menu's Windows tests: the library loaded into the test
// program, its class object and handler, started test window programs and
// their logs, the target programs' registry keys.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace shellmenutest {

// {E0F7D46B-01EC-4C2F-93F9-6E8C96C7266E}
const CLSID kMenuClass = {0xE0F7D46B, 0x01EC, 0x4C2F, {0x93, 0xF9, 0x6E, 0x8C, 0x96, 0xC7, 0x26, 0x6E}};
// The text form of kMenuClass, as it stands in the registry. The two must be changed together.
const char kMenuClassText[] = "{E0F7D46B-01EC-4C2F-93F9-6E8C96C7266E}";

const char kPvrKey[] = "Software\\Telvix\\TelvixPVR2";
const char kOldDtvKey[] = "Software\\Telvix\\TelvixDTV2.5";
const char kDtv3Key[] = "Software\\Telvix\\TelvixDTV 3";

// The folder of the running test program, without a closing backslash: "C:\t\a.exe" gives "C:\t".
// The library and the test window program are looked up from here.
inline std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

inline std::string DllPath()
{
    return BinFolder() + "\\TelvixDTVMenu.dll";
}

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* ServerFn)();

// The library, loaded once per test program (as the shell keeps it).
struct MenuLibrary {
    HMODULE module = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    ServerFn canUnloadNow = nullptr;
    // The first call loads the library and looks up its two exports. It is not freed again, so the
    // pointers stay valid until the program ends. After a failed load module stays null, the
    // pointers too, and the next call tries again.
    static MenuLibrary& Get()
    {
        static MenuLibrary lib;
        if (!lib.module) {
            lib.module = LoadLibraryA(DllPath().c_str());
            if (lib.module) {
                lib.getClassObject = reinterpret_cast<GetClassObjectFn>(
                    reinterpret_cast<void*>(GetProcAddress(lib.module, "DllGetClassObject")));
                lib.canUnloadNow =
                    reinterpret_cast<ServerFn>(reinterpret_cast<void*>(GetProcAddress(lib.module, "DllCanUnloadNow")));
            }
        }
        return lib;
    }
};

// Asks the library for a new class object, on which the caller owns one reference. Null when the
// library did not load or refused the request.
inline IClassFactory* Factory()
{
    MenuLibrary& lib = MenuLibrary::Get();
    if (!lib.getClassObject)
        return nullptr;
    IClassFactory* f = nullptr;
    lib.getClassObject(kMenuClass, IID_IClassFactory, reinterpret_cast<void**>(&f));
    return f;
}

// A new handler's IContextMenu (null on failure).
inline IContextMenu* NewHandler()
{
    IClassFactory* f = Factory();
    if (!f)
        return nullptr;
    IContextMenu* menu = nullptr;
    f->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu));
    // The handler holds its own reference, so the class object is not needed past this point. The
    // caller releases the handler.
    f->Release();
    return menu;
}

// A file that cannot be opened reads as empty text, so a log can be polled before its program has
// created it.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Reads the whole file anew at each call, which lets callers poll a log that is still growing.
// Line ends may be LF or CR LF, and lines keep their order in the file.
inline std::vector<std::string> LinesStarting(const std::string& path, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(ReadText(path));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    }
    return out;
}

// A string value, or "<missing>".
inline std::string GetString(HKEY root, const char* subKey, const char* name)
{
    // The last byte is held back from the size given, so the text stays terminated. A value that
    // does not fit in 1023 bytes makes the read fail and is reported as "<missing>".
    char value[1024] = {};
    DWORD size = sizeof(value) - 1, type = 0;
    if (RegGetValueA(root, subKey, name, RRF_RT_ANY, &type, value, &size) != ERROR_SUCCESS)
        return "<missing>";
    // Another type comes back as a marker, "<type 4>" for a REG_DWORD. The window tests' TearDown
    // recognises both markers and does not write them back as values.
    if (type != REG_SZ)
        return "<type " + std::to_string(type) + ">";
    return std::string(value);
}

inline void SetString(HKEY root, const char* subKey, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    RegCreateKeyExA(root, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    // The size includes the terminating zero, which a REG_SZ value is stored with.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

// A key or value that does not exist is no error, so this can be called without a check.
inline void DeleteValue(HKEY root, const char* subKey, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

inline bool KeyExists(HKEY root, const char* subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Owns the handles of one started program. Copying is ruled out because two copies would close the
// same handles.
struct Process {
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { Close(); }
    PROCESS_INFORMATION pi = {};
    void Close()
    {
        if (pi.hProcess) {
            // A program still running is ended with exit code 1. The wait after it makes sure that
            // its windows and open files are gone before the next step, for up to 5 seconds.
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, 5000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        // Cleared handles make a second Close do nothing, so the destructor may follow an explicit
        // call.
        pi = {};
    }
    bool Start(const std::string& exe, const std::string& args)
    {
        // The quoted program path comes first because a program takes the first word of its
        // command line as its own name.
        std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        return CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    }
    // Waits for the end; its exit code, or -1 while it still runs.
    long long Wait(DWORD ms)
    {
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
};

// A folder of its own below the temporary folder, emptied (files only, one
// level of sub-folders).
inline std::string FreshFolder(const std::string& name)
{
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string dir = std::string(tmp) + name;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string f = fd.cFileName;
            // Without this skip, ".." would send the deletion into the temporary folder itself.
            if (f == "." || f == "..")
                continue;
            const std::string p = dir + "\\" + f;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                WIN32_FIND_DATAA sd;
                HANDLE s = FindFirstFileA((p + "\\*").c_str(), &sd);
                if (s != INVALID_HANDLE_VALUE) {
                    do
                        DeleteFileA((p + "\\" + sd.cFileName).c_str());
                    while (FindNextFileA(s, &sd));
                    FindClose(s);
                }
                RemoveDirectoryA(p.c_str());
            } else {
                DeleteFileA(p.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    // Fails without harm when the folder is already there, since the loop above empties it but
    // does not remove it.
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

} // namespace shellmenutest
