// The default satellite and DVB-T tables of a fresh installation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tvx {
void BuildDefaultSatelliteFile(std::vector<uint8_t>& out);
void BuildDefaultDVBTFile(std::vector<uint8_t>& out);

// The language file (rc/string.bin) from its source (rc/string.txt): comment
// ("; ...") and section ("[Name]") lines are copied, "n=text" lines give the
// texts of the section above them, and each section gets STR_1 to STR_511 in
// order, empty where the source has no text; CR LF line ends. Lines starting
// with '#' are the source's own comments. False with the line and the reason
// in `error` for a text outside a section, a number outside 1..511, a number
// given twice, a character outside printable ASCII or an unreadable line.
bool BuildLanguageFile(const std::string& source, std::vector<uint8_t>& out, std::string* error);

// The card tables below table/: "tuner.tsf" and one "<code>.ccf" per
// country code of the analog country table (the code's first country
// chooses the plan), as relative paths with their bytes.
struct TableFile {
    std::string path;
    std::vector<uint8_t> bytes;
};
void BuildCardTableFiles(std::vector<TableFile>& out);
} // namespace tvx
