// Off-screen surfaces and transparent drawing, on memory contexts.
#include "MemoryDC.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255), kRed = RGB(255, 0, 0), kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

// A memory context holding a screen-compatible bitmap of w x h.
struct Surface {
    CDC dc;
    CBitmap bitmap;
    Surface(int w, int h, COLORREF fill)
    {
        CClientDC screen(nullptr);
        dc.CreateCompatibleDC(screen);
        // The bitmap is made to match the screen, not the new memory context, which starts with a
        // one-pixel monochrome bitmap and would yield a surface without colours.
        bitmap.CreateCompatibleBitmap(screen, w, h);
        dc.SelectObject(bitmap);
        RECT rc = {0, 0, w, h};
        dc.FillSolidRect(rc, fill);
    }
};

// 4 x 2: key, red, black, key / blue x 4.
struct Source : Surface {
    Source() : Surface(4, 2, kBlue)
    {
        // The base class has already filled everything with blue, so only the top row is
        // overwritten and the second row stays blue.
        SetPixel(dc, 0, 0, kKey);
        SetPixel(dc, 1, 0, kRed);
        SetPixel(dc, 2, 0, kBlack);
        SetPixel(dc, 3, 0, kKey);
    }
};

} // namespace

TEST(DrawTransparentBitmap, KeyPixelsLeaveTheDestination)
{
    // An explicit key, and key 0 taking the top-left pixel's colour, give the same picture.
    for (COLORREF key : {kKey, COLORREF(0)}) {
        // Both surfaces are rebuilt for each key, so the second pass can't succeed on pixels left
        // by the first.
        Source src;
        Surface dst(6, 4, kGreen);
        // The 4 x 2 source lands at (1, 1) and covers x 1 to 4, y 1 to 2. Source pixel (1, 0),
        // red, is therefore expected at (2, 1).
        DrawTransparentBitmap(&dst.dc, 1, 1, 0, 0, &src.dc, 0, 0, key); // 0 x 0: the whole source
        EXPECT_EQ(dst.dc.GetPixel(1, 1), kGreen) << key;
        EXPECT_EQ(dst.dc.GetPixel(2, 1), kRed) << key;
        EXPECT_EQ(dst.dc.GetPixel(3, 1), kBlack) << key; // black is drawn, not transparent
        EXPECT_EQ(dst.dc.GetPixel(4, 1), kGreen) << key;
        for (int x = 1; x <= 4; ++x)
            EXPECT_EQ(dst.dc.GetPixel(x, 2), kBlue) << key;
        // Both corners lie outside the covered block and show that nothing spills past it.
        EXPECT_EQ(dst.dc.GetPixel(0, 0), kGreen);
        EXPECT_EQ(dst.dc.GetPixel(5, 3), kGreen);
    }
}

TEST(DrawTransparentBitmap, PartOfTheSourceAndColoursRestored)
{
    Source src;
    Surface dst(6, 4, kGreen);
    // Two unusual colours, so that finding them again afterwards can't be a coincidence with a
    // context's defaults or with colours used for masking.
    dst.dc.SetBkColor(RGB(1, 2, 3));
    dst.dc.SetTextColor(RGB(4, 5, 6));
    // Takes 3 x 1 pixels from source (1, 0): red, black and key.
    DrawTransparentBitmap(&dst.dc, 0, 0, 3, 1, &src.dc, 1, 0, kKey);
    EXPECT_EQ(dst.dc.GetPixel(0, 0), kRed);
    EXPECT_EQ(dst.dc.GetPixel(1, 0), kBlack);
    EXPECT_EQ(dst.dc.GetPixel(2, 0), kGreen);
    // A height taken from the whole source would have put blue here.
    EXPECT_EQ(dst.dc.GetPixel(0, 1), kGreen);
    EXPECT_EQ(GetBkColor(dst.dc), RGB(1, 2, 3));
    EXPECT_EQ(GetTextColor(dst.dc), RGB(4, 5, 6));
}

TEST(DrawTransparentBitmap, SourceWithoutABitmapDrawsNothing)
{
    Surface dst(4, 4, kGreen);
    dst.dc.SetBkColor(RGB(9, 9, 9));
    CDC empty;
    CClientDC screen(nullptr);
    // The context must be valid, so that the missing bitmap is the only reason for drawing
    // nothing.
    ASSERT_TRUE(empty.CreateCompatibleDC(screen));
    DrawTransparentBitmap(&dst.dc, 0, 0, 0, 0, &empty, 0, 0, 0);
    DrawTransparentBitmap(&dst.dc, 0, 0, 0, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(dst.dc.GetPixel(0, 0), kGreen);
    EXPECT_EQ(GetBkColor(dst.dc), RGB(9, 9, 9));
}

TEST(CMemoryDC, DrawsAtTheTargetsCoordinatesAndCopiesBack)
{
    Surface target(10, 10, RGB(255, 255, 255));
    target.dc.SetBkColor(kBlue);
    {
        RECT rc = {2, 2, 6, 6};
        // The inner scope ends the life of mem before the last checks, because the copy to the
        // target happens in its destructor.
        CMemoryDC mem(&target.dc, &rc, nullptr, TRUE);
        ASSERT_TRUE(mem.IsValid());
        // Filled with the target's background colour, addressed in target coordinates.
        EXPECT_EQ(mem.GetPixel(2, 2), kBlue);
        RECT dot = {3, 3, 4, 4};
        mem.FillSolidRect(dot, kRed);
        EXPECT_EQ(target.dc.GetPixel(3, 3), RGB(255, 255, 255)); // not before destruction
    }
    EXPECT_EQ(target.dc.GetPixel(3, 3), kRed);
    // Blue at a pixel the test never drew shows that the whole rectangle is copied back, its
    // background fill included.
    EXPECT_EQ(target.dc.GetPixel(2, 2), kBlue);
    EXPECT_EQ(target.dc.GetPixel(7, 7), RGB(255, 255, 255));
}

TEST(CMemoryDC, CoversTheClipBoxWithoutARectangleAndCopiesABackground)
{
    Surface target(8, 5, kGreen);
    Surface background(8, 5, kRed);
    {
        // With no rectangle the size comes from the target's clip box, here the full 8 x 5 bitmap.
        // The final FALSE turns off the copy back.
        CMemoryDC mem(&target.dc, nullptr, &background.dc, FALSE);
        ASSERT_TRUE(mem.IsValid());
        EXPECT_EQ(mem.GetRect().right, 8);
        EXPECT_EQ(mem.GetRect().bottom, 5);
        EXPECT_EQ(mem.GetPixel(7, 4), kRed);
    }
    EXPECT_EQ(target.dc.GetPixel(1, 1), kGreen); // no copy back
}
