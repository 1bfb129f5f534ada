/*
 * Finds the running program that the menu will drive and prepares the menu's texts for it. The
 * window search picks a row of the target table, whose registry key leads to the program's folder
 * and so to its language file. The texts end up in one global buffer, overwritten by each load.
 */
#include "MenuTargets.h"

#include <cstring>
#include <string>

#include "MenuResource.h"
#include "TvxWindows.h"

// CShellExt loads its bitmaps in this order and indexes them by a row's position.
const MenuTarget kMenuTargets[kMenuTargetCount] = {
    {"Class of TelvixPVR", "Software\\Telvix\\TelvixPVR2", "TelvixPVR", IDB_MENU_PVR},
    {TVX_CLASS_OLD_TV_PROGRAM, "Software\\Telvix\\TelvixDTV2.5", "TelvixDTV", IDB_MENU_DTV},
    {TVX_CLASS_MAIN_PANEL, "Software\\Telvix\\TelvixDTV 3", "TelvixDTV 3.0", IDB_MENU_DTV3},
};

char g_szMenuText[tvx::shellmenu::kMenuTextCount][tvx::kLanguageTextMaxChars + 1];

const MenuTarget* FindMenuTarget(HWND* wnd)
{
    // The first match wins: with the first and third programs both running, the first is returned.
    for (const MenuTarget& t : kMenuTargets) {
        if (HWND w = FindWindowA(t.WindowClass, nullptr)) {
            if (wnd)
                *wnd = w;
            return &t;
        }
    }
    if (wnd)
        *wnd = nullptr;
    return nullptr;
}

bool DesktopModeOn(bool* muted)
{
    const bool plain = FindWindowA(TVX_CLASS_DISPLAY_WINDOW, TVX_CLASS_DESKTOP_WINDOW) != nullptr;
    // Searched even when the plain title was found, because *muted needs its own answer.
    const bool mute = FindWindowA(TVX_CLASS_DISPLAY_WINDOW, TVX_CLASS_DESKTOP_MUTE) != nullptr;
    if (muted)
        *muted = mute;
    return plain || mute;
}

namespace {
// The "Path" value: a string of at most 260 bytes, else nothing.
std::string ProgramPath(HKEY key)
{
    char path[MAX_PATH] = {};
    DWORD type = 0, size = sizeof(path);
    if (!key || RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::string();
    // strnlen stops at size, since the stored string may lack its terminating zero.
    return std::string(path, strnlen(path, size));
}
} // namespace

void LoadMenuStrings(const char* language, HKEY key)
{
    using namespace tvx::shellmenu;
    tvx::CLanguageFile file;
    const std::string filePath = LanguageFilePath(ProgramPath(key));
    if (!filePath.empty())
        file.Load(filePath);
    std::string texts[kMenuTextCount];
    ReadMenuTexts(file, language ? language : "", GetSystemDefaultLangID(), texts);
    for (int i = 0; i < kMenuTextCount; ++i) {
        // copy adds no terminator and returns the count copied, which is where the zero goes.
        const size_t n = texts[i].copy(g_szMenuText[i], tvx::kLanguageTextMaxChars);
        g_szMenuText[i][n] = '\0';
    }
}
