// The picture shown in the middle of the screen while TelvixDTV starts:
// skin panel 13, semi-transparent, shaped by the skin's region.
#pragma once

#include <memory>

#include "Dialog.h"
#include "MemoryDC.h"
#include "SkinFile.h"

class CSplashWnd : public CDialog {
public:
    // Creates the hidden window of class "Class of Telvix splash" (or the
    // empty dialog 101 when that fails).
    CSplashWnd();
    ~CSplashWnd() override;

    // 1 when shown; 0 without a skin or skin panel 13 (the window stays hidden).
    int Show(const CSkinFile* skin);
    // Brings the shown splash to the front and paints it at once, borrowing
    // the foreground window's input queue for the moment.
    void BringToFront();
    const RECT& GetPictureRect() const { return m_rect; }

protected:
    void Centre(int w, int h, BOOL repaint);

    std::unique_ptr<CMemoryDC> m_pPicture;
    RECT m_rect = {};
    COLORREF m_crSkin = 0;

    void OnPaint();
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
