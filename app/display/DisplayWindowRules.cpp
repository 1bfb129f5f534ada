/*
 * Turns a graph's capability words into a source kind and input, limits the digits of a typed
 * channel number, collects those digits, and fits a dragged rectangle to the picture's aspect. The
 * functions work on their arguments alone; CDigitEntry is the one part that keeps state. It needs
 * Reset with a limit first, then takes digits through Type until a result says to tune, or Expire
 * ends the entry early.
 */
#include "DisplayWindowRules.h"

#include <cstdlib>

SubWindowSource SourceOfCaps(int32_t caps0, int32_t caps1, int tunerKind)
{
    SubWindowSource s;
    const int cls = CapsClass(caps0);
    if (cls == 6) {
        s.kind = SUBKIND_SUBCHANNEL, s.input = 2;
    } else if (cls == 7 || cls == 8) {
        s.kind = SUBKIND_PLAYBACK, s.input = -1;
    } else if (caps1 & kCaps1ConnectorMask) {
        s.kind = (caps1 & kCaps1ConnectorMask) == kCaps1TunerConnector ? SUBKIND_ANALOG_TUNER : SUBKIND_ANALOG_INPUT;
        const int inputBits = (caps0 >> 16) & 0xF;
        if (inputBits == 1)
            s.input = 1;
        else if (inputBits == 2)
            s.input = 0;
        else if (s.kind == SUBKIND_ANALOG_INPUT)
            s.input = tunerKind;
    } else if (caps0 & kCaps0DigitalTuner) {
        s.kind = SUBKIND_DIGITAL, s.input = 2;
    }
    return s;
}

int SubWindowDigitLimit(int input, int32_t caps0, int receptionSystem)
{
    if (input == 2)
        return receptionSystem == 2 ? 4 : 3;
    if ((input >= 0 && input <= 1) || CapsClass(caps0) == 8)
        return 3;
    return 0;
}

int CDigitEntry::Value() const
{
    return m_strText.empty() ? 0 : std::atoi(m_strText.c_str());
}

CDigitEntry::Result CDigitEntry::Type(char digit, const std::function<bool(int*)>& maxChannel)
{
    Result r;
    if (m_nLimit <= 0 || digit < '0' || digit > '9')
        return r;
    // Reset leaves the count at the limit, so the first digit lands here and begins a new number.
    if (m_nCount + 1 > m_nLimit) {
        m_strText.assign(1, digit);
        m_nCount = 1;
        r.restartTimer = true;
    } else {
        m_strText += digit;
        ++m_nCount;
    }
    if (m_nCount < m_nLimit && maxChannel) {
        // With a highest channel of 69, a typed 7 tunes at once, as 70 is too high; a 6 waits, as
        // 60 is possible.
        int highest = 0;
        // No further digit can follow when even one more would pass the top.
        if (maxChannel(&highest) && highest < Value() * 10)
            m_nCount = m_nLimit;
    }
    if (m_nCount >= m_nLimit) {
        r.tune = true;
        r.value = Value();
    }
    return r;
}

CDigitEntry::Result CDigitEntry::Expire()
{
    // A full count makes the next digit start afresh.
    m_nCount = m_nLimit;
    Result r;
    r.tune = true;
    r.value = Value();
    return r;
}

DisplayRect SubWindowSizing(int edge, DisplayRect r, int displayAspect)
{
    const int a = displayAspect == 1 ? 9 : displayAspect == 2 ? 10 : 3;
    const int b = displayAspect == 1 || displayAspect == 2 ? 16 : 4;
    switch (edge) {
    case 1: // left
    case 2: // right
    case 7: // bottom-left
    case 8: // bottom-right
        // At aspect 1 a width of 640 gives a height of 360.
        r.bottom = r.top + r.Width() * a / b;
        break;
    case 3: // top
    case 4: // top-left
    case 5: // top-right
    case 6: // bottom
        r.right = r.left + r.Height() * b / a;
        break;
    default: break;
    }
    return r;
}
