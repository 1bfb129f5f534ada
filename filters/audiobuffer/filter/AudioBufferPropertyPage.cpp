/*
 * Shows and edits the filter's delay and sync points through one counted interface pointer, taken
 * in OnConnect and given back in OnDisconnect. The page keeps no copy of the values: OnCommand and
 * the slider messages write straight to the filter, and after a change to the delay or the table
 * RefreshControls reads both back into the controls.
 */
#include "AudioBufferPropertyPage.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cwchar>

#include "AudioBufferResource.h"

CUnknown* CAudioBufferPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* page = new (std::nothrow) CAudioBufferPropertyPage(outer);
    if (hr)
        *hr = page ? S_OK : E_OUTOFMEMORY;
    return page;
}

CAudioBufferPropertyPage::CAudioBufferPropertyPage(IUnknown* outer)
    : CBasePropertyPage(L"Telvix Audio Buffer Property Page", outer, IDD_AUDIOBUFFER_PAGE, IDS_AUDIOBUFFER_TITLE)
{}

CAudioBufferPropertyPage::~CAudioBufferPropertyPage()
{
    if (m_buffer)
        m_buffer->Release();
}

HRESULT CAudioBufferPropertyPage::OnConnect(IUnknown* object)
{
    if (m_buffer)
        m_buffer->Release();
    // Cleared before the query, so a failed one cannot leave a released pointer for the
    // destructor.
    m_buffer = nullptr;
    return object->QueryInterface(TVX_IID_ITvixAudioBuffer, reinterpret_cast<void**>(&m_buffer)) == S_OK
               ? S_OK
               : E_NOINTERFACE;
}

HRESULT CAudioBufferPropertyPage::OnDisconnect()
{
    if (!m_buffer)
        return E_UNEXPECTED;
    m_buffer->Release();
    m_buffer = nullptr;
    return S_OK;
}

HRESULT CAudioBufferPropertyPage::OnActivate()
{
    HWND slider = GetDlgItem(m_hwnd, IDC_AB_SLIDER);
    // The slider counts milliseconds, 3 s either way. The range must be set before
    // RefreshControls, because a trackbar clamps its position to the range.
    SendMessageW(slider, TBM_SETRANGEMIN, FALSE, -3000);
    SendMessageW(slider, TBM_SETRANGEMAX, FALSE, 3000);
    SendMessageW(slider, TBM_SETTICFREQ, 3000, 0);
    SendMessageW(slider, TBM_SETTIC, 0, 0);
    SendDlgItemMessageW(m_hwnd, IDC_AB_LIST, LB_RESETCONTENT, 0, 0);
    RefreshControls();
    return S_OK;
}

void CAudioBufferPropertyPage::FormatSyncPoint(REFERENCE_TIME time, int delayMs, wchar_t* out, size_t chars)
{
    // From 100 ns units to whole seconds: 36610000000 gives 3661 s, and with a delay of 120 the
    // line reads "01:01:01 - +120ms". Points within the same second differ only in their delay.
    const long long seconds = time / 10000000;
    swprintf(out, chars, L"%02i:%02i:%02i - %+ims", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60),
             delayMs);
}

void CAudioBufferPropertyPage::RefreshControls()
{
    if (!m_buffer || !m_hwnd)
        return;
    int delay = 0;
    m_buffer->GetDelay(&delay);
    // A delay beyond 3000 ms leaves the slider at its end, while the field shows the full number.
    SendDlgItemMessageW(m_hwnd, IDC_AB_SLIDER, TBM_SETPOS, TRUE, delay);
    SetDlgItemInt(m_hwnd, IDC_AB_DELAY, UINT(delay), TRUE);
    HWND list = GetDlgItem(m_hwnd, IDC_AB_LIST);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    REFERENCE_TIME time = 0;
    int pointDelay = 0;
    // The first index the filter refuses ends the list, so no count is needed.
    for (int i = 0; m_buffer->GetSyncPoint(i, &time, &pointDelay) == S_OK; ++i) {
        wchar_t line[64];
        FormatSyncPoint(time, pointDelay, line, 64);
        // The list sorts its lines: each keeps the index of its entry.
        const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        // A failed insert returns a negative value and has no line to attach an index to.
        if (at >= 0)
            SendMessageW(list, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
}

void CAudioBufferPropertyPage::OnCommand(int id)
{
    if (!m_buffer)
        return;
    switch (id) {
    case IDC_AB_ZERO: m_buffer->SetDelay(0); break;
    case IDC_AB_SET: {
        wchar_t text[32] = L"";
        GetDlgItemTextW(m_hwnd, IDC_AB_DELAY, text, 32);
        wchar_t* end = nullptr;
        const long v = wcstol(text, &end, 10);
        // The number must fill the whole field: "-120" passes, while "12a" and an empty field do
        // not.
        if (end == text || *end != L'\0' || v < INT_MIN || v > INT_MAX)
            return; // not a number: nothing
        m_buffer->SetDelay(int(v));
        break;
    }
    case IDC_AB_ADD: {
        REFERENCE_TIME t = 0;
        int delay = 0;
        // The last sample's start before shifting, so the new point lies where the table lookup
        // will meet that sample.
        m_buffer->GetLastSampleTime(&t);
        m_buffer->GetDelay(&delay);
        m_buffer->AddSyncPoint(t, delay);
        break;
    }
    case IDC_AB_DELETE: {
        const LRESULT sel = SendDlgItemMessageW(m_hwnd, IDC_AB_LIST, LB_GETCURSEL, 0, 0);
        if (sel == LB_ERR)
            return;
        // Deleting moves the later entries down, so the stored indices are stale until
        // RefreshControls rebuilds the list.
        m_buffer->DeleteSyncPoint(int(SendDlgItemMessageW(m_hwnd, IDC_AB_LIST, LB_GETITEMDATA, WPARAM(sel), 0)));
        break;
    }
    case IDC_AB_SYNCMODE:
        m_buffer->SetMode(IsDlgButtonChecked(m_hwnd, IDC_AB_SYNCMODE) == BST_CHECKED ? TVX_AUDIOBUFFER_MODE_SYNCPOINTS
                                                                                     : TVX_AUDIOBUFFER_MODE_FIXED);
        // The mode changes neither the delay nor the points, so there is nothing to reread.
        return;
    default: return;
    }
    RefreshControls();
}

INT_PTR CAudioBufferPropertyPage::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // The notification code in the high word is not tested; controls without a case, such as the
    // delay field, end in the default branch.
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 1;
    case WM_HSCROLL:
        // The scroll code is the low word (the high word carries the position
        // of TB_THUMBPOSITION).
        if (LOWORD(wParam) == TB_THUMBPOSITION || LOWORD(wParam) == TB_ENDTRACK) {
            // The position is asked from the control, since TB_ENDTRACK carries none. The tracking
            // codes during a drag are ignored, so the delay does not change at every step.
            if (m_buffer)
                m_buffer->SetDelay(int(SendDlgItemMessageW(hwnd, IDC_AB_SLIDER, TBM_GETPOS, 0, 0)));
            RefreshControls();
        }
        return 1;
    default: return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
    }
}
