/*
 * Registers the teletext fonts for this process from the program's own folder; the static flags
 * keep a loaded font from being added twice and let a failed one be tried again.
 */
#include "TeletextFonts.h"

#include <windows.h>

#include <string>

namespace {

const char* const kFaces[] = {"WST_Engl", "WST_Fren", "WST_Swed", "WST_Czec", "WST_Germ", "WST_Span", "WST_Ital"};

std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means a cut-off path, which is dropped.
    std::string s(path, n < MAX_PATH ? n : 0);
    const size_t slash = s.find_last_of('\\');
    return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

} // namespace

int LoadTeletextFonts()
{
    static bool loaded[7] = {};
    static const std::string folder = ProgramFolder() + "\\rc\\";
    int count = 0;
    for (int i = 0; i < 7; ++i) {
        if (!loaded[i])
            loaded[i] = AddFontResourceExA((folder + kFaces[i] + ".ttf").c_str(), FR_PRIVATE, nullptr) > 0;
        count += loaded[i] ? 1 : 0;
    }
    return count;
}
