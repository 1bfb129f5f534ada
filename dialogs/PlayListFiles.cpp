/*
 * Turns file facts into the texts and names of the play list, with plain functions that keep no
 * state.
 */
#include "PlayListFiles.h"

#include <cstdio>

namespace tvx {

const char* const kPlayListPatterns[6] = {"*.mpg, *.avi, *.wmv, *.ts", "*.mpg", "*.avi", "*.wmv", "*.ts", "*.*"};

std::vector<std::string> PlayListScanPatterns(const std::string& choice)
{
    // Only the combined first choice is split; it is not itself a pattern a file search could use.
    if (choice == kPlayListPatterns[0])
        return {"*.mpg", "*.avi", "*.wmv", "*.ts"};
    return {choice};
}

std::string PlayListSizeText(uint32_t sizeHigh, uint32_t sizeLow)
{
    // The high half counts units of 4 GB, 4096 MB each: high 1 and low 0x40000000 give 4096 + 1024
    // = 5120.
    const double mb = sizeHigh * 4096.0 + sizeLow / 1048576.0;
    char text[32];
    // Exactly one megabyte is not above 1 and shows as "1.00MB"; one byte more shows as "1MB".
    if (mb > 1)
        snprintf(text, sizeof(text), "%dMB", static_cast<int>(mb));
    else
        snprintf(text, sizeof(text), "%.2fMB", mb);
    return text;
}

std::string PlayListDateText(int year, int month, int day, int hour, int minute)
{
    char text[32];
    snprintf(text, sizeof(text), "%.4d/%.2d/%.2d %.2d:%.2d", year, month, day, hour, minute);
    return text;
}

std::vector<std::string> RecordingSideFiles(const std::string& folder, const std::string& name)
{
    // Only the last dot counts: "News.2026.ts" keeps "News.2026".
    const size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    return {folder + base + ".tsb", folder + base + ".tst"};
}

} // namespace tvx
