// The faces the suite's windows ask for must draw real glyphs under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// GDI substitutes another font when it lacks the face asked for, so a valid handle proves little;
// each face is judged by the font really selected and by the pixels it draws.
TEST(Fonts, RequestedFacesDrawText)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr) << "no display";
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 200, 40);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    for (const char* face : {"Arial", "MS Sans Serif", "MS Shell Dlg", "Tahoma"}) {
        SCOPED_TRACE(face);
        HFONT font = CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        ASSERT_NE(font, nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm = {};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_GE(tm.tmHeight, 12);
        char got[LF_FACESIZE] = {};
        GetTextFaceA(dc, LF_FACESIZE, got);
        EXPECT_STRNE(got, "System");
        RECT r = {0, 0, 200, 40};
        // The bitmap is shared by the four faces, so it is cleared each time; otherwise the
        // previous face's pixels would be counted too.
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
        TextOutA(dc, 2, 2, "Telvix 123", 10);
        int dark = 0;
        // A red value below 96 also takes in the dark grey edges of smoothed glyphs.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                if (GetPixel(dc, x, y) == RGB(0, 0, 0) || GetRValue(GetPixel(dc, x, y)) < 96)
                    ++dark;
        EXPECT_GT(dark, 40) << "face " << got << " drew nothing";
        // A font still selected into a DC must not be deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}
