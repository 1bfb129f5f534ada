/*
 * Helpers for the configuration dialogs that search a combo box, ask for a file and find the
 * program's folder, keeping no state between calls.
 */
#include "KeyConfigUi.h"

#include <commdlg.h>

#include <cstring>

namespace keyconfig {

int FindPrefix(const CComboBox& combo, const char* prefix)
{
    const size_t n = strlen(prefix);
    // The first match wins: with "10" listed before "1", the prefix "1" selects "10".
    for (int i = 0; i < combo.GetCount(); ++i) {
        const CString text = combo.GetLBText(i);
        if (static_cast<size_t>(text.GetLength()) >= n && _strnicmp(text, prefix, n) == 0)
            return i;
    }
    return -1;
}

bool BrowseForFile(HWND owner, const char* filter, const char* title, const char* defaultExt, CString& path)
{
    // Must start empty, because the dialog reads it as the initial file name.
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = defaultExt;
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameA(&ofn))
        return false;
    path = file;
    return true;
}

CString ProgramFolder()
{
    char path[MAX_PATH] = {};
    // A null module means the running executable.
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const CString full(path, static_cast<int>(n));
    return full.Left(full.ReverseFind('\\'));
}

} // namespace keyconfig
