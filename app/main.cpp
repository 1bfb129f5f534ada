// TelvixDTV: the one application object, built before the entry point runs
// it through the window-and-dialog layer, and the panel's dialogs plugged in.
#include "ProgramDialogs.h"
#include "TelvixDTVApp.h"

CTelvixDTVApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int cmdShow)
{
    SetPanelDialogs(&ProgramDialogs());
    return RunApplication(instance, cmdLine, cmdShow);
}
