/*
 * Turns language-file entries into menu texts, with English as the second choice, and derives that
 * file's path from the program's path.
 */
#include "MenuTexts.h"

#include <cstdio>

namespace tvx::shellmenu {

const int kMenuTextIds[kMenuTextCount] = {11, 10, 12, 73, 20, 232, 233, 2, 25, 376, 215, 26};

void ReadMenuTexts(const CLanguageFile& file, std::string language, unsigned systemLanguageId,
                   std::string (&texts)[kMenuTextCount])
{
    if (language.empty())
        language = LanguageSectionFor(systemLanguageId);
    auto readAll = [&](const char* fallback) {
        char key[16];
        for (int i = 0; i < kMenuTextCount; ++i) {
            // Index 3, for example, asks for "STR_73".
            snprintf(key, sizeof(key), "STR_%d", kMenuTextIds[i]);
            texts[i] = file.GetString(language, key, fallback);
        }
    };
    readAll(kMissingText);
    // Text 1 stands for the whole section: a gap elsewhere keeps kMissingText and causes no second
    // pass.
    if (texts[1] == kMissingText) {
        language = "English";
        readAll("");
    }
}

std::string LanguageFilePath(const std::string& programPath)
{
    const size_t slash = programPath.find_last_of('\\');
    // "C:\TV\tv.exe" gives "C:\TV\rc\string.bin"; a bare "tv.exe" gives an empty path.
    if (slash == std::string::npos || slash == 0)
        return std::string();
    return programPath.substr(0, slash) + "\\rc\\string.bin";
}

} // namespace tvx::shellmenu
