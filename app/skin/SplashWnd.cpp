/*
 * Keeps a popup window hidden until a skin supplies a picture, then shows it centred and
 * translucent. The constructor makes the window, Show composes the skin's pictures into one memory
 * bitmap, and painting only copies that bitmap. The first picture fixes m_rect, which sizes both
 * the bitmap and the copy. BringToFront belongs after Show, because it does not make the window
 * visible itself.
 */
#include "SplashWnd.h"

#include "SkinGdi.h"
#include "SkinLogic.h"
#include "TvxWindows.h"

namespace {
constexpr UINT kIconId = 103;
constexpr UINT kFallbackDialogId = 101;
constexpr BYTE kOpacity = 200;
} // namespace

BEGIN_MESSAGE_MAP(CSplashWnd, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSplashWnd::CSplashWnd()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(kIconId));
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.lpszClassName = TVX_CLASS_SPLASH;
    // The 1 by 1 window at (1, 1) is a placeholder; Centre gives it its real size once a picture
    // is known.
    if (!RegisterWindowClass(wc) ||
        !CreateEx(0, TVX_CLASS_SPLASH, "", WS_POPUP | WS_BORDER | WS_SYSMENU, 1, 1, 1, 1, nullptr, nullptr))
        CDialog::Create(kFallbackDialogId, nullptr);
    if (m_hWnd && icon) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
}

CSplashWnd::~CSplashWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

void CSplashWnd::Centre(int w, int h, BOOL repaint)
{
    // On a 1024-wide screen a 400-wide picture starts at x = (1024 - 400) / 2 = 312.
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    MoveWindow(x, y, w, h, repaint);
}

int CSplashWnd::Show(const CSkinFile* skin)
{
    if (!m_hWnd || !skin)
        return 0;
    const CSkinPanel* panel = skin->FindPanel(SKIN_ID_SPLASH);
    if (!panel || panel->GetItemCount() <= 0)
        return 0;
    int lastW = 0, lastH = 0;
    for (int i = 0; i < panel->GetItemCount(); ++i) {
        const CSkinItem& item = *panel->GetItem(i);
        if (item.GetType() == SKIN_ITEM_REGION) {
            ApplySkinRegion(m_hWnd, item.GetRegion());
        } else if (item.GetType() == SKIN_ITEM_BITMAP && item.GetBitmap()) {
            const CSkinBitmap* b = item.GetBitmap();
            lastW = b->GetWidth();
            lastH = b->GetHeight();
            // Only the first picture sizes the window and bitmap; later ones are drawn at the same
            // origin and clipped to it.
            if (!m_pPicture) {
                m_rect = {0, 0, lastW, lastH};
                Centre(lastW, lastH, TRUE);
                CClientDC dc(m_hWnd);
                m_pPicture.reset(new CMemoryDC(&dc, &m_rect));
                if (!m_pPicture->IsValid())
                    m_pPicture.reset();
            }
            // A later picture overwrites an earlier one.
            if (m_pPicture)
                DrawSkinBitmap(*m_pPicture, 0, 0, b);
        } else if (item.GetType() == SKIN_ITEM_VALUES) {
            m_crSkin = SkinValueColour(item, 0);
            if (IsRectEmpty(&m_rect))
                m_rect = GetWindowRect();
            if (lastW > 0)
                Centre(lastW, lastH, FALSE);
        }
    }
    // The layered style has to be set before the opacity, since SetLayeredWindowAttributes fails
    // on a window without it. 200 of 255 is about 78 percent opaque.
    SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, GetExStyle() | WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    SetLayeredWindowAttributes(m_hWnd, 0, kOpacity, LWA_ALPHA);
    ShowWindow(SW_SHOW);
    return 1;
}

void CSplashWnd::BringToFront()
{
    if (!m_hWnd)
        return;
    DWORD self = GetCurrentThreadId();
    DWORD other = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    // The result is remembered so that only a successful attach is undone below.
    bool attached = other && other != self && AttachThreadInput(self, other, TRUE);
    SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
    BringWindowToTop(m_hWnd);
    // Sends WM_PAINT directly, so the picture appears without a running message loop.
    UpdateWindow();
    if (attached)
        AttachThreadInput(self, other, FALSE);
}

void CSplashWnd::OnPaint()
{
    CPaintDC dc(m_hWnd);
    if (m_pPicture)
        dc.BitBlt(0, 0, m_rect.right, m_rect.bottom, *m_pPicture, 0, 0, SRCCOPY);
}

void CSplashWnd::OnDestroy()
{
    m_pPicture.reset();
    Default();
}
