// The tuner settings file check, through a probe program copied to a folder
// of each case's making: the file's size and bytes, a missing file, a folder
// of that name, a file another process holds, and program folders at and
// past the length the 260-character path field allows.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Widens each char as it stands, without a code page, so paths are expected to be ASCII.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Long paths are made through the extended-length form.
std::wstring Extended(const std::string& path)
{
    // Windows takes a path with this prefix literally, so it must be absolute and use backslashes
    // only.
    return L"\\\\?\\" + Wide(path);
}

std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, n);
    // Keeps the trailing backslash, so file names can be appended directly.
    return exe.substr(0, exe.find_last_of('\\') + 1);
}

std::string TempRoot()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::random_device random;
    // The random number keeps runs apart, and the final backslash is what the other helpers expect
    // of a folder.
    std::string root = std::string(temp) + "tvx-tsf-" + std::to_string(random()) + "\\";
    CreateDirectoryW(Extended(root).c_str(), nullptr);
    return root;
}

// A folder whose full path, with its trailing backslash, is `length`
// characters long, made of segments under 100 characters.
std::string FolderOfLength(const std::string& root, size_t length)
{
    std::string dir = root;
    for (int n = 0; dir.size() < length; ++n) {
        const size_t left = length - dir.size(); // segment plus backslash
        size_t segment = left - 1 > 90 ? 90 : left - 1;
        // With 92 characters left, a 90-character segment and its backslash would leave 1.
        // Shortening it to 89 leaves 2, enough for one letter and a backslash.
        if (left - (segment + 1) == 1)
            --segment; // never leave a lone backslash
        dir += std::string(segment, char('a' + n % 26)) + "\\";
        // Created level by level, since CreateDirectoryW makes only the last folder of a path.
        CreateDirectoryW(Extended(dir).c_str(), nullptr);
    }
    return dir;
}

// Expects a trailing backslash. Contents go first, because RemoveDirectoryW deletes only empty
// folders.
void RemoveTree(const std::wstring& dir)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(dir + name + L"\\");
            else
                DeleteFileW((dir + name).c_str());
        } while (FindNextFileW(find, &found));
        // The search is closed before the folder is removed, as an open search handle would keep
        // it in use.
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

// Shares its name with the Windows function, hence the :: on the inner call. An empty vector
// leaves an empty file, and the handle is closed so that the probe can open the file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    HANDLE f =
        CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

// Keeps code 0 and no lines when the probe could not start; the caller's check for three lines
// then fails.
struct ProbeRun {
    DWORD code = 0;
    std::vector<std::string> lines;
};

ProbeRun RunProbe(const std::string& folder)
{
    ProbeRun run;
    // The probe looks beside its own program file, so it is copied into the folder under test. The
    // short name matters: 245 + 5 characters stay below 260, while the original 20-character name
    // would not.
    const std::string exe = folder + "p.exe";
    EXPECT_TRUE(CopyFileW(Extended(BinFolder() + "tuner_file_probe.exe").c_str(), Extended(exe).c_str(), FALSE));
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readPipe = nullptr, writePipe = nullptr;
    CreatePipe(&readPipe, &writePipe, &sa, 0);
    SetHandleInformation(readPipe, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writePipe;
    si.hStdError = writePipe;
    PROCESS_INFORMATION pi = {};
    std::string cmd = "\"" + exe + "\"";
    const BOOL started =
        CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &si, &pi);
    // Without this the read loop would never see the end of the pipe.
    CloseHandle(writePipe);
    EXPECT_TRUE(started) << exe.size() << " " << GetLastError();
    std::string out;
    char buf[512];
    DWORD got = 0;
    while (started && ReadFile(readPipe, buf, sizeof(buf), &got, nullptr) && got)
        out.append(buf, got);
    CloseHandle(readPipe);
    if (!started)
        return run;
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &run.code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    size_t start = 0;
    // Only text closed by a newline becomes a line, which suits the probe, as it ends all three of
    // its lines with one. A carriage return from text-mode output is dropped.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        run.lines.push_back(line);
    }
    return run;
}

// Needs a size of at least 8 for the magic at bytes 4 to 7. Bytes 2 and 3 keep the filler, which
// the check doesn't look at.
std::vector<uint8_t> Header(size_t size, uint8_t b0 = 0x00, uint8_t b1 = 0xCB, const char* magic = "TNSP")
{
    std::vector<uint8_t> bytes(size, 0x11);
    bytes[0] = b0;
    bytes[1] = b1;
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(magic[i]);
    return bytes;
}

TEST(TunerSettingsFile, FilesAndFolders)
{
    struct Case {
        const char* name;
        size_t folderLength; // 0: a short folder
        std::function<void(const std::string& table)> make;
        int found;
    };
    // Lives outside the cases so that the handle opened by one of them stays open while the probe
    // runs.
    HANDLE held = INVALID_HANDLE_VALUE;
    const Case cases[] = {
        {"12 valid bytes", 0, [](const std::string& t) { WriteFile(t + "tuner.tsf", Header(12)); }, 0},
        {"13 bytes 00 CB TNSP", 0, [](const std::string& t) { WriteFile(t + "tuner.tsf", Header(13)); }, 1},
        {"a whole file", 0, [](const std::string& t) { WriteFile(t + "tuner.tsf", Header(12 + 64 * 3)); }, 1},
        {"bytes CB 00", 0, [](const std::string& t) { WriteFile(t + "tuner.tsf", Header(64, 0xCB, 0x00)); }, 0},
        {"magic TNSQ", 0, [](const std::string& t) { WriteFile(t + "tuner.tsf", Header(64, 0, 0xCB, "TNSQ")); }, 0},
        {"empty file", 0, [](const std::string& t) { WriteFile(t + "tuner.tsf", {}); }, 0},
        {"missing", 0, [](const std::string&) {}, 0},
        {"a folder of that name", 0,
         [](const std::string& t) { CreateDirectoryW(Extended(t + "tuner.tsf").c_str(), nullptr); }, 0},
        {"held exclusively", 0,
         [&held](const std::string& t) {
             WriteFile(t + "tuner.tsf", Header(64));
             // Share mode 0 makes the probe's own open fail, although the file's contents are
             // valid.
             held = CreateFileW(Extended(t + "tuner.tsf").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(held, INVALID_HANDLE_VALUE);
         },
         0},
        // Folder + "table\tuner.tsf" + NUL fills the field exactly.
        {"folder at the limit", 260 - 16, [](const std::string& t) { WriteFile(t + "tuner.tsf", Header(64)); }, 1},
        {"folder one too long", 260 - 15, [](const std::string& t) { WriteFile(t + "tuner.tsf", Header(64)); }, 0},
    };
    const std::string root = TempRoot();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = root + std::to_string(n++) + "\\";
        CreateDirectoryW(Extended(base).c_str(), nullptr);
        const std::string folder = c.folderLength ? FolderOfLength(base, c.folderLength) : base;
        if (c.folderLength) {
            ASSERT_EQ(folder.size(), c.folderLength);
        }
        // The table folder exists in every case, so "missing" means just the file.
        const std::string table = folder + "table\\";
        CreateDirectoryW(Extended(table).c_str(), nullptr);
        c.make(table);
        const ProbeRun run = RunProbe(folder);
        // Closed before the tree is removed, and reset so that later cases don't close it again.
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held), held = INVALID_HANDLE_VALUE;
        ASSERT_EQ(run.lines.size(), 3u);
        EXPECT_EQ(run.code, DWORD(c.found));
        EXPECT_EQ(run.lines[0], std::to_string(c.found));
        EXPECT_EQ(run.lines[1], "guard");
        // The probe presets the field to "unchanged", so this also proves that a failed lookup
        // writes nothing there.
        EXPECT_EQ(run.lines[2], c.found ? table + "tuner.tsf" : "unchanged");
    }
    RemoveTree(Extended(root));
}

} // namespace
