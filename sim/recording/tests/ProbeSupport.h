// ffprobe (Debian's, a Unix program that Wine starts like any other) as the
// independent reader of the files the recording stand-ins write: the streams
// it finds and the file's duration. Other Unix readers (isoinfo) run the
// same way.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace tvx::rec::test {

struct Probe {
    bool ran = false;
    std::string formatName;
    double duration = -1;
    struct Stream {
        std::string codec, type;
    };
    std::vector<Stream> streams;
    std::string raw;
    bool Has(const char* codec) const
    {
        for (const Stream& s : streams)
            if (s.codec == codec)
                return true;
        return false;
    }
};

// The Unix path of a Windows path, through Wine's own conversion.
inline std::string UnixPath(const std::wstring& path)
{
    if (!path.empty() && path[0] == L'/')
        return std::string(path.begin(), path.end()); // one already

    typedef char*(CDECL * ToUnix)(LPCWSTR);
    auto fn = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn)
        return std::string();
    char* p = fn(path.c_str());
    if (!p)
        return std::string();
    std::string out = p;
    HeapFree(GetProcessHeap(), 0, p);
    return out;
}

inline std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Runs a shell command line (Unix paths, no double quotes; several
// commands may be joined with ';') and collects what it prints. Wine starts a Unix program without waiting for it or
// handing it our pipes, so the shell writes the output into `folder` and
// renames it to its final name when done; the folder's change notification
// wakes the wait.
inline bool RunUnix(const std::string& command, const std::wstring& folder, std::string& output)
{
    static LONG counter = 0;
    wchar_t name[40];
    swprintf(name, 40, L"\\probe-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
    const std::wstring partial = folder + name + L".part", done = folder + name + L".txt";
    const std::string up = UnixPath(partial), ud = UnixPath(done);
    if (up.empty() || ud.empty())
        return false;
    HANDLE change = FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    if (change == INVALID_HANDLE_VALUE)
        return false;
    std::wstring line = L"Z:\\bin\\sh -c \"{ " + Wide(command) + L"; } > '" + Wide(up) + L"' 2>&1; mv '" + Wide(up) +
                        L"' '" + Wide(ud) + L"'\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    bool ok = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    if (ok) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) {
                ok = false;
                break;
            }
            WaitForSingleObject(change, DWORD(deadline - now));
            FindNextChangeNotification(change);
        }
    }
    FindCloseChangeNotification(change);
    if (!ok)
        return false;
    HANDLE f = CreateFileW(done.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n)
            output.append(buf, n);
        CloseHandle(f);
    }
    DeleteFileW(done.c_str());
    return true;
}

// ffprobe's streams and duration of `file`; its output goes through
// `folder` (a scratch folder).
inline Probe RunFfprobe(const std::wstring& file, const std::wstring& folder)
{
    Probe p;
    const std::string unix = UnixPath(file);
    const std::string cmd = "/usr/bin/ffprobe -v error -show_entries stream=codec_name,codec_type:format=format_name,"
                            "duration -of default=nw=1 '" +
                            unix + "'";
    p.ran = !unix.empty() && RunUnix(cmd, folder, p.raw);
    size_t at = 0;
    while (at < p.raw.size()) {
        size_t end = p.raw.find('\n', at);
        if (end == std::string::npos)
            end = p.raw.size();
        std::string l = p.raw.substr(at, end - at);
        at = end + 1;
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = l.substr(0, eq), value = l.substr(eq + 1);
        if (key == "codec_name")
            p.streams.push_back({value, ""});
        else if (key == "codec_type" && !p.streams.empty())
            p.streams.back().type = value;
        else if (key == "format_name")
            p.formatName = value;
        else if (key == "duration" && value != "N/A")
            p.duration = atof(value.c_str());
    }
    return p;
}

} // namespace tvx::rec::test
