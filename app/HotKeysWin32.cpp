/*
 * Takes the scan codes from Windows and fills the hot-key table with them.
 */
#include "HotKeysWin32.h"

namespace tvx {

uint32_t CSystemKeyScanCodes::CharScanCode(char c)
{
    // OemKeyScan returns the shift state in the high word; the mask keeps only the scan code.
    return static_cast<uint32_t>(OemKeyScan(static_cast<WORD>(static_cast<unsigned char>(c)))) & 0xFFFF;
}

uint32_t CSystemKeyScanCodes::VirtualKeyScanCode(uint32_t vk)
{
    return MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
}

void BuildSystemHotKeyTable(CHotKeyTable& table, HKEY programKey)
{
    HKEY key = nullptr;
    // A missing or unopened key does not stop the table from being built.
    if (programKey &&
        RegCreateKeyExA(programKey, "HotKey", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        key = nullptr;
    CSystemKeyScanCodes scanCodes;
    table.AddBuiltInKeys(scanCodes);
    if (key)
        RegCloseKey(key);
}

} // namespace tvx
