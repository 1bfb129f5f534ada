// The one debugger-output trace line of the suite's libraries: each
// deliverable calls it with its own prefix ("VD: " for the decoder and the
// virtual device) through a one-line helper of its own.
#pragma once
#include <cstdarg>

// Writes the prefix and the printf-formatted text, at most 255 characters in
// all, to the debugger output; a closing line feed is written as CR LF.
void TvxDebugTraceV(const char* pszPrefix, const char* pszFormat, va_list args);

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void TvxDebugTrace(const char* pszPrefix, const char* pszFormat, ...);
