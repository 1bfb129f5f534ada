// Writing the key-map files and the window list as the key configuration
// dialogs change them. A file is edited the way the system's profile writer
// edits it (a value replaced in place, a missing key added at the end of its
// section, a missing section at the end of the file, a removed section taken
// out with its lines; everything else kept as it was) and saved whole through
// the suite's crash-safe writer, so a failed save leaves the old file.
// Sections and keys are found as CProfileFile finds them.
#pragma once
#include <string>

#include "KeyMap.h"
#include "SafeFile.h"

namespace tvx {

class CProfileText {
public:
    // The file's text; a missing file is an empty text. False, and nothing
    // loaded, when the file exists but does not read or is too long: it
    // must not be replaced by what the edits alone would give.
    bool Load(const std::string& path);
    void SetText(const std::string& text) { m_text = text; }
    const std::string& Text() const { return m_text; }

    // key=value in the first section of that name (value written as given).
    void SetValue(const std::string& section, const std::string& key, const std::string& value);
    // Removes the first section of that name; false when there is none.
    bool RemoveSection(const std::string& section);

private:
    std::string m_text;
};

// A key map read as the key mapper uses it. A file with rows that cannot be
// valid is kept aside under a dated name (as SaveFileSafely keeps a damaged
// file) and its valid rows take its place, so the damage is met once.
struct KeyMapFileLoad {
    bool Opened = false;
    int Count = 0;   // what ReadKeyMap gives
    int LeftOut = 0; // rows that cannot be valid
    FileSaveResult Kept;
    bool Damaged() const { return LeftOut > 0; }
};
KeyMapFileLoad LoadKeyMapFileKeepingDamage(const std::string& path, KeyMapEntry* entries);
// The one message of a damaged key map: the file, what was left out, where
// the damaged file lies.
std::string DescribeKeyMapDamage(const std::string& path, const KeyMapFileLoad& load);

// Rows 0..count-1 into sections "00", "01", ... of the file, each value in
// double quotes; other sections stay.
FileSaveResult WriteKeyMapRows(const std::string& path, const KeyMapEntry* rows, int count);
// The window list's section for map.WindowName.
FileSaveResult WriteWindowListEntry(const std::string& path, const WindowKeyMap& map);
// Removes title's section from the window list. Saved and nothing changed
// when the file has no such section.
FileSaveResult RemoveWindowListEntry(const std::string& path, const std::string& title);

} // namespace tvx
