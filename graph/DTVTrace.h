// The main program's debug trace: one "DTV: " line to the debugger output.
#pragma once

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void DTVTrace(const char* pszFormat, ...);
