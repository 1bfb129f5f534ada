// TelvixDTVMenu: the shell's context-menu handler of folder backgrounds. While
// the TV program shows its picture on the desktop, the popup it adds drives
// that program by posting it keys. This header holds what the module's parts
// share: the class id, the module object and the module's counts.
#pragma once
#include <windows.h>

#include "Framework.h"

// {E0F7D46B-01EC-4C2F-93F9-6E8C96C7266E}
extern const CLSID CLSID_TelvixDTVMenu;
#define TVX_SHELLMENU_NAME "TelvixDTVMenu"

// The module's application object, constructed at load and destroyed at
// unload. The window layer is linked into the library, so its state (the
// application object, the instance handle its resource loads use) is the
// module's own whichever program loaded it: m_hInstance is this library's
// handle, never the host's.
class CTelvixDTVMenuApp : public CWinApp {
public:
    CTelvixDTVMenuApp();
};
extern CTelvixDTVMenuApp theApp;

// Objects of the module alive (class factories and handlers): the
// constructors count up, the destructors down.
void ModuleObjectCreated();
void ModuleObjectDestroyed();
// IClassFactory::LockServer: a locked server stays loaded with no object.
void ModuleLock(bool lock);
// Whether DllCanUnloadNow may answer S_OK.
bool ModuleCanUnload();
