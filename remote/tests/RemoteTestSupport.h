// Shared by the key mapper's Windows tests: the registry keys it reads,
// program folders of its own, log files.
#pragma once
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace remotetest {

// Keys of the programs the key mapper looks for, in both roots; they are
// the tests' own, so they go whole. The main program's key keeps everything
// but the two values the key mapper reads.
inline void WipeRemoteKeys()
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // Deleting a key that doesn't exist just returns an error, which is ignored here, so the
        // wipe can run at any time.
        for (const char* k :
             {"Software\\Telvix\\TelvixRemote", "Software\\Telvix\\TelvixPVR2", "Software\\Telvix\\TelvixDTV2.5",
              "Software\\Telvix\\TelvixFM2", "Software\\Telvix\\TelvixDVD2", "Software\\InterVideo\\WinDVR3",
              "Software\\Cyberlink\\PowerDVD"})
            RegDeleteTreeA(root, k);
        HKEY key = nullptr;
        // Opened, not created, so that a machine without this key doesn't get one from the wipe.
        if (RegOpenKeyExA(root, "Software\\Telvix\\TelvixDTV 3", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, "Path");
            RegDeleteValueA(key, "IRDELAY");
            RegCloseKey(key);
        }
    }
}

inline void SetString(HKEY root, const char* subKey, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    RegCreateKeyExA(root, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    // The size includes the terminating zero: "C:\PDVD" has 7 characters and is stored as 8 bytes.
    // Tests of the length limit have to count it.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

inline void SetDword(HKEY root, const char* subKey, const char* name, DWORD value)
{
    HKEY key = nullptr;
    RegCreateKeyExA(root, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

// -1 when missing.
inline long long GetDword(HKEY root, const char* subKey, const char* name)
{
    DWORD value = 0, size = sizeof(value), type = 0;
    // The type filter makes a value of another type count as missing too. The wide return type
    // keeps -1 apart from the DWORD 0xFFFFFFFF.
    if (RegGetValueA(root, subKey, name, RRF_RT_REG_DWORD, &type, &value, &size) != ERROR_SUCCESS)
        return -1;
    return value;
}

// Folder of the running test program, without a trailing backslash: "C:\out\tests.exe" gives
// "C:\out".
inline std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

// Binary mode keeps the line ends as they are, so text can be read, extended and written back. A
// file that can't be opened reads as empty.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Accepts both kinds of line end by dropping a trailing '\r'. A line end at the close of the file
// adds no empty line.
inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadText(path));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// Compares whole lines and reads the file anew on every call, so it can serve as the condition of
// a WaitFor while another process writes the log.
inline int CountLines(const std::string& path, const std::string& line)
{
    int n = 0;
    for (const std::string& l : ReadLines(path))
        n += l == line;
    return n;
}

// Lines starting with prefix.
inline std::vector<std::string> LinesStarting(const std::string& path, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : ReadLines(path))
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    return out;
}

// Replaces the file's old content; to append, callers pass the old text with the new. False when
// the file can't be opened.
inline bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// A folder of its own below the temporary folder, emptied.
inline std::string FreshFolder(const std::string& name)
{
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // GetTempPathA returns a path that ends in a backslash, so the name follows directly.
    std::string dir = std::string(tmp) + name;
    std::string cmdFiles = dir + "\\*";
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(cmdFiles.c_str(), &fd);
    // No folder yet, as on the first run: there is nothing to empty.
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string f = fd.cFileName;
            // Without this the loop would follow ".." and delete files in the temporary folder
            // itself.
            if (f == "." || f == "..")
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // one level of sub-folders is all the tests make
                WIN32_FIND_DATAA sd;
                HANDLE s = FindFirstFileA((dir + "\\" + f + "\\*").c_str(), &sd);
                if (s != INVALID_HANDLE_VALUE) {
                    do
                        DeleteFileA((dir + "\\" + f + "\\" + sd.cFileName).c_str());
                    while (FindNextFileA(s, &sd));
                    FindClose(s);
                }
                // Works on an empty folder only, hence the files go first.
                RemoveDirectoryA((dir + "\\" + f).c_str());
            } else {
                DeleteFileA((dir + "\\" + f).c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    // Fails harmlessly when the folder is already there.
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Copies over existing files and stops at the first failure, so false can leave some of the maps
// in place.
inline bool CopyShippedKeyMaps(const std::string& folder)
{
    for (const char* f : {"generalirconfig.inf", "defaultirconfig.inf", "emptyirconfig.inf", "wintofile.inf"})
        if (!CopyFileA((BinFolder() + "\\" + f).c_str(), (folder + "\\" + f).c_str(), FALSE))
            return false;
    return true;
}

} // namespace remotetest
