// The channel database of TelvixDTV: the tables of "\rc\channel.bin" (shared
// layout, ChannelFile.h), the per-channel settings of "\rc\chnprop.bin" and the
// operations that add, delete and rename digital channels for the scan, the
// channel dialogs and the LCD panel. Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ChannelFile.h"

namespace tvx {

#pragma pack(push, 1)
// Picture and signal settings of one channel; record i belongs to channel
// number i of its tuner kind.
struct ChannelPropertyRecord {
    int32_t Unused0;
    int32_t AudioMode;         // audio mode + 1; 0 = the context's AudioMode
    int32_t PictureOffsets[5]; // brightness, contrast, hue, saturation, sharpness
    int32_t VideoStandard;     // index into the country's standards; -1 none
    int32_t NoiseFilterOffset;
    int32_t DeinterlaceOffset;
    int32_t VideoPlacement;
    int32_t YCSMode; // -1 the context's YCSMode; 3 the custom values
    int32_t YCSValues[9];
    uint8_t Unused[44];
};

// One service as the digital scan reports it.
struct FoundServiceRecord {
    int32_t Frequency; // kHz
    int32_t BandWidth;
    int32_t SID;
    int32_t VideoPID;
    int32_t AudioPID; // not taken over
    int32_t AudioPIDs[8];
    char NetworkName[128];
    char ProviderName[128];
    char ServiceName[128];
    uint8_t Unused[76];
};
#pragma pack(pop)

static_assert(sizeof(ChannelPropertyRecord) == 128 && offsetof(ChannelPropertyRecord, VideoStandard) == 28 &&
                  offsetof(ChannelPropertyRecord, YCSMode) == 44 && offsetof(ChannelPropertyRecord, YCSValues) == 48 &&
                  offsetof(ChannelPropertyRecord, Unused) == 84,
              "ChannelPropertyRecord");
static_assert(sizeof(FoundServiceRecord) == 512 && offsetof(FoundServiceRecord, AudioPIDs) == 20 &&
                  offsetof(FoundServiceRecord, NetworkName) == 52 && offsetof(FoundServiceRecord, ServiceName) == 308,
              "FoundServiceRecord");

constexpr size_t kChannelPropertyFileSize = TUNER_KINDS * kChannelsPerTable * sizeof(ChannelPropertyRecord);
constexpr size_t kOldChannelPropertyFileSize = kChannelPropertyFileSize / 2; // 1,000 records per kind
static_assert(kChannelPropertyFileSize == 768000 && kOldChannelPropertyFileSize == 384000, "chnprop.bin sizes");

// Missing: the caller also resets its VideoProperty values to "not set".
// A file that is there but does not open or read counts as missing, as
// before; the next save keeps that file aside.
enum class PropertyFileLoad {
    Missing,
    Loaded,
    OldLayout,
    WrongLength
};

// How the exit save of both files went.
struct ChannelDatabaseSave {
    FileSaveResult Channels;   // channel.bin
    FileSaveResult Properties; // chnprop.bin
};

class CChannelDatabase {
public:
    CChannelDatabase();

    ChannelFileTables& Tables() { return *m_pTables; }
    const ChannelFileTables& Tables() const { return *m_pTables; }
    ChannelRecord* Channels(int kind) { return m_pTables->Channels[kind]; }
    ChannelRecord* Digital() { return m_pTables->Channels[TUNER_DIGITAL]; }
    ServiceDetailRecord* Services() { return m_pTables->Services; }
    SatelliteTuningRecord* Satellites() { return m_pTables->Satellites; }
    ChannelPropertyRecord* Properties(int kind) { return m_pProperties->Kinds[kind]; }

    // channel.bin. A missing file starts a first run; a file of another
    // length gives empty tables without one.
    ChannelFileLoad LoadChannelDatabase(const std::string& channelPath);
    bool IsFirstRun() const { return m_bFirstRun; }
    // Writes channel.bin, then chnprop.bin, each replaced in one step (a
    // damaged file in place is kept aside); a file that cannot be saved is
    // left as it was and reported. Both are written whatever the number of
    // locked channels.
    ChannelDatabaseSave SaveChannelDatabase(const std::string& channelPath, const std::string& propertyPath) const;

    PropertyFileLoad LoadChannelProperties(const std::string& propertyPath);
    PropertyFileLoad LoadChannelPropertiesBytes(const uint8_t* data, size_t size);
    FileSaveResult SaveChannelProperties(const std::string& propertyPath) const;

    // Digital channels: records 1.. of the digital table, one after the
    // other up to the first record whose Frequency is 0.
    int GetDigitalChannelCount() const;
    // The digital first and last channel numbers of lists and channel
    // changing: 1 and the count, or both 0 without channels.
    void GetDigitalChannelRange(int* first, int* last) const;

    // Inserts after `position` (negative or beyond the count: appends) and
    // returns the new record's index, 0 without a service, or the position
    // unchanged when the table is full.
    int InsertDigitalService(const FoundServiceRecord* service, int position);
    // Appends a satellite service with its tuning data (none: as above).
    int InsertSatelliteService(const FoundServiceRecord* service, const SatelliteTuningRecord* tuning);
    // Removes the channel at `position` (negative or beyond the count: the
    // last) and returns the number of digital channels afterwards.
    int DeleteDigitalChannel(int position);
    void ClearDigitalChannels();
    // Renames the channels of the services listed by service id; 0 when the
    // list is missing or empty.
    int UpdateDigitalServiceNames(const FoundServiceRecord* services, int count);

private:
    struct PropertyTables {
        ChannelPropertyRecord Kinds[TUNER_KINDS][kChannelsPerTable]; // chnprop.bin image
    };
    static_assert(sizeof(PropertyTables) == kChannelPropertyFileSize, "chnprop.bin image");
    void SetDefaultProperties(bool clearVideoStandard);

    std::unique_ptr<ChannelFileTables> m_pTables;
    std::unique_ptr<PropertyTables> m_pProperties;
    bool m_bFirstRun = false;
};

} // namespace tvx
