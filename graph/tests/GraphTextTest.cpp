// Trace lines and the wide-text comparison.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "GraphText.h"

namespace {

std::string Line(size_t size, const char* prefix, const char* format, ...)
{
    // Eight spare characters and a '#' filling mean that a terminator found at out[len] was
    // written by the formatter, not left over from the string's set-up.
    std::string out(size + 8, '#');
    va_list args;
    va_start(args, format);
    const size_t len = FormatTraceLine(&out[0], size, prefix, format, args);
    va_end(args);
    EXPECT_EQ(out[len], '\0');
    // The length excludes the terminator, so it has to stay below the size passed in.
    EXPECT_LT(len, size);
    return out.substr(0, len);
}

TEST(TraceLine, PrefixFormatAndLineEnd)
{
    // Just the final LF turns into CR LF; inner ones stay, so "two\n\n" ends in "\n\r\n". Formats
    // without %d ignore the value.
    const struct {
        const char* format;
        int value;
        const char* expected;
    } cases[] = {
        {"graph built %d\n", 3, "DTV: graph built 3\r\n"},
        {"graph built %d", 3, "DTV: graph built 3"},
        {"\n", 0, "DTV: \r\n"},
        {"two\n\n", 0, "DTV: two\n\r\n"},
        {"mid\nline", 0, "DTV: mid\nline"},
        {"", 0, "DTV: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Line(TRACE_LINE_SIZE, "DTV: ", c.format, c.value), c.expected) << c.format;
}

TEST(TraceLine, CutToTheBufferKeepingTheLineEnd)
{
    const std::string longText(400, 'x');
    const std::string cut = Line(TRACE_LINE_SIZE, "DTV: ", "%s", longText.c_str());
    EXPECT_EQ(cut.size(), TRACE_LINE_SIZE - 1);
    // One place goes to the terminator and five to the prefix.
    EXPECT_EQ(cut, "DTV: " + std::string(TRACE_LINE_SIZE - 1 - 5, 'x'));

    const std::string withEnd = Line(TRACE_LINE_SIZE, "DTV: ", "%s\n", longText.c_str());
    EXPECT_EQ(withEnd.size(), TRACE_LINE_SIZE - 1);
    EXPECT_EQ(withEnd.substr(withEnd.size() - 3), "x\r\n");

    // Exactly one character too long once LF becomes CR LF.
    const std::string edge(TRACE_LINE_SIZE - 1 - 5, 'y');
    // Five prefix characters, TRACE_LINE_SIZE - 7 letters and LF fill the buffer exactly; the
    // added CR then costs one letter.
    const std::string line = Line(TRACE_LINE_SIZE, "DTV: ", "%s", (edge.substr(1) + "\n").c_str());
    EXPECT_EQ(line.size(), TRACE_LINE_SIZE - 1);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");

    // Size 4 leaves three characters, two of them the line end, so one prefix character remains.
    EXPECT_EQ(Line(4, "DTV: ", "abc\n"), "D\r\n");
    EXPECT_EQ(Line(1, "DTV: ", "abc"), "");
}

TEST(TraceLine, NoFormatGivesAnEmptyLine)
{
    char out[8] = "keep";
    // Never started with va_start, so the formatter must return before reading an argument.
    va_list none{};
    EXPECT_EQ(FormatTraceLine(out, sizeof(out), "DTV: ", nullptr, none), 0u);
    EXPECT_STREQ(out, "");
}

TEST(CompareNoCaseW, FoldsOnlyAsciiLetters)
{
    EXPECT_EQ(CompareNoCaseW(L"Video Capture", L"VIDEO capture"), 0);
    EXPECT_EQ(CompareNoCaseW(L"", L""), 0);
    EXPECT_LT(CompareNoCaseW(L"abc", L"ABD"), 0);
    EXPECT_GT(CompareNoCaseW(L"abcd", L"ABC"), 0);
    EXPECT_NE(CompareNoCaseW(L"\u00C4", L"\u00E4"), 0); // A-umlaut is not folded
    EXPECT_EQ(CompareNoCaseW(L"[Tuner]", L"[tUNER]"), 0);
    // These characters lie 32 apart, like a letter's two cases, but just outside the alphabet.
    // Folding by that bit alone would give 0 instead of 64 - 96 = -32.
    EXPECT_EQ(CompareNoCaseW(L"@", L"`"), '@' - '`');
}

} // namespace
