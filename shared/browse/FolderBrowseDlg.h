// CFolderBrowseDlg: the one way TelvixDTV and the scheduler ask for a folder.
// The shell's folder browser with the caller's caption, an edit box in place
// of its status line (a path can be typed there), OK only for folders on
// fixed drives, and the checks of a typed folder with an offer to create it.
#pragma once
#include <string>

#include "Framework.h"

// 0 valid (and, unless checkOnly, created), 1 invalid, 2 cannot be created.
int CheckFolderPath(const char* path, bool checkOnly);
// 0 when the folder exists or was just created; 1 invalid or 2 not created
// (both told in a message box), -1 when the user did not want it created.
int ValidateFolder(HWND owner, const char* path);

constexpr int kBrowseStatusId = 14147;
constexpr int kBrowseEditId = 14148;

// The browser's window while it is open: OK goes through the folder checks,
// and is enabled only for a path on a fixed drive.
class CFolderBrowseWnd : public CWnd {
public:
    explicit CFolderBrowseWnd(std::string* result) : m_pResult(result) {}
    void OnOK();
    void OnCancel();
    void OnEditChange();
    bool m_bAccepted = false; // ended by our OK (the shell then returns no item)

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::string* m_pResult;
};

class CFolderBrowseDlg {
public:
    // caption empty: the system's; initial empty: the current directory.
    CFolderBrowseDlg(const std::string& caption, const std::string& prompt, const std::string& initial, CWnd* owner);
    ~CFolderBrowseDlg();
    CFolderBrowseDlg(const CFolderBrowseDlg&) = delete;
    CFolderBrowseDlg& operator=(const CFolderBrowseDlg&) = delete;
    // The chosen folder with a trailing "\" (empty when cancelled).
    std::string DoModal();

private:
    friend int CALLBACK BrowseFolderCallback(HWND wnd, UINT msg, LPARAM param, LPARAM data);
    std::string m_strPrompt, m_strCaption, m_strInitial;
    CWnd* m_pOwner;
    std::string m_strResult;
    CFolderBrowseWnd* m_pWnd;
};

int CALLBACK BrowseFolderCallback(HWND wnd, UINT msg, LPARAM param, LPARAM data);
