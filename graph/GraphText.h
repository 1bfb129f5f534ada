// Text helpers of the graph code that need no platform.
#pragma once
#include <cstdarg>
#include <cstddef>

// Size of one trace line, terminator included.
constexpr size_t TRACE_LINE_SIZE = 256;

// Builds one debugger-output line: the prefix, then the formatted text, cut so
// that the whole line with its terminator fits in cchOut bytes. A text that
// ends with a line feed ends with CR LF instead, also when it was cut. The
// length of the line; 0 (and an empty line) without a format.
size_t FormatTraceLine(char* pszOut, size_t cchOut, const char* pszPrefix, const char* pszFormat, va_list args);

// Compares two wide strings with only A-Z folded to lower case: 0 when equal,
// else the difference of the first differing characters.
int CompareNoCaseW(const wchar_t* a, const wchar_t* b);
