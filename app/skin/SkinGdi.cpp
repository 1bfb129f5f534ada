/*
 * Converts decoded skin items into GDI objects and draws them. Regions go through ExtCreateRegion
 * and pictures through CreateDIBitmap, both fed from aligned copies of the stored bytes.
 * DrawSkinBitmap builds a temporary bitmap at each call, so controls draw a picture once into a
 * surface of their own and paint from that.
 */
#include "SkinGdi.h"

#include <cstring>
#include <vector>

HRGN CreateSkinRegion(const CSkinRegion* region)
{
    if (!region)
        return nullptr;
    const std::vector<uint8_t>& data = region->GetData();
    // An aligned copy: the data sits at any offset of the file image.
    std::vector<uint32_t> aligned((data.size() + 3) / 4);
    memcpy(aligned.data(), data.data(), data.size());
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(aligned.data()));
}

void ApplySkinRegion(HWND wnd, const CSkinRegion* region)
{
    HRGN rgn = CreateSkinRegion(region);
    // On success the system owns the region, so it is deleted here only when the call fails. A
    // null region removes the window's present one.
    if (!SetWindowRgn(wnd, rgn, TRUE) && rgn)
        DeleteObject(rgn);
}

BOOL CreateSkinBitmap(CBitmap& bitmap, const CSkinBitmap* image)
{
    if (!image)
        return FALSE;
    const std::vector<uint8_t>& file = image->GetFile();
    std::vector<uint32_t> info((image->GetInfoSize() + 3) / 4);
    memcpy(info.data(), file.data() + 14, image->GetInfoSize());
    const BITMAPINFO* bi = reinterpret_cast<const BITMAPINFO*>(info.data());

    HDC screen = GetDC(nullptr);
    HPALETTE palette = nullptr, old = nullptr;
    // Only images of up to 8 bits have a palette size. They cannot carry bit masks, so their
    // colour table directly follows the header, at 14 + biSize.
    if (int n = image->GetPaletteSize()) {
        std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
        LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(n);
        const uint8_t* table = file.data() + 14 + bi->bmiHeader.biSize;
        for (int i = 0; i < n; ++i) {
            // The file's order is blue, green, red.
            lp->palPalEntry[i].peRed = table[4 * i + 2];
            lp->palPalEntry[i].peGreen = table[4 * i + 1];
            lp->palPalEntry[i].peBlue = table[4 * i];
            lp->palPalEntry[i].peFlags = 0;
        }
        palette = CreatePalette(lp);
        if (palette) {
            // Selected and realised before CreateDIBitmap, which maps the image's colours through
            // the palette of this DC.
            old = SelectPalette(screen, palette, FALSE);
            RealizePalette(screen);
        }
    }
    HBITMAP h =
        CreateDIBitmap(screen, &bi->bmiHeader, CBM_INIT, file.data() + image->GetPixelOffset(), bi, DIB_RGB_COLORS);
    if (palette) {
        // A palette must be out of the DC before it can be deleted.
        SelectPalette(screen, old, FALSE);
        DeleteObject(palette);
    }
    ReleaseDC(nullptr, screen);
    return h ? bitmap.Attach(h) : FALSE;
}

BOOL DrawSkinBitmap(HDC dc, int x, int y, const CSkinBitmap* image, int w, int h)
{
    CBitmap bitmap;
    if (!CreateSkinBitmap(bitmap, image))
        return FALSE;
    CDC source;
    if (!source.CreateCompatibleDC(dc))
        return FALSE;
    source.SelectObject(bitmap);
    // Nothing is scaled: a smaller w or h cuts the picture off at the right or bottom.
    return BitBlt(dc, x, y, w ? w : image->GetWidth(), h ? h : image->GetHeight(), source, 0, 0, SRCCOPY);
}

void SetClassHandCursor(HWND wnd)
{
    SetClassLongPtrA(wnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursor(nullptr, IDC_HAND)));
}
