// The fixture of the shell menu's tests against windows of the test window
// program standing in for the TV programs: a handler from the library, a
// program folder with a language file, the target programs' registry values
// (kept and put back), and the popup read back item by item.
#pragma once
#include "ShellMenuTestSupport.h"

#include <list>

#include "GuiTest.h"
#include "TvxWindows.h"

namespace shellmenutest {

struct MenuItem {
    UINT id = 0;
    std::string text;
    UINT state = 0;
    UINT type = 0;
    HMENU sub = nullptr;
    HBITMAP checked = nullptr;
    HBITMAP unchecked = nullptr;
};

inline MenuItem ItemAt(HMENU menu, int pos)
{
    char text[512] = {};
    MENUITEMINFOA mii = {};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_SUBMENU | MIIM_FTYPE | MIIM_CHECKMARKS;
    mii.dwTypeData = text;
    mii.cch = sizeof(text);
    MenuItem item;
    if (!GetMenuItemInfoA(menu, pos, TRUE, &mii))
        return item;
    item.id = mii.wID;
    item.text = text;
    item.state = mii.fState;
    item.type = mii.fType;
    item.sub = mii.hSubMenu;
    item.checked = mii.hbmpChecked;
    item.unchecked = mii.hbmpUnchecked;
    return item;
}

// A shell menu with two items of its own, for the handler to add to.
struct ShellMenu {
    ShellMenu()
    {
        menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 1, "View");
        AppendMenuA(menu, MF_STRING, 2, "Refresh");
    }
    ~ShellMenu() { DestroyMenu(menu); }
    ShellMenu(const ShellMenu&) = delete;
    ShellMenu& operator=(const ShellMenu&) = delete;
    HMENU menu = nullptr;
};

class ShellMenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The test window program with windows of these classes and titles;
    // log lines in *log.
    bool StartWindows(const std::vector<std::pair<std::string, std::string>>& list, std::string* log = nullptr);
    // The TV program's two windows in desktop mode (muted: the other title).
    bool StartTvInDesktopMode(bool muted = false, std::string* log = nullptr)
    {
        return StartWindows({{TVX_CLASS_MAIN_PANEL, ""},
                             {TVX_CLASS_DISPLAY_WINDOW, muted ? TVX_CLASS_DESKTOP_MUTE : TVX_CLASS_DESKTOP_WINDOW}},
                            log);
    }
    // The item texts' file in the program folder named by "Path".
    void WriteLanguageFile(const std::string& text) { WriteText(program + "\\rc\\string.bin", text); }

    HRESULT Query(HMENU menu, UINT flags = CMF_NORMAL, UINT index = 1)
    {
        return handler->QueryContextMenu(menu, index, 100, 200, flags);
    }
    HRESULT Invoke(const char* verb)
    {
        CMINVOKECOMMANDINFO ci = {};
        ci.cbSize = sizeof(ci);
        ci.lpVerb = verb;
        ci.nShow = SW_SHOWNORMAL;
        return handler->InvokeCommand(&ci);
    }
    HRESULT Invoke(UINT command) { return Invoke(MAKEINTRESOURCEA(command)); }

    IContextMenu* handler = nullptr;
    std::string root, program;
    std::list<Process> windows;
    int logs = 0;

private:
    struct Saved {
        std::string path, language;
    } m_saved;
};

} // namespace shellmenutest
