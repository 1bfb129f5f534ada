// The hot-key table filled with the scan codes of the current keyboard layout.
#pragma once
#include <windows.h>

#include "HotKeys.h"

namespace tvx {

class CSystemKeyScanCodes : public IKeyScanCodes {
public:
    uint32_t CharScanCode(char c) override;
    uint32_t VirtualKeyScanCode(uint32_t vk) override;
};

// Opens (or creates) the program key's empty "HotKey" sub-key, appends the
// built-in rows and closes the key again; nothing is read from it, so the
// table is the same at every start.
void BuildSystemHotKeyTable(CHotKeyTable& table, HKEY programKey);

} // namespace tvx
