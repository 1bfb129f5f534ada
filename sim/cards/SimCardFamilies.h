// The simulated card set: for each card family, the filters its driver
// exposes (category, FriendlyName) and the bus identity its device paths and
// device-instance keys carry; and the small text file that says which cards
// are installed. Platform-free.
#pragma once
#include <string>
#include <vector>

enum SimCategory {
    SIM_CAT_VIDEO_INPUT,
    SIM_CAT_AUDIO_INPUT,
    SIM_CAT_BDA_RECEIVER,
    SIM_CAT_BDA_TUNER,
    SIM_CAT_TV_TUNER,
    SIM_CAT_CROSSBAR,
    SIM_CAT_TV_AUDIO,
    SIM_CAT_ENCODER,
    SIM_CAT_KS_CAPTURE, // AM_KSCATEGORY_CAPTURE: every video capture filter is there too
    SIM_CAT_COUNT
};

// "{860BB310-5D01-11D0-BD3B-00A0C911CE86}" and so on.
const char* SimCategoryGuid(SimCategory category);

enum SimBus {
    SIM_BUS_PCI,
    SIM_BUS_USB
};

struct SimFilter {
    SimCategory category;
    std::string name;
    std::string reference; // last part of the device path
    bool child;            // on a child device named by the parent's ParentIdPrefix
};

struct SimCardFamily {
    const char* keyword; // as written in the card-set file
    SimBus bus;
    const char* hardwareId; // "ven_...&dev_..." or "vid_...&pid_..."
    std::vector<SimFilter> filters;
};

const std::vector<SimCardFamily>& SimCardFamilies();
// The composite USB device of an interface id ("vid_4a7e&pid_4000" of
// "vid_4a7e&pid_4000&mi_00"); empty for any other id.
std::string SimParentHardwareId(const SimCardFamily& family);
const SimCardFamily* FindSimCardFamily(const std::string& keyword);

// One installed card: its family, its slot number ("UINumber"; 0 writes
// none) and its position in the set, which keeps two cards of one family
// apart.
struct SimCard {
    const SimCardFamily* family = nullptr;
    unsigned slot = 0;
    unsigned ordinal = 0;
};

// Reads a card set: one "family slot" per line; blank lines and lines that
// start with '#' are skipped. False with a message naming the line for an
// unknown family, a missing or bad slot, extra words, or a slot that another
// card on the same bus already has.
bool ParseSimCardSet(const std::string& text, std::vector<SimCard>* cards, std::string* error);

// Names of one card's device instance and of the devices its filters show.
struct SimDeviceNames {
    std::string enumKey;        // below HKLM: SYSTEM\CurrentControlSet\Enum\PCI\<hardware id>\<instance>
    std::string parentIdPrefix; // "5&..." for the card's child devices
};
SimDeviceNames SimCardDeviceNames(const SimCard& card);

// "\\?\pci#<hardware id>#<instance>#{category}\<reference>"; a child
// filter's path carries the ParentIdPrefix in place of the instance.
std::string SimFilterDevicePath(const SimCard& card, const SimFilter& filter);
// The moniker's instance name under the category: the device path without
// its "\\?\" head and with '#' for the backslash (a key name has none).
std::string SimFilterInstanceName(const std::string& devicePath);

// What a simulated filter's device path tells: the card (hardware id and
// instance, the same for every filter of one card), its family and the
// filter's reference ("global", "crossbar", ...). False for a path of
// another shape or an unknown hardware id.
struct SimCardIdentity {
    std::string key; // "<hardware id>#<instance>", lower case
    const SimCardFamily* family = nullptr;
    std::string reference;
};
bool SimCardFromDevicePath(const std::string& devicePath, SimCardIdentity* identity);
