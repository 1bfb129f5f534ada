// The channel database file "\rc\channel.bin": the three channel tables, the
// favourite lists, the digital service details, the channel-list column
// layouts, the satellite tuning records and the LNB table. TelvixDTV loads it
// at start and writes it at exit; the scheduler reads it for channel names.
//
// ChannelFileTables is the file image itself: its blocks lie in file order,
// packed, so a load is one copy of exactly 2,097,368 bytes and a save writes
// the same bytes back (column header references excepted, see below).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "DataFile.h"
#include "SafeFile.h"

namespace tvx {

// Tuner kinds, the low word of the context's TunerType; they index every
// per-kind table and are also the order of the blocks in both channel files.
enum TunerKind : int {
    TUNER_CABLE = 0,
    TUNER_ANTENNA = 1,
    TUNER_DIGITAL = 2,
    TUNER_KINDS = 3
};

constexpr int kChannelsPerTable = 2000;
// Digital record 0 is no channel: digital channels occupy 1..1999.
constexpr int kMaxDigitalChannels = kChannelsPerTable - 1;
constexpr int kChannelNameChars = 31;

#pragma pack(push, 1)

struct ChannelRecord {
    int16_t Number;
    int16_t RealNumber;
    int32_t Enable;
    int32_t Lock;
    char Name[32];
    int32_t Schedule;
    int32_t State;
    int32_t Frequency; // kHz for digital channels; 0 marks an unused digital record
    int32_t Offset;
    int32_t Reserve;
    uint8_t Unused[64];
};

struct ServiceDetailRecord {
    int32_t BandWidth; // MHz
    int32_t SID;       // 0 marks an unused record
    int32_t VideoPID;
    int32_t AudioPID; // the chosen audio PID
    int32_t AudioPIDTable[8];
    char NetworkName[128];
    char ProviderName[128];
    char ServiceName[128];
    uint8_t Unused[80];
};

struct FavoriteEntry {
    int32_t ChannelNumber;
    int16_t InUse; // a list ends at the first unused entry
    int16_t Group; // number of the "FavoriteGroupName_%d" group
};

struct ChannelColumn {
    int32_t Visible;
    int32_t Alignment; // 2 centred
    int32_t Width;     // pixels
    int32_t ColumnBit;
    int32_t ColumnIndex;
    int32_t Zero;
    // In memory the language entry of the header text (0 none); the file
    // field has no meaning and is written as 0.
    int32_t HeaderText;
    int32_t Reserved[4];
};

struct ChannelColumnLayout {
    ChannelColumn Columns[10];
};

// One scanned transponder beside a digital channel of a satellite scan: the
// eleven values the DVB-S scan hands over, then the satellite's name.
struct SatelliteTuningRecord {
    int32_t Polarisation;
    int32_t LowOscillator;
    int32_t HighOscillator;  // -1 in a cleared record
    int32_t SwitchFrequency; // -1 in a cleared record
    int32_t SpectralInversion;
    int32_t SymbolRate; // non-zero in a used record
    int32_t InnerFEC;
    int32_t Modulation;
    int32_t Value8;         // -1 in a cleared record
    int32_t Scrambled;      // from the scan: above 0 scrambled
    int32_t DiseqcPort;     // above 0: the switch port to select
    char SatelliteName[84]; // at most 83 characters

    static constexpr size_t kTuningBytes = 44;
    static constexpr size_t kScrambledMarkOffset = 76;
    // Channel changing reads this int32 as the scrambled mark; a satellite
    // name of 32 characters or more reaches into it.
    int32_t ScrambledMark() const { return GetLE32(reinterpret_cast<const uint8_t*>(this) + kScrambledMarkOffset); }
    void Clear();
};

struct LNBRow {
    int32_t LowOscillator; // kHz
    int32_t HighOscillator;
    int32_t SwitchFrequency;
};
struct LNBTable {
    LNBRow Rows[4]; // chosen by DVBSLNBsel 1..4 (0 none)
};

struct ChannelFileTables {
    ChannelRecord Channels[TUNER_KINDS][kChannelsPerTable]; // cable, antenna, digital
    FavoriteEntry Favorites[TUNER_KINDS][kChannelsPerTable];
    ServiceDetailRecord Services[kChannelsPerTable]; // beside the digital table
    ChannelColumnLayout Columns[TUNER_KINDS];
    SatelliteTuningRecord Satellites[kChannelsPerTable];
    LNBTable Lnb;
};

#pragma pack(pop)

static_assert(sizeof(ChannelRecord) == 128, "ChannelRecord");
static_assert(offsetof(ChannelRecord, Name) == 12 && offsetof(ChannelRecord, State) == 48 &&
                  offsetof(ChannelRecord, Frequency) == 52 && offsetof(ChannelRecord, Unused) == 64,
              "ChannelRecord fields");
static_assert(sizeof(ServiceDetailRecord) == 512, "ServiceDetailRecord");
static_assert(offsetof(ServiceDetailRecord, NetworkName) == 48 && offsetof(ServiceDetailRecord, ProviderName) == 176 &&
                  offsetof(ServiceDetailRecord, ServiceName) == 304 && offsetof(ServiceDetailRecord, Unused) == 432,
              "ServiceDetailRecord fields");
static_assert(sizeof(FavoriteEntry) == 8, "FavoriteEntry");
static_assert(sizeof(ChannelColumn) == 44 && sizeof(ChannelColumnLayout) == 440, "ChannelColumnLayout");
static_assert(offsetof(ChannelColumn, HeaderText) == 24, "ChannelColumn header field");
static_assert(sizeof(SatelliteTuningRecord) == 128, "SatelliteTuningRecord");
static_assert(offsetof(SatelliteTuningRecord, SymbolRate) == 20 && offsetof(SatelliteTuningRecord, Value8) == 32 &&
                  offsetof(SatelliteTuningRecord, Scrambled) == 36 &&
                  offsetof(SatelliteTuningRecord, DiseqcPort) == 40 &&
                  offsetof(SatelliteTuningRecord, SatelliteName) == 44,
              "SatelliteTuningRecord fields");
static_assert(sizeof(LNBTable) == 48, "LNBTable");

constexpr size_t kChannelFileSize = 2097368;
static_assert(sizeof(ChannelFileTables) == kChannelFileSize, "channel.bin image");
static_assert(offsetof(ChannelFileTables, Favorites) == 768000 && offsetof(ChannelFileTables, Services) == 816000 &&
                  offsetof(ChannelFileTables, Columns) == 1840000 &&
                  offsetof(ChannelFileTables, Satellites) == 1841320 && offsetof(ChannelFileTables, Lnb) == 2097320,
              "channel.bin block offsets");

// How a load went: the caller starts a first run only for Missing.
// A file that is there but does not open or read counts as missing for the
// run, as before; the next save keeps that file aside.
enum class ChannelFileLoad {
    Missing,
    Loaded,
    WrongLength
};

// Language entries of the template's column headers.
constexpr int kColumnHeaderTexts[5] = {366, 39, 40, 41, 367};

// The record of a channel number in a kind's table: record n holds channel
// n (digital record 0 is no channel), as TelvixDTV tunes, lists and names
// them; the scheduler reads them the same way. Null outside the table.
const ChannelRecord* ChannelRecordOf(const ChannelFileTables& t, int kind, int number);

void SetDefaultLnbTable(LNBTable& lnb);
void SetColumnTemplate(ChannelColumnLayout& layout);
// Empty tables: every record zero with Number = its index; favourites and
// service details zero. Satellite records and the LNB table are left alone.
void ClearChannelTables(ChannelFileTables& t);

// The load of a file's bytes (size other than kChannelFileSize gives the
// empty tables); used by LoadChannelFile and by the fuzzer.
ChannelFileLoad LoadChannelFileBytes(const uint8_t* data, size_t size, ChannelFileTables& t);
ChannelFileLoad LoadChannelFile(const std::string& path, ChannelFileTables& t);
// The file image of the tables, header references written as 0.
void BuildChannelFileImage(const ChannelFileTables& t, std::vector<uint8_t>& image);
// Saves through SaveFileSafely; a file in place of another length than a
// channel file's is kept aside first (FileSaveResult::KeptAs).
FileSaveResult SaveChannelFile(const std::string& path, const ChannelFileTables& t);

} // namespace tvx
