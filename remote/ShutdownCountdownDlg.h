// CShutdownCountdownDlg: the "Sleeping ..." window (template 136) that the
// remote's Sleep key opens: it counts 20 seconds down, then powers the PC
// off and stays open; OK powers off at once; Cancel, Esc and WM_CLOSE end
// it. Modeless, on the heap: the object deletes itself with its window.
// Power-off goes through the power interface, so it is only logged in tests.
#pragma once
#include <windows.h>

#include <string>

#include "Framework.h"

class CShutdownCountdownDlg : public CDialog {
public:
    enum {
        kTimerId = 100,
        kSeconds = 20
    };

    // tracker: cleared when the window is gone (the opener's record of it).
    explicit CShutdownCountdownDlg(HWND* tracker = nullptr);
    ~CShutdownCountdownDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

    // The system's default language; tests put another in its place.
    static LANGID(WINAPI* s_pfnLanguage)();

    int m_nSecondsCounted = 0;
    std::wstring m_strFirstPart, m_strSecondPart;

protected:
    void OnTimer(UINT_PTR id);
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void ShowText();
    HWND* m_pTracker;
};
