// Small pieces the key configuration dialogs share: choosing a combo entry
// by the start of its text, the open-file dialog, the key mapper's folder.
#pragma once
#include <windows.h>

#include "Framework.h"

namespace keyconfig {

// Index of the first entry that begins with prefix (ASCII case ignored;
// every entry begins with the empty text), or -1.
int FindPrefix(const CComboBox& combo, const char* prefix);
// An existing file chosen in the system's open-file dialog; false, and path
// untouched, when the user cancels. filter: pairs of texts, ending in "\0\0".
bool BrowseForFile(HWND owner, const char* filter, const char* title, const char* defaultExt, CString& path);
// The folder of the running program, without a trailing backslash.
CString ProgramFolder();

} // namespace keyconfig
