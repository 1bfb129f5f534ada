// Key-map files: one section per button row (the n-th section holds the
// assignment of button n, whatever its name) with "KeyName", "Operation"
// and "Argument"; and the window list "wintofile.inf", one section per
// window title with "WindowName" and "FileName". All lie beside the key
// mapper. Reading and the text the key configuration dialogs write.
#pragma once
#include <string>
#include <vector>

#include "ProfileFile.h"

namespace tvx {

constexpr int kKeyMapEntries = 52;   // also the most sections read from a file
extern const char* const kNoFindKey; // the value of a missing key
extern const char* const kGeneralKeyMapFile;
extern const char* const kDefaultKeyMapFile;
extern const char* const kEmptyKeyMapFile;
extern const char* const kWindowListFile;
extern const char* const kGeneralKeyMapTitle; // the general map's entry in the window list
extern const char* const kOperationHidKey;
extern const char* const kOperationRunProgram;

struct KeyMapEntry {
    std::string KeyName;
    std::string Operation;
    std::string Argument;
};

struct WindowKeyMap {
    std::string WindowName;
    std::string FileName;
};

// A row a key map can hold: no control characters in its section name or
// values, and an operation of the key mapper ("", "Run .exe", "HID Key", or
// none given). Missing keys read "No Find Key" and leave the row valid; a
// key name "HID Key" cannot send is reported when the key is pressed.
bool IsValidKeyMapRow(const std::string& section, const KeyMapEntry& e);

// Empties all 52 entries, then fills entry k from the k-th section (file
// order, at most 52); a missing key reads "No Find Key". A row that cannot
// be valid is left out: its entry stays empty, so the rows after it keep
// their buttons. The number of rows up to the last valid one; leftOut gets
// the number of rows left out.
int ReadKeyMap(const CProfileFile& file, KeyMapEntry* entries, int* leftOut = nullptr);
// The window list in file order (at most 52 sections).
void ReadWindowKeyMaps(const CProfileFile& file, std::vector<WindowKeyMap>& maps);

// A key-map file name that stays in the key mapper's folder: not empty, no
// folder separator, no drive, no "..".
bool IsPlainFileName(const std::string& name);

// Writing. Section name of row i ("%02X"); a value in double quotes (line
// breaks, which would end the line early, become blanks).
std::string KeyMapSectionName(int row);
std::string QuoteProfileValue(const std::string& value);
// A whole key map, rows 0..count-1 (count at most 52).
std::string FormatKeyMap(const KeyMapEntry* entries, int count);
// A section of the window list for title.
std::string FormatWindowKeyMap(const WindowKeyMap& map);
// The key-map file of a new window title: title + ".inf", or empty when the
// title holds characters that a file name cannot (then the title is refused).
std::string KeyMapFileNameForTitle(const std::string& title);

} // namespace tvx
