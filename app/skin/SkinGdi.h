// Turns the reader's portable regions and images into window-system regions
// and screen-compatible bitmaps, and draws them. Consumers always get copies:
// deleting the skin never deletes a region or bitmap a window still uses.
#pragma once

#include <windows.h>

#include "Gdi.h"
#include "SkinFile.h"

// A new region from the item's region data; null when there is none or the
// window system refuses it. The caller owns it (or hands it to SetWindowRgn).
HRGN CreateSkinRegion(const CSkinRegion* region);
// Makes the window's region a copy of the item's (no region when it has none).
void ApplySkinRegion(HWND wnd, const CSkinRegion* region);

// A bitmap compatible with the screen; images of up to 8 bits per pixel are
// realised through a logical palette of their colour table. FALSE when there
// is no image or the window system refuses it.
BOOL CreateSkinBitmap(CBitmap& bitmap, const CSkinBitmap* image);
// Copies the w x h top-left area of the image (0: its full size) to (x, y).
BOOL DrawSkinBitmap(HDC dc, int x, int y, const CSkinBitmap* image, int w = 0, int h = 0);

// The hand cursor as the class cursor of the control's window class (shared
// with every window of that class).
void SetClassHandCursor(HWND wnd);
