// The support mail and page of the Error dialog and the System Device page,
// and the Error dialog's message by error code: free of windows.
#pragma once
#include <cstdint>
#include <string>

namespace tvx {

// Every byte outside the unreserved characters (A-Z a-z 0-9 - . _ ~) as
// "%xx" (lower-case hex), so that a text put into a mail link cannot end
// or add a field ("&", "?", "#") or make a false escape ("%").
std::string PercentEncode(const std::string& text);

// What a support mail carries: the error code text ("0x10010019", or empty
// when there is none), the devices and the system report.
struct SupportMailFields {
    std::string productName; // the program's own name, kept as it is
    std::string errorCode;
    std::string videoDevice, audioDevice;
    std::string report;
};
// The "mailto:" link that opens the prepared mail.
std::string BuildSupportMail(const SupportMailFields& fields);

// The support page for the system's default language id: Chinese (primary
// language 0x04) of the People's Republic (ids 0x0800-0x0BFF) the
// Simplified-Chinese page, other Chinese the Traditional-Chinese one,
// every other language the general page.
const char* SupportPageForLanguage(uint16_t languageId);

// The language entry (STR_n) of the Error dialog's message for a device
// error code.
int ErrorMessageEntry(uint32_t code);

} // namespace tvx
