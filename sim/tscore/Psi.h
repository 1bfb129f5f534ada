// PSI and DVB SI tables: PAT, PMT, SDT, NIT and EIT, with the descriptors the
// stand-ins need, DVB text and MJD/BCD times. Every parser checks each
// length against the section before it reads; a table that does not add up
// is refused whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::ts {

enum TableId : uint8_t {
    kTidPat = 0x00,
    kTidPmt = 0x02,
    kTidNitActual = 0x40,
    kTidNitOther = 0x41,
    kTidSdtActual = 0x42,
    kTidSdtOther = 0x46,
    kTidEitPfActual = 0x4E,
    kTidEitPfOther = 0x4F,
    kTidEitSchedFirst = 0x50, // actual: 0x50-0x5F, other: 0x60-0x6F
    kTidEitSchedLast = 0x6F,
};

struct Descriptor {
    uint8_t tag = 0;
    std::vector<uint8_t> data;
};

struct PatTable {
    uint16_t tsid = 0;
    uint8_t version = 0;
    struct Program {
        uint16_t number;
        uint16_t pid;
    };
    std::vector<Program> programs; // number 0 = network PID
};

struct TeletextEntry {
    std::string lang;
    uint8_t type;
    uint8_t magazine;
    uint8_t page;
};
struct SubtitleEntry {
    std::string lang;
    uint8_t type;
    uint16_t compositionPage;
    uint16_t ancillaryPage;
};

struct PmtStream {
    uint8_t type = 0;
    uint16_t pid = 0;
    std::vector<Descriptor> descriptors;
    // Decoded from the descriptors:
    std::string lang;                     // ISO 639 language
    std::vector<TeletextEntry> teletext;  // teletext descriptor (0x56)
    std::vector<SubtitleEntry> subtitles; // subtitling descriptor (0x59)
    bool ac3 = false;                     // AC-3 descriptor (0x6A)
    uint16_t caPid = 0;                   // CA descriptor (0x09)
};

struct PmtTable {
    uint16_t program = 0;
    uint8_t version = 0;
    uint16_t pcrPid = 0x1FFF;
    uint16_t caPid = 0;
    std::vector<Descriptor> descriptors;
    std::vector<PmtStream> streams;
    static constexpr uint16_t kNoPid = 0x1FFF;
};

struct SdtService {
    uint16_t serviceId = 0;
    bool eitSchedule = false;
    bool eitPf = false;
    uint8_t running = 0;
    bool freeCa = false;
    uint8_t serviceType = 0;
    std::u16string provider;
    std::u16string name;
};

struct SdtTable {
    bool actual = true;
    uint16_t tsid = 0;
    uint16_t onid = 0;
    uint8_t version = 0;
    std::vector<SdtService> services;
};

struct NitTransport {
    uint16_t tsid;
    uint16_t onid;
    std::vector<uint16_t> services;
};

struct NitTable {
    bool actual = true;
    uint16_t networkId = 0;
    uint8_t version = 0;
    std::u16string name;
    std::vector<NitTransport> transports;
};

struct EventText {
    std::string lang;
    std::u16string name;
    std::u16string text; // short-event text, then extended-event text
};

struct EitEvent {
    uint16_t eventId = 0;
    int64_t start = 0;    // UTC seconds since 1970; kUndefinedTime when not given
    int32_t duration = 0; // seconds
    uint8_t running = 0;
    bool freeCa = false;
    std::vector<EventText> texts; // one per language
    static constexpr int64_t kUndefinedTime = INT64_MIN;
};

struct EitTable {
    uint8_t tableId = 0;
    uint16_t serviceId = 0;
    uint16_t tsid = 0;
    uint16_t onid = 0;
    uint8_t version = 0;
    uint8_t sectionNumber = 0;
    uint8_t lastSectionNumber = 0;
    uint8_t segmentLastSection = 0;
    uint8_t lastTableId = 0;
    std::vector<EitEvent> events;
};

// Each takes one whole section (CRC already checked) and fills the table of
// that section only.
bool ParsePat(const uint8_t* s, size_t size, PatTable& out);
bool ParsePmt(const uint8_t* s, size_t size, PmtTable& out);
bool ParseSdt(const uint8_t* s, size_t size, SdtTable& out);
bool ParseNit(const uint8_t* s, size_t size, NitTable& out);
bool ParseEit(const uint8_t* s, size_t size, EitTable& out);

// Splits a descriptor loop. False when a descriptor runs past the loop.
bool ParseDescriptors(const uint8_t* p, size_t size, std::vector<Descriptor>& out);

// DVB text (first byte may select the character table) to UTF-16.
std::u16string DecodeDvbText(const uint8_t* p, size_t size);
std::string Utf16ToUtf8(const std::u16string& s);

// MJD date and BCD time (5 bytes) to UTC seconds; kUndefinedTime for all ones.
int64_t DecodeMjdTime(const uint8_t* p);
// BCD hhmmss (3 bytes) to seconds; -1 when a digit is not BCD.
int32_t DecodeBcdDuration(const uint8_t* p);

struct CivilTime {
    int year, month, day, hour, minute, second;
};
CivilTime ToCivil(int64_t utcSeconds);

// Stream types that carry video or audio.
bool IsVideoStreamType(uint8_t type);
bool IsAudioStream(const PmtStream& s);

} // namespace tvx::ts
