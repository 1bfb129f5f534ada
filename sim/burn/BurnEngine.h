// The burning engine behind the DirectBurn muxer stand-in: drives and discs
// from the drive file (BurnDrives.h), a disc image file per drive, and the
// disc-image output of the "Virtual Drive".
//
// A disc is the file "disc<N>.iso" (N: the drive's line among the drives)
// in the engine's folder: erasing empties it; opening it for writing starts
// a recording after the blocks already used; closing it writes the ISO 9660
// file system around the recording (one file, RECORD.MPG, the program
// stream). The image output writes at the path given either an ISO image of
// the same kind or the bare program stream.
//
// Erase, open and close block until done and report through
// IBurnProgressCallback (status, then percent 0-100 in steps of ten) from a
// thread of the engine's own. No disc, a closed disc, a full disc, a
// write-once disc to erase and the drive's fail percent fail them as a real
// engine would; what does not fit on the disc is dropped and counted.
//
// Environment: TELVIX_SIM_BURN_DRIVES names the drive file (default
// "SimBurnDrives.txt" beside this library), TELVIX_SIM_BURN_DIR the folder of
// the disc images (default: the drive file's folder).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BurnDrives.h"
#include "DsSync.h"

struct IBurnProgressCallback;

// The engine's failures (the recorders only look for S_OK).
enum : HRESULT {
    TVX_BURN_E_NO_DRIVE = HRESULT(0x80040301),
    TVX_BURN_E_NO_DISC = HRESULT(0x80040302),
    TVX_BURN_E_DISC_CLOSED = HRESULT(0x80040303),
    TVX_BURN_E_DISC_FULL = HRESULT(0x80040304),
    TVX_BURN_E_NOT_ERASABLE = HRESULT(0x80040305),
    TVX_BURN_E_FAILED = HRESULT(0x80040306), // the drive's fail percent
    TVX_BURN_E_NOT_WRITING = HRESULT(0x80040307),
    TVX_BURN_E_IMAGE = HRESULT(0x80040308),
};

class CBurnEngine {
public:
    CBurnEngine();
    ~CBurnEngine();

    // The drive file and folder of the environment (or the defaults).
    void Load();
    void Load(const std::wstring& driveFile, const std::wstring& folder);

    HRESULT SetMode(int mode);
    int Mode() const { return m_mode; }
    int DriveCount();
    HRESULT DriveName(int drive, char** name);
    HRESULT DriveCaps(int drive, int* caps);
    HRESULT DiscType(int drive, int* type);
    HRESULT SelectDrive(int drive);

    // Of the selected drive's disc.
    HRESULT SelectedDiscType(int* type);
    HRESULT DiscStatus(int* status);
    HRESULT UsedBlocks(int* blocks);
    HRESULT FreeSpace(int* blocks, int* blockSize);
    HRESULT TimeLeft(int* seconds);

    // The image output: kind 0 an ISO image, 2 the bare program stream.
    HRESULT SetImageFile(const char* path, int kind);
    HRESULT CommitImage();
    int ImageState() const { return m_imageReady ? 0 : 1; }

    HRESULT Erase(IBurnProgressCallback* callback);
    HRESULT OpenForWriting(int flags, const char* folder, IBurnProgressCallback* callback);
    HRESULT Close(int flags, const char* label, IBurnProgressCallback* callback);
    // The value of the write session (unique in the process), which
    // WriteSession takes from writers outside the muxer while it is open.
    int WriteHandle() const { return m_writeHandle; }
    static HRESULT WriteSession(int value, const uint8_t* data, size_t size);

    // The recording's bytes, from the muxer's streaming thread.
    void Write(const uint8_t* data, size_t size);
    uint64_t Written() const { return m_written; }
    uint64_t Dropped() const { return m_dropped; }
    std::wstring DiscPath(int drive) const;

private:
    struct Drive {
        tvx::burn::DriveSpec spec;
        uint32_t usedBlocks = 0;
        std::vector<char> name; // handed out by DriveName
    };
    enum class Op {
        Erase,
        Open,
        Close
    };
    struct Job {
        CBurnEngine* engine;
        Op op;
        int flags;
        std::string text;
        IBurnProgressCallback* callback;
        HRESULT result;
    };
    static DWORD WINAPI JobThread(void* job);
    static int NextWriteValue();
    void BeginSession(int value);
    void EndSession();
    HRESULT Run(Op op, int flags, const char* text, IBurnProgressCallback* callback);
    HRESULT DoJob(Job& job);
    // Reports status and percents up to `until`; false when the drive's fail
    // percent is reached first.
    bool Progress(Job& job, int status, int from, int until);
    HRESULT CloseTarget(const std::string& label);
    Drive* Selected();
    bool Listed(const Drive& d) const;
    int Index(int listed) const; // drive of the listed index, -1 when none

    CCritSec m_lock;
    std::vector<Drive> m_drives;
    std::wstring m_folder;
    int m_mode = 0;
    int m_selected = -1; // index into m_drives
    // Image output.
    std::string m_imagePath;
    int m_imageKind = 0;
    bool m_imageReady = false;
    // The target being written: the selected disc or the image.
    HANDLE m_target = INVALID_HANDLE_VALUE;
    bool m_targetIsImage = false, m_targetIso = true;
    uint64_t m_dataStart = 0;  // byte offset of the recording in the target
    uint32_t m_firstBlock = 0; // its first block
    uint64_t m_capacity = 0;   // bytes the recording may take
    uint64_t m_written = 0, m_dropped = 0;
    int m_writeHandle = 0;
};
