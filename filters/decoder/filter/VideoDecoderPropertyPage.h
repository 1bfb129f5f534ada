// CVideoDecoderPropertyPage, "Settings": brightness, contrast, hue and
// saturation of the decoder on four sliders, applied at once through
// ITvixDecSettings.
#pragma once
#include "DsPropertyPage.h"
#include "TvixDec.h"

class CVideoDecoderPropertyPage : public CBasePropertyPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit CVideoDecoderPropertyPage(IUnknown* outer);
    ~CVideoDecoderPropertyPage() override;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    enum {
        kBrightness,
        kContrast,
        kHue,
        kSaturation,
        kSliders
    };
    struct Scale {
        int slider, text;
        int low, high;
        double toPosition; // position = trunc(value * toPosition)
        double toValue;    // value = position * toValue
    };
    static const Scale kScales[kSliders];

    void ShowPosition(int which, int position);
    int Position(int which) const;

    ITvixDecSettings* m_pSettings = nullptr;
    // The filter's values as read at connection; a slider that has not moved
    // writes its value back unchanged (a contrast of 3 stays 3).
    double m_values[kSliders] = {0, 1, 0, 1};
    bool m_moved[kSliders] = {};
    int m_optionValue = 0;
    bool m_active = false;
};
