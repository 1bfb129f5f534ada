/*
 * Works out places for small secondary windows and keeps the free ones between runs. The
 * constructor fills m_Free from the store, Remember replaces the free or the docked list,
 * ComputeLayout builds m_Computed from the matching list plus default places, and Save writes
 * m_Free back and empties the three lists. A layout that is to use remembered places therefore has
 * to be computed before Save. The work area, when known, bounds the free places both when they are
 * handed out and when they are stored.
 */
#include "PiPLayout.h"

#include <cstdio>
#include <utility>

uint32_t g_dwOpenDialogs = 0;

uint64_t PackPiPRect(const DisplayRect& r)
{
    const uint32_t low = (uint32_t(r.right & 0xFFFF) << 16) | uint32_t(r.bottom & 0xFFFF);
    const uint32_t high = (uint32_t(r.left & 0xFFFF) << 16) | uint32_t(r.top & 0xFFFF);
    return (uint64_t(high) << 32) | low;
}

DisplayRect UnpackPiPRect(uint64_t value)
{
    const uint32_t low = uint32_t(value), high = uint32_t(value >> 32);
    DisplayRect r;
    r.left = int(high >> 16), r.top = int(high & 0xFFFF);
    r.right = int(low >> 16), r.bottom = int(low & 0xFFFF);
    return r;
}

CPiPLayout::CPiPLayout(IPiPStore* store) : m_pStore(store)
{
    if (!store)
        return;
    for (const std::vector<uint8_t>& data : store->ReadValues()) {
        // Only the 8-byte form is a rectangle.
        if (data.size() != 8)
            continue;
        // Lowest byte first: F0 00 40 01 and four zero bytes build 0x014000F0, which unpacks to
        // right 320 and bottom 240.
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | data[size_t(i)];
        m_Free.push_back(UnpackPiPRect(value));
    }
}

void CPiPLayout::Save()
{
    if (m_pStore) {
        if (!m_pStore->DeleteKey() && m_pStore->OpenKey()) {
            // A value that cannot go would come back at index 0 for ever:
            // the first failed delete ends the clean-up, the writes below
            // then replace what they can by name.
            std::string name;
            while (m_pStore->FirstValueName(&name) && m_pStore->DeleteValue(name)) {}
        }
        if (!m_pStore->IsOpen())
            m_pStore->CreateKey();
        if (m_pStore->IsOpen()) {
            for (size_t i = 0; i < m_Free.size(); ++i) {
                m_Free[i] = ClampToWorkArea(m_Free[i]);
                char name[16];
                std::snprintf(name, sizeof(name), "%02d", int(i));
                m_pStore->WriteQword(name, PackPiPRect(m_Free[i]));
            }
        }
        m_pStore->CloseKey();
    }
    Clear(m_Free);
    Clear(m_Computed);
    Clear(m_Docked);
}

int CPiPLayout::Remember(const std::vector<DisplayRect>& rects, bool docked, const DisplayRect& reference)
{
    if (rects.empty()) {
        Clear(m_Free);
        Clear(m_Docked);
        return 0;
    }
    std::vector<DisplayRect>& target = docked ? m_Docked : m_Free;
    target = rects;
    if (docked)
        m_Reference = reference;
    return int(rects.size());
}

void CPiPLayout::SetCount(int n)
{
    if (n < 0)
        n = 0;
    if (int(m_Free.size()) > n)
        m_Free.resize(size_t(n));
    DisplayRect fresh;
    fresh.right = 320, fresh.bottom = 240;
    while (int(m_Free.size()) < n)
        m_Free.push_back(fresh);
}

const std::vector<DisplayRect>* CPiPLayout::ComputeLayout(int n, bool docked, const DisplayRect& R, bool maximised)
{
    const int w = R.Width(), h = R.Height();
    if (n < 1 || w <= 0 || h <= 0)
        return nullptr;
    // The result points at this member: the next successful call overwrites it and Save empties
    // it, while a null return leaves it alone.
    Clear(m_Computed);
    if (docked) {
        // In 48ths of R a cell takes 12 and a gap 4. With R = {0, 0, 960, 480} cells are 240 x 120
        // and the first stands at (680, 20). The walk goes down to y 340, left to x 40, up to y 20
        // and right to x 360: eight cells in a ring, and the ninth falls on the first again.
        const int cw = 12 * w / 48, ch = 12 * h / 48, gx = 4 * w / 48, gy = 4 * h / 48;
        int x = R.right + 2 * (R.left - R.right) / 48 - cw, y = R.top + 2 * h / 48;
        enum {
            kDown,
            kLeft,
            kUp,
            kRight
        } direction = kDown;
        const int refW = m_Reference.Width(), refH = m_Reference.Height();
        for (int i = 0; i < n; ++i) {
            DisplayRect r;
            r.left = x, r.top = y, r.right = x + cw, r.bottom = y + ch;
            // Remembered places count just when there is one for each window; otherwise the list
            // is dropped and the ring is used.
            if (int(m_Docked.size()) == n) {
                const DisplayRect& e = m_Docked[size_t(i)];
                if (e.left != x || e.top != y) {
                    auto place = [&](int left, int top) {
                        r.left = left, r.top = top, r.right = left + cw, r.bottom = top + ch;
                    };
                    // The window gets the current cell size in each case. A remembered one of that
                    // size keeps its origin; if both sides differ the origin is scaled: left 100
                    // from a frame 480 wide becomes 200 in one of 960, plus 1 when not maximised.
                    // One differing side leaves the ring place.
                    if (e.Width() == cw && e.Height() == ch) {
                        place(e.left, e.top);
                    } else if (e.Width() != cw && e.Height() != ch && refW > 0 && refH > 0) {
                        // Scaled from the frame the places were remembered in;
                        // without one (zero size) the window keeps its place.
                        const int bump = maximised ? 0 : 1;
                        place(w * e.left / refW + bump, h * e.top / refH + bump);
                    }
                }
            } else {
                Clear(m_Docked);
            }
            if (direction == kRight && x + 2 * cw > R.right)
                direction = kDown;
            if (direction == kDown && y + 2 * ch > R.bottom)
                direction = kLeft;
            if (direction == kLeft && x - cw < R.left)
                direction = kUp;
            if (direction == kUp && y - ch < R.top)
                direction = kRight;
            switch (direction) {
            case kDown: y += ch + gy; break;
            case kLeft: x -= cw + gx; break;
            case kUp: y -= ch + gy; break;
            case kRight: x += cw + gx; break;
            }
            m_Computed.push_back(r);
        }
        return &m_Computed;
    }
    int dx = w / 6, dy = h / 6;
    int baseX = R.right, baseY = R.top;
    // With R's centre right of the work area's, the cascade goes left. R from 600 to 1200 gives
    // base 200 and width 400, so the first window ends at R's left edge.
    if (m_bWorkArea && (m_WorkArea.left + m_WorkArea.right) / 2 < (R.left + R.right) / 2) {
        baseX = R.left + 2 * (R.left - R.right) / 3;
        dx = -dx;
    }
    for (int i = 0; i < n; ++i) {
        if (i < int(m_Free.size())) {
            // Stored places may lie off today's desktop.
            m_Computed.push_back(ClampToWorkArea(m_Free[size_t(i)]));
            continue;
        }
        DisplayRect r;
        const int rw = w - 2 * (w / 6), rh = h - 2 * (h / 6);
        r.left = baseX + i * dx, r.top = baseY + i * dy;
        r.right = r.left + rw, r.bottom = r.top + rh;
        m_Computed.push_back(ClampToWorkArea(r));
    }
    return &m_Computed;
}

DisplayRect CPiPLayout::ClampToWorkArea(DisplayRect r) const
{
    if (!m_bWorkArea)
        return r;
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    const DisplayRect& a = m_WorkArea;
    // The replacement size grows from the top left corner. The shifts below move without resizing:
    // left 900 with width 320 in an area ending at 1024 moves to 704. Right and bottom come last
    // and win when the area is smaller than the rectangle.
    if (r.Width() < 100 || r.Width() > a.Width() || r.Height() < 100 || r.Height() > a.Height()) {
        r.right = r.left + 320;
        r.bottom = r.top + 240;
    }
    auto shift = [&](int dx, int dy) { r.left += dx, r.right += dx, r.top += dy, r.bottom += dy; };
    if (r.left < a.left)
        shift(a.left - r.left, 0);
    if (r.top < a.top)
        shift(0, a.top - r.top);
    if (r.right > a.right)
        shift(a.right - r.right, 0);
    if (r.bottom > a.bottom)
        shift(0, a.bottom - r.bottom);
    return r;
}
