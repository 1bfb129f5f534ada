#include "ProfileFile.h"

#include <cstdint>

#include "DataFile.h"

namespace tvx {

namespace {
// Blanks as the system's reader drops them around names and values; 0x1A is
// the old end-of-file mark some editors leave.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0x1A;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void TrimRange(const char*& begin, const char*& end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
}

std::string Trimmed(const std::string& s)
{
    const char* b = s.data();
    const char* e = b + s.size();
    TrimRange(b, e);
    return std::string(b, e);
}

// Texts end at a zero byte, as the system's strings do.
std::string TextOf(const char* begin, const char* end)
{
    const char* p = begin;
    while (p < end && *p)
        ++p;
    return std::string(begin, p);
}
} // namespace

bool ProfileNamesEqual(const std::string& a, const std::string& b)
{
    const std::string x = Trimmed(a), y = Trimmed(b);
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (LowerAscii(x[i]) != LowerAscii(y[i]))
            return false;
    return true;
}

bool CProfileFile::Load(const std::string& path)
{
    m_sections.clear();
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(path, bytes, kProfileFileMaxBytes) != FileRead::Ok)
        return false;
    LoadText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

void CProfileFile::LoadText(const char* text, size_t size)
{
    m_sections.clear();
    if (!text)
        return;
    const char* p = text;
    const char* const end = text + size;
    if (size >= 3 && static_cast<uint8_t>(p[0]) == 0xEF && static_cast<uint8_t>(p[1]) == 0xBB &&
        static_cast<uint8_t>(p[2]) == 0xBF)
        p += 3;
    // Lines before the first header form a nameless section, found only by
    // the empty name (as the system finds it); "[]" sections are never found.
    m_sections.push_back(Section{std::string(), {}, true});
    Section* current = &m_sections.back();
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n')
            ++lineEnd;
        const char* s = p;
        const char* e = lineEnd;
        p = lineEnd < end ? lineEnd + 1 : end;
        TrimRange(s, e);
        // No comment lines: the system reads ";x=y" as the key ";x".
        if (s == e)
            continue;
        if (*s == '[') {
            const char* close = e;
            while (close > s && close[-1] != ']')
                --close;
            if (close > s + 1) {
                const char* nb = s + 1;
                const char* ne = close - 1;
                TrimRange(nb, ne);
                m_sections.push_back(Section{TextOf(nb, ne), {}, false});
                current = &m_sections.back();
                continue;
            }
        }
        const char* eq = s;
        while (eq < e && *eq != '=')
            ++eq;
        if (eq == e)
            continue;
        const char* kb = s;
        const char* ke = eq;
        const char* vb = eq + 1;
        const char* ve = e;
        TrimRange(kb, ke);
        TrimRange(vb, ve);
        current->entries.push_back(Entry{TextOf(kb, ke), TextOf(vb, ve)});
    }
}

std::vector<std::string> CProfileFile::SectionNames(size_t listBytes) const
{
    std::vector<std::string> names;
    // One byte stays for the list's final terminator.
    size_t room = listBytes > 0 ? listBytes - 1 : 0;
    for (const Section& s : m_sections) {
        if (s.name.empty())
            continue;
        if (s.name.size() + 1 > room)
            break;
        room -= s.name.size() + 1;
        names.push_back(s.name);
    }
    return names;
}

std::string CProfileFile::GetString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const
{
    std::string result = fallback;
    for (const Section& s : m_sections) {
        if (s.name.empty() != s.leading || !ProfileNamesEqual(s.name, section))
            continue;
        // Only the first section of a name is searched.
        for (const Entry& k : s.entries) {
            if (!ProfileNamesEqual(k.key, key))
                continue;
            result = k.value;
            if (result.size() >= 2 && (result.front() == '"' || result.front() == '\'') &&
                result.back() == result.front())
                result = result.substr(1, result.size() - 2);
            break;
        }
        break;
    }
    if (result.size() > kProfileValueMaxChars)
        result.resize(kProfileValueMaxChars);
    return result;
}

} // namespace tvx
