// Skinned sliders, the signal meter and digit displays of the LCD panel.
// Their pictures are copied out of the skin once, into strips; painting only
// copies from the strips.
#pragma once

#include <memory>

#include "Controls.h"
#include "MemoryDC.h"
#include "SkinFile.h"
#include "SkinLogic.h"

// Horizontal slider with a thumb (the seek slider); base of the vertical
// slider and the meter.
class CSkinSlider : public CStatic {
public:
    ~CSkinSlider() override;
    virtual int LoadSkin(const CSkinFile* skin);

    // Position = value clamped to the allowed range; notify posts the
    // parent a scroll notification with it.
    void SetPos(int value, BOOL notify);
    // Full and allowed range become (min, max), then SetPos(min, notify).
    void SetRange(int min, int max, BOOL notify = FALSE);
    // Allowed range becomes (min, max), refused when max < min; with notify, SetPos(min, notify).
    void SetLimits(int min, int max, BOOL notify);
    void SetShowRange(BOOL show)
    {
        m_model.m_bShowRange = show != FALSE;
        Invalidate(FALSE);
    }

    int GetPos() const { return m_model.m_nPos; }
    int GetRangeMin() const { return m_model.m_nRangeMin; }
    int GetRangeMax() const { return m_model.m_nRangeMax; }
    int GetAllowedMin() const { return m_model.m_nAllowedMin; }
    int GetAllowedMax() const { return m_model.m_nAllowedMax; }
    int GetMouseState() const { return m_nMouseState; }
    const CSkinSliderModel& GetModel() const { return m_model; }

protected:
    int LoadVertical(const CSkinFile* skin);
    void PressAt(POINT pt);

    int m_nMouseState = 1;
    CSkinSliderModel m_model;
    std::unique_ptr<CMemoryDC> m_pTrack;
    std::unique_ptr<CMemoryDC> m_pThumb;
    RECT m_rect = {};
    RECT m_rcThumb = {};
    COLORREF m_crKey = 0;

    void OnLButtonDown(UINT flags, POINT pt);
    void OnLButtonUp(UINT flags, POINT pt);
    void OnMouseMove(UINT flags, POINT pt);
    void OnPaint();
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    void OnEnable(BOOL enable);
    void OnDestroy();
    LRESULT OnNcHitTest(POINT) { return HTCLIENT; }
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

// Vertical slider without a thumb picture (the volume slider).
class CSkinVertSlider : public CSkinSlider {
public:
    int LoadSkin(const CSkinFile* skin) override { return LoadVertical(skin); }
};

// Vertical, without a thumb, deaf to the mouse (the signal meter).
class CSkinMeter : public CSkinSlider {
public:
    int LoadSkin(const CSkinFile* skin) override { return LoadVertical(skin); }

protected:
    void OnLButtonDown(UINT, POINT) {}
    void OnLButtonUp(UINT, POINT) {}
    void OnMouseMove(UINT, POINT) {}
    DECLARE_MESSAGE_MAP()
};

// A row of digits drawn from the skin's digit picture over the parent's
// background (time and channel displays).
class CSkinPicture : public CStatic {
public:
    ~CSkinPicture() override;
    // A hidden child static with control id 0xFFFF until LoadSkin shows it.
    BOOL Create(int digits, int skinId, CWnd* parent);
    // background: the parent's picture, whose part under the display is kept.
    virtual int LoadSkin(const CSkinFile* skin, CDC* background);
    void SetValue(int value);
    void SetDigitCount(int n)
    {
        m_nDigits = n;
        Invalidate(FALSE);
    }
    int GetValue() const { return m_nValue; }
    int GetDigitCount() const { return m_nDigits; }

protected:
    BOOL MakeComposition(int w, int h, CDC* background);

    int m_nDigits = 1;
    int m_nX = 0, m_nY = 0, m_nWidth = 0;
    int m_nValue = 0;
    std::unique_ptr<CMemoryDC> m_pDigits;
    std::unique_ptr<CMemoryDC> m_pCompose;
    RECT m_rcCell = {};
    int m_nSkinId = 0;
    COLORREF m_crKey = RGB(0, 0, 255);

    void OnPaint();
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// A text line in its own font over the parent's background.
class CSkinText : public CSkinPicture {
public:
    BOOL Create(int skinId, CWnd* parent) { return CSkinPicture::Create(0, skinId, parent); }
    int LoadSkin(const CSkinFile* skin, CDC* background) override;
    void SetText(const char* text);

protected:
    CString m_strText;
    int m_nCharWidth = 5, m_nCharHeight = 10;
    COLORREF m_crText = 0x373737;
    CFont m_font;

    void OnPaint();
    DECLARE_MESSAGE_MAP()
};
