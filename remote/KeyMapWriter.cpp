/*
 * Edits profile text in memory and saves it whole. Each edit splits the current text with
 * SplitLines, finds the section by name and changes only the bytes concerned, so other sections
 * stay as they were. The functions that write rows or window-list entries run Load, then the
 * edits, then SaveText; when Load fails they return NotRead and leave the file alone.
 * LoadKeyMapFileKeepingDamage goes another way: it reads through CProfileFile and, if rows were
 * left out, saves text built from the accepted ones.
 */
#include "KeyMapWriter.h"

#include <cstdint>
#include <vector>

#include "DataFile.h"
#include "ProfileFile.h"

namespace tvx {

namespace {
// The reader's blanks (ProfileFile.cpp).
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0x1A;
}

// The offsets point into the text that was split. An insertion or removal makes them stale, so
// SetValue and RemoveSection split again on each call.
struct Line {
    size_t begin, end, next; // text, its end before the line break, the next line
    enum Kind {
        Blank,
        Header,
        Key,
        Other
    } kind;
    std::string name; // of the section or the key
};

std::string NameOf(const std::string& text, size_t b, size_t e)
{
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    std::string name = text.substr(b, e - b);
    // The name ends at a zero byte, as a C string would.
    const size_t zero = name.find('\0');
    return zero == std::string::npos ? name : name.substr(0, zero);
}

// The lines as the reader sees them.
std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    size_t p = 0;
    // A UTF-8 byte order mark lies before the first line's begin, so replacing or removing that
    // line keeps the mark.
    if (text.size() >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
        static_cast<uint8_t>(text[2]) == 0xBF)
        p = 3;
    while (p < text.size()) {
        size_t lineEnd = text.find('\n', p);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        Line l{p, lineEnd, lineEnd < text.size() ? lineEnd + 1 : text.size(), Line::Blank, std::string()};
        size_t s = p, e = lineEnd;
        while (s < e && IsBlank(text[s]))
            ++s;
        while (e > s && IsBlank(text[e - 1]))
            --e;
        if (s < e) {
            l.kind = Line::Other;
            // Finds the last ']' of the line; close ends just after it, or equals s when there is
            // none. "[a]b] x" is therefore a header named "a]b", while "[a=1" is a key named "[a".
            size_t close = e;
            while (close > s && text[close - 1] != ']')
                --close;
            const size_t eq = text.find('=', s);
            if (text[s] == '[' && close > s + 1) {
                l.kind = Line::Header;
                l.name = NameOf(text, s + 1, close - 1);
            } else if (eq != std::string::npos && eq < e) {
                l.kind = Line::Key;
                l.name = NameOf(text, s, eq);
            }
        }
        lines.push_back(l);
        p = l.next;
    }
    return lines;
}

// Index of the first header of that name, or lines.size().
size_t FindSection(const std::vector<Line>& lines, const std::string& section)
{
    // A header without a name, such as "[]", does not match, though it still ends the section
    // before it.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Header && !lines[i].name.empty() && ProfileNamesEqual(lines[i].name, section))
            return i;
    return lines.size();
}

// The line break the file uses already.
std::string BreakOf(const std::string& text)
{
    // The first line break decides for the whole file; a text without one gets "\r\n".
    const size_t n = text.find('\n');
    return (n != std::string::npos && n > 0 && text[n - 1] == '\r') || n == std::string::npos ? "\r\n" : "\n";
}

FileSaveResult SaveText(const std::string& path, const CProfileText& text)
{
    return SaveFileSafely(path, text.Text().data(), text.Text().size());
}

FileSaveResult NotRead()
{
    FileSaveResult r;
    r.Failed = SaveStep::Refused;
    return r;
}
} // namespace

bool CProfileText::Load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    switch (ReadFileBytes(path, bytes, kProfileFileMaxBytes)) {
    case FileRead::Ok: m_text.assign(bytes.begin(), bytes.end()); return true;
    case FileRead::Missing: m_text.clear(); return true;
    // m_text is left as it was, so the caller must stop here and not save it.
    default: return false;
    }
}

void CProfileText::SetValue(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string br = BreakOf(m_text);
    const std::string line = key + "=" + value;
    const std::vector<Line> lines = SplitLines(m_text);
    const size_t header = FindSection(lines, section);
    if (header == lines.size()) {
        // A last line without a break gets one first, or the new header would run on from it.
        if (!m_text.empty() && m_text.back() != '\n')
            m_text += br;
        m_text += "[" + section + "]" + br + line + br;
        return;
    }
    size_t last = header; // the section's last line that is not blank
    for (size_t i = header + 1; i < lines.size() && lines[i].kind != Line::Header; ++i) {
        if (lines[i].kind == Line::Key && ProfileNamesEqual(lines[i].name, key)) {
            // The line's own break (and a '\r' before it) stays.
            size_t end = lines[i].end;
            if (end > lines[i].begin && m_text[end - 1] == '\r')
                --end;
            m_text.replace(lines[i].begin, end - lines[i].begin, line);
            return;
        }
        // Blank lines do not move the insertion point, so a new key goes above the blank lines
        // that separate this section from the next.
        if (lines[i].kind != Line::Blank)
            last = i;
    }
    const Line& after = lines[last];
    // next equals end only when no line break follows, so the break goes in front of the new line
    // and the file again ends without one.
    if (after.next == after.end) // the file's last line, without a break
        m_text.insert(after.next, br + line);
    else
        m_text.insert(after.next, line + br);
}

bool CProfileText::RemoveSection(const std::string& section)
{
    const std::vector<Line> lines = SplitLines(m_text);
    const size_t header = FindSection(lines, section);
    if (header == lines.size())
        return false;
    size_t end = header + 1;
    while (end < lines.size() && lines[end].kind != Line::Header)
        ++end;
    // The section reaches to the next header, so comments and blank lines above that header go
    // with it.
    const size_t to = end < lines.size() ? lines[end].begin : m_text.size();
    m_text.erase(lines[header].begin, to - lines[header].begin);
    return true;
}

FileSaveResult WriteKeyMapRows(const std::string& path, const KeyMapEntry* rows, int count)
{
    CProfileText text;
    if (!text.Load(path))
        return NotRead();
    // The first SetValue on a missing section creates it and the next two append to it, which
    // gives the order KeyName, Operation, Argument.
    for (int i = 0; i < count && i < kKeyMapEntries; ++i) {
        const std::string section = KeyMapSectionName(i);
        text.SetValue(section, "KeyName", QuoteProfileValue(rows[i].KeyName));
        text.SetValue(section, "Operation", QuoteProfileValue(rows[i].Operation));
        text.SetValue(section, "Argument", QuoteProfileValue(rows[i].Argument));
    }
    return SaveText(path, text);
}

FileSaveResult WriteWindowListEntry(const std::string& path, const WindowKeyMap& map)
{
    CProfileText text;
    if (!text.Load(path))
        return NotRead();
    text.SetValue(map.WindowName, "WindowName", QuoteProfileValue(map.WindowName));
    text.SetValue(map.WindowName, "FileName", QuoteProfileValue(map.FileName));
    return SaveText(path, text);
}

FileSaveResult RemoveWindowListEntry(const std::string& path, const std::string& title)
{
    CProfileText text;
    if (!text.Load(path))
        return NotRead();
    if (!text.RemoveSection(title)) {
        FileSaveResult unchanged;
        unchanged.Saved = true;
        return unchanged;
    }
    return SaveText(path, text);
}

KeyMapFileLoad LoadKeyMapFileKeepingDamage(const std::string& path, KeyMapEntry* entries)
{
    KeyMapFileLoad load;
    CProfileFile file;
    load.Opened = file.Load(path);
    load.Count = ReadKeyMap(file, entries, &load.LeftOut);
    if (load.Opened && load.Damaged()) {
        // With rows 0 and 2 valid and row 1 bad, Count is 3: "00", "01" and "02" are written and
        // "01" holds empty values, so button 2 keeps its assignment. The sections get these names
        // whatever they were called before.
        const std::string text = FormatKeyMap(entries, load.Count);
        load.Kept = SaveFileSafely(path, text.data(), text.size(), [](uint64_t) { return false; });
    }
    return load;
}

std::string DescribeKeyMapDamage(const std::string& path, const KeyMapFileLoad& load)
{
    std::string text = "The key map " + path + " is damaged: " + std::to_string(load.LeftOut) +
                       (load.LeftOut == 1 ? " row" : " rows") +
                       " that cannot be valid (an unknown operation or control characters) " +
                       (load.LeftOut == 1 ? "was" : "were") + " left out; the valid rows are kept.";
    if (!load.Kept.KeptAs.empty())
        text += "\n\nThe damaged file is kept as " + load.Kept.KeptAs + ".";
    else if (load.Kept.Failed != SaveStep::None)
        text += "\n\nThe file could not be kept aside (" + DescribeSave(load.Kept) + ") and is left as it was.";
    return text;
}

} // namespace tvx
