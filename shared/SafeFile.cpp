/*
 * Saves a file by writing the new content to a temporary file beside it, flushing that, and then
 * renaming it over the target, so the target itself is never written in place. SaveFileSafely
 * hands over to the Windows or the POSIX routine; both refuse read-only targets, clear leftovers,
 * write through WriteChunks and replace last. A target that fails the caller's size check or
 * cannot be opened for reading is first given a dated second name, and old copies of that kind are
 * pruned after success. Saves on several threads share the set of sequence numbers in use, guarded
 * by a mutex; the test faults are read without a lock.
 */
#include "SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tvx {

namespace {
// Borrowed, not copied: the struct must outlive the saves that run while it is set.
const SaveFaults* g_faults = nullptr;
unsigned g_sequence = 0; // under g_inFlightLock
constexpr size_t kChunkBytes = 64 * 1024;
const char kTempMark[] = ".saving-";
const char kDamagedMark[] = ".damaged-";

// Index just after the last separator, or 0 when there is none. The folder part therefore keeps
// its trailing separator, and folder + name joins without adding one; a bare file name gives an
// empty folder.
size_t NameStart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}
std::string FolderOf(const std::string& path)
{
    return path.substr(0, NameStart(path));
}
std::string NameOf(const std::string& path)
{
    return path.substr(NameStart(path));
}

unsigned ProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned>(getpid());
#endif
}

// The names of a folder's entries that begin with prefix.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + prefix + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        // The search pattern ignores case and can also match short 8.3 names, so the prefix is
        // compared again exactly.
        if (std::strncmp(found.cFileName, prefix.c_str(), prefix.size()) == 0)
            names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
#else
    // An empty folder part means the current directory, which opendir needs by name.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    while (dirent* e = readdir(dir))
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            names.push_back(e->d_name);
    closedir(dir);
#endif
    return names;
}

bool RemoveFile(const std::string& path)
{
#ifdef _WIN32
    return DeleteFileA(path.c_str()) != 0;
#else
    return unlink(path.c_str()) == 0;
#endif
}

// Answers true in doubt, because a wrong false would let RemoveLeftoverTemps delete a file that
// another program is still writing.
bool ProcessIsAlive(unsigned pid)
{
#ifdef _WIN32
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    // OpenProcess reports an invalid parameter for an id that no process has. Other errors, such
    // as access denied, mean that the process exists.
    if (!p)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    // A process object can outlast its process while someone holds a handle to it. It is signalled
    // once the process ends, so a timeout means it is still running.
    const bool alive = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    CloseHandle(p);
    return alive;
#else
    // Signal 0 sends nothing and only checks. A refusal for lack of permission still proves that
    // the process exists.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

// A number as std::to_string writes a process id or a sequence number: digits
// from s[from] to s[to], no leading zero, not 0, within a process id's range.
bool ParseId(const std::string& s, size_t from, size_t to, unsigned& value)
{
    // Ten digits at most, so the sum below cannot overflow 64 bits. A name with "007" is rejected,
    // since std::to_string never writes leading zeros.
    if (from >= to || to - from > 10 || s[from] == '0')
        return false;
    unsigned long long n = 0;
    for (size_t i = from; i < to; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(s[i] - '0');
    }
    // Past INT_MAX, kill(2) would take it as a process group.
    if (n > 0x7FFFFFFFu)
        return false;
    value = static_cast<unsigned>(n);
    return true;
}

// The sequence numbers of this process's saves under way.
std::mutex g_inFlightLock;
std::set<unsigned> g_inFlight;

// A temporary file name of its own for each save: "<name>.saving-<pid>-<n>".
class TempName {
public:
    // The number is registered under the same lock that hands it out, and before the file is
    // created. A cleanup on another thread thus cannot meet a file of this process that is being
    // written but not yet listed.
    explicit TempName(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(g_inFlightLock);
        m_sequence = ++g_sequence;
        g_inFlight.insert(m_sequence);
        m_path = path + kTempMark + std::to_string(ProcessId()) + "-" + std::to_string(m_sequence);
    }
    // Only releases the number and does not delete the file. The object must live until the
    // temporary file has been renamed or removed; a file left by an interrupted save becomes a
    // leftover from here on.
    ~TempName()
    {
        std::lock_guard<std::mutex> lock(g_inFlightLock);
        g_inFlight.erase(m_sequence);
    }
    const std::string& Path() const { return m_path; }

private:
    unsigned m_sequence = 0;
    std::string m_path;
};

// Temporary files of earlier saves that were cut off by a crash or a kill:
// those of processes that are gone, and this process's own that no save is
// writing. Another program's save may be between its flush and its rename.
void RemoveLeftoverTemps(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = NameOf(path) + kTempMark;
    for (const std::string& name : NamesStartingWith(folder, prefix)) {
        // Only "<pid>-<n>" as TempName writes them; any other name is the user's.
        unsigned pid = 0, sequence = 0;
        // The search starts behind the prefix because the file's own name may contain dashes. In
        // "a.ini.saving-4120-7" the prefix takes 13 characters, the dash is found at 17, and the
        // ids are 4120 and 7.
        const size_t dash = name.find('-', prefix.size());
        if (dash == std::string::npos || !ParseId(name, prefix.size(), dash, pid) ||
            !ParseId(name, dash + 1, name.size(), sequence))
            continue;
        bool leftover;
        if (pid == ProcessId()) {
            std::lock_guard<std::mutex> lock(g_inFlightLock);
            // A file with this process's id can also stem from an ended process that had the same
            // id. Its number is then normally not in the set, and it goes too.
            leftover = g_inFlight.count(sequence) == 0;
        } else {
            leftover = !ProcessIsAlive(pid);
        }
        if (leftover)
            RemoveFile(folder + name);
    }
}

// A dated copy's place in time: "YYYYMMDD-HHMM" and its number in that minute.
struct DamagedCopy {
    std::string stamp;
    int number = 1;
    std::string name;
    // Stamps have a fixed width, so their text order is their time order. The number is compared
    // as an integer, which puts copy 10 after copy 9.
    bool operator<(const DamagedCopy& o) const { return stamp != o.stamp ? stamp < o.stamp : number < o.number; }
};

// A range that is empty or reaches past the end gives false, so callers may ask for fixed
// positions before they have checked the length.
bool AllDigits(const std::string& s, size_t from, size_t to)
{
    if (to > s.size() || from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Returns the copies oldest first, which PruneDamagedCopies relies on. Names that do not fit the
// stamp pattern exactly are left out and so are never pruned.
std::vector<DamagedCopy> ListDamagedCopies(const std::string& path)
{
    const std::string prefix = NameOf(path) + kDamagedMark;
    std::vector<DamagedCopy> copies;
    for (const std::string& name : NamesStartingWith(FolderOf(path), prefix)) {
        const std::string rest = name.substr(prefix.size());
        if (!AllDigits(rest, 0, 8) || rest.size() < 13 || rest[8] != '-' || !AllDigits(rest, 9, 13))
            continue;
        DamagedCopy c;
        c.stamp = rest.substr(0, 13);
        c.name = name;
        if (rest.size() > 13) {
            // The stamp takes 13 characters and the dash one, so a total of 20 leaves at most six
            // digits, which atoi can hold. A name without a suffix counts as number 1.
            if (rest[13] != '-' || !AllDigits(rest, 14, rest.size()) || rest.size() > 20)
                continue;
            c.number = std::atoi(rest.c_str() + 14);
        }
        copies.push_back(c);
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

std::string NowStamp()
{
    const time_t now = time(nullptr);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    char stamp[32];
    snprintf(stamp, sizeof(stamp), "%04d%02d%02d-%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min);
    return stamp;
}

// A free dated name for the damaged file now at path.
std::string NewDamagedName(const std::string& path)
{
    const std::string stamp = NowStamp();
    int number = 0;
    // Takes the highest number used in this minute. The first copy has no suffix and counts as 1,
    // so the second gets "-2" and the third "-3". Nothing is created here: the name is only
    // claimed later, by a link or copy that fails if it has been taken meanwhile.
    for (const DamagedCopy& c : ListDamagedCopies(path))
        if (c.stamp == stamp)
            number = std::max(number, c.number);
    std::string name = path + kDamagedMark + stamp;
    if (number > 0)
        name += "-" + std::to_string(number + 1);
    return name;
}

// Keeps the newest copies; the one just made stays even when a clock set
// back makes it look older.
void PruneDamagedCopies(const std::string& path, const std::string& kept)
{
    std::vector<DamagedCopy> copies = ListDamagedCopies(path);
    const std::string folder = FolderOf(path);
    const std::string keptName = NameOf(kept);
    size_t remaining = copies.size();
    // Runs from the oldest copy on. The copy just made is skipped but still counts towards the
    // total, and a copy that cannot be removed does not lower it, so the next newer one is tried
    // instead.
    for (size_t i = 0; i < copies.size() && remaining > static_cast<size_t>(kKeptDamagedCopies); ++i)
        if (copies[i].name != keptName && RemoveFile(folder + copies[i].name))
            --remaining;
}

// Where the next write has to stop: a test fault or the test pause.
struct Stops {
    uint64_t crashAt = UINT64_MAX;
    uint64_t fullAt = UINT64_MAX;
    bool crashBeforeReplace = false;
    bool flushFails = false;
    uint64_t pauseAt = UINT64_MAX;
#ifdef _WIN32
    std::string pauseEvent;
#endif
    // The nearest stop strictly beyond the bytes already written. A pause point just reached no
    // longer counts, otherwise the next chunk would have length 0 and the loop would never
    // advance.
    uint64_t NextLimit(uint64_t written) const
    {
        uint64_t limit = UINT64_MAX;
        for (uint64_t at : {crashAt, fullAt, pauseAt})
            if (at > written)
                limit = std::min(limit, at);
        return limit;
    }
};

// Test pause of a running program (Windows): TELVIX_TEST_SAVE_PAUSE holds
// "<file name>|<byte count>|<event name>". A save of that file signals the
// event once that many bytes are in its temporary file and then waits for
// ever, so a test can end the process in the middle of a save. Read only
// here, in the save path.
Stops StopsFor(const std::string& path)
{
    Stops s;
    if (g_faults) {
        s.crashAt = g_faults->CrashAfterBytes;
        s.fullAt = g_faults->DiskFullAfterBytes;
        s.crashBeforeReplace = g_faults->CrashBeforeReplace;
        s.flushFails = g_faults->FlushFails;
    }
#ifdef _WIN32
    char value[512];
    const DWORD n = GetEnvironmentVariableA("TELVIX_TEST_SAVE_PAUSE", value, sizeof(value));
    // 0 means the variable is unset or empty; a value of the buffer's size or more means the text
    // did not fit.
    if (n == 0 || n >= sizeof(value))
        return s;
    const std::string setting(value, n);
    // Without a first bar, b becomes npos as well, so the one test below covers both missing bars.
    const size_t a = setting.find('|'), b = a == std::string::npos ? a : setting.find('|', a + 1);
    if (b == std::string::npos || setting.substr(0, a) != NameOf(path))
        return s;
    // strtoull ends at the second bar by itself.
    s.pauseAt = std::strtoull(setting.c_str() + a + 1, nullptr, 10);
    s.pauseEvent = setting.substr(b + 1);
#endif
    return s;
}

// On Windows this never returns, and the temporary file stays open meanwhile. The event is opened,
// not created, so the test has to create it beforehand. Elsewhere pauseAt keeps its maximum and
// the call is not reached.
void PauseForTest(const Stops& s)
{
#ifdef _WIN32
    if (HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, s.pauseEvent.c_str())) {
        SetEvent(e);
        CloseHandle(e);
    }
    for (;;)
        Sleep(INFINITE);
#endif
}

enum class WriteEnd {
    Done,
    Crashed,
    DiskFull,
    Failed
};

// Writes the bytes in chunks through write(p, n) -> bool, stopping where the
// stops say.
template <typename Write> WriteEnd WriteChunks(const Stops& stops, const uint8_t* data, size_t size, Write write)
{
    // The stops are tested before each write and again after the last one. A crash or pause point
    // equal to the size therefore still fires, while a disk-full point equal to the size does not,
    // since the data just fits.
    uint64_t written = 0;
    for (;;) {
        if (written >= stops.crashAt)
            return WriteEnd::Crashed;
        if (written == stops.pauseAt)
            PauseForTest(stops);
        if (written == size)
            return WriteEnd::Done;
        if (written >= stops.fullAt)
            return WriteEnd::DiskFull;
        // Chunks are shortened to end exactly on a stop. With 100000 bytes and a crash at 70000,
        // the writes are 65536 and 4464 bytes, and then the loop reports the crash. The length is
        // never 0, because both the size and the next limit lie beyond written.
        const uint64_t n = std::min<uint64_t>({kChunkBytes, size - written, stops.NextLimit(written) - written});
        if (!write(data + written, static_cast<size_t>(n)))
            return WriteEnd::Failed;
        written += n;
    }
}

FileSaveResult Failure(SaveStep step, int error)
{
    FileSaveResult r;
    r.Failed = step;
    r.Error = error;
    return r;
}

#ifdef _WIN32
std::wstring Wide(const std::string& s)
{
    // Passing -1 makes the count include the terminator, which the resize below drops again. A
    // failed conversion ends as an empty string.
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

// Errors that may pass by themselves. Access denied can also be permanent, in which case the retry
// loop uses up its tries before it reports it.
bool IsTransient(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// A reader holding the target open without delete sharing, or another
// program's replace in progress, blocks a replace for a moment: tried this
// often, this far apart.
constexpr int kReplaceTries = 40;
// 40 tries with 25 ms after each hold the calling thread for about one second before a blocked
// replace is given up.
constexpr DWORD kReplacePauseMs = 25;

FileSaveResult SaveWin32(const std::string& path, const void* data, size_t size, SoundSizeCheck isSound)
{
    const std::wstring target = Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA info;
    bool exists = true, sizeKnown = true;
    if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &info)) {
        const DWORD error = GetLastError();
        // Only these two errors prove that there is no file. After any other the target counts as
        // existing, so that it is not replaced without a kept copy when the caller supplied a
        // check.
        exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        // There, but not even its size read: it is kept aside like a damaged one.
        sizeKnown = false;
        // The structure was not filled in, and the attribute tests below still read this field.
        info.dwFileAttributes = 0;
    }
    if (exists && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        return Failure(SaveStep::Refused, ERROR_ACCESS_DENIED);
    std::string aside;
    if (exists && isSound) {
        bool readable = false;
        // An implausible size is enough to call the file damaged; otherwise opening it for reading
        // decides. The open shares everything, so that it does not itself clash with programs that
        // have the file open. Without isSound no copy is kept at all.
        if (sizeKnown && isSound(static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow)) {
            HANDLE r = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            readable = r != INVALID_HANDLE_VALUE;
            if (readable)
                CloseHandle(r);
        }
        if (!readable)
            aside = NewDamagedName(path);
    }

    RemoveLeftoverTemps(path);
    const TempName tempName(path);
    const std::wstring temp = Wide(tempName.Path());
    // CREATE_NEW fails rather than overwrite an existing file, and share mode 0 keeps other
    // programs out while the data is incomplete.
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Failure(SaveStep::CreateTemp, static_cast<int>(GetLastError()));

    const Stops stops = StopsFor(path);
    DWORD error = 0;
    const WriteEnd end = WriteChunks(stops, static_cast<const uint8_t*>(data), size, [&](const uint8_t* p, size_t n) {
        DWORD done = 0;
        // A short write counts as a failure even when the call itself succeeds.
        if (WriteFile(h, p, static_cast<DWORD>(n), &done, nullptr) && done == n)
            return true;
        error = GetLastError();
        return false;
    });
    // The partial temporary file stays behind, as it would after a real crash; a later save of the
    // same file clears it.
    if (end == WriteEnd::Crashed) {
        CloseHandle(h);
        return Failure(SaveStep::Interrupted, 0);
    }
    if (end != WriteEnd::Done) {
        CloseHandle(h);
        DeleteFileW(temp.c_str());
        return Failure(SaveStep::Write, end == WriteEnd::DiskFull ? ERROR_DISK_FULL : static_cast<int>(error));
    }
    // A replaced file keeps its creation time.
    if (exists && sizeKnown)
        SetFileTime(h, &info.ftCreationTime, nullptr, nullptr);
    // The data must be on the disk before the rename. Otherwise a power loss could leave the
    // target's name pointing to content that was never written.
    if (stops.flushFails || !FlushFileBuffers(h)) {
        error = stops.flushFails ? ERROR_WRITE_FAULT : GetLastError();
        CloseHandle(h);
        DeleteFileW(temp.c_str());
        return Failure(SaveStep::Flush, static_cast<int>(error));
    }
    CloseHandle(h);
    if (stops.crashBeforeReplace)
        return Failure(SaveStep::Interrupted, 0);

    // The new file takes the old one's attributes before it takes its place.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // The file that is moved in brings its own attributes, so a hidden target would otherwise
    // become visible with the save.
    if (exists && (info.dwFileAttributes & kept))
        SetFileAttributesW(temp.c_str(), info.dwFileAttributes & kept);

    // The damaged file keeps a second name (a copy where the file system has
    // no hard links) before the new one takes its place.
    const std::wstring backup = Wide(aside);
    // Both names refer to the same data, so the old content lives on under the backup name when
    // the move takes the target's name away.
    if (!aside.empty() && !CreateHardLinkW(backup.c_str(), target.c_str(), nullptr)) {
        bool copied = CopyFileW(target.c_str(), backup.c_str(), TRUE) != 0;
        error = GetLastError();
        if (copied) {
            // The copy is flushed because the move removes the original. One that cannot be
            // flushed is deleted and counts as not made.
            HANDLE b = CreateFileW(backup.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            copied = b != INVALID_HANDLE_VALUE && FlushFileBuffers(b);
            if (b != INVALID_HANDLE_VALUE)
                CloseHandle(b);
            if (!copied)
                DeleteFileW(backup.c_str());
        }
        // Without a second name the move would destroy the only copy of the damaged file, so the
        // save is given up and the target stays.
        if (!copied) {
            DeleteFileW(temp.c_str());
            return Failure(SaveStep::Replace, static_cast<int>(error));
        }
    }
    bool done = false;
    for (int attempt = 0; attempt < kReplaceTries; ++attempt) {
        // Write-through makes the call return only once the move has reached the disk.
        done = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (done)
            break;
        error = GetLastError();
        if (!IsTransient(error))
            break;
        Sleep(kReplacePauseMs);
    }
    if (!done) {
        DeleteFileW(temp.c_str());
        // The target still holds the damaged file under its own name, so the extra name is not
        // needed.
        if (!aside.empty())
            DeleteFileW(backup.c_str());
        return Failure(SaveStep::Replace, static_cast<int>(error));
    }
    FileSaveResult r;
    r.Saved = true;
    if (!aside.empty()) {
        r.KeptAs = aside;
        // Pruning waits for success, so a failed save costs no older copy.
        PruneDamagedCopies(path, aside);
    }
    return r;
}
#else
FileSaveResult SavePosix(const std::string& path, const void* data, size_t size, SoundSizeCheck isSound)
{
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    // Only these two errors mean that there is no file yet. After any other the state of the
    // target is unknown, and the save is refused.
    if (!exists && errno != ENOENT && errno != ENOTDIR)
        return Failure(SaveStep::Refused, errno);
    // rename needs write permission on the folder, not on the file, so without this test a
    // read-only file would be replaced.
    if (exists && !(st.st_mode & S_IWUSR))
        return Failure(SaveStep::Refused, EACCES);
    std::string aside;
    if (exists && isSound && (!isSound(static_cast<uint64_t>(st.st_size)) || access(path.c_str(), R_OK) != 0))
        aside = NewDamagedName(path);

    RemoveLeftoverTemps(path);
    const TempName tempName(path);
    const std::string& temp = tempName.Path();
    // O_EXCL fails rather than reuse an existing file. The mode is cut by the umask, which is
    // right for a new file.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return Failure(SaveStep::CreateTemp, errno);
    // A replaced file hands on its permission bits, which the umask may have reduced in open. The
    // mask 07777 strips the file type.
    if (exists)
        fchmod(fd, st.st_mode & 07777);

    const Stops stops = StopsFor(path);
    int error = 0;
    const WriteEnd end = WriteChunks(stops, static_cast<const uint8_t*>(data), size, [&](const uint8_t* p, size_t n) {
        // write may take only part of the bytes, so the rest is offered again. A signal just
        // repeats the call; a result of 0 becomes EIO, since retrying it could loop for ever.
        while (n > 0) {
            const ssize_t done = write(fd, p, n);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                error = done < 0 ? errno : EIO;
                return false;
            }
            p += done;
            n -= static_cast<size_t>(done);
        }
        return true;
    });
    if (end == WriteEnd::Crashed) {
        close(fd);
        return Failure(SaveStep::Interrupted, 0);
    }
    if (end != WriteEnd::Done) {
        close(fd);
        unlink(temp.c_str());
        return Failure(SaveStep::Write, end == WriteEnd::DiskFull ? ENOSPC : error);
    }
    const bool synced = !stops.flushFails && fsync(fd) == 0;
    // errno is read here because the close below may change it. An error from close counts only
    // after a good sync, so the first failure is the one reported.
    error = synced ? 0 : stops.flushFails ? EIO : errno;
    if (close(fd) != 0 && synced)
        error = errno;
    if (error) {
        unlink(temp.c_str());
        return Failure(SaveStep::Flush, error);
    }
    if (stops.crashBeforeReplace)
        return Failure(SaveStep::Interrupted, 0);

    // The damaged file keeps a second name before the new one takes its place.
    if (!aside.empty() && link(path.c_str(), aside.c_str()) != 0) {
        // errno is saved before unlink can overwrite it. There is no copy step on this side: when
        // the link cannot be made, the save ends and the target stays as it was.
        error = errno;
        unlink(temp.c_str());
        return Failure(SaveStep::Replace, error);
    }
    // rename swaps the name in one step, so a reader opening the path finds either the old file or
    // the new one.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        unlink(temp.c_str());
        if (!aside.empty())
            unlink(aside.c_str());
        return Failure(SaveStep::Replace, error);
    }
    const std::string folder = FolderOf(path);
    // Syncing the folder makes the rename itself last through a power loss. Its result is ignored,
    // because the new file is already in place.
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    FileSaveResult r;
    r.Saved = true;
    if (!aside.empty()) {
        r.KeptAs = aside;
        PruneDamagedCopies(path, aside);
    }
    return r;
}
#endif
} // namespace

FileSaveResult SaveFileSafely(const std::string& path, const void* data, size_t size, SoundSizeCheck isSound)
{
    // A null pointer is accepted only with size 0, which saves an empty file.
    if (!data && size > 0)
        return Failure(SaveStep::Write, EINVAL);
#ifdef _WIN32
    return SaveWin32(path, data, size, isSound);
#else
    return SavePosix(path, data, size, isSound);
#endif
}

// The error number is added only when it is not 0, as in "replace failed, error 5"; an interrupted
// save carries none. The numbers are those of the platform.
std::string DescribeSave(const FileSaveResult& r)
{
    const char* what = "saved";
    switch (r.Failed) {
    case SaveStep::None: break;
    case SaveStep::Refused: what = "refused (read-only)"; break;
    case SaveStep::CreateTemp: what = "no temporary file"; break;
    case SaveStep::Write: what = "write failed"; break;
    case SaveStep::Flush: what = "flush failed"; break;
    case SaveStep::Replace: what = "replace failed"; break;
    case SaveStep::Interrupted: what = "interrupted"; break;
    }
    std::string text = what;
    if (r.Error)
        text += ", error " + std::to_string(r.Error);
    return text;
}

// Full paths, oldest copy first.
std::vector<std::string> DamagedCopiesOf(const std::string& path)
{
    std::vector<std::string> paths;
    const std::string folder = FolderOf(path);
    for (const DamagedCopy& c : ListDamagedCopies(path))
        paths.push_back(folder + c.name);
    return paths;
}

// Null turns the faults off. The pointer is set without a lock, so it should change only while no
// save is running.
void SetSaveFaults(const SaveFaults* faults)
{
    g_faults = faults;
}

} // namespace tvx
