// What both hybrid captures share: the PCI path rule that finds the card's
// other filters.
#include <cstring>

#include "HybridCaptureParts.h"
#include "OSVersion.h"

namespace hybrid {

// Finds the card's instance key by taking the text between the first two '#' after "ven_1131",
// matched in lower case only. The output is emptied before the other checks, so a failure leaves
// no stale key, and a key that does not fit fails instead of being cut.
bool PciInstancePart(const wchar_t* pszDevicePath, int nOSVersion, char* pszOut, size_t cch)
{
    if (!pszOut || cch == 0)
        return false;
    pszOut[0] = '\0';
    if (!pszDevicePath || (nOSVersion != OSV_WIN2000 && nOSVersion != OSV_WINXP && nOSVersion != OSV_VISTA))
        return false;
    char path[1024];
    Narrow(pszDevicePath, path, sizeof(path));
    const char* hardwareId = std::strstr(path, "ven_1131");
    if (!hardwareId)
        return false;
    const char* first = std::strchr(hardwareId, '#');
    const char* second = first ? std::strchr(first + 1, '#') : nullptr;
    if (!second)
        return false;
    const size_t len = static_cast<size_t>(second - first - 1);
    if (len >= cch)
        return false;
    std::memcpy(pszOut, first + 1, len);
    pszOut[len] = '\0';
    return true;
}

} // namespace hybrid
