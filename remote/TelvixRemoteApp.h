// CTelvixRemoteApp: the key mapper's application object. One instance runs
// (a named mutex); it creates the hidden management window, which does the
// rest.
#pragma once
#include <windows.h>

#include "Framework.h"

class CTelvixRemoteApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    HANDLE m_hInstanceMutex = nullptr;

private:
    bool m_bComStarted = false;
};
