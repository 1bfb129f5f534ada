// The language file "\rc\string.bin": a text file in the layout of Windows
// initialisation files, one section per language and in each the keys
// "STR_1".."STR_511" holding the user-visible texts. TelvixDTV, the scheduler
// and the shell menu read it. The reader follows the profile-string rules
// (case-insensitive section and key names, blanks around names and values
// dropped, one pair of enclosing quotes removed, at most 255 characters).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tvx {

constexpr size_t kLanguageTextMaxChars = 255;
constexpr const char* kMissingText = "NullString";

class CLanguageFile {
public:
    // False, and no sections, when the file does not open.
    bool Load(const std::string& path);
    void LoadText(const char* text, size_t size);

    bool HasSection(const std::string& section) const;
    // The value of the key, or fallback when the section or key is missing.
    std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) const;

private:
    // Lower-cased section name -> lower-cased key -> value (first one wins).
    std::map<std::string, std::map<std::string, std::string>> m_sections;
};

struct LanguageRow {
    int Primary; // primary language id (low 10 bits of a language id)
    int Sub;     // sub-language id (upper 6 bits), -1 any
    const char* Section;
};
extern const LanguageRow kLanguageRows[13];

// The section for a system language id: the first row whose primary id
// matches and whose sub-language is any or matches; "English" otherwise.
const char* LanguageSectionFor(unsigned languageId);

// Fills texts[1..lastEntry] from section `language` (texts[0] stays empty).
// An empty `language` is first chosen from systemLanguageId. When entry 1 is
// missing (no such section, or no file), `language` becomes "English" and the
// texts are read again from that section, missing keys giving empty texts.
void LoadLanguageTexts(const CLanguageFile& file, std::string& language, unsigned systemLanguageId,
                       std::vector<std::string>& texts, int lastEntry);

} // namespace tvx
