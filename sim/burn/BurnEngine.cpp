/*
 * Simulates disc burning with ordinary files: a text file lists the drives, and a recording goes
 * into a disc file or an image file. Erase, open and close each become a Job that Run hands to
 * DoJob on a separate thread and waits for. Between a successful open and the close, Write appends
 * bytes at the target's file pointer, called directly or through the process-wide table by session
 * value. CloseTarget then adds the file system, if the target has one, and charges a disc's blocks
 * to its drive. Progress callbacks run with m_lock released.
 */
#include "BurnEngine.h"

#include <algorithm>
#include <cstring>

#include "IsoImage.h"
#include "ZorirEncoderInterfaces.h"

namespace {
// Gives an empty string both for an unset variable and for a value that does not fit. When the
// buffer is too small the call returns the size needed, so n >= MAX_PATH marks buf as unusable;
// 259 characters is the longest value taken.
std::wstring Env(const wchar_t* name)
{
    wchar_t buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(buf, n) : std::wstring();
}

std::wstring ModuleFolder()
{
    // The address of this very function picks the module the code is linked into, which for a DLL
    // differs from the host program. The reference count stays unchanged, so there is no handle to
    // free.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleFolder), &self);
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring p(path, n);
    size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : p.substr(0, slash);
}

// "C:\sim\drives.txt" gives "C:\sim"; a bare file name gives ".", the current directory.
std::wstring Folder(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring Widen(const char* s)
{
    // With length -1 the count includes the terminator, which the resize below cuts off again. A
    // failed conversion leaves a single zero character and so ends as an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, s, -1, &w[0], n);
    w.resize(wcslen(w.c_str()));
    return w;
}

// Moves the file pointer and leaves it behind the written bytes. A short write counts as failure.
bool WriteAt(HANDLE f, uint64_t offset, const uint8_t* data, size_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    DWORD done = 0;
    return SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && WriteFile(f, data, DWORD(size), &done, nullptr) &&
           done == size;
}

// Recording rate of a burn mode, bytes a second with the muxing overhead
// the burning dialog also counts (8.25 bits a byte).
double BytesPerSecond(int mode)
{
    // The rates are in kilobits a second: VCD gives 1374 * 1000 / 8.25, about 166545 bytes a
    // second. Modes other than SVCD and VCD, the image mode included, use the DVD rate.
    const double kbit = mode == TVX_BURN_MODE_SVCD ? 2424 : mode == TVX_BURN_MODE_VCD ? 1374 : 6624;
    return kbit * 1000 / 8.25;
}
// The open write sessions of every engine of the process, by value. Changed
// only where the engine's own lock is not held: a write through the table
// takes the table's lock, then the engine's.
struct WriteSessions {
    CCritSec lock;
    std::vector<std::pair<int, CBurnEngine*>> open;
    int next = 0;
};
WriteSessions& Sessions()
{
    // Built on first use, so no engine depends on the order in which static objects are
    // initialised.
    static WriteSessions sessions;
    return sessions;
}
} // namespace

CBurnEngine::CBurnEngine() = default;

CBurnEngine::~CBurnEngine()
{
    // Comes first, because WriteSession keeps the table's lock for its whole write: once this
    // returns, no outside writer is inside this engine or can find it. A target still open is then
    // closed as it stands, without a file system.
    EndSession();
    if (m_target != INVALID_HANDLE_VALUE)
        CloseHandle(m_target);
}

int CBurnEngine::NextWriteValue()
{
    WriteSessions& s = Sessions();
    CAutoLock lock(&s.lock);
    if (++s.next <= 0)
        s.next = 1;
    return s.next;
}

void CBurnEngine::BeginSession(int value)
{
    WriteSessions& s = Sessions();
    CAutoLock lock(&s.lock);
    s.open.push_back({value, this});
}

// Removes by engine and not by value, so it needs no session value and does nothing when the
// engine has no entry.
void CBurnEngine::EndSession()
{
    WriteSessions& s = Sessions();
    CAutoLock lock(&s.lock);
    s.open.erase(std::remove_if(s.open.begin(), s.open.end(), [this](const auto& e) { return e.second == this; }),
                 s.open.end());
}

// Holds the table's lock during the write, which keeps the engine alive until the write is done.
// Empty data on an open session still returns S_OK, and so does data the engine had to drop, since
// Write reports no result.
HRESULT CBurnEngine::WriteSession(int value, const uint8_t* data, size_t size)
{
    WriteSessions& s = Sessions();
    CAutoLock lock(&s.lock);
    for (const auto& e : s.open) {
        if (e.first == value) {
            if (data && size)
                e.second->Write(data, size);
            return S_OK;
        }
    }
    return TVX_BURN_E_NOT_WRITING;
}

void CBurnEngine::Load()
{
    std::wstring file = Env(L"TELVIX_SIM_BURN_DRIVES");
    if (file.empty())
        file = ModuleFolder() + L"\\SimBurnDrives.txt";
    std::wstring folder = Env(L"TELVIX_SIM_BURN_DIR");
    // The folder falls back to the drive file's own folder, after that file has itself been
    // settled from the variable or the default.
    Load(file, folder.empty() ? Folder(file) : folder);
}

// Replaces the whole drive list, so the selection is cleared and name pointers handed out by
// DriveName become invalid. A file that cannot be opened is parsed as empty text.
void CBurnEngine::Load(const std::wstring& driveFile, const std::wstring& folder)
{
    CAutoLock lock(&m_lock);
    m_drives.clear();
    m_folder = folder;
    m_selected = -1;
    std::string text;
    HANDLE f = CreateFileW(driveFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        char buf[4096];
        DWORD n = 0;
        // Reads 4096 bytes at a time and stops at 65536, which is sixteen full reads; anything
        // after that is ignored.
        while (text.size() < 65536 && ReadFile(f, buf, sizeof buf, &n, nullptr) && n)
            text.append(buf, n);
        CloseHandle(f);
    }
    for (const tvx::burn::DriveSpec& s : tvx::burn::ParseDrives(text).drives) {
        Drive d;
        d.spec = s;
        // DiscCapacity counts blocks of kBlock bytes, the drive counts blocks of its own size.
        // With a drive block half as large as kBlock, 1000 disc blocks become 2000 drive blocks.
        const uint32_t capacity = tvx::burn::DiscCapacity(s.discType) * uint64_t(tvx::iso::kBlock) / s.blockSize;
        // A capacity of 1000 with 300 free gives 700 used. A blank disc counts as unused whatever
        // its free blocks say, and the comparison keeps the unsigned subtraction from wrapping
        // when more is free than the type holds.
        d.usedBlocks = s.state == tvx::burn::DiscState::Blank || capacity < s.freeBlocks ? 0 : capacity - s.freeBlocks;
        d.name.assign(s.name.begin(), s.name.end());
        // The terminator is stored too, because DriveName hands out the raw characters as a C
        // string.
        d.name.push_back('\0');
        m_drives.push_back(d);
    }
}

// Decides which drives the current mode shows. The callers' drive numbers count only these; before
// SetMode is first called m_mode is 0 and all drives are listed.
bool CBurnEngine::Listed(const Drive& d) const
{
    switch (m_mode) {
    case TVX_BURN_MODE_IMAGE: return d.spec.IsVirtual();
    case TVX_BURN_MODE_DVD: return (d.spec.caps & TVX_DRIVE_CAN_WRITE_DVD) != 0;
    case TVX_BURN_MODE_SVCD:
    case TVX_BURN_MODE_VCD: return (d.spec.caps & TVX_DRIVE_CAN_WRITE_CD) != 0;
    default: return true;
    }
}

int CBurnEngine::Index(int listed) const
{
    if (listed < 0)
        return -1;
    // The counter drops only on listed drives, as && skips the decrement for the others. In DVD
    // mode with a CD writer at 0 and DVD writers at 1 and 2, listed index 1 passes over 0, falls
    // to 0 at drive 1 and returns 2.
    for (size_t i = 0; i < m_drives.size(); ++i)
        if (Listed(m_drives[i]) && listed-- == 0)
            return int(i);
    return -1;
}

HRESULT CBurnEngine::SetMode(int mode)
{
    if (mode < 1 || mode > 5)
        return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    m_mode = mode;
    // Drive numbers mean something else under another mode, so the caller has to select again.
    m_selected = -1;
    return S_OK;
}

int CBurnEngine::DriveCount()
{
    CAutoLock lock(&m_lock);
    int n = 0;
    for (const Drive& d : m_drives)
        n += Listed(d);
    return n;
}

// The string belongs to the engine: the caller must not free it and may use it only until the
// drives are loaded again. A bad index leaves a null pointer in *name.
HRESULT CBurnEngine::DriveName(int drive, char** name)
{
    if (!name)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    const int i = Index(drive);
    *name = nullptr;
    if (i < 0)
        return E_INVALIDARG;
    *name = m_drives[size_t(i)].name.data();
    return S_OK;
}

HRESULT CBurnEngine::DriveCaps(int drive, int* caps)
{
    if (!caps)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    const int i = Index(drive);
    if (i < 0)
        return E_INVALIDARG;
    *caps = int(m_drives[size_t(i)].spec.caps);
    return S_OK;
}

HRESULT CBurnEngine::DiscType(int drive, int* type)
{
    if (!type)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    const int i = Index(drive);
    if (i < 0)
        return E_INVALIDARG;
    *type = m_drives[size_t(i)].spec.discType;
    return S_OK;
}

HRESULT CBurnEngine::SelectDrive(int drive)
{
    CAutoLock lock(&m_lock);
    const int i = Index(drive);
    if (i < 0)
        return E_INVALIDARG;
    // Keeps the position in m_drives, not the listed number, so DiscPath and Selected can use it
    // directly.
    m_selected = i;
    return S_OK;
}

// The pointer goes into m_drives, so callers hold m_lock for as long as they use it. Null means no
// drive is selected.
CBurnEngine::Drive* CBurnEngine::Selected()
{
    return m_selected >= 0 && size_t(m_selected) < m_drives.size() ? &m_drives[size_t(m_selected)] : nullptr;
}

HRESULT CBurnEngine::SelectedDiscType(int* type)
{
    if (!type)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    Drive* d = Selected();
    if (!d)
        return TVX_BURN_E_NO_DRIVE;
    *type = d->spec.discType;
    return S_OK;
}

HRESULT CBurnEngine::DiscStatus(int* status)
{
    if (!status)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    Drive* d = Selected();
    if (!d)
        return TVX_BURN_E_NO_DRIVE;
    // A virtual drive counts as blank before its disc type is looked at, as its output is an image
    // file.
    if (d->spec.IsVirtual())
        *status = TVX_DISC_STATUS_BLANK;
    else if (d->spec.discType == TVX_DISC_NONE)
        *status = TVX_DISC_STATUS_NONE;
    else
        *status = d->spec.state == tvx::burn::DiscState::Blank  ? TVX_DISC_STATUS_BLANK
                  : d->spec.state == tvx::burn::DiscState::Open ? TVX_DISC_STATUS_OPEN
                                                                : TVX_DISC_STATUS_CLOSED;
    return S_OK;
}

HRESULT CBurnEngine::UsedBlocks(int* blocks)
{
    if (!blocks)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    Drive* d = Selected();
    if (!d)
        return TVX_BURN_E_NO_DRIVE;
    *blocks = int(d->usedBlocks);
    return S_OK;
}

HRESULT CBurnEngine::FreeSpace(int* blocks, int* blockSize)
{
    if (!blocks || !blockSize)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    Drive* d = Selected();
    if (!d)
        return TVX_BURN_E_NO_DRIVE;
    *blocks = int(d->spec.freeBlocks);
    *blockSize = int(d->spec.blockSize);
    return S_OK;
}

HRESULT CBurnEngine::TimeLeft(int* seconds)
{
    if (!seconds)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    Drive* d = Selected();
    if (!d)
        return TVX_BURN_E_NO_DRIVE;
    const double bytes = double(d->spec.freeBlocks) * d->spec.blockSize;
    *seconds = d->spec.state == tvx::burn::DiscState::Closed ? 0 : int(bytes / BytesPerSecond(m_mode));
    return S_OK;
}

HRESULT CBurnEngine::SetImageFile(const char* path, int kind)
{
    if (!path)
        return E_POINTER;
    if (kind != 0 && kind != 2)
        return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    m_imagePath = path;
    m_imageKind = kind;
    // A new path or kind has to pass CommitImage before an image can be opened.
    m_imageReady = false;
    return S_OK;
}

HRESULT CBurnEngine::CommitImage()
{
    CAutoLock lock(&m_lock);
    m_imageReady = false;
    if (m_imagePath.empty())
        return TVX_BURN_E_IMAGE;
    // The output must be creatable; it is written when the disc is opened.
    const std::wstring path = Widen(m_imagePath.c_str());
    // CREATE_ALWAYS empties a file that already exists at the path, so committing alone destroys
    // its old contents.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return TVX_BURN_E_IMAGE;
    CloseHandle(f);
    m_imageReady = true;
    return S_OK;
}

// Takes the position in m_drives, not a listed index: drive 0 is disc0.iso in each mode.
std::wstring CBurnEngine::DiscPath(int drive) const
{
    return m_folder + L"\\disc" + std::to_wstring(drive) + L".iso";
}

// The Job lives on Run's stack; that is sound because Run does not return before this thread has
// ended.
DWORD WINAPI CBurnEngine::JobThread(void* p)
{
    Job* job = static_cast<Job*>(p);
    job->result = job->engine->DoJob(*job);
    return 0;
}

// The caller must not hold m_lock, since the job's thread takes it while this one waits. For the
// same reason a callback must not wait for the calling thread. An open or close ends the outside
// session even when the job itself then fails.
HRESULT CBurnEngine::Run(Op op, int flags, const char* text, IBurnProgressCallback* callback)
{
    Job job{this, op, flags, text ? std::string(text) : std::string(), callback, E_FAIL};
    // A new write or the close ends the session writers outside reach.
    if (op != Op::Erase)
        EndSession();
    if (callback)
        callback->AddRef();
    HANDLE t = CreateThread(nullptr, 0, JobThread, &job, 0, nullptr);
    if (t) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    } else {
        job.result = E_OUTOFMEMORY;
    }
    if (callback)
        callback->Release();
    // Outside writers can reach the engine only after the open has fully succeeded.
    if (op == Op::Open && job.result == S_OK) {
        int value;
        {
            CAutoLock lock(&m_lock);
            value = m_writeHandle;
        }
        BeginSession(value);
    }
    return job.result;
}

HRESULT CBurnEngine::Erase(IBurnProgressCallback* callback)
{
    return Run(Op::Erase, 0, nullptr, callback);
}

HRESULT CBurnEngine::OpenForWriting(int flags, const char* folder, IBurnProgressCallback* callback)
{
    return Run(Op::Open, flags, folder, callback);
}

HRESULT CBurnEngine::Close(int flags, const char* label, IBurnProgressCallback* callback)
{
    // The label is at most 128 bytes and may lack its terminator.
    std::string text = label ? std::string(label, strnlen(label, 128)) : std::string();
    return Run(Op::Close, flags, text.c_str(), callback);
}

// With a fail percent of 50 the callback sees 0 to 40 and the step at 50 returns false; 45 gives
// the same result. The status is reported first, even if the first percent fails. A negative fail
// percent means the drive does not fail.
bool CBurnEngine::Progress(Job& job, int status, int from, int until)
{
    int fail = -1;
    {
        // Only the fail percent is copied under the lock. The callbacks below run without it, so
        // they may call back into the engine.
        CAutoLock lock(&m_lock);
        if (Drive* d = Selected())
            fail = d->spec.failAtPercent;
    }
    if (status && job.callback)
        job.callback->Status(status);
    for (int p = from; p <= until; p += 10) {
        if (fail >= 0 && p >= fail)
            return false;
        if (job.callback)
            job.callback->Progress(p, 0);
    }
    return true;
}

// Each operation checks its conditions under the lock, reports progress without it, and only then
// changes anything, so a failed check or fail percent leaves disc and target as they were.
HRESULT CBurnEngine::DoJob(Job& job)
{
    if (job.op == Op::Erase) {
        {
            CAutoLock lock(&m_lock);
            Drive* d = Selected();
            if (!d)
                return TVX_BURN_E_NO_DRIVE;
            if (d->spec.IsVirtual() ||
                (d->spec.discType != TVX_DISC_NONE && !tvx::burn::IsRewritable(d->spec.discType)))
                return TVX_BURN_E_NOT_ERASABLE;
            if (d->spec.discType == TVX_DISC_NONE)
                return TVX_BURN_E_NO_DISC;
        }
        if (!Progress(job, TVX_BURN_STATUS_ERASING, 0, 100))
            return TVX_BURN_E_FAILED;
        CAutoLock lock(&m_lock);
        Drive* d = Selected();
        DeleteFileW(DiscPath(m_selected).c_str());
        d->spec.state = tvx::burn::DiscState::Blank;
        d->usedBlocks = 0;
        // The whole disc becomes free, counted in the drive's blocks. The product needs 64 bits,
        // as a disc of 4 GiB or more has too many bytes for 32.
        d->spec.freeBlocks =
            uint32_t(uint64_t(tvx::burn::DiscCapacity(d->spec.discType)) * tvx::iso::kBlock / d->spec.blockSize);
        return S_OK;
    }

    if (job.op == Op::Open) {
        {
            CAutoLock lock(&m_lock);
            Drive* d = Selected();
            // In image mode no drive has to be selected, so d may be null here and below whenever
            // image is true.
            const bool image = m_mode == TVX_BURN_MODE_IMAGE || (d && d->spec.IsVirtual());
            if (!image) {
                if (!d)
                    return TVX_BURN_E_NO_DRIVE;
                if (d->spec.discType == TVX_DISC_NONE)
                    return TVX_BURN_E_NO_DISC;
                if (d->spec.state == tvx::burn::DiscState::Closed)
                    return TVX_BURN_E_DISC_CLOSED;
                if (d->spec.freeBlocks == 0)
                    return TVX_BURN_E_DISC_FULL;
            } else if (!m_imageReady) {
                return TVX_BURN_E_IMAGE;
            }
        }
        if (!Progress(job, TVX_BURN_STATUS_WRITING, 0, 100))
            return TVX_BURN_E_FAILED;
        CAutoLock lock(&m_lock);
        Drive* d = Selected();
        const bool image = m_mode == TVX_BURN_MODE_IMAGE || (d && d->spec.IsVirtual());
        // A target left open by an earlier write goes first. Its handle shares reading only, so
        // opening the same file again for writing would fail beside it.
        if (m_target != INVALID_HANDLE_VALUE)
            CloseHandle(m_target);
        m_targetIsImage = image;
        m_targetIso = !image || m_imageKind == 0;
        const std::wstring path = image ? Widen(m_imagePath.c_str()) : DiscPath(m_selected);
        // An image starts empty, while a disc file keeps its contents because the new recording
        // goes behind the used blocks.
        m_target = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               image ? CREATE_ALWAYS : OPEN_ALWAYS, 0, nullptr);
        if (m_target == INVALID_HANDLE_VALUE)
            return image ? TVX_BURN_E_IMAGE : E_FAIL;
        if (image) {
            m_firstBlock = tvx::iso::kDataStart;
            // All bits set means an image has no size limit.
            m_capacity = ~uint64_t(0);
        } else {
            const uint64_t usedBytes = uint64_t(d->usedBlocks) * d->spec.blockSize;
            // Rounds up to a whole block: three used blocks of half kBlock's size are one and a
            // half, so the recording starts at kDataStart + 2.
            m_firstBlock = tvx::iso::kDataStart + uint32_t((usedBytes + tvx::iso::kBlock - 1) / tvx::iso::kBlock);
            m_capacity = uint64_t(d->spec.freeBlocks) * d->spec.blockSize;
            // The file system's own blocks come out of the disc's space.
            const uint64_t fs = uint64_t(tvx::iso::kDataStart) * tvx::iso::kBlock;
            // Only the first recording on a disc pays for them, matching the sum in CloseTarget.
            // If the disc has less room than they need, the capacity is 0 and Write drops
            // everything.
            m_capacity = d->usedBlocks == 0 ? (m_capacity > fs ? m_capacity - fs : 0) : m_capacity;
        }
        m_dataStart = m_targetIso ? uint64_t(m_firstBlock) * tvx::iso::kBlock : 0;
        LARGE_INTEGER at;
        // Write does not seek, so the pointer must stand at the start of the recording. In an ISO
        // target the space before it stays free for the file system; a bare stream starts at byte
        // 0.
        at.QuadPart = LONGLONG(m_dataStart);
        SetFilePointerEx(m_target, at, nullptr, FILE_BEGIN);
        m_written = m_dropped = 0;
        m_writeHandle = NextWriteValue();
        return S_OK;
    }

    // Close.
    {
        CAutoLock lock(&m_lock);
        if (m_target == INVALID_HANDLE_VALUE)
            return TVX_BURN_E_NOT_WRITING;
    }
    // One run of percents split over two statuses: 0 to 40, then 50 to 100.
    if (!Progress(job, TVX_BURN_STATUS_FINISHING, 0, 40) || !Progress(job, TVX_BURN_STATUS_FINALISING, 50, 100))
        return TVX_BURN_E_FAILED;
    return CloseTarget(job.text);
}

// Runs last because the file system records the length, which is known only when writing has
// ended. A failure here still closes the target and still uses up the disc.
HRESULT CBurnEngine::CloseTarget(const std::string& label)
{
    CAutoLock lock(&m_lock);
    HRESULT hr = S_OK;
    if (m_targetIso) {
        SYSTEMTIME st;
        GetLocalTime(&st);
        tvx::iso::Stamp when{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
        std::vector<uint8_t> fs = tvx::iso::BuildFileSystem(label, m_written, m_firstBlock, when);
        const uint64_t end = uint64_t(tvx::iso::ImageBlocks(m_written, m_firstBlock)) * tvx::iso::kBlock;
        LARGE_INTEGER at;
        at.QuadPart = LONGLONG(end);
        // The file is then extended or cut to the block count from ImageBlocks.
        if (fs.empty() || !WriteAt(m_target, 0, fs.data(), fs.size()) ||
            !SetFilePointerEx(m_target, at, nullptr, FILE_BEGIN) || !SetEndOfFile(m_target))
            hr = E_FAIL;
    }
    CloseHandle(m_target);
    m_target = INVALID_HANDLE_VALUE;
    if (!m_targetIsImage) {
        // The blocks are charged to the drive selected now, so the selection must stay the same
        // from open to close.
        if (Drive* d = Selected()) {
            // With 2048-byte blocks on both sides, 5000 written bytes round up to 6144, or 3
            // blocks; a disc unused until now adds kDataStart blocks to that.
            const uint64_t bytes = (m_written + tvx::iso::kBlock - 1) / tvx::iso::kBlock * tvx::iso::kBlock +
                                   (d->usedBlocks ? 0 : uint64_t(tvx::iso::kDataStart) * tvx::iso::kBlock);
            const uint32_t blocks = uint32_t((bytes + d->spec.blockSize - 1) / d->spec.blockSize);
            d->usedBlocks += blocks;
            // Rounding up may ask for more than is left, so the free count stops at 0 instead of
            // wrapping.
            d->spec.freeBlocks = blocks >= d->spec.freeBlocks ? 0 : d->spec.freeBlocks - blocks;
            d->spec.state = tvx::burn::DiscState::Closed;
        }
    }
    return hr;
}

// Returns nothing, so a full disc does not stop the stream; callers learn of lost bytes from
// Dropped. Without an open target all the bytes count as dropped.
void CBurnEngine::Write(const uint8_t* data, size_t size)
{
    CAutoLock lock(&m_lock);
    if (m_target == INVALID_HANDLE_VALUE) {
        m_dropped += size;
        return;
    }
    const uint64_t room = m_capacity > m_written ? m_capacity - m_written : 0;
    // Writes what still fits: with a capacity of 1000 and 900 written, 300 new bytes become 100
    // written and 200 dropped.
    const size_t n = size_t(std::min<uint64_t>(room, size));
    DWORD done = 0;
    if (n && !WriteFile(m_target, data, DWORD(n), &done, nullptr))
        done = 0;
    m_written += done;
    m_dropped += size - done;
}
