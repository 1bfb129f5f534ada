/*
 * Keys video onto the desktop: a pass copies the screen under the video window, replaces the
 * pixels that show the key or the previous pass's own output, and puts the rectangle back. Paint
 * draws nothing until SetKey has been called and SetOwner has given a live window; all three take
 * the same lock. What was drawn is remembered from pass to pass, and holds only for the rectangle
 * it was recorded with.
 */
#include "OverlayPainter.h"

#include <cstdlib>
#include <cstring>

#include "OverlayMixer.h"

namespace {

constexpr DWORD kPaintIntervalMs = 100;

// COLORREF keeps red in its lowest byte, a 32-bit DIB pixel keeps blue there, so the ends swap:
// RGB(16, 0, 32) is 0x200010 as a COLORREF and becomes 0x100020.
uint32_t PixelOf(COLORREF c)
{
    return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

// The picture scaled into w x h 0x00RRGGBB pixels, top row first.
bool ScaledPixels(const BYTE* picture, size_t size, const SimOverlayGeometry& g, int w, int h,
                  std::vector<uint32_t>& out)
{
    if (g.bits != 24 && g.bits != 32)
        return false;
    // Rows are padded to four bytes: three 24-bit pixels take 9 bytes but 12 in memory.
    const size_t row = (static_cast<size_t>(g.width) * g.bits + 31) / 32 * 4;
    const LONG rows = std::abs(g.height);
    if (g.width <= 0 || rows == 0 || row * rows > size)
        return false;
    out.resize(static_cast<size_t>(w) * h);
    const size_t bytes = g.bits / 8;
    for (int y = 0; y < h; ++y) {
        LONG sy = static_cast<LONG>(static_cast<int64_t>(y) * rows / h);
        if (g.height > 0)
            sy = rows - 1 - sy; // bottom-up
        const BYTE* in = picture + row * sy;
        for (int x = 0; x < w; ++x) {
            const BYTE* p = in + bytes * static_cast<size_t>(static_cast<int64_t>(x) * g.width / w);
            out[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
        }
    }
    return true;
}

} // namespace

size_t SimOverlayCompose(uint32_t* screen, uint32_t* written, size_t count, const uint32_t* frame, uint32_t key)
{
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t s = screen[i] & 0xFFFFFF;
        // The marker has its top byte set while s is masked to 24 bits, so an unwritten pixel can
        // match only through the key.
        if (s == key || s == written[i]) {
            screen[i] = written[i] = frame[i] & 0xFFFFFF;
            ++n;
        } else {
            // Forgotten for good: if the old colour reappears here later, it is not taken for
            // video.
            written[i] = kSimOverlayNotWritten;
        }
    }
    return n;
}

void CSimOverlayPainter::SetKey(COLORREF key)
{
    CAutoLock lock(&m_cs);
    m_bKey = true;
    m_key = PixelOf(key);
}

void CSimOverlayPainter::SetOwner(HWND owner)
{
    CAutoLock lock(&m_cs);
    m_owner = owner;
}

void CSimOverlayPainter::Paint(const BYTE* picture, size_t size, const SimOverlayGeometry& g)
{
    CAutoLock lock(&m_cs);
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x60 it is
    // 112 ms.
    if (!m_bKey || !m_owner || !IsWindow(m_owner) || now - m_dwLast < kPaintIntervalMs)
        return;
    m_dwLast = now;
    // The renderer's window inside its owner: where the overlay would show.
    HWND video = GetWindow(m_owner, GW_CHILD);
    RECT r = {};
    GetWindowRect(video ? video : m_owner, &r);
    const RECT screenRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    IntersectRect(&r, &r, &screenRect);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    // The records are by position in the rectangle, so a move or resize makes them meaningless;
    // after it only key pixels are drawn.
    if (!EqualRect(&r, &m_rcLast)) {
        m_rcLast = r;
        m_written.assign(static_cast<size_t>(w) * h, kSimOverlayNotWritten);
    }
    std::vector<uint32_t> frame;
    if (!ScaledPixels(picture, size, g, w, h, frame))
        return;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // Negative height puts the top row first, matching the order of frame and m_written.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mem && dib && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        // GDI may batch the copy; it must be finished before the bits are read directly.
        GdiFlush();
        if (SimOverlayCompose(static_cast<uint32_t*>(bits), m_written.data(), m_written.size(), frame.data(), m_key))
            BitBlt(screen, r.left, r.top, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
    }
    if (dib)
        DeleteObject(dib);
    if (mem)
        DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}
