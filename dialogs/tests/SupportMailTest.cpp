/*
 * Checks the encoding, the finished mail link and the two lookups without opening a window. The
 * expected strings are written out in full, so a change in fixed wording or escapes fails here as
 * well as a change in logic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "SupportInfo.h"
#include "SupportMail.h"

using namespace tvx;

TEST(SupportMail, PercentEncodeLeavesOnlyUnreservedCharacters)
{
    // The cases cover the unreserved set, link delimiters, line breaks, a byte above 0x7F and the
    // empty text. The one with a zero byte gives its length, because the string would otherwise
    // end before its first character.
    struct Case {
        std::string text, encoded;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a&b?c#d%e f", "a%26b%3fc%23d%25e%20f"},
        {"line\r\nnext", "line%0d%0anext"},
        {"=+/:@", "%3d%2b%2f%3a%40"},
        {std::string("caf\xE9"), "caf%e9"},
        {std::string("\x00\x7F", 2), "%00%7f"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentEncode(c.text), c.encoded) << c.text;
}

TEST(SupportMail, InsertedTextsCannotAddOrBreakFields)
{
    // Each inserted field brings its own trouble: "&", "#" and "?" in the video device, "%" in the
    // audio device, and line breaks with "=" in the report.
    SupportMailFields f;
    f.productName = "TelvixDTV 3";
    f.errorCode = "0x10010019";
    f.videoDevice = "Card & Co #1?";
    f.audioDevice = "Line 100%";
    f.report = "Devices:\r\n  a=b&c\r\nEnd";
    const std::string mail = BuildSupportMail(f);
    const std::string head =
        std::string("mailto:") + kSupportMailAddress +
        "?subject=TelvixDTV 3%20Feedback%20(0x10010019)&body=For faster and reliable service, "
        "please include the following information with your questions, thank you!%0d%0a%0d%0a%0d%0a";
    // Stops the test when the head differs, since the rest is compared from the position where the
    // head ends.
    ASSERT_EQ(mail.compare(0, head.size(), head), 0) << mail;
    EXPECT_EQ(mail.substr(head.size()), "Video device: Card%20%26%20Co%20%231%3f%0d%0aAudio device: Line%20100%25"
                                        "%0d%0aDevices%3a%0d%0a%20%20a%3db%26c%0d%0aEnd");
    // One query, one body field: nothing inserted made another.
    EXPECT_EQ(std::count(mail.begin(), mail.end(), '?'), 1);
    // The single "&" is the one before "body="; those of the device and the report must appear as
    // "%26".
    EXPECT_EQ(std::count(mail.begin(), mail.end(), '&'), 1);
    EXPECT_EQ(mail.find('#'), std::string::npos);
    EXPECT_EQ(mail.find_first_of("\r\n"), std::string::npos);

    // With no code the subject ends right after "Feedback", without parentheses.
    f.errorCode.clear();
    const std::string plain = BuildSupportMail(f);
    EXPECT_NE(plain.find("?subject=TelvixDTV 3%20Feedback&body=For faster"), std::string::npos) << plain;
}

TEST(SupportMail, ErrorMessageByCode)
{
    // Both ends of the wider ranges are tested, and codes just past a range, such as 0x10000006,
    // 0x1001001F and 0x10030004, must give the default 119. So must 0.
    struct Case {
        uint32_t code;
        int entry;
    } cases[] = {
        {0x10000001, 246}, {0x10000004, 246}, {0x10000005, 364}, {0x10000006, 119}, {0x10000100, 115},
        {0x10010001, 116}, {0x10010004, 116}, {0x10010005, 118}, {0x1001000B, 118}, {0x1001000C, 118},
        {0x10010006, 246}, {0x1001000A, 246}, {0x1001000D, 246}, {0x1001000E, 246}, {0x10010011, 246},
        {0x10010012, 246}, {0x10010015, 246}, {0x10010018, 246}, {0x1001001A, 246}, {0x1001001E, 246},
        {0x10010007, 245}, {0x10010008, 284}, {0x10010009, 284}, {0x1001000F, 284}, {0x10010010, 284},
        {0x10010013, 284}, {0x10010014, 284}, {0x10010019, 284}, {0x1001001F, 119}, {0x10020001, 119},
        {0x10030001, 117}, {0x10030002, 117}, {0x10030003, 117}, {0x10030004, 119}, {0, 119},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorMessageEntry(c.code), c.entry) << std::hex << c.code;
}

TEST(SupportMail, SupportPageBySystemLanguage)
{
    EXPECT_STREQ(SupportPageForLanguage(0x0804), kSupportPageSimplifiedChinese);
    EXPECT_STREQ(SupportPageForLanguage(0x0404), kSupportPageTraditionalChinese);
    // 0x0C04 and 0x1004 lie above 0x0BFF, so they count as other Chinese.
    EXPECT_STREQ(SupportPageForLanguage(0x0C04), kSupportPageTraditionalChinese);
    EXPECT_STREQ(SupportPageForLanguage(0x1004), kSupportPageTraditionalChinese);
    EXPECT_STREQ(SupportPageForLanguage(0x0409), kSupportPageGeneral);
    // This id lies between 0x0800 and 0x0BFF, but its primary language is 0x07, so the range alone
    // must not decide.
    EXPECT_STREQ(SupportPageForLanguage(0x0807), kSupportPageGeneral);
}
