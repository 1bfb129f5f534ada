// The programs the shell menu drives, found by window class, the desktop-mode
// test, and the item texts read from the target program's language file.
#pragma once
#include <windows.h>

#include "MenuTexts.h"

struct MenuTarget {
    const char* WindowClass;
    const char* RegistryKey; // under HKEY_CURRENT_USER
    const char* PopupTitle;
    UINT BitmapId;
};
// In search order: the maker's PVR program, the earlier TV program,
// TelvixDTV 3.
constexpr int kMenuTargetCount = 3;
extern const MenuTarget kMenuTargets[kMenuTargetCount];

// The first target whose window exists (its window in *wnd), or null.
const MenuTarget* FindMenuTarget(HWND* wnd);

// Desktop mode: the display window titled "Class of Telvix Desktop Window"
// or, while the sound is muted, "Class of Telvix Desktop Window Mute"
// exists. *muted tells which.
bool DesktopModeOn(bool* muted);

// The menu texts, reloaded by every QueryContextMenu.
extern char g_szMenuText[tvx::shellmenu::kMenuTextCount][tvx::kLanguageTextMaxChars + 1];

// Fills g_szMenuText from the language file of the program whose registry
// key is open in key ("Path": the program's full path; its folder holds
// "rc\string.bin"). Without a usable "Path" no file is read, and the texts
// are the fallbacks of a missing file (empty). language empty: the
// system's default language.
void LoadMenuStrings(const char* language, HKEY key);
