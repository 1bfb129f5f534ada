// The context's language table: every user-visible text of TelvixDTV, entry
// n being "STR_n" of the chosen section of "\rc\string.bin" ("text n").
#pragma once
#include <string>
#include <vector>

#include "LanguageFile.h"

namespace tvx {

class CLanguageTable {
public:
    static constexpr int kEntries = 512; // 1..511 read, 0 stays empty

    CLanguageTable() : m_astrText(kEntries) {}

    // Reads the texts of section `language` (empty: chosen from the system
    // language id); falls back to "English" when that section is missing.
    void LoadStringTable(const std::string& languageFilePath, std::string& language, unsigned systemLanguageId);

    // Entry n; an empty text for a number outside the table.
    const std::string& Text(int n) const;

    std::vector<std::string> m_astrText;
};

} // namespace tvx
