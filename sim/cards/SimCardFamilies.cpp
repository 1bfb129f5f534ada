/*
 * Describes the simulated cards as data and derives their device identities from it. One table,
 * built on first use, gives a family's keyword, bus, hardware id and filters; a card set text is
 * parsed into cards that point into that table. From a card's family, slot and ordinal come its
 * instance id, registry key and device paths, and a device path can be turned back into family,
 * card key and filter reference. Cards keep raw pointers to table entries, so the table must stay
 * in place and unchanged once built.
 */
#include "SimCardFamilies.h"

#include <cctype>
#include <cstdio>
#include <sstream>

const char* SimCategoryGuid(SimCategory category)
{
    // The rows are indexed by SimCategory, so their order must follow the enumerators; a new
    // category needs its row at the same position. A value outside the range gives an empty
    // string.
    static const char* const guids[SIM_CAT_COUNT] = {
        "{860BB310-5D01-11D0-BD3B-00A0C911CE86}", // video input devices
        "{33D9A762-90C8-11D0-BD43-00A0C911CE86}", // audio input devices
        "{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}", // BDA receiver components
        "{71985F48-1CA1-11D3-9CC8-00C04F7971E0}", // BDA network tuners
        "{A799A800-A46D-11D0-A18C-00A02401DCD4}", // TV tuners
        "{A799A801-A46D-11D0-A18C-00A02401DCD4}", // crossbars
        "{A799A802-A46D-11D0-A18C-00A02401DCD4}", // TV audio
        "{19689BF6-C384-48FD-AD51-90E58C79F70B}", // encoders
        "{65E8773D-8F56-11D0-A3B9-00A0C9223196}", // kernel-streaming capture
    };
    return category >= 0 && category < SIM_CAT_COUNT ? guids[category] : "";
}

namespace {

// The analog front end every tuner card shows: capture, crossbar, TV audio
// and tuner, each a filter of its own.
std::vector<SimFilter> Analog(const std::string& capture, const std::string& xbar, const std::string& audio,
                              const std::string& tuner)
{
    // The third field is the reference that ends the filter's device path and tells one filter of
    // a card from another. The last field marks a filter that hangs on a child device, which gets
    // a different form of path.
    return {{SIM_CAT_VIDEO_INPUT, capture, "global", false},
            {SIM_CAT_CROSSBAR, xbar, "crossbar", false},
            {SIM_CAT_TV_AUDIO, audio, "tvaudio", false},
            {SIM_CAT_TV_TUNER, tuner, "tvtuner", false}};
}

// The BDA side: receiver (digital capture) and network tuner.
std::vector<SimFilter> Digital(const std::string& receiver, const std::string& tuner, bool childTuner = false)
{
    // Only the tuner can sit on a child device; the receiver stays on the card itself.
    return {{SIM_CAT_BDA_RECEIVER, receiver, "bdacapture", false}, {SIM_CAT_BDA_TUNER, tuner, "bdatuner", childTuner}};
}

// The first list is taken by value, so appending changes a copy and the filters of a come before
// those of b.
std::vector<SimFilter> Join(std::vector<SimFilter> a, const std::vector<SimFilter>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

SimFilter AudioCapture(const std::string& name)
{
    return {SIM_CAT_AUDIO_INPUT, name, "audio", false};
}

// The PCI boards whose filters are named "<board> Capture", "<board> Xbar",
// "<board> TV Audio", "<board> TV Tuner", "<board> Digital Capture" and
// "<board> <tuner>".
std::vector<SimFilter> Board(const std::string& board, const std::string& tuner, bool childTuner = false)
{
    // Board("Zentavo DVB-T", "DVBT Tuner") gives six filters, from "Zentavo DVB-T Capture" to
    // "Zentavo DVB-T DVBT Tuner".
    return Join(Analog(board + " Capture", board + " Xbar", board + " TV Audio", board + " TV Tuner"),
                Digital(board + " Digital Capture", board + " " + tuner, childTuner));
}

// The USB analog devices: capture, "<model> Crossbar", "<model> TvAudio",
// "<model> TvTuner" and the separate "<model> Audio Capture"; with a digital
// part "<model> Digital Video" and "<model> DTV Tuner".
std::vector<SimFilter> UsbDevice(const std::string& model, const std::string& capture, bool digital)
{
    // An analog-only model gets five filters; the digital part appends two more, for seven.
    std::vector<SimFilter> filters = Join(Analog(capture, model + " Crossbar", model + " TvAudio", model + " TvTuner"),
                                          {AudioCapture(model + " Audio Capture")});
    return digital ? Join(filters, Digital(model + " Digital Video", model + " DTV Tuner")) : filters;
}

SimFilter Encoder(const std::string& name)
{
    return {SIM_CAT_ENCODER, name, "encoder", false};
}

// A family's position feeds CardTag, so inserting or reordering entries changes the instance ids
// of the families after it. Keywords and hardware ids must stay unique, because the lookups return
// the first match.
std::vector<SimCardFamily> MakeFamilies()
{
    std::vector<SimCardFamily> f;
    // PCI cards on the maker's hybrid bridge.
    f.push_back({"tv", SIM_BUS_PCI, "ven_1131&dev_7130&subsys_c9004a7e&rev_01",
                 Analog("Zentavo TV Capture", "Zentavo TV Xbar", "Zentavo TV Audio", "Zentavo TV Tuner")});
    f.push_back(
        {"dvbt", SIM_BUS_PCI, "ven_1131&dev_7133&subsys_c9014a7e&rev_01", Board("Zentavo DVB-T", "DVBT Tuner")});
    f.push_back({"hybrid", SIM_BUS_PCI, "ven_1131&dev_7134&subsys_c9004a7e&rev_01",
                 Board("Zentavo Hybrid A+DVB-T", "DVBT Tuner")});
    // Two tuners: the analog half and the digital half are two devices of one card.
    f.push_back(
        {"dual", SIM_BUS_PCI, "ven_1131&dev_7133&subsys_c1004a7e&rev_01", Board("Zentavo Dual A+DVB-T", "DVBT Tuner")});
    f.push_back({"bdaanalog", SIM_BUS_PCI, "ven_1131&dev_7134&subsys_c2004a7e&rev_01",
                 Join(Analog("Zentavo BDA Analog Capture", "Zentavo BDA Analog Xbar", "Zentavo BDA Analog TV Audio",
                             "Zentavo BDA Analog TV Tuner"),
                      Digital("Zentavo BDA Digital Capture", "Zentavo BDA DVBT Tuner"))});
    // The analog part alone, on the K350's subsystem.
    f.push_back({"analogbda", SIM_BUS_PCI, "ven_1131&dev_7130&subsys_c9034a7e&rev_01",
                 Analog("Zentavo BDA Analog Capture", "Zentavo BDA Analog Xbar", "Zentavo BDA Analog TV Audio",
                        "Zentavo BDA Analog TV Tuner")});
    f.push_back({"k310", SIM_BUS_PCI, "ven_1131&dev_7130&subsys_c1014a7e&rev_01",
                 Join(Analog("Zentavo K310 BDA Analog Capture", "Zentavo BDA Analog Xbar",
                             "Zentavo BDA Analog TV Audio", "Zentavo BDA Analog TV Tuner"),
                      Digital("Zentavo K310 BDA Digital Capture", "Zentavo K310 BDA DVBT Tuner"))});
    f.push_back({"k350", SIM_BUS_PCI, "ven_1131&dev_7134&subsys_c9034a7e&rev_01",
                 Join(Analog("Zentavo K350 BDA Analog Capture", "Zentavo K350 BDA Analog Xbar",
                             "Zentavo K350 BDA Analog TV Audio", "Zentavo K350 BDA Analog TV Tuner"),
                      Digital("Zentavo K350 BDA Digital Capture", "Zentavo K350 BDA DVBT Tuner"))});
    f.push_back({"wseries", SIM_BUS_PCI, "ven_1131&dev_7130&subsys_c3004a7e&rev_01",
                 Join(Analog("Zentavo W series Video Capture", "Zentavo W series Crossbar", "Zentavo W series TvAudio",
                             "Zentavo W series TvTuner"),
                      {AudioCapture("Zentavo W series Audio Capture")})});
    f.push_back({"w350", SIM_BUS_PCI, "ven_1131&dev_7130&subsys_c3504a7e&rev_01",
                 Join(Analog("Zentavo TV W350 Capture", "Zentavo TV W350 Crossbar", "Zentavo TV W350 TvAudio",
                             "Zentavo TV W350 TvTuner"),
                      {AudioCapture("Zentavo TV W350 Audio Capture")})});
    // Cards on the other bridge, whose instance the suite confirms by ParentIdPrefix.
    f.push_back({"m630", SIM_BUS_PCI, "ven_14f1&dev_8800&subsys_c6304a7e&rev_05",
                 Join(Analog("Zentavo M630 Video Capture", "Zentavo M630 Crossbar", "Zentavo M630 TvAudio",
                             "Zentavo M630 Tuner"),
                      {Encoder("Zentavo M630 Encoder")})});
    // The DVB-S tuner is a child device of the card.
    f.push_back(
        {"dvbs", SIM_BUS_PCI, "ven_14f1&dev_8802&subsys_d0114a7e&rev_05", Board("Zentavo DVB-S", "DVBS Tuner", true)});
    f.push_back({"4417x", SIM_BUS_PCI, "ven_14f1&dev_8852&subsys_44174a7e&rev_04",
                 Join(Join(Analog("Zentavo 4417x Video Capture", "Zentavo 4417x Crossbar", "Zentavo 4417x TvAudio",
                                  "Zentavo 4417x TvTuner"),
                           {Encoder("Zentavo 4417x MPEG Encoder")}),
                      Digital("Zentavo 4417x AVStream TS Capture", "Zentavo 4417x BDA Tuner/Demod"))});
    // PCI Express, two digital tuners.
    f.push_back({"r410",
                 SIM_BUS_PCI,
                 "ven_1131&dev_7162&subsys_c4104a7e&rev_02",
                 {{SIM_CAT_BDA_RECEIVER, "Telvix Zentavo R410 DVB-T Video Capture 1", "bdacapture1", false},
                  {SIM_CAT_BDA_TUNER, "Telvix Zentavo R410 DVB-T Tuner 1", "bdatuner1", false},
                  {SIM_CAT_BDA_RECEIVER, "Telvix Zentavo R410 DVB-T Video Capture 2", "bdacapture2", false},
                  {SIM_CAT_BDA_TUNER, "Telvix Zentavo R410 DVB-T Tuner 2", "bdatuner2", false}}});
    // USB devices of the maker's USB vendor id.
    f.push_back({"pulse", SIM_BUS_USB, "vid_4a7e&pid_3000&mi_00", UsbDevice("Zentavo Pulse", "Zentavo Pulse", false)});
    f.push_back({"q660", SIM_BUS_USB, "vid_4a7e&pid_4000&mi_00",
                 UsbDevice("Zentavo Q660/Q760", "Zentavo Q660/Q760 Capture", false)});
    // The DVB-S stick, the second interface of the Q660's device id: only its
    // TV tuner filter, which the key mapper and the IR library read.
    f.push_back({"p650",
                 SIM_BUS_USB,
                 "vid_4a7e&pid_4000&mi_01",
                 {{SIM_CAT_TV_TUNER, "Zentavo P650 TvTuner", "tvtuner", false}}});
    f.push_back(
        {"q4610", SIM_BUS_USB, "vid_4a7e&pid_4610&mi_00", UsbDevice("Zentavo Q4610", "Zentavo Q4610 Capture", true)});
    f.push_back(
        {"q5040", SIM_BUS_USB, "vid_4a7e&pid_5040&mi_00", UsbDevice("Zentavo Q5040", "Zentavo Q5040 Capture", true)});
    f.push_back({"q4810",
                 SIM_BUS_USB,
                 "vid_4a7e&pid_4810&mi_00",
                 {{SIM_CAT_VIDEO_INPUT, "Zentavo DVB Q4810", "global", false}}});
    // This hardware id has no "&mi_" part, so SimParentHardwareId returns an empty string for it.
    f.push_back({"q5", SIM_BUS_USB, "vid_4a7e&pid_2870", Digital("Zentavo Q5 BDA Capture", "Zentavo Q5 BDA TVTuner")});
    f.push_back({"q270", SIM_BUS_USB, "vid_4a7e&pid_1e78",
                 Digital("Zentavo Q270 BDA Digital Capture", "Zentavo Q270 BDA Digital Tuner")});
    f.push_back(
        {"q120", SIM_BUS_USB, "vid_4a7e&pid_3120", {{SIM_CAT_BDA_RECEIVER, "Zentavo TV Q120", "bdacapture", false}}});
    return f;
}

// Distinct for every family and position, so that two cards never share an
// instance.
unsigned CardTag(const SimCard& card)
{
    const auto& families = SimCardFamilies();
    // The family's index is found by pointer subtraction, so card.family must point into the
    // shared table, as FindSimCardFamily's result does; a copied family would not work.
    const unsigned family = static_cast<unsigned>(card.family - families.data());
    // The family takes the high byte and the ordinal the low one: dvbt at index 1 with ordinal 2
    // gives 0x0102. Distinctness holds up to 256 of either, and ParseSimCardSet keeps the ordinals
    // within that.
    return ((family & 0xFF) << 8) | (card.ordinal & 0xFF);
}

// Formats with a single placeholder ignore b. Output is cut at 63 characters, so longer patterns
// need a larger buffer.
std::string Format(const char* format, unsigned a, unsigned b = 0)
{
    char text[64];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a signed char can produce.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Builds the instance part shared by the registry key and the device paths, so both name the same
// device. A dvbt card with ordinal 2 in slot 5 gets "4&1d3e0102&0&05F0"; a pulse card, family
// index 14, with ordinal 0 in slot 3 gets "6&3b1f0e00&0&3".
std::string InstanceId(const SimCard& card)
{
    if (card.family->bus == SIM_BUS_USB)
        return Format("6&3b1f%04x&0&%u", CardTag(card), card.slot);
    // The mask keeps the slot to two hex digits, so slots 0 and 256 look alike here; the tag still
    // separates the cards.
    return Format("4&1d3e%04x&0&%02X", CardTag(card), card.slot & 0xFF) + "F0";
}

} // namespace

const std::vector<SimCardFamily>& SimCardFamilies()
{
    // The table is built on the first call and then stays const, so pointers to its entries remain
    // valid while the program runs.
    static const std::vector<SimCardFamily> families = MakeFamilies();
    return families;
}

// Cuts the interface suffix to get the id of the whole USB device: "vid_4a7e&pid_4000&mi_00"
// becomes "vid_4a7e&pid_4000". PCI families and USB ids without an interface give an empty string.
std::string SimParentHardwareId(const SimCardFamily& family)
{
    const std::string id = family.hardwareId;
    const size_t mi = id.find("&mi_");
    return family.bus == SIM_BUS_USB && mi != std::string::npos ? id.substr(0, mi) : std::string();
}

// The comparison is exact and case-sensitive, and an unknown keyword gives null.
const SimCardFamily* FindSimCardFamily(const std::string& keyword)
{
    for (const SimCardFamily& family : SimCardFamilies()) {
        if (keyword == family.keyword)
            return &family;
    }
    return nullptr;
}

// Reads one card per line as a keyword and a slot number. Cards collect in a local list that is
// copied out at the very end, so a failure leaves the caller's list untouched. Both output
// pointers may be null, and an empty text succeeds with no cards.
bool ParseSimCardSet(const std::string& text, std::vector<SimCard>* cards, std::string* error)
{
    std::vector<SimCard> parsed;
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0;
    // The line number is captured by reference, so the message names the line being read at the
    // time of failure. Returning false lets callers write return fail(...).
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        // Counting comes before the skip, so blank and comment lines are included and reported
        // numbers match the text.
        ++number;
        std::istringstream words(line);
        std::string keyword, slotText, extra;
        if (!(words >> keyword) || keyword[0] == '#')
            continue;
        const SimCardFamily* family = FindSimCardFamily(keyword);
        if (!family)
            return fail("unknown card family \"" + keyword + "\"");
        if (!(words >> slotText))
            return fail("no slot number for " + keyword);
        // A trailing comment after the slot is refused too; '#' counts only at the start of a
        // line's first word.
        if (words >> extra)
            return fail("more than a family and a slot");
        // Rejecting non-digits and more than four characters means stoul below cannot throw. It
        // also shuts out signs, while leading zeros pass: "0012" is slot 12.
        if (slotText.size() > 4 || slotText.find_first_not_of("0123456789") != std::string::npos)
            return fail("bad slot number \"" + slotText + "\"");
        SimCard card;
        card.family = family;
        card.slot = static_cast<unsigned>(std::stoul(slotText));
        // The ordinal counts accepted cards rather than lines, so it runs from 0 without gaps.
        card.ordinal = static_cast<unsigned>(parsed.size());
        for (const SimCard& other : parsed) {
            // Slot 0 may be used repeatedly, and the two buses have separate slots: a PCI card and
            // a USB device can both be in slot 2, but two PCI cards cannot.
            if (card.slot != 0 && other.slot == card.slot && other.family->bus == family->bus)
                return fail("slot " + slotText + " is taken");
        }
        parsed.push_back(card);
    }
    // At most 255 cards pass, so an ordinal fits the low byte of CardTag without wrapping. The
    // check runs after the loop, so its message carries the number of the last line.
    if (parsed.size() > 0xFF)
        return fail("too many cards");
    if (cards)
        *cards = parsed;
    return true;
}

// Both names carry the card's tag, which ties the key to the prefix. For family index 1 and
// ordinal 2 the prefix is "5&2a9c0102&0", the same one that SimFilterDevicePath uses for child
// devices.
SimDeviceNames SimCardDeviceNames(const SimCard& card)
{
    SimDeviceNames names;
    names.enumKey = std::string("SYSTEM\\CurrentControlSet\\Enum\\") +
                    (card.family->bus == SIM_BUS_USB ? "USB\\" : "PCI\\") + card.family->hardwareId + "\\" +
                    InstanceId(card);
    names.parentIdPrefix = Format("5&2a9c%04x&0", CardTag(card));
    return names;
}

std::string SimFilterDevicePath(const SimCard& card, const SimFilter& filter)
{
    // The category table is in upper case while these paths use lower case, so the GUID is
    // converted first.
    const std::string category = Lower(SimCategoryGuid(filter.category));
    if (filter.child) {
        // A child filter is named by the family and reference, with the parent's prefix as the
        // start of its instance. The tuner of a dvbs card with ordinal 0 starts
        // "\\?\tvxbus#dvbs_bdatuner#5&2a9c0b00&0&0#".
        return "\\\\?\\tvxbus#" + std::string(card.family->keyword) + "_" + filter.reference + "#" +
               SimCardDeviceNames(card).parentIdPrefix + "&0#" + category + "\\" + filter.reference;
    }
    return std::string("\\\\?\\") + (card.family->bus == SIM_BUS_USB ? "usb#" : "pci#") + card.family->hardwareId +
           "#" + InstanceId(card) + "#" + category + "\\" + filter.reference;
}

// Drops the leading "\\?\" if present and turns the remaining backslashes into '#', so the result
// has no backslash and can serve as a single registry key name.
std::string SimFilterInstanceName(const std::string& devicePath)
{
    std::string name = devicePath.compare(0, 4, "\\\\?\\") == 0 ? devicePath.substr(4) : devicePath;
    for (char& c : name) {
        if (c == '\\')
            c = '#';
    }
    return name;
}

// Reverses SimFilterDevicePath for filters on the card itself. A child path returns false, since
// its second part, such as "dvbs_bdatuner", is no hardware id in the table. The identity is
// written only on a match.
bool SimCardFromDevicePath(const std::string& devicePath, SimCardIdentity* identity)
{
    // Lowering the whole path makes matching independent of case, so the key and the reference
    // come out in lower case too.
    std::string path = Lower(devicePath);
    if (path.compare(0, 4, "\\\\?\\") == 0)
        path = path.substr(4);
    // bus#hardware id#instance#{category}\reference
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t hash; (hash = path.find('#', start)) != std::string::npos; start = hash + 1)
        parts.push_back(path.substr(start, hash - start));
    // The text after the last '#' is a part as well, so a full path gives four parts; any other
    // count is refused.
    parts.push_back(path.substr(start));
    if (parts.size() != 4 || parts[1].empty() || parts[2].empty())
        return false;
    // The reference must follow the first backslash and must not be empty, so a path ending in
    // "}\" is refused.
    const size_t slash = parts[3].find('\\');
    if (slash == std::string::npos || slash + 1 >= parts[3].size())
        return false;
    for (const SimCardFamily& family : SimCardFamilies()) {
        if (Lower(family.hardwareId) == parts[1]) {
            // The key leaves out category and reference, so filters on the same card share it:
            // both halves of an r410 give one key and differ in references such as "bdacapture1"
            // and "bdacapture2".
            identity->key = parts[1] + "#" + parts[2];
            identity->family = &family;
            identity->reference = parts[3].substr(slash + 1);
            return true;
        }
    }
    return false;
}
