/*
 * Formats printf-style arguments into a fixed stack buffer and hands the finished line to the
 * debugger.
 */
#include "DTVTrace.h"

#include <windows.h>
#include <cstdarg>

#include "GraphText.h"

void DTVTrace(const char* pszFormat, ...)
{
    char line[TRACE_LINE_SIZE];
    va_list args;
    va_start(args, pszFormat);
    FormatTraceLine(line, sizeof(line), "DTV: ", pszFormat, args);
    va_end(args);
    OutputDebugStringA(line);
}
