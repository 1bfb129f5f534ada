// TelvixDTV entry point. For now the program only brings up its core
// services and reports the system it runs on; the application object takes
// over start-up once it exists.
#include <windows.h>

#include <cstdio>

#include "LastError.h"
#include "OSVersion.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    COSVersion os;
    char line[320];
    snprintf(line, sizeof(line), "DTV: %s (id %d)\r\n", os.GetName(), os.GetId());
    OutputDebugStringA(line);
    return g_LastError.GetError();
}
