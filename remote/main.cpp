// TelvixRemote: the one application object, built before the entry point runs
// it through the window-and-dialog layer.
#include "TelvixRemoteApp.h"

CTelvixRemoteApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int cmdShow)
{
    return RunApplication(instance, cmdLine, cmdShow);
}
