// Choosing and checking a recording folder: the shell's folder browser with
// an edit field in place of its status line, OK only on fixed drives, and
// the checks (and creation) of a typed folder.
#pragma once
#include <string>

#include "Framework.h"

// 0 valid (or created), 1 invalid, 2 cannot be created.
int CheckOrCreateFolder(const char* path, bool checkOnly);
// 0 when the folder exists or was created; 1 invalid, 2 not created (both
// reported), -1 when the user did not want it created.
int ValidateFolder(HWND owner, const char* path);

constexpr int kBrowseStatusId = 14147;
constexpr int kBrowseEditId = 14148;

// The browse dialog's own window: OK through the folder checks, OK enabled
// only for a path on a fixed drive.
class CFolderBrowserWnd : public CWnd {
public:
    explicit CFolderBrowserWnd(std::string* result) : m_pResult(result) {}
    void OnOK();
    void OnCancel();
    void OnEditChanged();
    bool m_bAccepted = false; // ended by our OK (the shell then returns no item)

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::string* m_pResult;
};

class CFolderBrowser {
public:
    CFolderBrowser(const std::string& title, const std::string& instruction, const std::string& initial, CWnd* owner);
    ~CFolderBrowser();
    // The chosen folder with a trailing "\" (empty when cancelled).
    std::string Browse();

private:
    static int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM param, LPARAM data);
    std::string m_title, m_instruction, m_initial, m_result;
    CWnd* m_pOwner;
    CFolderBrowserWnd* m_pWnd = nullptr;
};
