/*
 * Builds the links behind the error dialog's help and picks its message. Device names, error code
 * and report pass through PercentEncode before they join the mail link, while the fixed text
 * already carries its own escapes. The language and error code lookups are pure functions with a
 * fallback for values they do not list.
 */
#include "SupportMail.h"

#include "SupportInfo.h"

namespace tvx {

std::string PercentEncode(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: byte 0xE9 must index digits 14 and 9 for "%e9", where a signed
    // char would give a negative index.
    for (unsigned char ch : text) {
        const bool unreserved = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                                ch == '-' || ch == '.' || ch == '_' || ch == '~';
        if (unreserved) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 0x0F];
        }
    }
    return out;
}

std::string BuildSupportMail(const SupportMailFields& f)
{
    std::string mail = std::string("mailto:") + kSupportMailAddress + "?subject=" + f.productName;
    // Both branches end in "&body=", so the text below always lands in the body; without a code
    // the subject has no empty parentheses.
    if (!f.errorCode.empty())
        mail += "%20Feedback%20(" + PercentEncode(f.errorCode) + ")&body=";
    else
        mail += "%20Feedback&body=";
    mail += "For faster and reliable service, please include the following information with your questions, "
            "thank you!%0d%0a%0d%0a%0d%0a";
    mail += "Video device: " + PercentEncode(f.videoDevice);
    mail += "%0d%0aAudio device: " + PercentEncode(f.audioDevice);
    // Line breaks inside the report become "%0d%0a" too, the same form as the ones written here.
    mail += "%0d%0a" + PercentEncode(f.report);
    return mail;
}

const char* SupportPageForLanguage(uint16_t languageId)
{
    // The low ten bits are the primary language: 0x0804 and 0x0404 both give 0x04, and 0x0409
    // gives 0x09.
    if ((languageId & 0x3FF) != 0x04)
        return kSupportPageGeneral;
    return languageId >= 0x0800 && languageId <= 0x0BFF ? kSupportPageSimplifiedChinese
                                                        : kSupportPageTraditionalChinese;
}

int ErrorMessageEntry(uint32_t code)
{
    struct Range {
        uint32_t first, last;
        int entry;
    };
    // Both ends of a range belong to it and no two ranges overlap, so their order does not affect
    // the result. A new range must keep to that, because the first match wins.
    static const Range kRanges[] = {
        {0x10000001, 0x10000004, 246}, {0x10000005, 0x10000005, 364}, {0x10000100, 0x10000100, 115},
        {0x10010001, 0x10010004, 116}, {0x10010005, 0x10010005, 118}, {0x1001000B, 0x1001000C, 118},
        {0x10010006, 0x10010006, 246}, {0x1001000A, 0x1001000A, 246}, {0x1001000D, 0x1001000E, 246},
        {0x10010011, 0x10010012, 246}, {0x10010015, 0x10010018, 246}, {0x1001001A, 0x1001001E, 246},
        {0x10010007, 0x10010007, 245}, {0x10010008, 0x10010009, 284}, {0x1001000F, 0x10010010, 284},
        {0x10010013, 0x10010014, 284}, {0x10010019, 0x10010019, 284}, {0x10030001, 0x10030003, 117},
    };
    for (const Range& r : kRanges) {
        if (code >= r.first && code <= r.last)
            return r.entry;
    }
    // Codes in the gaps, such as 0x1001001F, and 0 for no error end here.
    return 119;
}

} // namespace tvx
