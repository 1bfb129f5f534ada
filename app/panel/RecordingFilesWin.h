// The Windows side of the recording names: the clock reading of a
// SYSTEMTIME, whether a file is there, and a wide path as the program's
// narrow text. The panel's recording and a secondary window's share them.
#pragma once
#include <windows.h>

#include <string>

#include "RecordingNames.h"

namespace tvx {

inline RecordClock ClockOf(const SYSTEMTIME& t)
{
    RecordClock c;
    c.year = t.wYear, c.month = t.wMonth, c.day = t.wDay, c.hour = t.wHour, c.minute = t.wMinute;
    c.second = t.wSecond, c.milliseconds = t.wMilliseconds;
    return c;
}

inline bool Exists(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string Narrow(const wchar_t* wide)
{
    char text[512] = {};
    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
    text[sizeof(text) - 1] = 0;
    return text;
}

} // namespace tvx
