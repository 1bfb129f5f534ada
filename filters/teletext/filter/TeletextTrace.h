// The library's own trace and pin look-up: "TTParser: " lines to the
// debugger output, and the first pin of a direction by exact name.
#pragma once
#include <windows.h>
#include <strmif.h>

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void TTParserTrace(const char* format, ...);

// The first pin of the direction (input when bInput) named pszName (any
// pin for none), counted for the caller; pIndex gets its position among all
// pins, -1 with no pin.
IPin* TTParserFindPin(IBaseFilter* pFilter, BOOL bInput, const char* pszName, int* pIndex);
