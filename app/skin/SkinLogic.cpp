/*
 * Computes what the skinned controls show, without touching a window. The slider model keeps a
 * position within an allowed range, maps mouse points to values with ValueAt and positions back to
 * pixels with ThumbOrigin and Highlight. Sizes, margin and orientation must be set before those
 * mappings mean anything; products are taken in 64 bits.
 */
#include "SkinLogic.h"

int SkinButtonRow(bool disabled, bool pressed, bool hover)
{
    if (disabled)
        return SKIN_ROW_DISABLED;
    if (pressed)
        return SKIN_ROW_PRESSED;
    if (hover)
        return SKIN_ROW_HOVER;
    return SKIN_ROW_NORMAL;
}

// Values 0x10, 0x20, 0x30 give 0x302010. Values the item lacks count as 0.
uint32_t SkinValueColour(const CSkinItem& item, size_t first)
{
    return (item.GetValue(first) & 0xFF) | ((item.GetValue(first + 1) & 0xFF) << 8) |
           ((item.GetValue(first + 2) & 0xFF) << 16);
}

int CSkinSliderModel::SetPos(int value)
{
    if (value > m_nAllowedMax)
        value = m_nAllowedMax;
    if (value < m_nAllowedMin)
        value = m_nAllowedMin;
    m_nPos = value;
    return m_nPos;
}

bool CSkinSliderModel::SetRange(int min, int max)
{
    // An empty range has no track to map onto: refused like such limits.
    if (max < min)
        return false;
    m_nRangeMin = m_nAllowedMin = min;
    m_nRangeMax = m_nAllowedMax = max;
    // Comes after the allowed range is stored, because SetPos clamps to it.
    SetPos(min);
    return true;
}

bool CSkinSliderModel::SetLimits(int min, int max)
{
    if (max < min)
        return false;
    m_nAllowedMin = min;
    m_nAllowedMax = max;
    // The position is left as it is, even outside the new limits, until the next SetPos.
    return true;
}

int64_t CSkinSliderModel::Track() const
{
    // Distance between the first and last pixel of the track: width 101 and margin 10 give 80,
    // from pixel 10 to 90. A control too small for its margins gives 0 or less.
    return static_cast<int64_t>(m_bVertical ? m_nHeight : m_nWidth) - 2 * static_cast<int64_t>(m_nMargin) - 1;
}

int64_t CSkinSliderModel::Steps() const
{
    // SetRange keeps the maximum at or above the minimum; the guard covers
    // fields set directly.
    int64_t r = static_cast<int64_t>(m_nRangeMax) - m_nRangeMin + 1;
    return r > 0 ? r : 1;
}

int CSkinSliderModel::ValueAt(int x, int y) const
{
    // A vertical slider grows upwards, so its distance is taken from the bottom edge.
    int64_t e = m_bVertical ? static_cast<int64_t>(m_nHeight) - y - 1 : x;
    int64_t extent = m_bVertical ? m_nHeight : m_nWidth;
    if (e < m_nMargin)
        return m_nRangeMin;
    if (e > extent - m_nMargin - 1)
        return m_nRangeMax;
    int64_t track = Track();
    if (track <= 0)
        return m_nRangeMin;
    // Measured from the range minimum (the program's ranges start at 0).
    return static_cast<int>(m_nRangeMin + (e - m_nMargin) * (static_cast<int64_t>(m_nRangeMax) - m_nRangeMin) / track);
}

void CSkinSliderModel::ThumbOrigin(int& x, int& y) const
{
    // Measured from the range minimum, so the thumb stays on its track for
    // any range (the program's ranges start at 0).
    int64_t along = Track() * (static_cast<int64_t>(m_nPos) - m_nRangeMin) / Steps();
    if (m_bVertical) {
        x = m_nWidth / 2 - m_nThumbWidth / 2;
        y = static_cast<int>(m_nHeight - m_nMargin - 1 - along - m_nThumbHeight / 2);
    } else {
        x = static_cast<int>(m_nMargin + along - m_nThumbWidth / 2);
        y = m_nHeight / 2 - m_nThumbHeight / 2;
    }
}

SkinRect CSkinSliderModel::Highlight() const
{
    // With nothing limited, the lit part runs from the low end of the control through the whole
    // thumb.
    if (!m_bShowRange && m_nAllowedMin == m_nRangeMin && m_nAllowedMax == m_nRangeMax) {
        int tx, ty;
        ThumbOrigin(tx, ty);
        if (m_bVertical)
            return {0, ty, m_nWidth, m_nHeight};
        return {0, 0, tx + m_nThumbWidth, m_nHeight};
    }
    int64_t track = Track(), steps = Steps();
    int64_t span = track * (static_cast<int64_t>(m_nAllowedMax) - m_nAllowedMin) / steps;
    if (m_bVertical) {
        int64_t top = m_nHeight - m_nMargin - 1 - track * (static_cast<int64_t>(m_nAllowedMax) - m_nRangeMin) / steps;
        return {0, static_cast<int32_t>(top), m_nWidth, static_cast<int32_t>(top + span)};
    }
    // Otherwise the lit part is the allowed range: 20 to 60 of 0 to 100, with track 80 and margin
    // 10, starts at 10 + 15 = 25 and spans 80 * 40 / 101 = 31 pixels.
    int64_t left = m_nMargin + track * (static_cast<int64_t>(m_nAllowedMin) - m_nRangeMin) / steps;
    return {static_cast<int32_t>(left), 0, static_cast<int32_t>(left + span), m_nHeight};
}

uint32_t SkinScrollParam(int pos)
{
    return (static_cast<uint32_t>(pos & 0xFFFF) << 16) | 4u;
}

int SkinDisplayDigit(int value, int count, int i)
{
    if (value < 0 || i < 0 || i >= count)
        return 0;
    unsigned v = static_cast<unsigned>(value);
    // Drops the digits to the right of place i. For 1234 in three places, i = 0 divides twice to
    // 12 and shows 2, so the display reads 234.
    for (int k = count - 1 - i; k > 0 && v; --k)
        v /= 10;
    return static_cast<int>(v % 10);
}
