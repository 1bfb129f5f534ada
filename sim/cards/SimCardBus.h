// One simulated card's I2C bus and general-purpose lines, platform-free.
//
// The chips come from a file per card family (sim/cards/bus/<family>.txt):
//   eeprom 5f=cb 5c=07 5e=17         the card EEPROM at 0xA0, its bytes
//   pll c6 38.9 demod                the tuner module: PLL address, IF in
//                                    MHz, "demod" for the kind with an IF
//                                    demodulator at 0x86 (status at 0x87)
//   rtc                              the clock at 0xD0 (DS1337/DS3231 layout)
//   chip 24 ff=02                    any other chip: plain registers
//   audio-decoder                    the W350's audio decoder registers
//   m630-registers                   the M630's line registers
//   gpio 0-15 23                     the lines the card has
//
// Everything a card keeps is one plain block (SimBusState) without pointers,
// so that the Windows side can keep it in a file mapping that every process
// shares and that outlives them; SimCardBus works on such a block.
//
// One tuned frequency per card: a PLL divider write, the TV tuner and the
// tuner property set all tune it; lock and AFC come from the reception table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SimReception.h"

enum SimChipKind : uint8_t {
    SIM_CHIP_NONE,
    SIM_CHIP_MEMORY, // sub-address pointer, then bytes, auto-incrementing
    SIM_CHIP_PLL,
    SIM_CHIP_DEMOD,
    SIM_CHIP_RTC,
};

constexpr uint8_t kSimEepromAddress = 0xA0;
constexpr uint8_t kSimDemodAddress = 0x86;
constexpr uint8_t kSimRtcAddress = 0xD0;
constexpr unsigned kSimMaxChips = 8;
constexpr unsigned kSimBusLogSize = 64;
constexpr uint32_t kSimBusMagic = 0x53425553; // "SUBS"
constexpr uint32_t kSimBusVersion = 1;

// Transfer results.
enum SimBusResult {
    SIM_BUS_OK = 0,
    SIM_BUS_NO_ACK = 1, // no chip at the address, or the address is silenced
    SIM_BUS_FAILED = 2, // an injected failure
};

// W350 audio decoder registers (read through the register property set).
constexpr uint32_t kSimAudioStatusRegister = 0x320560; // bit 0x2: carrier found
constexpr uint32_t kSimAudioModeRegister = 0x32055C;   // bits 1-3: mode
constexpr uint32_t kSimAudioNoiseRegister = 0x320564;
constexpr uint32_t kSimAudioLevelRegister = 0x320568;
constexpr uint32_t kSimAudioErrorRegister = 0x32056C;
// M630 line registers.
constexpr uint32_t kSimM630LinesRegister = 0xC7002010;
constexpr uint32_t kSimM630EnableRegister = 0xC7008108;
constexpr uint32_t kSimM630SetRegister = 0xC7008100;

#pragma pack(push, 4)
struct SimBusChip {
    uint8_t kind;
    uint8_t address;
    uint8_t pointer;
    uint8_t reserved;
    uint8_t regs[256];
};

struct SimBusTransfer {
    uint32_t sequence;
    uint8_t write; // 1 write, 0 read
    uint8_t address;
    uint8_t length; // bytes moved (a longer transfer keeps its first 16)
    uint8_t result; // SimBusResult
    uint8_t bytes[16];
};

struct SimBusState {
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    char family[16];
    // The tuner module.
    uint32_t ifKHz;
    uint8_t pllAddress; // 0: no PLL on the bus
    uint8_t pllDemod;
    uint8_t audioDecoder;
    uint8_t m630Registers;
    uint32_t gpioPresent; // a bit per line
    // Reception.
    uint32_t tunedHz;
    uint32_t standard; // the video decoder's
    uint64_t tunedAtMs;
    uint32_t tuneCount;
    uint32_t audioMode; // the TV audio's SimAudioMode
    // Lines and registers.
    uint32_t gpio;
    uint32_t m630Enable;
    // The clock: its time is the host's plus the offset; alarm 1 is checked
    // for every second from the last check on.
    int64_t rtcOffset;
    int64_t rtcChecked;
    // Faults.
    uint8_t silent[32]; // a bit per 8-bit address (write form)
    uint32_t failTransfers;
    uint32_t refuseSets;
    uint32_t notReady;
    // Chips and the record of transfers.
    SimBusChip chips[kSimMaxChips];
    uint32_t sequence;
    SimBusTransfer log[kSimBusLogSize];
};
#pragma pack(pop)

// Fills state from a family file: false with a message naming the line.
bool ParseSimBusFile(const std::string& text, const std::string& family, SimBusState* state, std::string* error);

class SimCardBus {
public:
    // nowMs: a clock shared by the processes (milliseconds); hostSeconds:
    // the host's local time in seconds since 1970, which the card clock
    // follows.
    SimCardBus(SimBusState* state, const SimReception* reception, uint64_t nowMs, int64_t hostSeconds);

    int Write(uint8_t address, const uint8_t* data, size_t length);
    int Read(uint8_t address, uint8_t* data, size_t length);
    // A sub-address write followed by a read.
    int ReadAt(uint8_t address, const uint8_t* sub, size_t subLength, uint8_t* data, size_t length);

    bool HasLine(unsigned line) const;
    bool GetLine(unsigned line, uint8_t* value) const;
    bool SetLine(unsigned line, uint8_t value);
    // Card registers: the W350 audio decoder, the M630 lines. False for a
    // register the card does not have.
    bool ReadRegister(uint32_t reg, uint32_t* value);
    bool WriteRegister(uint32_t reg, uint32_t value);

    void Tune(uint32_t hz);
    uint32_t TunedHz() const { return m_state->tunedHz; }
    void SetStandard(uint32_t standard) { m_state->standard = standard; }
    void SetAudioMode(uint32_t mode) { m_state->audioMode = mode; }
    uint32_t AudioMode() const { return m_state->audioMode; }
    uint32_t Standard() const { return m_state->standard; }
    // The station received (null while unlocked) and the AFC position
    // (kSimAfcNoLock while unlocked or before the lock delay has passed).
    const SimStation* Station(int* afc) const;
    // Locked, and the decoder set to the station's standard.
    bool Clean() const;

    bool RefusesSets() const { return m_state->refuseSets != 0; }
    bool NotReady() const { return m_state->notReady != 0; }

    // The card clock in seconds since 1970, and moving it.
    int64_t Clock() const { return m_hostSeconds + m_state->rtcOffset; }
    void MoveClock(int64_t seconds);

    // "sim_cards bus" commands: words after the card name. True with the
    // answer in out, false with the reason.
    bool Command(const std::vector<std::string>& words, std::string* out);
    std::string Dump();

private:
    SimBusChip* Chip(uint8_t address);
    bool Silent(uint8_t address) const;
    int Begin(uint8_t address, bool write, const uint8_t* data, size_t length);
    void Log(bool write, uint8_t address, const uint8_t* data, size_t length, int result);
    void UpdateClock();
    void ReadClockRegisters(SimBusChip* rtc);
    void WriteClockRegisters(SimBusChip* rtc, uint8_t first, size_t count);
    int PllStatus() const;

    SimBusState* m_state;
    const SimReception* m_reception;
    uint64_t m_nowMs;
    int64_t m_hostSeconds;
};

// Civil time in seconds since 1970 and back (proleptic Gregorian, UTC-less).
int64_t SimDaysFromCivil(int year, unsigned month, unsigned day);
void SimCivilFromSeconds(int64_t seconds, int* year, unsigned* month, unsigned* day, unsigned* hour, unsigned* minute,
                         unsigned* second, unsigned* weekday);
