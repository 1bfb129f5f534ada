// CAudioBufferPropertyPage: the delay slider and field, and the sync-point
// list with its mode switch, written through ITvixAudioBuffer at once.
#pragma once
#include "DsPropertyPage.h"
#include "TelvixAudioBuffer.h"

class CAudioBufferPropertyPage : public CBasePropertyPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit CAudioBufferPropertyPage(IUnknown* outer);
    ~CAudioBufferPropertyPage() override;
    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int id);
    void RefreshControls();
    // One list line: "%02i:%02i:%02i - %+ims".
    static void FormatSyncPoint(REFERENCE_TIME time, int delayMs, wchar_t* out, size_t chars);

private:
    ITvixAudioBuffer* m_buffer = nullptr; // counted
};
