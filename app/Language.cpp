/*
 * Fills the text table from a language file and hands out its entries by number.
 */
#include "Language.h"

namespace tvx {

void CLanguageTable::LoadStringTable(const std::string& languageFilePath, std::string& language,
                                     unsigned systemLanguageId)
{
    CLanguageFile file;
    file.Load(languageFilePath);
    LoadLanguageTexts(file, language, systemLanguageId, m_astrText, kEntries - 1);
}

const std::string& CLanguageTable::Text(int n) const
{
    // Static, so the returned reference stays valid after the call.
    static const std::string empty;
    return n >= 0 && n < static_cast<int>(m_astrText.size()) ? m_astrText[n] : empty;
}

} // namespace tvx
