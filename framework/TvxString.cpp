/*
 * Implements a byte string over std::string that accepts null pointers as empty text and tolerates
 * indexes out of range, plus two bounded copy helpers for fixed char arrays. Editing methods
 * change the string in place, while Left, Mid and Right return new strings. GetBuffer opens the
 * storage for direct writing, and ReleaseBuffer must follow to set the real length again.
 */
#include "TvxString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

CString::CString(const char* text, int length)
{
    // Reads at most length characters and stops at a terminator, so text needs no terminator of
    // its own within that range.
    if (text && length > 0)
        m_s.assign(text, strnlen(text, static_cast<size_t>(length)));
}

char CString::GetAt(int index) const
{
    return (index >= 0 && index < GetLength()) ? m_s[static_cast<size_t>(index)] : '\0';
}

void CString::SetAt(int index, char ch)
{
    if (index >= 0 && index < GetLength())
        m_s[static_cast<size_t>(index)] = ch;
}

CString& CString::operator=(const char* text)
{
    m_s = text ? text : "";
    return *this;
}

CString& CString::operator+=(const char* text)
{
    if (text)
        m_s += text;
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_s += ch;
    return *this;
}

CString operator+(const CString& a, const char* b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char* a, const CString& b)
{
    CString r(a);
    r += b.GetString();
    return r;
}

CString operator+(const CString& a, const CString& b)
{
    return CString(a.m_s + b.m_s);
}

int CString::Compare(const char* text) const
{
    return strcmp(m_s.c_str(), text ? text : "");
}

int CString::CompareNoCase(const char* text) const
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (;; ++a, ++b) {
        // The bytes are read as unsigned because tolower is undefined for negative values other
        // than EOF. "abc" against "ABD" gives 'c' - 'd' = -1.
        int ca = tolower(*a), cb = tolower(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    size_t pos = m_s.find(ch, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const char* text, int start) const
{
    // Unlike the character search, start may equal the length, where an empty text is still found.
    if (!text || start < 0 || start > GetLength())
        return -1;
    size_t pos = m_s.find(text, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const
{
    size_t pos = m_s.rfind(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_s.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    int rest = GetLength() - first;
    // A negative count means the rest. For "hello", Mid(3, 10) has a rest of 2 and gives "lo".
    if (count < 0 || count > rest)
        count = rest;
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(count)));
}

CString& CString::MakeUpper()
{
    for (char& c : m_s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::MakeLower()
{
    for (char& c : m_s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return *this;
}

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

CString& CString::TrimLeft()
{
    size_t n = 0;
    while (n < m_s.size() && IsBlank(m_s[n]))
        ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && IsBlank(m_s.back()))
        m_s.pop_back();
    return *this;
}

int CString::Replace(const char* from, const char* to)
{
    // An empty search text would match at every position and the loop could not end.
    if (!from || !*from)
        return 0;
    // Copies, since either pointer may point into this string, which the loop changes.
    const std::string f(from), t(to ? to : "");
    int count = 0;
    // The search goes on behind the inserted text, so replacing "a" by "aa" in "aba" gives "aabaa"
    // and 2, not an endless run.
    for (size_t pos = m_s.find(f); pos != std::string::npos; pos = m_s.find(f, pos + t.size())) {
        m_s.replace(pos, f.size(), t);
        ++count;
    }
    return count;
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args)
{
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        m_s.clear();
        return;
    }
    // Built apart from m_s and swapped in last, so the string may be one of its own arguments. The
    // extra byte takes the terminator and is cut off again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&out[0], out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    m_s.swap(out);
}

char* CString::GetBuffer(int minLength)
{
    // One more than asked, so that a system call may write its terminator
    // behind minLength characters.
    size_t want = static_cast<size_t>(std::max(minLength, 0)) + 1;
    if (m_s.size() < want)
        m_s.resize(want, '\0');
    return &m_s[0];
}

void CString::ReleaseBuffer(int newLength)
{
    // A negative length cuts at the first terminator written; a length beyond the present size
    // changes nothing.
    if (newLength < 0)
        m_s.resize(strnlen(m_s.c_str(), m_s.size()));
    else if (static_cast<size_t>(newLength) < m_s.size())
        m_s.resize(static_cast<size_t>(newLength));
}

bool CopyText(char* dst, size_t dstSize, const char* src)
{
    if (!dst || dstSize == 0)
        return false;
    if (!src)
        src = "";
    // Looks at no more than dstSize characters. With dstSize 4, "abc" fits, while "abcd" gives n =
    // 4, is cut to "abc" and returns false.
    size_t n = strnlen(src, dstSize);
    bool fits = n < dstSize;
    if (!fits)
        n = dstSize - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
    return fits;
}

bool AppendText(char* dst, size_t dstSize, const char* src)
{
    if (!dst || dstSize == 0)
        return false;
    size_t used = strnlen(dst, dstSize);
    // No terminator inside the array: it is closed at its last byte and nothing is appended.
    if (used == dstSize) {
        dst[dstSize - 1] = '\0';
        return false;
    }
    // At least one byte is left here. With "hello" in 8 bytes, 3 remain, so appending "abc" stores
    // "ab" and returns false.
    return CopyText(dst + used, dstSize - used, src);
}
