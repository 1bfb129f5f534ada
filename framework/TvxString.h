// Narrow strings and fixed-size text buffers of the window layer.
//
// CString is the growable narrow string the windows, dialogs and settings
// code keep their texts in (the data files and the registry are narrow).
// Out-of-range positions are clamped, never read past the text.
//
// CopyText / AppendText fill the fixed 260-character path buffers
// (char m_szX[TVX_MAX_PATH]) and other fixed fields: they always terminate and
// report truncation instead of overrunning.
//
// Platform-free: also built natively.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

constexpr int TVX_MAX_PATH = 260;

class CString {
public:
    CString() = default;
    CString(const char* text) : m_s(text ? text : "") {}
    CString(const char* text, int length);
    CString(const std::string& text) : m_s(text) {}

    operator const char*() const { return m_s.c_str(); }
    const char* GetString() const { return m_s.c_str(); }
    const std::string& Str() const { return m_s; }

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }

    // 0 for a position outside the text.
    char GetAt(int index) const;
    // Ignored for a position outside the text.
    void SetAt(int index, char ch);

    CString& operator=(const char* text);
    CString& operator+=(const char* text);
    CString& operator+=(char ch);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);
    friend CString operator+(const CString& a, const CString& b);
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const char* b) { return a.Compare(b) != 0; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_s != b.m_s; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;

    // Index of the first match at or after start, -1 when none.
    int Find(char ch, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int ReverseFind(char ch) const;

    // Sub-strings; counts and positions outside the text are clamped.
    CString Left(int count) const;
    CString Mid(int first, int count = -1) const;
    CString Right(int count) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim() { return TrimRight().TrimLeft(); }
    // Number of replacements; an empty pattern replaces nothing.
    int Replace(const char* from, const char* to);

    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void FormatV(const char* format, va_list args);

    // Writable buffer of at least minLength characters plus the terminator,
    // for system calls that fill text; ReleaseBuffer(-1) takes the length up
    // to the first zero.
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

private:
    std::string m_s;
};

// Copies src into dst of size dstSize (terminated, cut to fit). False when
// src had to be cut; a null src gives an empty text.
bool CopyText(char* dst, size_t dstSize, const char* src);
// Appends src to the terminated text in dst; false when cut.
bool AppendText(char* dst, size_t dstSize, const char* src);

template <size_t N> bool CopyText(char (&dst)[N], const char* src)
{
    return CopyText(dst, N, src);
}
template <size_t N> bool AppendText(char (&dst)[N], const char* src)
{
    return AppendText(dst, N, src);
}
