/*
 * Writes samples to one file, to a series of numbered files or round a ring of fixed size. Open
 * resets the counters and picks the mode; Write cuts the data into runs that fit, and Put sends
 * each run out and keeps the totals from which the ring position is computed. A failure sets a
 * flag that blocks further writes until the next Open. The class takes no lock, so the caller has
 * to serialize the calls.
 */
#include "DumpWriter.h"

#include <algorithm>
#include <cstdlib>

namespace {
bool ReadLimit(uint64_t& limit)
{
    wchar_t buf[32];
    DWORD n = GetEnvironmentVariableW(L"TELVIX_SIM_DUMP_FAIL_AFTER", buf, 32);
    // A result of 32 or more means the value did not fit and buf holds nothing usable.
    if (n == 0 || n >= 32)
        return false;
    wchar_t* end = nullptr;
    unsigned long long v = wcstoull(buf, &end, 10);
    if (end == buf)
        return false;
    limit = v;
    return true;
}
} // namespace

std::wstring CDumpWriter::PiecePath(const std::wstring& path, int piece)
{
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.find_last_of(L'.');
    // A dot inside a directory name is no extension: "rec.d\show" with piece 1 gives
    // "rec.d\show001".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        dot = path.size();
    wchar_t number[16];
    swprintf(number, 16, L"%03d", piece);
    return path.substr(0, dot) + number + path.substr(dot);
}

bool CDumpWriter::OpenFile(const std::wstring& path)
{
    m_file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_current = path;
    m_fileSize = 0;
    return m_file != INVALID_HANDLE_VALUE;
}

bool CDumpWriter::Open(const std::wstring& path, int64_t ringBytes, int64_t splitBytes)
{
    Close();
    m_path = path;
    m_ring = ringBytes > 0 ? ringBytes : 0;
    m_split = m_ring ? 0 : (splitBytes > 0 ? splitBytes : 0);
    m_total = 0;
    m_piece = 0;
    m_failed = false;
    m_haveLimit = ReadLimit(m_limit);
    if (path.empty() || !OpenFile(path)) {
        m_failed = true;
        return false;
    }
    return true;
}

void CDumpWriter::Close()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

bool CDumpWriter::NextPiece()
{
    if (m_file == INVALID_HANDLE_VALUE || m_failed || m_ring)
        return false;
    Close();
    if (!OpenFile(PiecePath(m_path, m_piece + 1))) {
        m_failed = true;
        return false;
    }
    // Counted only once the file is open. The first file has no number, so the first split makes
    // 001.
    ++m_piece;
    return true;
}

bool CDumpWriter::Put(const uint8_t* data, size_t size)
{
    size_t allowed = size;
    // With a limit of 1000 and 900 bytes out, a run of 300 writes 100 and then fails.
    if (m_haveLimit)
        allowed = m_total >= m_limit ? 0 : size_t(std::min<uint64_t>(size, m_limit - m_total));
    DWORD done = 0;
    if (allowed && !WriteFile(m_file, data, DWORD(allowed), &done, nullptr))
        done = 0;
    m_total += done;
    // A ring file grows until its first wrap and then keeps its size.
    if (m_ring == 0 || m_fileSize < m_ring)
        m_fileSize += done;
    if (done != size) {
        m_failed = true;
        return false;
    }
    return true;
}

bool CDumpWriter::Write(const uint8_t* data, size_t size)
{
    if (m_file == INVALID_HANDLE_VALUE || m_failed)
        return false;
    // A sample is not divided between pieces. One larger than the split size goes whole into an
    // empty file, which the test for m_fileSize > 0 allows.
    if (m_split && m_fileSize > 0 && m_fileSize + int64_t(size) > m_split && !NextPiece())
        return false;
    while (size) {
        size_t n = size;
        if (m_ring) {
            int64_t pos = Position();
            // Stops at the ring's end: at position 900 of 1000, a sample of 300 goes out as 100
            // and then 200 from the start.
            n = size_t(std::min<int64_t>(int64_t(size), m_ring - pos));
        }
        // WriteFile takes 32-bit counts.
        n = std::min<size_t>(n, 1u << 30);
        if (!Put(data, n))
            return false;
        data += n;
        size -= n;
        // Position is 0 here only when the run ended exactly at the ring's end, so the file
        // pointer has to go back as well.
        if (m_ring && Position() == 0) {
            LARGE_INTEGER zero{};
            if (!SetFilePointerEx(m_file, zero, nullptr, FILE_BEGIN)) {
                m_failed = true;
                return false;
            }
        }
    }
    return true;
}
