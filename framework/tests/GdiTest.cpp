// GDI wrappers free what they hold, and device contexts put back what was
// selected into them.
#include <gtest/gtest.h>

#include "Framework.h"
#include "GuiTest.h"

using namespace tvx::guitest;

// Checks when GDI handles die by letting wrappers go out of scope at an inner brace and then
// asking GDI itself about the handles kept outside. Owned objects must be gone, while a detached
// region lives on until it is deleted by hand. A device context must give back what was selected
// into it, whether the wrapper frees the context or was merely attached to it.
TEST(GdiObjects, FreeTheirHandles)
{
    ASSERT_TRUE(DisplayAvailable());
    HDC screen = GetDC(nullptr);
    LOGPALETTE pal = {0x300, 1, {{10, 20, 30, 0}}};
    HGDIOBJ handles[6];
    {
        CPen pen(PS_SOLID, 1, RGB(1, 2, 3));
        CBrush brush(RGB(4, 5, 6));
        CFont font;
        ASSERT_TRUE(font.CreateFont(-12, FW_BOLD, "Arial"));
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 8, 8));
        CRgn rgn;
        ASSERT_TRUE(rgn.CreateRectRgn(0, 0, 10, 10));
        CPalette palette;
        ASSERT_TRUE(palette.CreatePalette(&pal));
        HGDIOBJ made[6] = {pen.m_hObject,    brush.m_hObject, font.m_hObject,
                           bitmap.m_hObject, rgn.m_hObject,   palette.m_hObject};
        for (int i = 0; i < 6; ++i) {
            handles[i] = made[i];
            // GetObjectType gives 0 for a handle that names no object. Being nonzero here is what
            // makes the zeros after the scope mean something.
            EXPECT_NE(GetObjectType(handles[i]), 0u) << i;
        }
        EXPECT_EQ(bitmap.GetSize().cx, 8);
        EXPECT_FALSE(pen.CreatePen(PS_SOLID, 1, 0)); // holds one object
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(GetObjectType(handles[i]), 0u) << i;
    ReleaseDC(nullptr, screen);
}

TEST(GdiObjects, DetachedRegionOutlivesItsObject)
{
    HRGN handle;
    {
        CRgn rgn;
        ASSERT_TRUE(rgn.CreateEllipticRgn(0, 0, 20, 20));
        EXPECT_TRUE(rgn.PtInRegion(10, 10));
        // The point lies in the corner of the bounding box but outside the circle: about 12.7 from
        // the centre, with a radius of 10.
        EXPECT_FALSE(rgn.PtInRegion(1, 1));
        handle = static_cast<HRGN>(rgn.Detach());
    }
    EXPECT_EQ(GetObjectType(handle), static_cast<DWORD>(OBJ_REGION));
    DeleteObject(handle);
}

TEST(DeviceContext, PutsBackSelectionsBeforeItIsFreed)
{
    ASSERT_TRUE(DisplayAvailable());
    HDC screen = GetDC(nullptr);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 16, 16));
    CPen pen(PS_SOLID, 2, RGB(255, 0, 0));
    CPen pen2(PS_SOLID, 3, RGB(0, 255, 0));
    HGDIOBJ stockPen;
    {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(screen));
        stockPen = GetCurrentObject(dc, OBJ_PEN);
        dc.SelectObject(bitmap);
        EXPECT_EQ(dc.SelectObject(pen), stockPen);
        // The second selection returns the first pen, so restoring the stock pen means keeping the
        // result of the first call and not the latest one.
        EXPECT_EQ(dc.SelectObject(pen2), pen.m_hObject);
        dc.FillSolidRect(RECT{0, 0, 16, 16}, RGB(9, 8, 7));
        EXPECT_EQ(dc.GetPixel(3, 3), RGB(9, 8, 7));
    }
    // The bitmap left the freed context: another one can take it.
    HDC other = CreateCompatibleDC(screen);
    // GDI lets a bitmap be selected into one context at a time and returns null otherwise.
    EXPECT_NE(SelectObject(other, bitmap), nullptr);
    DeleteDC(other);

    // An attached context stays, with its own objects back in it.
    HDC outside = CreateCompatibleDC(screen);
    HGDIOBJ before = GetCurrentObject(outside, OBJ_PEN);
    {
        CDC dc;
        dc.Attach(outside);
        dc.SelectObject(pen);
    }
    EXPECT_EQ(GetCurrentObject(outside, OBJ_PEN), before);
    EXPECT_TRUE(DeleteDC(outside));
    ReleaseDC(nullptr, screen);
}
