// CPiPLayout: where the secondary display windows stand. It remembers the
// free (popup) windows' screen rectangles and the docked windows' places in
// the main window, computes the places of n windows beside or inside the
// main window, and keeps the free places across runs in the registry key
// "PiP" (one REG_QWORD "%02d" a window). The store and the work area come
// from outside, so the rules here need no window system.
//
// Platform-free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "DisplayGeometry.h"

// The "PiP" key as CPiPLayout reads and writes it.
class IPiPStore {
public:
    virtual ~IPiPStore() = default;
    // The data of every value the open-for-reading key holds, in the store's
    // order (values that cannot be read are left out); empty without a key.
    virtual std::vector<std::vector<uint8_t>> ReadValues() = 0;
    // Deletes the whole key; false when it could not be deleted.
    virtual bool DeleteKey() = 0;
    // Opens the existing key with full access; false when it cannot.
    virtual bool OpenKey() = 0;
    // The name of the value at index 0 of the open key; false when none is left.
    virtual bool FirstValueName(std::string* name) = 0;
    virtual bool DeleteValue(const std::string& name) = 0;
    // Creates (or opens) the key with full access.
    virtual bool CreateKey() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool WriteQword(const std::string& name, uint64_t value) = 0;
    virtual void CloseKey() = 0;
};

// The rectangle of one stored value: low double word right << 16 | bottom,
// high double word left << 16 | top (16 bits each, unsigned).
uint64_t PackPiPRect(const DisplayRect& r);
DisplayRect UnpackPiPRect(uint64_t value);

class CPiPLayout {
public:
    // Loads the free list from the store (none: empty lists).
    explicit CPiPLayout(IPiPStore* store = nullptr);
    CPiPLayout(const CPiPLayout&) = delete;
    CPiPLayout& operator=(const CPiPLayout&) = delete;

    // The desktop's work area, when known (clamping and the side of the free
    // layout depend on it).
    void SetWorkArea(const DisplayRect& area)
    {
        m_WorkArea = area;
        m_bWorkArea = true;
    }
    void ForgetWorkArea() { m_bWorkArea = false; }

    // Writes the free list back to the store and frees the lists.
    void Save();

    // rects: the sub windows' rectangles in order (screen coordinates when
    // free, the main window's client coordinates when docked), already cut
    // to "PIPSubWinNum"; reference: the main window's video frame (docked).
    // An empty list forgets both lists. The count stored.
    int Remember(const std::vector<DisplayRect>& rects, bool docked, const DisplayRect& reference);
    // Cuts the free list to n entries or extends it with {0, 0, 320, 240}.
    void SetCount(int n);
    static void Clear(std::vector<DisplayRect>& list) { list.clear(); }
    // The places of n windows: docked inside R (the main video frame in the
    // main window's client coordinates), else beside R (the main window's
    // screen rectangle). Null for n < 1 or an empty R.
    const std::vector<DisplayRect>* ComputeLayout(int n, bool docked, const DisplayRect& R, bool maximised = false);
    // Into the work area, at 320 x 240 when too small or too large.
    DisplayRect ClampToWorkArea(DisplayRect r) const;

    std::vector<DisplayRect> m_Free;
    std::vector<DisplayRect> m_Computed;
    std::vector<DisplayRect> m_Docked;
    DisplayRect m_Reference;

private:
    IPiPStore* m_pStore;
    DisplayRect m_WorkArea;
    bool m_bWorkArea = false;
};

// The program-wide mask of open dialogs and the bit a dialog holds in it.
extern uint32_t g_dwOpenDialogs;

class CDialogGuard {
public:
    CDialogGuard() = default;
    CDialogGuard(const CDialogGuard&) = delete;
    CDialogGuard& operator=(const CDialogGuard&) = delete;
    ~CDialogGuard() { g_dwOpenDialogs &= ~m_dwBits; }
    // The bits among these that were already set (non-zero: the dialog is
    // open elsewhere); the guard keeps them only when none was.
    uint32_t Acquire(uint32_t bits)
    {
        const uint32_t taken = g_dwOpenDialogs & bits;
        g_dwOpenDialogs |= bits;
        m_dwBits = taken ? 0 : bits;
        return taken;
    }
    uint32_t Bits() const { return m_dwBits; }

private:
    uint32_t m_dwBits = 0;
};
