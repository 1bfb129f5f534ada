// "table\tuner.tsf": the analog tuner modules the program can drive itself,
// chosen by tuner type and variant from the card's EEPROM.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TunerRecord {
    int32_t variant = 0; // second key; selects the demodulator table (0 or 1)
    int32_t type = 0;    // first key; 7, 9, 23, 25 have an IF demodulator
    double lowStart = 0; // MHz
    double midStart = 0;
    double highStart = 0;
    double highEnd = 0;
    double intermediate = 0;       // MHz
    double intermediateSecamL = 0; // SECAM L' on types 7 and 23
    uint16_t bandLow = 0;
    uint16_t bandMid = 0;
    uint16_t bandHigh = 0;
};

constexpr size_t kTunerTableHead = 12;
constexpr size_t kTunerRecordSize = 64;
// More modules than any table ships: a larger count is a damaged file.
constexpr int32_t kTunerTableMaxRecords = 4096;

// Parses the file's bytes. Records past the end of a short file read as
// zeros; a count of 0, below 0 or above the bound fails.
bool ParseTunerTable(const uint8_t* bytes, size_t size, std::vector<TunerRecord>* records);
bool LoadTunerTable(const char* path, std::vector<TunerRecord>* records);
// Writes a table (the data-table tool and the tests).
std::vector<uint8_t> BuildTunerTable(const std::vector<TunerRecord>& records);

// Whole-file read shared by the table readers; false when it cannot be
// opened or is larger than maxSize.
bool ReadSmallFile(const char* path, size_t maxSize, std::vector<uint8_t>* bytes);
