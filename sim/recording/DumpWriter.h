// The file side of the dump filter stand-in: a growing recording (split into
// numbered pieces at a size) or a ring of a fixed size that wraps to its
// start. A write that fails leaves every byte written before it in the file;
// the writer then refuses everything.
//
// Test hook: the environment variable TELVIX_SIM_DUMP_FAIL_AFTER=N makes
// every write fail once N bytes have gone out since Open (a full disk), the
// write that crosses N putting its first bytes up to N.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

class CDumpWriter {
public:
    ~CDumpWriter() { Close(); }

    // ringBytes > 0: a ring of that size; else a recording split at
    // splitBytes (0 = never).
    bool Open(const std::wstring& path, int64_t ringBytes, int64_t splitBytes);
    void Close();
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    bool Failed() const { return m_failed; }

    // Writes one sample: whole, or (on failure) as much as went out.
    bool Write(const uint8_t* data, size_t size);
    // The recording goes on in the next numbered piece.
    bool NextPiece();

    // Where the next write starts in the file (the ring's position), the
    // size of the current file and the bytes written since Open.
    int64_t Position() const { return m_ring > 0 ? int64_t(m_total % uint64_t(m_ring)) : m_fileSize; }
    int64_t FileSize() const { return m_fileSize; }
    uint64_t Total() const { return m_total; }
    // Times the ring wrapped.
    uint32_t Lap() const { return m_ring > 0 ? uint32_t(m_total / uint64_t(m_ring)) : 0; }
    int64_t RingBytes() const { return m_ring; }
    int Piece() const { return m_piece; }
    const std::wstring& CurrentPath() const { return m_current; }

    // "dir\pvr.tmp", 3 -> "dir\pvr003.tmp".
    static std::wstring PiecePath(const std::wstring& path, int piece);

private:
    bool OpenFile(const std::wstring& path);
    bool Put(const uint8_t* data, size_t size);

    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::wstring m_path, m_current;
    int64_t m_ring = 0, m_split = 0;
    int64_t m_fileSize = 0;
    uint64_t m_total = 0;
    int m_piece = 0;
    bool m_failed = false;
    bool m_haveLimit = false;
    uint64_t m_limit = 0;
};
