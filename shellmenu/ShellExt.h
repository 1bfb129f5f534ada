// CShellExt: the context-menu handler of the desktop background. IContextMenu
// is its first interface, IShellExtInit its second (whose IUnknown methods
// reach the first's).
#pragma once
#include <windows.h>
#include <shlobj.h>

#include "Framework.h"
#include "MenuTargets.h"

// Command numbers of the popup, offsets from the shell's first command id.
enum ShellMenuCommand : UINT {
    kCmdChannelDown = 0,
    kCmdChannelUp = 1,
    kCmdPreviousChannel = 2,
    kCmdMute = 3,
    kCmdVolumeUp = 4,
    kCmdVolumeDown = 5,
    kCmdSnapshot = 6,
    kCmdFullScreen = 7,
    kCmdDesktopMode = 8,
    kCmdShowHide = 9,
    kCmdClose = 10,
    kShellMenuCommandCount = 11
};

class CShellExt : public IContextMenu, public IShellExtInit {
public:
    CShellExt();
    virtual ~CShellExt();
    CShellExt(const CShellExt&) = delete;
    CShellExt& operator=(const CShellExt&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IContextMenu
    STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override;
    STDMETHODIMP InvokeCommand(LPCMINVOKECOMMANDINFO info) override;
    STDMETHODIMP GetCommandString(UINT_PTR command, UINT type, UINT* reserved, LPSTR name, UINT size) override;

    // IShellExtInit: S_OK only for the desktop itself (a folder item list
    // that is present and empty); nothing is kept.
    STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY key) override;

private:
    ULONG m_cRef = 0;
    // Popup bitmaps in the order of kMenuTargets.
    CBitmap m_bitmaps[kMenuTargetCount];
};
