/*
 * Creates the window that carries the video, as a child of the display window or as a popup when
 * there is none, and passes recorder errors on to the display.
 */
#include "ProxyWnd.h"

#include "App.h"
#include "Resource.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

BEGIN_MESSAGE_MAP(CProxyWnd, CWnd)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_TVX_PVR_DUMP_ERROR, OnPvrDumpError)
END_MESSAGE_MAP()

CProxyWnd::CProxyWnd(CWnd* display)
{
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(IDI_TELVIXDTV));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = TVX_CLASS_PROXY;
    RegisterWindowClass(wc);
    if (display && display->m_hWnd) {
        // Set before CreateEx, so a message handled during creation already finds its target.
        m_hDisplay = display->m_hWnd;
        CreateEx(0, TVX_CLASS_PROXY, TVX_TITLE_PROXY, WS_CHILD | WS_CLIPSIBLINGS, 100, 100, 300, 200, display->m_hWnd,
                 nullptr);
        if (m_hWnd)
            ::SetParent(m_hWnd, display->m_hWnd);
    } else {
        CreateEx(0, TVX_CLASS_PROXY, TVX_TITLE_PROXY, WS_POPUP | WS_CLIPSIBLINGS | WS_SYSMENU, 100, 100, 300, 200,
                 nullptr, nullptr);
    }
}

CProxyWnd::~CProxyWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

LRESULT CProxyWnd::OnPvrDumpError(WPARAM wParam, LPARAM lParam)
{
    // Posting returns at once, so the sender does not wait for the display window's handler;
    // without a display the error is dropped.
    if (m_hDisplay)
        ::PostMessageA(m_hDisplay, WM_TVX_PVR_DUMP_ERROR, wParam, lParam);
    return 0;
}
