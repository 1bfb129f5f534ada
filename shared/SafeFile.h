// The one writer of the suite's data files. A save never truncates a file in
// place: the bytes go to a temporary file in the same folder, are flushed to
// the disk, and then take the old file's place in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING and write-through, a single rename; rename(2)
// after fsync in the portable build). A crash, a kill or a power-off at any
// moment leaves either the whole old file or the whole new one; a failure
// leaves the old file as it was and is reported to the caller.
//
// Not ReplaceFileW: Wine's moves the old file away before it renames the new
// one in, so a kill between the two leaves no file, and two programs saving
// at once made one fail (ERROR_UNABLE_TO_MOVE_REPLACEMENT) while a reader
// found no file at all. The attributes and creation time ReplaceFileW would
// keep are copied to the new file here instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

enum class SaveStep {
    None,
    Refused,    // the target is read-only
    CreateTemp, // the temporary file could not be made
    Write,
    Flush,
    Replace,     // the temporary file could not take the target's place
    Interrupted, // a test fault stopped the save as a crash would
};

struct FileSaveResult {
    bool Saved = false;
    SaveStep Failed = SaveStep::None;
    int Error = 0;      // GetLastError or errno of the failed step
    std::string KeptAs; // where the old file now lies when it was kept aside
    explicit operator bool() const { return Saved; }
};

// Whether an existing file of that size is one its loader takes; nullptr
// means any size.
using SoundSizeCheck = bool (*)(uint64_t size);

// How many dated copies of damaged files are kept per file; older ones go.
constexpr int kKeptDamagedCopies = 3;

// Saves the bytes as described above, keeping the target's attributes. When
// isSound is given and the file in place fails it (or its size cannot be
// read), that file is moved aside to "<name>.damaged-YYYYMMDD-HHMM" (local
// time; "-2", "-3" ... within one minute) in the same step, so a damaged file
// is never overwritten without a copy. A file in place that does not open
// for reading counts as damaged too.
FileSaveResult SaveFileSafely(const std::string& path, const void* data, size_t size, SoundSizeCheck isSound = nullptr);

// "write failed, error 112" and the like, for traces.
std::string DescribeSave(const FileSaveResult& result);

// The dated copies of damaged files beside path, oldest first.
std::vector<std::string> DamagedCopiesOf(const std::string& path);

// Test seam: stops saves at a chosen point. A crash leaves what a killed
// process leaves (the temporary file, handles closed); a full disk makes the
// writes past that many bytes fail; a failed flush fails the flush of the
// whole temporary file as a device error would.
struct SaveFaults {
    uint64_t CrashAfterBytes = UINT64_MAX;
    bool CrashBeforeReplace = false; // after the flush
    uint64_t DiskFullAfterBytes = UINT64_MAX;
    bool FlushFails = false;
};
// nullptr: none. Not thread-safe; tests set it around their own saves.
void SetSaveFaults(const SaveFaults* faults);

} // namespace tvx
