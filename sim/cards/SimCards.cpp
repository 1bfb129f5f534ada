/*
 * Turns a list of simulated cards into registry entries that device enumeration can find, and
 * reads them back as card identities. Installing first uninstalls, then registers the filter
 * classes and mapper categories, and finally writes each card's device instance, resets its shared
 * bus state and writes one moniker per filter. A marker value ties the parts together: the writers
 * set it on device, category and instance keys, and both the removal and the listing act only on
 * sub-keys that carry it. Every step reports failure through Fail, and nothing is rolled back, so
 * a failed install can leave part of the set behind.
 */
#include "SimCards.h"

#include "SimCardShared.h"

#include <algorithm>
#include <fstream>
#include <sstream>

const CLSID CLSID_TvxSimCardFilter = {0xE6858C46, 0x3B3E, 0x45DE, {0x90, 0x68, 0x33, 0xE4, 0xFC, 0x1B, 0xC8, 0xF2}};

namespace {

// Marks what the simulation wrote, so that uninstalling removes only that.
const char kMarker[] = "TelvixSimCard";
// This key path and the braced text below spell the same id as CLSID_TvxSimCardFilter, so the
// three must change together. The path is what gets registered and deleted; the braced text is
// what each moniker stores as its CLSID value.
const char kClassKey[] = "CLSID\\{E6858C46-3B3E-45DE-9068-33E4FC1BC8F2}";
const char kClassText[] = "{E6858C46-3B3E-45DE-9068-33E4FC1BC8F2}";
// The cards' "VampDeviceEnum Class", in the same library.
const char kVampClassKey[] = "CLSID\\{B8A9279E-C453-11D4-AD45-0060080BA634}";

// Always returns false, so callers can write "return Fail(...)" or "ok || Fail(...)". A null error
// is accepted and the text dropped. With rc 5 the message ends in " (error 5)"; with ERROR_SUCCESS
// the reason stands alone.
bool Fail(std::string* error, const std::string& why, LONG rc = ERROR_SUCCESS)
{
    if (error)
        *error = rc == ERROR_SUCCESS ? why : why + " (error " + std::to_string(rc) + ")";
    return false;
}

// The registry wants the byte count of a REG_SZ to include its terminator, hence size() + 1:
// "Both" is stored as 5 bytes.
LONG SetString(HKEY key, const char* name, const std::string& value)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

LONG SetDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Only the presence of the marker value counts, not its type or data. A key that cannot be opened
// counts as unmarked, so it is neither deleted nor listed.
bool IsMarked(HKEY parent, const std::string& sub)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const bool marked = RegQueryValueExA(key, kMarker, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return marked;
}

// Deletes the marked sub-keys of root\path; the key itself too when that
// leaves it empty and removeEmpty is set.
LONG DeleteMarkedChildren(HKEY root, const std::string& path, bool removeEmpty)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    // A missing key means there is nothing to remove, which lets uninstalling succeed on a prefix
    // that never had cards.
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS)
        return rc;
    // Names are collected first and deleted afterwards, because deleting during an enumeration by
    // index would shift the remaining sub-keys and skip some.
    std::vector<std::string> marked;
    char name[512];
    for (DWORD i = 0;; ++i) {
        // The call overwrites this with the length of the name it found, so the full buffer size
        // has to be set again on each pass.
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (IsMarked(key, name))
            marked.push_back(name);
    }
    // Each marked sub-key goes with everything below it. The first failure stops the loop and
    // becomes the result, and the parent key is then kept.
    for (const std::string& sub : marked) {
        rc = RegDeleteTreeA(key, sub.c_str());
        if (rc != ERROR_SUCCESS)
            break;
    }
    // Counts the sub-keys that remain, marked or not. One unmarked sibling is enough to keep the
    // parent; values in the parent are not considered.
    DWORD left = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &left, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS && removeEmpty && left == 0)
        RegDeleteKeyA(root, path.c_str());
    return rc;
}

// Writes one device entry under the category's Instance key. The key name is derived from the
// device path, so writing the same path again in the same category updates that entry instead of
// adding a second one.
bool WriteMoniker(SimCategory category, const char* friendlyName, const std::string& devicePath, std::string* error)
{
    const std::string path =
        std::string("CLSID\\") + SimCategoryGuid(category) + "\\Instance\\" + SimFilterInstanceName(devicePath);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return Fail(error, "cannot create HKCR\\" + path, rc);
    // From here each write runs only if the previous one succeeded, so rc keeps the first error
    // and the key is still closed on a single path.
    rc = SetString(key, "FriendlyName", friendlyName);
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, "CLSID", kClassText);
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, "DevicePath", devicePath);
    if (rc == ERROR_SUCCESS)
        rc = SetDword(key, kMarker, 1);
    // The pins with their mediums, as the filter mapper reads them.
    SimCardIdentity card;
    // A path that does not parse as a card's, as SimRegisterDevice may pass, is no error: the
    // device is simply written without FilterData. The same holds when a card yields no data for
    // this filter.
    if (rc == ERROR_SUCCESS && SimCardFromDevicePath(devicePath, &card)) {
        const std::vector<uint8_t> data = SimCardFilterData(card.reference, card.key);
        if (!data.empty())
            rc = RegSetValueExA(key, "FilterData", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
    }
    RegCloseKey(key);
    // On success the right-hand side is not evaluated, so error keeps whatever the caller had in
    // it.
    return rc == ERROR_SUCCESS || Fail(error, "cannot write HKCR\\" + path, rc);
}

// The analog device categories among the filter mapper's categories, so that
// its enumeration looks at the cards' tuners, crossbars and TV audio.
const char kMapperCategories[] = "CLSID\\{DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}\\Instance";

bool WriteMapperCategories(std::string* error)
{
    const struct {
        SimCategory category;
        const char* name;
    } categories[] = {
        {SIM_CAT_TV_TUNER, "TV Tuners"}, {SIM_CAT_CROSSBAR, "Analog Crossbars"}, {SIM_CAT_TV_AUDIO, "TV Audio"}};
    for (const auto& c : categories) {
        const std::string path = std::string(kMapperCategories) + "\\" + SimCategoryGuid(c.category);
        HKEY key = nullptr;
        // The open is only a test for existence. Installing has already removed marked categories,
        // so a key found here belongs to someone else; it is left untouched and unmarked, and
        // uninstalling will spare it.
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            continue; // the system's own
        }
        // rc carries a failure of either the creation or a later value to the one check after the
        // block. The key is closed only if it was created.
        LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        if (rc == ERROR_SUCCESS) {
            rc = SetString(key, "CLSID", SimCategoryGuid(c.category));
            if (rc == ERROR_SUCCESS)
                rc = SetString(key, "FriendlyName", c.name);
            if (rc == ERROR_SUCCESS)
                rc = SetDword(key, "Merit", 0x200000); // do not use
            if (rc == ERROR_SUCCESS)
                rc = SetDword(key, kMarker, 1);
            RegCloseKey(key);
        }
        if (rc != ERROR_SUCCESS)
            return Fail(error, "cannot write HKCR\\" + path, rc);
    }
    return true;
}

// Creates the hardware instance key that belongs to a card, which must have a family since it is
// dereferenced here; SimInstallCards checks that beforehand.
bool WriteDeviceInstance(const SimCard& card, std::string* error)
{
    const SimDeviceNames names = SimCardDeviceNames(card);
    HKEY key = nullptr;
    LONG rc =
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, names.enumKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return Fail(error, "cannot create HKLM\\" + names.enumKey, rc);
    rc = SetDword(key, kMarker, 1);
    // Slot 0 stands for no slot number, so UINumber is then left out rather than written as 0.
    if (rc == ERROR_SUCCESS && card.slot != 0)
        rc = SetDword(key, "UINumber", card.slot);
    if (rc == ERROR_SUCCESS && card.family->bus == SIM_BUS_PCI)
        rc = SetString(key, "ParentIdPrefix", names.parentIdPrefix);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return Fail(error, "cannot write HKLM\\" + names.enumKey, rc);
    // An interface of a composite USB device ("...&mi_00") has the device
    // itself as its parent, a key of its own.
    const std::string parent = SimParentHardwareId(*card.family);
    if (parent.empty())
        return true;
    // The parent gets the same instance name as the interface, taken from after the last backslash
    // of enumKey: a key ending in "\abc" gives "abc". It carries its own marker because
    // uninstalling visits the parent's path separately.
    const std::string parentKey =
        "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + parent + "\\" + names.enumKey.substr(names.enumKey.rfind('\\') + 1);
    rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, parentKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = SetDword(key, kMarker, 1);
        RegCloseKey(key);
    }
    return rc == ERROR_SUCCESS || Fail(error, "cannot write HKLM\\" + parentKey, rc);
}

// Points both class keys at one library. A null dllPath selects the library in the folder of the
// running program.
bool RegisterFilterClass(const wchar_t* dllPath, std::string* error)
{
    wchar_t module[MAX_PATH];
    if (!dllPath) {
        const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
        // 0 means the call failed, and a result of MAX_PATH means the path was cut off, so neither
        // can be used to find the folder.
        if (n == 0 || n >= MAX_PATH)
            return Fail(error, "cannot find the program's folder");
        wchar_t* slash = wcsrchr(module, L'\\');
        const wchar_t name[] = L"TelvixSimCard.dll";
        // The folder with its backslash plus the 17 characters of the name must stay below
        // MAX_PATH (260), which leaves room for the terminator. The longest folder part that
        // passes is 242 characters.
        if (!slash || (slash + 1 - module) + wcslen(name) >= MAX_PATH)
            return Fail(error, "program path too long");
        wcscpy(slash + 1, name);
        dllPath = module;
    }
    // Checked before either class key is created, so a missing library never ends up registered.
    if (GetFileAttributesW(dllPath) == INVALID_FILE_ATTRIBUTES)
        return Fail(error, "the card filter library is missing");
    for (const char* classKey : {kClassKey, kVampClassKey}) {
        HKEY key = nullptr;
        LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, (std::string(classKey) + "\\InprocServer32").c_str(), 0, nullptr,
                                  0, KEY_WRITE, nullptr, &key, nullptr);
        if (rc != ERROR_SUCCESS)
            return Fail(error, "cannot register the card classes", rc);
        // The null name sets the key's default value, where COM looks for the library path. The
        // size is in bytes, not characters, and includes the wide terminator.
        rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dllPath),
                            static_cast<DWORD>((wcslen(dllPath) + 1) * sizeof(wchar_t)));
        if (rc == ERROR_SUCCESS)
            rc = SetString(key, "ThreadingModel", "Both");
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return Fail(error, "cannot register the card classes", rc);
    }
    return true;
}

} // namespace

// Wine's ntdll exports wine_get_version and the one in Windows does not, so the export alone tells
// them apart. Installing, uninstalling and registering a device all depend on this test before
// they touch the registry.
bool SimRunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Can be repeated, since keys that are already gone count as success. It stops at the first
// failure, leaving the later groups in place for another attempt.
bool SimUninstallCards(std::string* error)
{
    if (!SimRunningUnderWine())
        return Fail(error, "the simulated cards are installed only into a Wine prefix");
    for (int c = 0; c < SIM_CAT_COUNT; ++c) {
        const std::string path = std::string("CLSID\\") + SimCategoryGuid(static_cast<SimCategory>(c)) + "\\Instance";
        // The Instance keys are shared with devices the simulation did not write, so they stay
        // even when they become empty.
        const LONG rc = DeleteMarkedChildren(HKEY_CLASSES_ROOT, path, false);
        if (rc != ERROR_SUCCESS)
            return Fail(error, "cannot remove the devices of HKCR\\" + path, rc);
    }
    // ERROR_SUCCESS is 0, so the branch is entered only on failure.
    if (const LONG rc = DeleteMarkedChildren(HKEY_CLASSES_ROOT, kMapperCategories, false))
        return Fail(error, "cannot remove the simulation's filter categories", rc);
    for (const SimCardFamily& family : SimCardFamilies()) {
        const std::string path = std::string("SYSTEM\\CurrentControlSet\\Enum\\") +
                                 (family.bus == SIM_BUS_USB ? "USB\\" : "PCI\\") + family.hardwareId;
        // Here the hardware id key itself goes too once its last instance is removed. Every known
        // family is visited, not just the installed ones, because the previous card set is not
        // recorded elsewhere.
        LONG rc = DeleteMarkedChildren(HKEY_LOCAL_MACHINE, path, true);
        const std::string parent = SimParentHardwareId(family);
        if (rc == ERROR_SUCCESS && !parent.empty())
            rc = DeleteMarkedChildren(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + parent, true);
        if (rc != ERROR_SUCCESS)
            return Fail(error, "cannot remove HKLM\\" + path, rc);
    }
    for (const char* classKey : {kClassKey, kVampClassKey}) {
        // The class keys carry no marker and are deleted whole, by their fixed ids.
        const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, classKey);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return Fail(error, "cannot unregister the card classes", rc);
    }
    return true;
}

// Adds to the installed set without clearing it. The entry is marked like any other, so the next
// install or uninstall removes it.
bool SimRegisterDevice(SimCategory category, const char* friendlyName, const std::string& devicePath,
                       std::string* error)
{
    if (!SimRunningUnderWine())
        return Fail(error, "the simulated cards are installed only into a Wine prefix");
    // The category is range-checked first because it is used to look up the GUID that forms the
    // key path.
    if (category < 0 || category >= SIM_CAT_COUNT || !friendlyName || devicePath.empty())
        return Fail(error, "bad device");
    return WriteMoniker(category, friendlyName, devicePath, error);
}

// The old set is removed before the new one is examined, so a failure further on, even for a card
// without a family, does not bring it back. The platform test happens inside SimUninstallCards.
bool SimInstallCards(const std::vector<SimCard>& cards, std::string* error, const wchar_t* dllPath)
{
    if (!SimUninstallCards(error))
        return false;
    if (!RegisterFilterClass(dllPath, error) || !WriteMapperCategories(error))
        return false;
    for (const SimCard& card : cards) {
        if (!card.family)
            return Fail(error, "a card without a family");
        if (!WriteDeviceInstance(card, error))
            return false;
        // A card installed anew starts from its family's bus file.
        SimCardIdentity id;
        // The identity that names the shared state is parsed from a device path, and the first
        // filter's path is enough to get it. A family without filters has no such path and skips
        // the reset.
        if (!card.family->filters.empty() &&
            SimCardFromDevicePath(SimFilterDevicePath(card, card.family->filters.front()), &id)) {
            CSimCardShared state;
            if (!state.Open(id, error) || !state.Reset(error))
                return false;
        }
        for (const SimFilter& filter : card.family->filters) {
            if (!WriteMoniker(filter.category, filter.name.c_str(), SimFilterDevicePath(card, filter), error))
                return false;
            // A capture driver's filter is a kernel-streaming capture device as well.
            if (filter.category == SIM_CAT_VIDEO_INPUT) {
                // The device path is computed from the changed copy, not reused from the original
                // filter, so that it is built for the category it is registered in.
                SimFilter ks = filter;
                ks.category = SIM_CAT_KS_CAPTURE;
                if (!WriteMoniker(ks.category, ks.name.c_str(), SimFilterDevicePath(card, ks), error))
                    return false;
            }
        }
    }
    return true;
}

// The file is read and parsed completely before anything is installed, so an unreadable or
// malformed file leaves the current cards in place.
bool SimInstallCardFile(const char* path, std::string* error, const wchar_t* dllPath)
{
    std::ifstream file(path ? path : "");
    if (!file)
        return Fail(error, std::string("cannot read ") + (path ? path : "(no file)"));
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<SimCard> cards;
    if (!ParseSimCardSet(text.str(), &cards, error))
        return false;
    return SimInstallCards(cards, error, dllPath);
}

// Rebuilds the card list from the registry alone, by parsing the DevicePath of every marked entry
// in all categories. Categories that cannot be opened and paths that are not a card's are passed
// over silently.
std::vector<SimCardIdentity> SimInstalledCards()
{
    std::vector<SimCardIdentity> cards;
    for (int c = 0; c < SIM_CAT_COUNT; ++c) {
        const std::string path = std::string("CLSID\\") + SimCategoryGuid(static_cast<SimCategory>(c)) + "\\Instance";
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        char name[512];
        for (DWORD i = 0;; ++i) {
            DWORD chars = sizeof name;
            if (RegEnumKeyExA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            if (!IsMarked(key, name))
                continue;
            char devicePath[1024] = {};
            // One byte is held back so that the zeroed buffer stays terminated.
            DWORD size = sizeof devicePath - 1;
            SimCardIdentity id;
            if (RegGetValueA(key, name, "DevicePath", RRF_RT_REG_SZ, nullptr, devicePath, &size) == ERROR_SUCCESS &&
                SimCardFromDevicePath(devicePath, &id)) {
                // A card with several filters shows up once per filter, often in different
                // categories; its key is what identifies it, so only the first sighting is kept.
                const bool known = std::any_of(cards.begin(), cards.end(),
                                               [&](const SimCardIdentity& other) { return other.key == id.key; });
                if (!known)
                    cards.push_back(id);
            }
        }
        RegCloseKey(key);
    }
    // Discovery order depends on the categories, so sorting by key is what gives
    // SimFindInstalledCard a stable meaning for "the second card".
    std::sort(cards.begin(), cards.end(),
              [](const SimCardIdentity& a, const SimCardIdentity& b) { return a.key < b.key; });
    return cards;
}

bool SimFindInstalledCard(const std::string& name, SimCardIdentity* card)
{
    const size_t colon = name.find(':');
    // Without a colon, npos makes substr take the whole name, and nth stays 1.
    const std::string family = name.substr(0, colon);
    unsigned nth = 1;
    if (colon != std::string::npos) {
        const std::string n = name.substr(colon + 1);
        // At most three digits are accepted, so stoul can neither throw nor overflow; "hybrid:",
        // "hybrid:x" and "hybrid:1000" are all refused.
        if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos)
            return false;
        nth = static_cast<unsigned>(std::stoul(n));
    }
    for (const SimCardIdentity& c : SimInstalledCards()) {
        // The && makes nth count down only on cards of the wanted family. For "hybrid:2" the first
        // hybrid brings it to 1 and the second to 0, which is the match. For "hybrid:0" the first
        // decrement wraps to a huge number, so nothing matches.
        if (family == c.family->keyword && --nth == 0) {
            *card = c;
            return true;
        }
    }
    return false;
}
