/*
 * Carries four picture settings between the decoder's settings interface and the sliders of a
 * property page. OnConnect reads the values, OnActivate turns them into slider positions, and a
 * slider move or the reset button ends in OnApplyChanges, which writes all four back. Connection
 * has to come before activation, since the positions are worked out from the values read there.
 * m_moved decides for each setting whether the slider or the value first read is written.
 */
#include "VideoDecoderPropertyPage.h"

#include <commctrl.h>

#include <algorithm>

#include "TvixDecResource.h"

// Rows follow the order of the kBrightness to kSaturation indices. A contrast of 1.5 sits at
// position 150, and 150 * 0.01 gives 1.5 again; brightness position 40 stands for 40 * 2.55 = 102.
const CVideoDecoderPropertyPage::Scale CVideoDecoderPropertyPage::kScales[kSliders] = {
    {IDC_TVIXDEC_BRIGHTNESS, IDC_TVIXDEC_BRIGHTNESS_TEXT, -100, 100, 0.39215686274509803, 2.55},
    {IDC_TVIXDEC_CONTRAST, IDC_TVIXDEC_CONTRAST_TEXT, 0, 200, 100.0, 0.01},
    {IDC_TVIXDEC_HUE, IDC_TVIXDEC_HUE_TEXT, -180, 180, 1.0, 1.0},
    {IDC_TVIXDEC_SATURATION, IDC_TVIXDEC_SATURATION_TEXT, 0, 200, 100.0, 0.01},
};

CUnknown* CVideoDecoderPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* page = new (std::nothrow) CVideoDecoderPropertyPage(outer);
    if (hr)
        *hr = page ? S_OK : E_OUTOFMEMORY;
    return page;
}

CVideoDecoderPropertyPage::CVideoDecoderPropertyPage(IUnknown* outer)
    : CBasePropertyPage(L"Telvix Video Decoder Settings", outer, IDD_TVIXDEC_SETTINGS, IDS_TVIXDEC_SETTINGS)
{
    // The sliders' window class.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    // The slider class must be registered before the dialog is created, or its creation fails.
    InitCommonControlsEx(&controls);
}

CVideoDecoderPropertyPage::~CVideoDecoderPropertyPage()
{
    // Covers a page destroyed while still connected; OnDisconnect clears the pointer, so it is not
    // released twice.
    if (m_pSettings)
        m_pSettings->Release();
}

HRESULT CVideoDecoderPropertyPage::OnConnect(IUnknown* object)
{
    // A second connection without a disconnect would otherwise leak the earlier reference.
    if (m_pSettings) {
        m_pSettings->Release();
        m_pSettings = nullptr;
    }
    HRESULT hr = object->QueryInterface(TVX_IID_ITvixDecSettings, reinterpret_cast<void**>(&m_pSettings));
    if (FAILED(hr) || !m_pSettings) {
        m_pSettings = nullptr;
        return E_NOINTERFACE;
    }
    m_values[kBrightness] = m_pSettings->GetBrightness();
    m_values[kContrast] = m_pSettings->GetContrast();
    m_values[kHue] = m_pSettings->GetHue();
    m_values[kSaturation] = m_pSettings->GetSaturation();
    m_optionValue = m_pSettings->GetOptionValue();
    // Slider moves made for a previous object must not override the values just read.
    std::fill(std::begin(m_moved), std::end(m_moved), false);
    m_active = false;
    return S_OK;
}

HRESULT CVideoDecoderPropertyPage::OnDisconnect()
{
    if (!m_pSettings)
        return E_UNEXPECTED;
    m_pSettings->Release();
    m_pSettings = nullptr;
    return S_OK;
}

void CVideoDecoderPropertyPage::ShowPosition(int which, int position)
{
    const Scale& s = kScales[which];
    SendDlgItemMessageW(m_hwnd, s.slider, TBM_SETPOS, TRUE, position);
    // The cast keeps the bits and TRUE asks for signed text, so -100 is shown as -100.
    SetDlgItemInt(m_hwnd, s.text, UINT(position), TRUE);
}

int CVideoDecoderPropertyPage::Position(int which) const
{
    return int(SendDlgItemMessageW(m_hwnd, kScales[which].slider, TBM_GETPOS, 0, 0));
}

HRESULT CVideoDecoderPropertyPage::OnActivate()
{
    for (int i = 0; i < kSliders; ++i) {
        const Scale& s = kScales[i];
        // The range goes in before the position because a trackbar clamps positions to its current
        // range.
        SendDlgItemMessageW(m_hwnd, s.slider, TBM_SETRANGEMIN, FALSE, s.low);
        SendDlgItemMessageW(m_hwnd, s.slider, TBM_SETRANGEMAX, TRUE, s.high);
        // The sliders end at 2 for contrast and saturation.
        const double shown = std::min(m_values[i], double(s.high) / s.toPosition);
        // A contrast of 3 is limited to 200 / 100 = 2 and shown at 200, while m_values keeps the
        // 3.
        ShowPosition(i, int(shown * s.toPosition));
    }
    // Set last, so that commands raised while the controls are being filled do not mark the page
    // dirty.
    m_active = true;
    return S_OK;
}

HRESULT CVideoDecoderPropertyPage::OnDeactivate()
{
    m_active = false;
    return S_OK;
}

HRESULT CVideoDecoderPropertyPage::OnApplyChanges()
{
    if (!m_pSettings || !m_hwnd)
        return E_UNEXPECTED;
    double v[kSliders];
    // Reading an unmoved slider would lose precision: a hue of 10.5 is shown at 10 and would be
    // written back as 10.
    for (int i = 0; i < kSliders; ++i)
        v[i] = m_moved[i] ? Position(i) * kScales[i].toValue : m_values[i];
    m_pSettings->SetBrightness(v[kBrightness]);
    m_pSettings->SetContrast(v[kContrast]);
    m_pSettings->SetHue(v[kHue]);
    m_pSettings->SetSaturation(v[kSaturation]);
    // The hidden mode list has no items: with no selection the filter's
    // deinterlace mode is left as it is.
    const int selection = int(SendDlgItemMessageW(m_hwnd, IDC_TVIXDEC_VIDEO_MODE, CB_GETCURSEL, 0, 0));
    // An empty selection comes back as CB_ERR, which is -1.
    if (selection >= 0)
        m_pSettings->SetOptionValue(selection);
    return S_OK;
}

INT_PTR CVideoDecoderPropertyPage::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        if (!m_active)
            return 1;
        if (LOWORD(wParam) == IDC_TVIXDEC_RESET) {
            // These are slider positions, not values: 100 for contrast and saturation means 1.0.
            // Marking every slider as moved makes OnApplyChanges write them instead of the values
            // read at connection.
            const int neutral[kSliders] = {0, 100, 0, 100};
            for (int i = 0; i < kSliders; ++i) {
                ShowPosition(i, neutral[i]);
                m_moved[i] = true;
            }
            OnApplyChanges();
            return 0;
        }
        SetDirty();
        return 1;
    case WM_HSCROLL:
        // A scroll message carries the trackbar's window handle in lParam, which picks out the
        // slider that moved.
        for (int i = 0; i < kSliders; ++i)
            if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, kScales[i].slider)) {
                SetDlgItemInt(hwnd, kScales[i].text, UINT(Position(i)), TRUE);
                m_moved[i] = true;
            }
        // Applying on each scroll message makes the settings follow the slider while it is still
        // being dragged.
        OnApplyChanges();
        SetDirty();
        return 0;
    default: return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
    }
}
