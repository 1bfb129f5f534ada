// What the Overlay Mixer stand-in does in place of overlay hardware: each
// frame (at most ten a second) is drawn on the screen inside the video
// window's rectangle wherever the screen shows the key colour, so a
// desktop painted in the key shows the video. Pixels it drew count as key
// until something else paints over them.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DsSync.h"

struct SimOverlayGeometry;

// Marks a pixel the last pass did not write.
constexpr uint32_t kSimOverlayNotWritten = 0xFF000000u;

// screen, written and frame hold count 0x00RRGGBB pixels of one rectangle:
// frame's pixel goes where screen has key or still what written holds;
// written records what each pixel got. The number of pixels written.
size_t SimOverlayCompose(uint32_t* screen, uint32_t* written, size_t count, const uint32_t* frame, uint32_t key);

class CSimOverlayPainter {
public:
    // The key handed out (painting starts) and the video window's owner.
    void SetKey(COLORREF key);
    void SetOwner(HWND owner);
    // One picture of the output's layout (24 or 32 bits).
    void Paint(const BYTE* picture, size_t size, const SimOverlayGeometry& g);

private:
    CCritSec m_cs;
    bool m_bKey = false;
    uint32_t m_key = 0;
    HWND m_owner = nullptr;
    DWORD m_dwLast = 0;
    RECT m_rcLast = {};
    std::vector<uint32_t> m_written;
};
