/*
 * Shows the shell's folder browser with an edit box in place of its status text, so that a folder
 * on a fixed drive can be picked or typed. The browse callback subclasses the shell's window,
 * which brings OK, Cancel and edits to the handlers here. Callback and handlers write one shared
 * result string, which DoModal returns. OK accepts a path after it has been validated and, if the
 * user agrees, created.
 */
#include "FolderBrowseDlg.h"

#include <shlobj.h>

#include <cstring>
#include <vector>

#include "FolderPath.h"

namespace {
bool IsFolder(const std::string& path)
{
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would accept a missing
    // path.
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A path whose drive (its first three characters) is a fixed drive.
bool OnFixedDrive(const char* path)
{
    if (!path || strlen(path) < 3 || path[1] != ':' || path[2] != '\\')
        return false;
    const char root[4] = {path[0], ':', '\\', 0};
    return GetDriveTypeA(root) == DRIVE_FIXED;
}

void Report(HWND owner, const char* format, const char* path)
{
    std::vector<char> text(strlen(format) + strlen(path) + 1);
    snprintf(text.data(), text.size(), format, path);
    MessageBoxA(owner, text.data(), "Error", MB_OK | MB_ICONQUESTION);
}

const char kInvalid[] = "The folder:\n\n%s\n\nis invalid. Please reenter.";
const char kNotCreated[] = "The folder:\n\n%s\n\ncan not be created. Please double check.";
const char kCreate[] = "The folder:\n\n%s\n\ndoes not exist. Do you want the folder to be created?";

// The edit box's text, at most the longest folder path.
std::string EditText(HWND browser)
{
    char text[tvx::kMaxFolderPathChars + 2] = {};
    ::GetDlgItemTextA(browser, kBrowseEditId, text, sizeof(text));
    return text;
}
} // namespace

// Returns 0 for success, 1 when the path cannot be split and 2 when a folder is missing and cannot
// be made. With checkOnly it stops after the split and creates nothing.
int CheckFolderPath(const char* path, bool checkOnly)
{
    std::vector<std::string> levels;
    if (tvx::SplitFolderPath(path, &levels) != 0)
        return 1;
    if (checkOnly)
        return 0;
    // No levels means a bare root such as C:\, which cannot be created and so has to exist.
    if (levels.empty())
        return IsFolder(std::string(path, 3)) ? 0 : 2;
    // CreateDirectoryA makes just the last component of a path, so parents have to come before
    // their children.
    for (const std::string& level : levels) {
        if (!IsFolder(level))
            CreateDirectoryA(level.c_str(), nullptr);
        // This second look decides, not CreateDirectoryA's result: a folder made meanwhile by
        // another program counts, a file of that name does not. Levels already created stay.
        if (!IsFolder(level))
            return 2;
    }
    return 0;
}

// Returns 0 when the folder exists or was created, -1 when the user declines to create it, and 1
// or 2 after an error box.
int ValidateFolder(HWND owner, const char* path)
{
    int r = CheckFolderPath(path, true);
    if (r != 0) {
        Report(owner, r == 1 ? kInvalid : kNotCreated, path ? path : "");
        return r;
    }
    if (IsFolder(path))
        return 0;
    std::vector<char> text(strlen(kCreate) + strlen(path) + 1);
    snprintf(text.data(), text.size(), kCreate, path);
    if (MessageBoxA(owner, text.data(), "Error", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return -1;
    r = CheckFolderPath(path, false);
    if (r != 0)
        Report(owner, r == 1 ? kInvalid : kNotCreated, path);
    return r;
}

BEGIN_MESSAGE_MAP(CFolderBrowseWnd, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_EN_CHANGE(kBrowseEditId, OnEditChange)
END_MESSAGE_MAP()

void CFolderBrowseWnd::OnOK()
{
    // A text longer than a folder path is read one character too long, so
    // that the checks refuse it rather than a cut path being taken.
    const std::string text = EditText(m_hWnd);
    if (ValidateFolder(m_hWnd, text.c_str()) != 0) {
        ::SetFocus(GetDlgItem(kBrowseEditId));
        return;
    }
    *m_pResult = text;
    // Tells DoModal to keep the result even if the shell hands back no item list.
    m_bAccepted = true;
    ::EndDialog(m_hWnd, IDOK);
}

void CFolderBrowseWnd::OnCancel()
{
    m_pResult->clear();
    ::EndDialog(m_hWnd, IDCANCEL);
}

// Also runs when the callback fills the box. Existence is not tested here but on OK, so a new
// folder can be typed.
void CFolderBrowseWnd::OnEditChange()
{
    const std::string text = EditText(m_hWnd);
    ::EnableWindow(GetDlgItem(IDOK), !text.empty() && OnFixedDrive(text.c_str()));
}

CFolderBrowseDlg::CFolderBrowseDlg(const std::string& caption, const std::string& prompt, const std::string& initial,
                                   CWnd* owner)
    : m_strPrompt(prompt), m_strCaption(caption), m_strInitial(initial), m_pOwner(owner),
      m_pWnd(new CFolderBrowseWnd(&m_strResult))
{}

CFolderBrowseDlg::~CFolderBrowseDlg()
{
    delete m_pWnd;
}

int CALLBACK BrowseFolderCallback(HWND wnd, UINT msg, LPARAM param, LPARAM data)
{
    CFolderBrowseDlg* self = reinterpret_cast<CFolderBrowseDlg*>(data);
    std::string shown;
    if (msg == BFFM_INITIALIZED) {
        self->m_pWnd->SubclassWindow(wnd);
        if (!self->m_strCaption.empty())
            SetWindowTextA(wnd, self->m_strCaption.c_str());
        HWND status = GetDlgItem(wnd, kBrowseStatusId);
        RECT r = {};
        if (status) {
            GetWindowRect(status, &r);
            // Turns both corners from screen to client coordinates: with the client area at
            // 300,200, a corner at 312,240 becomes 12,40.
            MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&r), 2);
            ShowWindow(status, SW_HIDE);
        }
        HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                    r.left, r.top, r.right - r.left, r.bottom - r.top, wnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBrowseEditId)), nullptr, nullptr);
        SendMessageA(edit, WM_SETFONT, SendMessageA(wnd, WM_GETFONT, 0, 0), FALSE);
        shown = self->m_strInitial;
        if (shown.empty()) {
            char cwd[MAX_PATH] = {};
            GetCurrentDirectoryA(sizeof(cwd), cwd);
            shown = cwd;
        }
        // The shell may report the new selection from within this call, so the edit box has to
        // exist by now.
        SendMessageA(wnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(shown.c_str()));
    } else if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH] = {};
        // Virtual folders have no path and network paths no drive letter; both blank the box and
        // the result.
        if (!SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(param), path) || path[1] != ':' ||
            !OnFixedDrive(path))
            path[0] = '\0';
        SendMessageA(wnd, BFFM_ENABLEOK, 0, path[0] != '\0');
        self->m_strResult = path;
        shown = path;
    } else {
        return 0;
    }
    SetDlgItemTextA(wnd, kBrowseEditId, shown.c_str());
    return 0;
}

std::string CFolderBrowseDlg::DoModal()
{
    char display[MAX_PATH] = {};
    BROWSEINFOA bi = {};
    bi.hwndOwner = m_pOwner ? m_pOwner->m_hWnd : nullptr;
    bi.pszDisplayName = display;
    bi.lpszTitle = m_strPrompt.c_str();
    // BIF_STATUSTEXT makes the shell create the status control whose place the edit box takes.
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    bi.lpfn = &BrowseFolderCallback;
    bi.lParam = reinterpret_cast<LPARAM>(this);
    m_strResult.clear();
    m_pWnd->m_bAccepted = false;
    LPITEMIDLIST list = SHBrowseForFolderA(&bi);
    if (list)
        CoTaskMemFree(list);
    else if (!m_pWnd->m_bAccepted)
        m_strResult.clear(); // cancelled
    // Detached so that the same window object can subclass the dialog of a later DoModal.
    if (m_pWnd->m_hWnd)
        m_pWnd->UnsubclassWindow();
    if (!m_strResult.empty() && m_strResult.back() != '\\')
        m_strResult += '\\';
    return m_strResult;
}
