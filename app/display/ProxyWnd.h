// CProxyWnd: the child of the main display window that owns the graph's
// video window; the display window moves it to the video rectangle, and the
// video fills it. It paints no background of its own.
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
    DECLARE_MESSAGE_MAP()
};
