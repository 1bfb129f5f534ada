/*
 * Builds one trace line in a fixed stack buffer and sends it to the debugger; the variadic form
 * only packs its arguments for the other.
 */
#include "DebugTrace.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

void TvxDebugTraceV(const char* pszPrefix, const char* pszFormat, va_list args)
{
    // 256 characters of text and room for the CR of a closing CR LF.
    char line[260] = "";
    std::snprintf(line, 256, "%s", pszPrefix ? pszPrefix : "");
    // Measured in the buffer, because snprintf returns the uncut length of a long prefix.
    const size_t prefix = std::strlen(line);
    if (std::vsnprintf(line + prefix, 256 - prefix, pszFormat, args) < 0)
        return;
    const size_t len = std::strlen(line);
    // "a\n" becomes "a\r\n"; a line already ending in CR LF stays.
    if (len > 0 && line[len - 1] == '\n' && (len < 2 || line[len - 2] != '\r')) {
        line[len - 1] = '\r';
        line[len] = '\n';
        line[len + 1] = 0;
    }
    OutputDebugStringA(line);
}

void TvxDebugTrace(const char* pszPrefix, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    TvxDebugTraceV(pszPrefix, pszFormat, args);
    va_end(args);
}
