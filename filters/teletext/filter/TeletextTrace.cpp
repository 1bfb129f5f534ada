/*
 * Writes prefixed trace lines through the shared debug trace and finds a filter's pin by direction
 * and exact name.
 */
#include "TeletextTrace.h"

#include <cstdarg>
#include <cwchar>

#include "DebugTrace.h"

void TTParserTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TvxDebugTraceV("TTParser: ", format, args);
    va_end(args);
}

IPin* TTParserFindPin(IBaseFilter* pFilter, BOOL bInput, const char* pszName, int* pIndex)
{
    if (pIndex)
        *pIndex = -1;
    wchar_t name[MAX_PIN_NAME] = L"";
    if (!pFilter || (pszName && !MultiByteToWideChar(CP_ACP, 0, pszName, -1, name, MAX_PIN_NAME)))
        return nullptr;
    IEnumPins* pins = nullptr;
    if (FAILED(pFilter->EnumPins(&pins)) || !pins)
        return nullptr;
    const PIN_DIRECTION want = bInput ? PINDIR_INPUT : PINDIR_OUTPUT;
    IPin* pin = nullptr;
    IPin* found = nullptr;
    for (int i = 0; !found && pins->Next(1, &pin, nullptr) == S_OK; ++i) {
        PIN_INFO info{};
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            // QueryPinInfo hands out a counted filter pointer, so it is released for each pin,
            // matching or not.
            if (info.pFilter)
                info.pFilter->Release();
            if (info.dir == want && (!pszName || std::wcscmp(info.achName, name) == 0)) {
                found = pin;
                if (pIndex)
                    *pIndex = i;
                // Skips the Release below, so the pin's count passes to the caller; the loop
                // condition then ends the walk before another Next.
                continue;
            }
        }
        pin->Release();
    }
    pins->Release();
    return found;
}
