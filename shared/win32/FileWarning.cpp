/*
 * Shows a message box on its own thread, with the text handed over in a heap object.
 */
#include "FileWarning.h"

#include <windows.h>

namespace tvx {

namespace {
struct Warning {
    std::string text, caption;
};

DWORD WINAPI ShowWarning(void* p)
{
    Warning* w = static_cast<Warning*>(p);
    MessageBoxA(nullptr, w->text.c_str(), w->caption.c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    delete w;
    return 0;
}
} // namespace

void ShowFileWarning(const std::string& text, const char* caption)
{
    // The thread deletes this copy after the box closes; if no thread starts, it is deleted here.
    Warning* w = new Warning{text, caption ? caption : ""};
    HANDLE thread = CreateThread(nullptr, 0, ShowWarning, w, 0, nullptr);
    if (thread)
        CloseHandle(thread);
    else
        delete w;
}

} // namespace tvx
