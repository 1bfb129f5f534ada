/*
 * Lets the user pick a folder in the shell's tree or type one, and checks or creates the typed
 * one. Browse starts the shell dialog; its callback subclasses that window and lays an edit field
 * over the hidden status line. Tree selections and an accepted typed path both end up in the same
 * result string, which Browse returns. A typed path passes through ValidateFolder, which calls
 * CheckOrCreateFolder once to check the form and, after the user agrees, again to create.
 */
#include "FolderBrowser.h"

#include <shlobj.h>

#include <vector>

#include "ScheduleEditing.h"

namespace {
// A plain file of that name does not count, nor does a path whose attributes cannot be read.
bool IsFolder(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A path whose drive (its first three characters) is a fixed drive.
bool OnFixedDrive(const std::string& path)
{
    // Relative paths and network paths such as \\server\share fail here. For C:\rec the drive
    // asked about is C:\.
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\')
        return false;
    return GetDriveTypeA(path.substr(0, 3).c_str()) == DRIVE_FIXED;
}

void Report(HWND owner, const char* format, const char* path)
{
    // The %s in the format is replaced by the path, so both lengths plus the terminator are
    // enough.
    std::vector<char> text(strlen(format) + strlen(path) + 1);
    snprintf(text.data(), text.size(), format, path);
    MessageBoxA(owner, text.data(), "Error", MB_OK | MB_ICONQUESTION);
}

const char kInvalid[] = "The folder:\n\n%s\n\nis invalid. Please reenter.";
const char kNotCreated[] = "The folder:\n\n%s\n\ncan not be created. Please double check.";
} // namespace

int CheckOrCreateFolder(const char* path, bool checkOnly)
{
    std::vector<std::string> levels;
    if (tvx::CheckFolderPath(path, &levels) != 0)
        return 1;
    if (checkOnly)
        return 0;
    // No levels means a bare root such as C:\, which can be tested but not created.
    if (levels.empty())
        return IsFolder(std::string(path, 3)) ? 0 : 2;
    // CreateDirectoryA makes a single level, so each parent has to exist before its child. Success
    // is judged by looking again, so a folder that something else made in the meantime counts too.
    // Levels already made stay when a later one fails.
    for (const std::string& level : levels) {
        if (!IsFolder(level))
            CreateDirectoryA(level.c_str(), nullptr);
        if (!IsFolder(level))
            return 2;
    }
    return 0;
}

int ValidateFolder(HWND owner, const char* path)
{
    int r = CheckOrCreateFolder(path, true);
    if (r == 1) {
        Report(owner, kInvalid, path ? path : "");
        return 1;
    }
    if (IsFolder(path))
        return 0;
    std::vector<char> text(strlen(path) + 96);
    snprintf(text.data(), text.size(), "The folder:\n\n%s\n\ndoes not exist. Do you want the folder to be created?",
             path);
    if (MessageBoxA(owner, text.data(), "Error", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return -1;
    // The same check runs again with creation allowed, so the result can now also be 2.
    r = CheckOrCreateFolder(path, false);
    if (r != 0)
        Report(owner, r == 1 ? kInvalid : kNotCreated, path);
    return r;
}

BEGIN_MESSAGE_MAP(CFolderBrowserWnd, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_EN_CHANGE(kBrowseEditId, OnEditChanged)
END_MESSAGE_MAP()

void CFolderBrowserWnd::OnOK()
{
    char text[260] = {};
    ::GetDlgItemTextA(m_hWnd, kBrowseEditId, text, sizeof(text));
    // Anything but 0, including the user's No (-1), keeps the browser open with the focus back in
    // the edit.
    if (ValidateFolder(m_hWnd, text) != 0) {
        ::SetFocus(GetDlgItem(kBrowseEditId));
        return;
    }
    *m_pResult = text;
    m_bAccepted = true;
    ::EndDialog(m_hWnd, IDOK);
}

void CFolderBrowserWnd::OnCancel()
{
    m_pResult->clear();
    ::EndDialog(m_hWnd, IDCANCEL);
}

void CFolderBrowserWnd::OnEditChanged()
{
    char text[260] = {};
    ::GetDlgItemTextA(m_hWnd, kBrowseEditId, text, sizeof(text));
    ::EnableWindow(GetDlgItem(IDOK), text[0] && OnFixedDrive(text));
}

CFolderBrowser::CFolderBrowser(const std::string& title, const std::string& instruction, const std::string& initial,
                               CWnd* owner)
    : m_title(title), m_instruction(instruction), m_initial(initial), m_pOwner(owner)
{}

CFolderBrowser::~CFolderBrowser()
{
    delete m_pWnd;
}

// The shell takes a plain function pointer, so this is static and gets its object through the
// lParam that Browse set.
int CALLBACK CFolderBrowser::BrowseCallback(HWND wnd, UINT msg, LPARAM param, LPARAM data)
{
    CFolderBrowser* self = reinterpret_cast<CFolderBrowser*>(data);
    std::string shown;
    if (msg == BFFM_INITIALIZED) {
        // A second Browse on the same object still holds the wrapper of the first.
        delete self->m_pWnd;
        self->m_pWnd = new CFolderBrowserWnd(&self->m_result);
        self->m_pWnd->SubclassWindow(wnd);
        if (!self->m_title.empty())
            SetWindowTextA(wnd, self->m_title.c_str());
        HWND status = GetDlgItem(wnd, kBrowseStatusId);
        RECT r = {};
        if (status) {
            GetWindowRect(status, &r);
            // The rectangle is converted as two points, from screen to dialog coordinates, because
            // the edit is placed as a child of the dialog.
            MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&r), 2);
            ShowWindow(status, SW_HIDE);
        }
        HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                    r.left, r.top, r.right - r.left, r.bottom - r.top, wnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBrowseEditId)), nullptr, nullptr);
        SendMessageA(edit, WM_SETFONT, SendMessageA(wnd, WM_GETFONT, 0, 0), FALSE);
        shown = self->m_initial;
        if (shown.empty()) {
            char cwd[MAX_PATH] = {};
            GetCurrentDirectoryA(sizeof(cwd), cwd);
            shown = cwd;
        }
        SendMessageA(wnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(shown.c_str()));
    } else if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH] = {};
        // Items without a file system path, and paths not on a fixed drive, blank the path, which
        // disables OK and empties the result and the edit.
        if (!SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(param), path) || !OnFixedDrive(path))
            path[0] = '\0';
        SendMessageA(wnd, BFFM_ENABLEOK, 0, path[0] != '\0');
        self->m_result = path;
        shown = path;
    } else {
        return 0;
    }
    SetDlgItemTextA(wnd, kBrowseEditId, shown.c_str());
    return 0;
}

std::string CFolderBrowser::Browse()
{
    char display[MAX_PATH] = {};
    BROWSEINFOA bi = {};
    bi.hwndOwner = m_pOwner ? m_pOwner->m_hWnd : nullptr;
    bi.pszDisplayName = display;
    bi.lpszTitle = m_instruction.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    bi.lpfn = &CFolderBrowser::BrowseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(this);
    LPITEMIDLIST list = SHBrowseForFolderA(&bi);
    if (list)
        CoTaskMemFree(list);
    else if (!m_pWnd || !m_pWnd->m_bAccepted)
        m_result.clear(); // cancelled
    // The wrapper outlives the dialog as a member, so it must let go of a window it is still
    // attached to.
    if (m_pWnd && m_pWnd->m_hWnd)
        m_pWnd->UnsubclassWindow();
    if (!m_result.empty() && m_result.back() != '\\')
        m_result += '\\';
    return m_result;
}
