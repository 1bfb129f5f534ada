// The rules of a secondary display window that need no window system: the
// source kind and input a graph's capability words give, the typed channel
// number with its digit limit, and the sizing rule that keeps the window at
// the picture's aspect.
//
// Platform-free.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "DisplayGeometry.h"

// Source kinds of a sub window.
enum SubWindowKind {
    SUBKIND_NONE = 0,
    SUBKIND_ANALOG_INPUT = 1, // composite, S-Video or component, no tuner
    SUBKIND_ANALOG_TUNER = 2,
    SUBKIND_DIGITAL = 3,
    SUBKIND_SUBCHANNEL = 5, // another service of the main multiplex
    SUBKIND_PLAYBACK = 6,
};

// Capability-word bits the window reads.
constexpr int32_t kCaps0DigitalTuner = 0x100000;
constexpr int32_t kCaps0AnalogTuner = 0x200000;
constexpr int32_t kCaps1ConnectorMask = 0x780000;
constexpr int32_t kCaps1TunerConnector = 0x80000;
constexpr int32_t kCaps1CompositeConnector = 0x100000;
constexpr int32_t kCaps1SVideoConnector = 0x180000;
constexpr int32_t kCaps1ComponentConnector = 0x280000;

// Word 0 bits 4-7 and 12-15.
inline int CapsClass(int32_t caps0)
{
    return (caps0 >> 4) & 0xF;
}
inline int CapsDigitalClass(int32_t caps0)
{
    return (caps0 >> 12) & 0xF;
}
// A capture card's graph (classes 1 to 5).
inline bool IsCaptureClass(int32_t caps0)
{
    return CapsClass(caps0) >= 1 && CapsClass(caps0) <= 5;
}

struct SubWindowSource {
    int kind = SUBKIND_NONE;
    int input = -1; // 0 cable, 1 antenna, 2 digital, -1 none
};
// tunerKind: the context's tuner kind, taken by an analog input whose graph
// names no tuner input.
SubWindowSource SourceOfCaps(int32_t caps0, int32_t caps1, int tunerKind);

// The number a window's typed digits may have: 3 for inputs 0 to 2 (and
// playback graphs of class 8), 4 for a digital input whose reception system
// is satellite (GMC_SUBCHANNEL_FORWARD 2), 0 for other windows.
int SubWindowDigitLimit(int input, int32_t caps0, int receptionSystem);

// The channel number being typed into a window (Ctrl + digits).
class CDigitEntry {
public:
    void Reset(int limit)
    {
        m_strText.clear();
        m_nLimit = limit;
        m_nCount = limit;
    }
    struct Result {
        bool restartTimer = false; // the two-second timer starts
        bool tune = false;         // the number is complete: tune value
        int value = 0;
    };
    // One typed digit; maxChannel asks the graph for its highest channel
    // (false: no answer, the entry waits for more digits).
    Result Type(char digit, const std::function<bool(int*)>& maxChannel);
    // The two-second timer ran out: the number as typed.
    Result Expire();
    const std::string& Text() const { return m_strText; }
    int Count() const { return m_nCount; }
    int Limit() const { return m_nLimit; }
    int Value() const;

private:
    std::string m_strText;
    int m_nCount = 0, m_nLimit = 0;
};

// WM_SIZING: the dragged whole-window rectangle kept at height : width of
// 9:16 ("DisplayAspect" 1), 10:16 (2), else 3:4. edge: a WMSZ_ value.
DisplayRect SubWindowSizing(int edge, DisplayRect r, int displayAspect);
