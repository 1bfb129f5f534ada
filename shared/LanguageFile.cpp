/*
 * Parses a sectioned "key=value" text into nested maps and fills a table of numbered texts from
 * one language's section. Section and key names are lower-cased both when stored and when looked
 * up, so both sides must keep using the same folding. LoadLanguageTexts settles the section name,
 * asks GetString for one entry after another, and starts over in English when entry 1 comes back
 * as the missing marker. Without a loaded file the lookups return their fallbacks.
 */
#include "LanguageFile.h"

#include <cstdio>

#include "DataFile.h"

namespace tvx {

namespace {
// A language file with thirteen sections of 511 short texts is far below
// this; a bigger file is not one.
constexpr size_t kMaxLanguageFileBytes = 8u << 20;

// Folds only A to Z, whatever the locale, so bytes above 127 stay as they are.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trim(const char* begin, const char* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    return std::string(begin, end);
}
} // namespace

// LanguageSectionFor takes the first match, so the 0x04 row with sub-language 2 must stand before
// the 0x04 row that accepts any.
const LanguageRow kLanguageRows[13] = {
    {0x09, -1, "English"},
    {0x04, 2, "Chinese (Simplified)"},
    {0x04, -1, "Chinese (Traditional)"},
    {0x0B, -1, "Finnish"},
    {0x0C, -1, "French"},
    {0x07, -1, "German"},
    {0x10, -1, "Italian"},
    {0x11, -1, "Japanese"},
    {0x12, -1, "Korean"},
    {0x15, -1, "Polish"},
    {0x19, -1, "Russian"},
    {0x22, -1, "Ukrainian"},
    {0x0A, -1, "Spanish"},
};

bool CLanguageFile::Load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    m_sections.clear();
    if (ReadFileBytes(path, bytes, kMaxLanguageFileBytes) == FileRead::Missing)
        return false;
    LoadText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

void CLanguageFile::LoadText(const char* text, size_t size)
{
    m_sections.clear();
    if (!text)
        return;
    const char* p = text;
    const char* end = text + size;
    // A UTF-8 byte order mark left in place would hide a '[' at the start of the first line.
    if (size >= 3 && static_cast<uint8_t>(p[0]) == 0xEF && static_cast<uint8_t>(p[1]) == 0xBB &&
        static_cast<uint8_t>(p[2]) == 0xBF)
        p += 3;
    std::map<std::string, std::string>* section = nullptr;
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n')
            ++lineEnd;
        const char* s = p;
        // Moving on before the line is examined lets every continue below go straight to the next
        // line.
        p = lineEnd < end ? lineEnd + 1 : end;
        while (s < lineEnd && IsBlank(*s))
            ++s;
        if (s == lineEnd || *s == ';')
            continue;
        if (*s == '[') {
            const char* close = s + 1;
            while (close < lineEnd && *close != ']')
                ++close;
            // The first section of a name holds; a repeated one adds keys.
            section = &m_sections[Lower(Trim(s + 1, close))];
            continue;
        }
        // Keys before the first section header belong nowhere and are dropped.
        if (!section)
            continue;
        const char* eq = s;
        while (eq < lineEnd && *eq != '=')
            ++eq;
        if (eq == lineEnd)
            continue;
        std::string key = Lower(Trim(s, eq));
        std::string value = Trim(eq + 1, lineEnd);
        // The size test keeps a value that is a single quote character. Blanks inside the quotes
        // survive, because trimming ran before.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // emplace leaves an existing key alone, which makes the first value win.
        section->emplace(std::move(key), std::move(value));
    }
}

bool CLanguageFile::HasSection(const std::string& section) const
{
    return m_sections.count(Lower(section)) != 0;
}

std::string CLanguageFile::GetString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const
{
    std::string result = fallback;
    auto s = m_sections.find(Lower(section));
    if (s != m_sections.end()) {
        auto k = s->second.find(Lower(key));
        if (k != s->second.end())
            result = k->second;
    }
    // The limit applies to the fallback as well.
    if (result.size() > kLanguageTextMaxChars)
        result.resize(kLanguageTextMaxChars);
    return result;
}

const char* LanguageSectionFor(unsigned languageId)
{
    // For example 0x0804 splits into primary 0x04 and sub 2, the Simplified row; 0x0404 has sub 1
    // and falls to the Traditional row.
    const int primary = static_cast<int>(languageId & 0x3FF);
    const int sub = static_cast<int>((languageId >> 10) & 0x3F);
    for (const LanguageRow& row : kLanguageRows)
        if (row.Primary == primary && (row.Sub < 0 || row.Sub == sub))
            return row.Section;
    return "English";
}

void LoadLanguageTexts(const CLanguageFile& file, std::string& language, unsigned systemLanguageId,
                       std::vector<std::string>& texts, int lastEntry)
{
    if (language.empty())
        language = LanguageSectionFor(systemLanguageId);
    // Entry 1 is read below in any case, so the table needs at least two elements.
    if (lastEntry < 1)
        lastEntry = 1;
    texts.assign(static_cast<size_t>(lastEntry) + 1, std::string());
    auto readAll = [&](const char* fallback) {
        char key[16];
        for (int n = 1; n <= lastEntry; ++n) {
            snprintf(key, sizeof(key), "STR_%d", n);
            texts[n] = file.GetString(language, key, fallback);
        }
    };
    readAll(kMissingText);
    if (texts[1] == kMissingText) {
        language = "English";
        readAll("");
    }
}

} // namespace tvx
