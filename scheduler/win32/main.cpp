// TelvixScheduler's application object, run through the window-and-dialog
// layer.
#include "SchedulerApp.h"

CSchedulerApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int cmdShow)
{
    return RunApplication(instance, cmdLine, cmdShow);
}
