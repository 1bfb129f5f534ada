/*
 * Reads a whole file and breaks its lines into words and numbers for the parsers of the
 * simulation's tables. Failures are reported by a false return, and the number readers write their
 * result only on success. Files are read in binary mode, so a carriage return stays in the text
 * and is skipped as a blank when the line is split.
 */
#include "SimTextFile.h"

#include <fstream>
#include <sstream>

bool SplitSimWords(const std::string& line, std::vector<std::string>* words)
{
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // There is no escape for a quote inside quotes. A pair with nothing between gives an
            // empty word, so a caller that needs text must test for it.
            const size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                return false;
            words->push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            size_t end = i;
            // A quote also ends a bare word, so a"b c" becomes the two words a and b c. A '#'
            // inside a bare word stays part of it.
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '"')
                ++end;
            words->push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

bool ParseSimNumber(const std::string& word, uint64_t max, uint64_t* out)
{
    size_t i = 0;
    unsigned base = 10;
    // A bare "0x" is too short for the prefix; it is read as decimal and fails at the x.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i >= word.size())
        return false;
    uint64_t value = 0;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Tested before multiplying, so the value does not grow past the limit first. With max
        // 9999, 999 followed by 9 passes because (9999 - 9) / 10 = 999, while 1000 followed by
        // another digit is refused.
        if (value > (max - digit) / base)
            return false;
        value = value * base + digit;
    }
    *out = value;
    return true;
}

bool ParseSimMilli(const std::string& word, uint64_t max, uint64_t* out)
{
    const size_t dot = word.find('.');
    uint64_t whole = 0, fraction = 0;
    if (!ParseSimNumber(word.substr(0, dot), max / 1000, &whole) ||
        (word.size() > 1 && word[0] == '0' && word[1] == 'x'))
        return false;
    if (dot != std::string::npos) {
        std::string digits = word.substr(dot + 1);
        if (digits.empty() || digits.size() > 3)
            return false;
        for (char c : digits)
            if (c < '0' || c > '9')
                return false;
        // Padding on the right gives each digit its place: "38.9" has the fraction "9", which
        // becomes 900, and 38 * 1000 + 900 = 38900.
        while (digits.size() < 3)
            digits += '0';
        fraction = std::stoul(digits);
    }
    if (whole * 1000 > max - fraction)
        return false;
    *out = whole * 1000 + fraction;
    return true;
}

bool ReadSimTextFile(const std::string& path, std::string* text, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::ostringstream all;
    all << file.rdbuf();
    *text = all.str();
    return true;
}
