/*
 * Converts between profile sections and the button assignments and window-to-file pairs held in
 * memory. A button is known by its position: ReadKeyMap puts the k-th section into entry k, and
 * FormatKeyMap names the sections again by index. Incoming key-map rows pass IsValidKeyMapRow,
 * while outgoing values pass QuoteProfileValue so that a line break in one cannot end its line.
 * The functions keep no state between calls. ReadKeyMap needs an array with room for
 * kKeyMapEntries elements, because it resets that many whatever the file holds.
 */
#include "KeyMap.h"

#include <cstdio>

namespace tvx {

const char* const kNoFindKey = "No Find Key";
const char* const kGeneralKeyMapFile = "generalirconfig.inf";
const char* const kDefaultKeyMapFile = "defaultirconfig.inf";
const char* const kEmptyKeyMapFile = "emptyirconfig.inf";
const char* const kWindowListFile = "wintofile.inf";
const char* const kGeneralKeyMapTitle = "General IR Configure";
const char* const kOperationHidKey = "HID Key";
const char* const kOperationRunProgram = "Run .exe";

namespace {
bool HasControlCharacters(const std::string& text)
{
    // The cast matters where char is signed: a byte of 0x80 or more would compare as negative and
    // count as a control character. A tab counts as one.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}
} // namespace

bool IsValidKeyMapRow(const std::string& section, const KeyMapEntry& e)
{
    if (HasControlCharacters(section))
        return false;
    for (const std::string* value : {&e.KeyName, &e.Operation, &e.Argument})
        if (HasControlCharacters(*value))
            return false;
    // The comparison is exact, case included: "hid key" fails, while an empty Operation passes.
    return e.Operation.empty() || e.Operation == kOperationRunProgram || e.Operation == kOperationHidKey ||
           e.Operation == kNoFindKey;
}

int ReadKeyMap(const CProfileFile& file, KeyMapEntry* entries, int* leftOut)
{
    for (int i = 0; i < kKeyMapEntries; ++i)
        entries[i] = KeyMapEntry();
    const std::vector<std::string> names = file.SectionNames();
    int count = 0, bad = 0;
    for (int k = 0; k < kKeyMapEntries && k < static_cast<int>(names.size()); ++k) {
        KeyMapEntry e;
        e.KeyName = file.GetString(names[k], "KeyName", kNoFindKey);
        e.Operation = file.GetString(names[k], "Operation", kNoFindKey);
        e.Argument = file.GetString(names[k], "Argument", kNoFindKey);
        // A bad row keeps its place. With sections 0 and 2 valid and 1 bad, entry 1 stays empty,
        // the result is 3 and leftOut gets 1; a bad last row does not raise the result.
        if (!IsValidKeyMapRow(names[k], e)) {
            ++bad;
            continue;
        }
        entries[k] = e;
        count = k + 1;
    }
    if (leftOut)
        *leftOut = bad;
    return count;
}

void ReadWindowKeyMaps(const CProfileFile& file, std::vector<WindowKeyMap>& maps)
{
    maps.clear();
    const std::vector<std::string> names = file.SectionNames();
    // Rows are not checked here: a section without the two keys still adds a pair that reads "No
    // Find Key".
    for (size_t k = 0; k < names.size() && k < static_cast<size_t>(kKeyMapEntries); ++k)
        maps.push_back(WindowKeyMap{file.GetString(names[k], "WindowName", kNoFindKey),
                                    file.GetString(names[k], "FileName", kNoFindKey)});
}

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos)
        return false;
    return name.find("..") == std::string::npos;
}

std::string KeyMapSectionName(int row)
{
    char name[16];
    // The mask keeps the name at two digits: row 10 gives "0A" and row 51 gives "33".
    snprintf(name, sizeof(name), "%02X", static_cast<unsigned>(row) & 0xFFu);
    return name;
}

std::string QuoteProfileValue(const std::string& value)
{
    std::string q = "\"";
    for (char c : value)
        q += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
    return q + "\"";
}

std::string FormatKeyMap(const KeyMapEntry* entries, int count)
{
    std::string text;
    for (int i = 0; i < count && i < kKeyMapEntries; ++i) {
        text += "[" + KeyMapSectionName(i) + "]\r\n";
        text += "KeyName=" + QuoteProfileValue(entries[i].KeyName) + "\r\n";
        text += "Operation=" + QuoteProfileValue(entries[i].Operation) + "\r\n";
        text += "Argument=" + QuoteProfileValue(entries[i].Argument) + "\r\n";
    }
    return text;
}

std::string FormatWindowKeyMap(const WindowKeyMap& map)
{
    return "[" + map.WindowName + "]\r\nWindowName=" + QuoteProfileValue(map.WindowName) +
           "\r\nFileName=" + QuoteProfileValue(map.FileName) + "\r\n";
}

std::string KeyMapFileNameForTitle(const std::string& title)
{
    if (title.empty() || title.size() > 200)
        return std::string();
    for (char c : title) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Also the brackets and blanks at the ends, which the window list's
        // section name could not keep.
        if (u < 0x20 || std::string("\\/:*?\"<>|[]=;").find(c) != std::string::npos)
            return std::string();
    }
    if (title.front() == ' ' || title.back() == ' ' || title.back() == '.')
        return std::string();
    const std::string name = title + ".inf";
    // "My TV" gives "My TV.inf"; "A..B" passes the character checks above but is refused here for
    // its two dots.
    return IsPlainFileName(name) ? name : std::string();
}

} // namespace tvx
