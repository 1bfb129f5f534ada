// The entry point of programs built on the application object. Kept in its
// own file so that the linker takes it only for programs without their own.
#include "App.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int cmdShow)
{
    return RunApplication(instance, cmdLine, cmdShow);
}
