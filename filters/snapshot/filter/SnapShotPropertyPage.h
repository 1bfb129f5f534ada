// CSnapShotPropertyPage: one button that cycles the process-wide adaptive
// noise mode (0, 1, 2) for every snapshot filter of the process.
#pragma once
#include "DsPropertyPage.h"

class CSnapShotPropertyPage : public CBasePropertyPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit CSnapShotPropertyPage(IUnknown* outer);
    INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    // Caption of the button for an adaptive mode.
    static const wchar_t* Caption(int mode);

private:
    bool m_activated = false;
};
