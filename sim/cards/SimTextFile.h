// The line reader the simulation's small text files share: one record per
// line, words apart by blanks, a word in double quotes may hold blanks,
// '#' starts a comment outside quotes. Platform-free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Splits one line; false for an unterminated quote.
bool SplitSimWords(const std::string& line, std::vector<std::string>* words);

// Calls each(line number, words) for every line with words, and stops at the
// first false, whose message gets "line N: " in front.
template <class Each> bool ForEachSimLine(const std::string& text, std::string* error, Each each)
{
    size_t start = 0;
    for (unsigned number = 1; start <= text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> words;
        std::string why;
        if (!SplitSimWords(line, &words))
            why = "unterminated quote";
        else if (!words.empty() && !each(words, &why) && why.empty())
            why = "bad line";
        if (!why.empty()) {
            if (error)
                *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

// Whole-word numbers: decimal, or hexadecimal with "0x"; false for anything
// else or a value beyond max.
bool ParseSimNumber(const std::string& word, uint64_t max, uint64_t* out);
// A decimal number with an optional fraction, in thousandths ("38.9" -> 38900).
bool ParseSimMilli(const std::string& word, uint64_t max, uint64_t* out);
bool ReadSimTextFile(const std::string& path, std::string* text, std::string* error);
