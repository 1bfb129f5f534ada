// A reader of the profile-file format (the key-map files and the window
// list beside the key mapper): "[name]" opens a section, "key=value" lines
// follow. Names are compared without regard to ASCII case and to blanks
// around them; a value enclosed in one pair of double or single quotes is
// read without them and cut to 255 characters. Sections are kept in file
// order: the key maps are read by position, not by name.
//
// The files are outside input (users copy and edit them): every limit is
// checked, nothing is read past the text, and a file above 1 MiB counts as
// one that does not open.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace tvx {

constexpr size_t kProfileValueMaxChars = 255;
// The size of the name list the key mapper asks for: names that do not fit
// whole are not seen.
constexpr size_t kProfileNameListBytes = 2048;
constexpr size_t kProfileFileMaxBytes = 1u << 20;

class CProfileFile {
public:
    // False, and no sections, when the file does not open or is too long.
    bool Load(const std::string& path);
    void LoadText(const char* text, size_t size);

    // Section names in file order, as many as fit whole into a list of
    // listBytes bytes (each name and its terminator, one more terminator at
    // the end); sections with an empty name are not listed.
    std::vector<std::string> SectionNames(size_t listBytes = kProfileNameListBytes) const;
    // The key's value in the first section of that name, or fallback when
    // the section or the key is missing; at most 255 characters.
    std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) const;

private:
    struct Entry {
        std::string key; // as written, blanks around it dropped
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        bool leading; // the lines before the first header
    };
    std::vector<Section> m_sections;
};

// Case-insensitive (ASCII) equality of two names, blanks around them ignored.
bool ProfileNamesEqual(const std::string& a, const std::string& b);

} // namespace tvx
