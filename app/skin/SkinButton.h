// Skinned owner-drawn push buttons: one look (CSkinButton), one look per
// state switched by the owner (CSkinStateButton), or frames of different
// sizes and shapes (CSkinFrameButton, the LCD panel's status icons). A
// button's control id is its command id and the id of its skin panel; its
// picture strip holds the rows normal, pressed, hover and disabled.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"
#include "MemoryDC.h"
#include "SkinFile.h"

class CSkinButton : public CButton {
public:
    ~CSkinButton() override;

    // 1 when skinned; 0 without a skin panel for the button or when its
    // strip cannot be made. Without a skin the button becomes a plain push button.
    int LoadSkin(const CSkinFile* skin);
    // Takes another skinned button's shape, place, size and pictures.
    int LoadSkinFrom(CSkinButton* other);
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    BOOL IsSkinned() const { return m_pStrip != nullptr; }
    COLORREF GetSkinColour() const { return m_crSkin; }
    // The row the button draws now (it also follows the mouse by itself).
    void SetHover(int hover);

protected:
    // Steps shared by every kind: plain style without a skin, hand cursor,
    // the panel of the control id (null when missing or empty).
    const CSkinPanel* BeginSkin(const CSkinFile* skin);
    void MakePlain();
    // At the first picture: the button takes its size; false when the strip cannot be made.
    BOOL StartStrip(int w, int h);
    void ApplyValues(const CSkinItem& item);
    // Regions and values as every button takes them; each picture goes to `picture`
    // (FALSE stops with 0). 0 without a skin panel.
    int WalkSkin(const CSkinFile* skin, const std::function<BOOL(const CSkinItem&, const CSkinBitmap&)>& picture);
    static std::unique_ptr<CMemoryDC> MakeSurface(HWND wnd, int w, int h);

    int m_nHover = 0;
    std::unique_ptr<CMemoryDC> m_pStrip;
    RECT m_rect = {};
    COLORREF m_crSkin = 0;

    void OnMouseMove(UINT flags, POINT pt);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    void OnDestroy();
    void OnSetFocus(HWND);
    void OnKillFocus(HWND) {}
    DECLARE_MESSAGE_MAP()
};

class CSkinStateButton : public CSkinButton {
public:
    void SetStateCount(int n) { m_nStates = n; }
    int GetStateCount() const { return m_nStates; }
    int LoadSkin(const CSkinFile* skin);
    int LoadSkinFrom(CSkinStateButton* other);
    // Nonzero when state i is shown; 0 when i is not below the state count or the strips are missing.
    int SetState(int i);
    // The state last shown.
    int GetState() const { return m_nState; }

protected:
    std::unique_ptr<CMemoryDC> m_pStateStrip;
    int m_nStates = 1;
    int m_nState = 0;

    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CSkinFrameButton : public CSkinButton {
public:
    ~CSkinFrameButton() override;
    void SetFrameCount(int n)
    {
        if (n >= 1)
            m_nFrames = n;
    }
    int LoadSkin(const CSkinFile* skin);
    // i when frame i is shown; -1 when i is not below the frame count or the strips are missing.
    int SetFrame(int i);

protected:
    std::unique_ptr<CMemoryDC> m_pFrameStrip;
    std::vector<HRGN> m_FrameRegions;
    std::vector<RECT> m_FrameRects;
    int m_nFrames = 1;

    void FreeFrames();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CSkinToolTip : public CToolTipCtrl {
public:
    ~CSkinToolTip() override;
    // The window is a tool of its own (by handle), subclassed by the tooltip
    // so that it sees the window's mouse messages, owned by its parent.
    BOOL AddTool(CWnd* wnd, const char* text);
};
