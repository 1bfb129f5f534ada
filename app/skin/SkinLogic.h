// Platform-free rules of the skinned controls: which strip row a button
// draws, how a slider keeps and maps its position, which digits a digit
// display shows. The window classes call these and only draw.
#pragma once

#include "SkinFile.h"

#include <cstdint>

// Rows of a button's image strip.
enum SkinButtonRowIndex {
    SKIN_ROW_NORMAL = 0,
    SKIN_ROW_PRESSED = 1,
    SKIN_ROW_HOVER = 2,
    SKIN_ROW_DISABLED = 3,
};

// Disabled wins over pressed, pressed over hover.
int SkinButtonRow(bool disabled, bool pressed, bool hover);

// Colour of a value item's values first..first+2 (low byte each) as 0x00BBGGRR.
uint32_t SkinValueColour(const CSkinItem& item, size_t first);

// Ranges, position and geometry of a slider or meter.
class CSkinSliderModel {
public:
    int m_nPos = 0;
    int m_nRangeMin = 0, m_nRangeMax = 100;
    int m_nAllowedMin = 0, m_nAllowedMax = 100;
    bool m_bVertical = false;
    bool m_bShowRange = false;
    // Control size W x H, margin m kept free at each end of the track, thumb size.
    int m_nWidth = 0, m_nHeight = 0, m_nMargin = 0;
    int m_nThumbWidth = 0, m_nThumbHeight = 0;

    // Stores the value clamped to the allowed range and returns it.
    int SetPos(int value);
    // Full and allowed range become (min, max); the position goes to min.
    // False (nothing changed) when max < min.
    bool SetRange(int min, int max);
    // Allowed range becomes (min, max); false (nothing changed) when max < min.
    bool SetLimits(int min, int max);

    // The value a mouse press at (x, y) asks for (not yet clamped).
    int ValueAt(int x, int y) const;
    // Top-left corner of the thumb for the current position.
    void ThumbOrigin(int& x, int& y) const;
    // Part of the track drawn from the highlighted row.
    SkinRect Highlight() const;

private:
    int64_t Track() const; // W - 2m - 1 (or H - 2m - 1)
    int64_t Steps() const; // range maximum - range minimum + 1
};

// First parameter of a slider's scroll notification: "thumb position" (4)
// in the low word, the low 16 bits of the position in the high word.
uint32_t SkinScrollParam(int pos);

// Digit i (0 = leftmost) of a display of `count` digits showing `value`;
// leading zeros are drawn, higher digits dropped, a negative value shows 0s.
int SkinDisplayDigit(int value, int count, int i);
