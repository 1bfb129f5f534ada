// CProxyWnd: the child of the main display window that owns the graph's
// video window; the display window moves it to the video rectangle, and the
// video fills it. It paints no background of its own. As the video owner it
// also receives the recorder's sink errors, which belong to the display
// window.
#pragma once
#include <windows.h>

#include "Wnd.h"

class CProxyWnd : public CWnd {
public:
    // display: the parent (none: a popup of its own).
    explicit CProxyWnd(CWnd* display);
    ~CProxyWnd() override;

protected:
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    LRESULT OnPvrDumpError(WPARAM wParam, LPARAM lParam);
    HWND m_hDisplay = nullptr;
    DECLARE_MESSAGE_MAP()
};
