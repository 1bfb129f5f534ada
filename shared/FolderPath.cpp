/*
 * Checks a drive-rooted folder path purely as text and cuts it into cumulative prefixes, each
 * component passing the name check before its prefix is kept.
 */
#include "FolderPath.h"

#include <cstring>
#include <utility>

namespace tvx {

bool IsValidFolderName(const std::string& name)
{
    if (name.empty())
        return false;
    const auto edge = [](char ch) { return ch == '\t' || ch == ' ' || ch == '.'; };
    if (edge(name.front()) || edge(name.back()))
        return false;
    return name.find_first_of("\"*/:<>?\\|") == std::string::npos;
}

int SplitFolderPath(const char* path, std::vector<std::string>* levels)
{
    if (levels)
        levels->clear();
    if (!path)
        return 1;
    const size_t length = strlen(path);
    if (length < 3 || length > kMaxFolderPathChars)
        return 1;
    const char d = path[0];
    if (!((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) || path[1] != ':' || path[2] != '\\')
        return 1;
    std::string p(path, length);
    // The size guard keeps the root "C:\" whole; it gives no levels and still returns 0.
    if (p.size() > 3 && p.back() == '\\')
        p.pop_back();
    // The loop would miss this: with "C:\A\" left, pos is 5 after "A", equal to the size, so it
    // stops.
    if (p.size() > 3 && p.back() == '\\')
        return 1; // an empty last component ("C:\A\\")
    // Collected locally so that a component failing midway leaves the caller's list empty, not
    // half filled.
    std::vector<std::string> found;
    size_t pos = 3;
    while (pos < p.size()) {
        size_t next = p.find('\\', pos);
        if (next == std::string::npos)
            next = p.size();
        if (!IsValidFolderName(p.substr(pos, next - pos)))
            return 1; // an empty component ("C:\A\\B") lands here too
        found.push_back(p.substr(0, next));
        pos = next + 1;
    }
    if (levels)
        *levels = std::move(found);
    return 0;
}

} // namespace tvx
