/*
 * Shows the noise mode as a button caption and changes it through the dialog's messages. The mode
 * lives in the shared parameters and not in the page, so opening the dialog reads it and a press
 * stores the next value at once, without waiting for Apply. Activation and deactivation only
 * switch whether commands mark the page as changed.
 */
#include "SnapShotPropertyPage.h"

#include "NoiseKernels.h"
#include "SnapShotResource.h"

CUnknown* CSnapShotPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* page = new (std::nothrow) CSnapShotPropertyPage(outer);
    if (hr)
        *hr = page ? S_OK : E_OUTOFMEMORY;
    return page;
}

CSnapShotPropertyPage::CSnapShotPropertyPage(IUnknown* outer)
    : CBasePropertyPage(L"Telvix SnapShot Property", outer, IDD_SNAPSHOT_PAGE, IDS_SNAPSHOT_TITLE)
{}

const wchar_t* CSnapShotPropertyPage::Caption(int mode)
{
    if (mode == 1)
        return L"&AdaptiveNoise 1";
    if (mode == 2)
        return L"&AdaptiveNoise 2";
    return L"No &AdaptiveNoise";
}

INT_PTR CSnapShotPropertyPage::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::atomic<int>& mode = tvxsnap::GlobalNoiseParameters().adaptiveMode;
    switch (msg) {
    case WM_INITDIALOG: SetDlgItemTextW(hwnd, IDC_SNAPSHOT_MODE, Caption(mode)); return 1;
    case WM_COMMAND:
        // Commands that arrive outside the activated span do not mark the page dirty.
        if (m_activated)
            SetDirty();
        if (LOWORD(wParam) == IDC_SNAPSHOT_MODE) {
            // The remainder closes the cycle: 0, 1, 2, then 0 again.
            const int next = (mode + 1) % 3;
            mode = next;
            SetDlgItemTextW(hwnd, IDC_SNAPSHOT_MODE, Caption(next));
        }
        return 1;
    default: return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
    }
}

HRESULT CSnapShotPropertyPage::OnActivate()
{
    m_activated = true;
    return S_OK;
}

HRESULT CSnapShotPropertyPage::OnDeactivate()
{
    m_activated = false;
    return S_OK;
}
