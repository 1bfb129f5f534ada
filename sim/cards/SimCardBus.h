// One simulated card's I2C bus and general-purpose lines, platform-free.
//
// The chips come from a file per card family (sim/cards/bus/<family>.txt):
//   eeprom 5f=cb 5c=07 5e=17         the card EEPROM at 0xA0, its bytes
//   pll c6 38.9 demod secam-l1 33.9  the tuner module: PLL address, IF in
//                                    MHz, "demod" for the kind with an IF
//                                    demodulator at 0x86 (status at 0x87),
//                                    the IF under SECAM L' when it differs
//   rtc                              the clock at 0xD0 (DS1337/DS3231 layout)
//   chip 24 ff=02                    any other chip: plain registers
//   audio-decoder                    the W350's audio decoder registers
//   m630-registers                   the M630's line registers
//   gpio 0-15 23                     the lines the card has
//   ir gpio 18 8-13                  the IR receiver on lines: strobe, data
//                                    lines of code bits 0-5
//   ir chip 77                       the IR receiver as a chip (R410)
//
// Every card has an IR key queue that a test fills ("ir press CODE"); each
// reading path takes a key as that card's hardware shows it (SimIrKeys).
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
    SIM_CHIP_IR, // one register (0xFF): the last key with bit 7 set, else the idle byte
};

constexpr uint8_t kSimEepromAddress = 0xA0;
constexpr uint8_t kSimDemodAddress = 0x86;
constexpr uint8_t kSimRtcAddress = 0xD0;
constexpr unsigned kSimMaxChips = 8;
constexpr unsigned kSimBusLogSize = 64;
constexpr uint32_t kSimBusMagic = 0x53425553; // "SUBS"
constexpr uint32_t kSimBusVersion = 3;
constexpr unsigned kSimIrQueue = 16;
constexpr uint8_t kSimIrNone = 0xFF; // the second half of a press: strobe high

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

// IR receiver faults.
enum SimIrFault : uint32_t {
    SIM_IR_FAIL_GETS = 1,      // every IR read fails
    SIM_IR_REFUSE_SUPPORT = 2, // QuerySupported of the IR sets fails, no support
    SIM_IR_REFUSE_INIT = 4,    // the receiver switch-on (vendor init, 4417x start) fails
    SIM_IR_LONG_REPLY = 8,     // vendor replies claim 40 bytes
    SIM_IR_FAIL_DATA = 16,     // GPIO data-line reads fail (a board going mid-reading)
    SIM_IR_NO_STATE_BIT = 32,  // M630/W: the start-up probe never shows bit 6
};

#pragma pack(push, 4)
struct SimIrKey {
    uint8_t first;  // the code
    uint8_t second; // the code on the second GPIO reading: another, or kSimIrNone
    uint8_t reserved[2];
};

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

// The 64-bit fields sit on multiples of 8 (checked below).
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
    uint32_t gpioPresent;  // a bit per line
    uint32_t secamL1IfKHz; // the IF under SECAM L', 0 for the same
    uint32_t reserved;     // keeps the 64-bit fields below on 8 bytes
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
    // The IR receiver.
    uint8_t irStrobe; // 0: not on lines
    uint8_t irData[6];
    uint8_t irIdle; // the IR chip's byte while no key (0xFF)
    uint32_t irFaults;
    uint32_t irStarted; // 4417x receiver: started and not closed
    uint32_t irHead, irCount;
    uint32_t irReads; // line reads of the key being shown on the lines
    uint32_t irTaken; // keys taken, all paths
    SimIrKey irQueue[kSimIrQueue];
    // Chips and the record of transfers.
    SimBusChip chips[kSimMaxChips];
    uint32_t sequence;
    SimBusTransfer log[kSimBusLogSize];
};
#pragma pack(pop)
static_assert(offsetof(SimBusState, tunedAtMs) % 8 == 0 && offsetof(SimBusState, rtcOffset) % 8 == 0,
              "the bus block's 64-bit fields are aligned");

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
    // A line of the IR receiver shows the key being read (see IrLine).
    bool GetLine(unsigned line, uint8_t* value);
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

    // The IR key queue: a press of code (second: the code the lines show on
    // the second half of a reading, kSimIrNone for the strobe going high).
    bool IrPress(uint8_t code, uint8_t second);
    // The next key, taken (false: none).
    bool IrTake(uint8_t* code);
    // The next key, left waiting (the 4417x keeps it until acknowledged).
    bool IrPeek(uint8_t* code) const;
    bool IrFault(uint32_t fault) const { return (m_state->irFaults & fault) != 0; }
    bool IrStarted() const { return m_state->irStarted != 0; }
    void SetIrStarted(bool started) { m_state->irStarted = started ? 1 : 0; }
    uint32_t IrPending() const { return m_state->irCount; }
    // The USB tuners' vendor commands (PROPSETID_TVX_VENDOR_CMD): the reply
    // to command (length bytes) into reply (18 bytes) and its length; false
    // when the command is refused. The IR code query answers the next key
    // (bits 5 and 6 exchanged, as the receiver sends it) or 0xFF for none.
    bool VendorCommand(const uint8_t* command, uint32_t length, uint8_t* reply, uint32_t* replyLength);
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
    bool IrLine(unsigned line, uint8_t* value);

    SimBusState* m_state;
    const SimReception* m_reception;
    uint64_t m_nowMs;
    int64_t m_hostSeconds;
};

// Civil time in seconds since 1970 and back (proleptic Gregorian, UTC-less).
int64_t SimDaysFromCivil(int year, unsigned month, unsigned day);
void SimCivilFromSeconds(int64_t seconds, int* year, unsigned* month, unsigned* day, unsigned* hour, unsigned* minute,
                         unsigned* second, unsigned* weekday);
