// The satellite table "\rc\satedit.bin": the satellites and transponders that
// the DVB-S scan and the satellite dialogs offer. Read-only, loaded once.
// (The DVB-T table, which the scheduler reads as well, is DVBTTable.h.)
//
// File: header {uint32 magic 0x69011829, int32 N}; N satellite blocks, each a
// SatelliteRecord followed by its TransponderRecords; trailer {"SATF", int32 T
// = the total of transponders}.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DataFile.h"

namespace tvx {

#pragma pack(push, 1)
struct SatelliteRecord {
    uint8_t Unused0[18];
    char Name[130];           // zero-terminated, at most 129 characters
    int32_t TransponderCount; // in memory: the transponders actually held
    uint8_t Unused1[4];
};
struct TransponderRecord {
    int32_t Frequency;    // kHz
    int32_t Polarisation; // BDA Polarisation 0..4
    int32_t InnerFEC;     // BDA BinaryConvolutionCodeRate
    int32_t SymbolRate;
    uint8_t Unused16[4];
    int32_t Modulation; // BDA ModulationType: 20 QPSK, 21 BPSK
    uint8_t Unused24[8];
};
#pragma pack(pop)

static_assert(sizeof(SatelliteRecord) == 156 && offsetof(SatelliteRecord, Name) == 18 &&
                  offsetof(SatelliteRecord, TransponderCount) == 148,
              "SatelliteRecord");
static_assert(sizeof(TransponderRecord) == 32 && offsetof(TransponderRecord, Modulation) == 20, "TransponderRecord");

constexpr uint32_t kSatelliteFileMagic = 0x69011829;

class CSatelliteTable {
public:
    // Replaces the table with the file's and resolves the three selections
    // by name: the settings DVBSSelSat, DVBSTPSat and DVBSSelTP ("12278 MHz").
    void Load(const std::string& path, const std::string& selSat, const std::string& tpSat, const std::string& selTP);
    void LoadBytes(const uint8_t* data, size_t size, const std::string& selSat, const std::string& tpSat,
                   const std::string& selTP);

    int GetSatelliteCount() const { return m_nSatellites; }
    const SatelliteRecord* Satellite(int s) const;
    // Transponder t of satellite s, or null when there is none such.
    const TransponderRecord* Transponder(int s, int t) const;
    int FirstTransponder(int s) const { return s >= 0 && s < m_nSatellites ? m_pSatFirstTP[s] : -1; }
    int GetTransponderCount() const { return static_cast<int>(m_pTransponders.size()); }

    // The text a transponder is selected by: "%.5li MHz" of its frequency.
    static std::string TransponderText(int32_t frequencyKHz);

    struct SatelliteSource {
        std::string Name;
        std::vector<TransponderRecord> Transponders;
    };
    static void BuildFile(const std::vector<SatelliteSource>& satellites, std::vector<uint8_t>& out);

    std::vector<SatelliteRecord> m_pSatellites;
    std::vector<TransponderRecord> m_pTransponders;
    std::vector<int> m_pSatFirstTP; // -1 for a satellite without transponders
    int m_nSatellites = 0;
    int m_nSelSat = 0; // satellite named by DVBSSelSat
    int m_nTPSat = 0;  // satellite named by DVBSTPSat
    int m_nSelTP = 0;  // transponder of m_nTPSat named by DVBSSelTP
};

} // namespace tvx
