// What desktop mode needs of the system: the desktop's background surface
// (the shell's icon list), its two background colours, its repaint and
// refresh, and the renderer's overlay key colour. The shell's own is the
// default; tests put a fake in its place.
#pragma once
#include <windows.h>

#include <memory>

class CGraphManager;

class IDesktopSurface {
public:
    virtual ~IDesktopSurface() = default;
    // Looks the surface up; false when the system has none.
    virtual bool Find() = 0;
    virtual void GetColours(COLORREF* background, COLORREF* textBackground) = 0;
    virtual void SetColours(COLORREF background, COLORREF textBackground) = 0;
    // Invalidates and repaints the surface.
    virtual void Repaint() = 0;
    // Has the surface read the desktop again.
    virtual void Refresh() = 0;
    // The colour through which the graph's overlay shows; false without one.
    virtual bool GetKeyColour(CGraphManager* graph, COLORREF* key) = 0;
};

// The shell's: "SysListView32" in "SHELLDLL_DefView" in the top-level
// "Progman"; refreshed by focus, F5 and focus gone.
std::unique_ptr<IDesktopSurface> CreateShellDesktopSurface();
