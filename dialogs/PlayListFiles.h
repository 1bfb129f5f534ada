// What the Play List shows and deletes of the recordings in the recording
// folder, free of windows: the file patterns, the size and date columns and
// the subtitle side files that go with a recording.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

// The pattern list in its order; the first lists every recording type.
extern const char* const kPlayListPatterns[6];
// The patterns one list choice scans, in order ("*.mpg, *.avi, *.wmv, *.ts"
// scans each of the four; any other choice itself).
std::vector<std::string> PlayListScanPatterns(const std::string& choice);

// The size column: megabytes as "%dMB" (integer part) above one megabyte,
// else "%.2fMB".
std::string PlayListSizeText(uint32_t sizeHigh, uint32_t sizeLow);
// The date column: "YYYY/MM/DD hh:mm".
std::string PlayListDateText(int year, int month, int day, int hour, int minute);

// The subtitle bitmap and index files the decoder writes beside a
// recording: folder + the name without its extension + ".tsb" / ".tst".
std::vector<std::string> RecordingSideFiles(const std::string& folder, const std::string& name);

} // namespace tvx
