/*
 * Plays the hardware behind a simulated capture card: the chips on its bus, the GPIO lines, a
 * clock with an alarm, the tuner's lock and an infrared receiver. A text description is parsed
 * line by line into one SimBusState, and a SimCardBus then works on that state for a given moment
 * in time. A write to the tuner chip only records a frequency; status bytes, the demodulator byte
 * and the audio registers are worked out from it at each read, by looking the frequency up in the
 * reception. Injected faults and the transfer log live in the same state, and text commands
 * inspect or change it.
 */
#include "SimCardBus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "SimTextFile.h"
#include "TvxPropertySets.h"

namespace {

// Two decimal digits into one byte, so v has to be below 100: 59 gives 5 * 16 + 9 = 0x59.
uint8_t Bcd(unsigned v)
{
    return static_cast<uint8_t>((v / 10) * 16 + v % 10);
}

// The digits are not checked, so a nibble above 9 still counts: 0x1F gives 10 + 15 = 25. Callers
// mask off flag bits first and clamp where the range matters.
unsigned FromBcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 15);
}

// Register settings "5f=cb" onto a chip.
bool ParseRegisters(const std::vector<std::string>& w, size_t first, SimBusChip* chip, std::string* why)
{
    // Settings are applied as they are read, so those before a bad word stay on the chip even
    // though the call fails.
    for (size_t i = first; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        uint64_t reg = 0, value = 0;
        // Both sides are hex without a prefix, which is why "0x" is put in front. The limit of 255
        // keeps reg a valid index into regs.
        if (eq == std::string::npos || !ParseSimNumber("0x" + w[i].substr(0, eq), 255, &reg) ||
            !ParseSimNumber("0x" + w[i].substr(eq + 1), 255, &value)) {
            *why = "bad register setting " + w[i];
            return false;
        }
        chip->regs[reg] = static_cast<uint8_t>(value);
    }
    return true;
}

// Takes the first free slot of the chip table and hands back a pointer into it, which the caller
// uses to fill in registers. The slot's registers are not cleared here; they are zero because the
// state, or a removed chip, was cleared before.
bool AddChip(SimBusState* s, SimChipKind kind, uint8_t address, SimBusChip** out, std::string* why)
{
    // Bit 0 is the read/write bit of a transfer, and Chip() masks it before comparing, so a chip
    // stored at an odd address could not be found.
    if (address & 1) {
        *why = "a chip address is even (write form)";
        return false;
    }
    // kSimMaxChips stands for "no free slot yet". The loop runs through the whole table even after
    // finding one, because a chip with the same address may sit further on.
    unsigned free = kSimMaxChips;
    for (unsigned i = 0; i < kSimMaxChips; ++i) {
        if (s->chips[i].kind != SIM_CHIP_NONE && s->chips[i].address == address) {
            *why = "two chips at one address";
            return false;
        }
        if (s->chips[i].kind == SIM_CHIP_NONE && free == kSimMaxChips)
            free = i;
    }
    if (free == kSimMaxChips) {
        *why = "too many chips";
        return false;
    }
    SimBusChip& c = s->chips[free];
    c.kind = kind;
    c.address = address;
    *out = &c;
    return true;
}

// Hex comes first, so "50" means 0x50 and not fifty. A word that brings its own 0x fails that
// attempt and is read by the second one as it stands.
bool Address(const std::string& word, uint8_t* address)
{
    uint64_t v = 0;
    if (!ParseSimNumber("0x" + word, 255, &v) && !ParseSimNumber(word, 255, &v))
        return false;
    *address = static_cast<uint8_t>(v);
    return true;
}

// Handles one line of the card description; w must hold at least the key word. On failure the
// state may already be partly changed, so a failed parse leaves nothing usable.
bool ParseBusLine(const std::vector<std::string>& w, SimBusState* s, std::string* why)
{
    const std::string& key = w[0];
    SimBusChip* chip = nullptr;
    // The && matters: chip is only set when AddChip succeeds, so ParseRegisters is not reached
    // with a null pointer.
    if (key == "eeprom")
        return AddChip(s, SIM_CHIP_MEMORY, kSimEepromAddress, &chip, why) && ParseRegisters(w, 1, chip, why);
    if (key == "chip") {
        uint8_t address = 0;
        if (w.size() < 2 || !Address(w[1], &address)) {
            *why = "chip needs an address";
            return false;
        }
        return AddChip(s, SIM_CHIP_MEMORY, address, &chip, why) && ParseRegisters(w, 2, chip, why);
    }
    if (key == "pll") {
        // pll ADDRESS IF [demod] [secam-l1 IF]
        uint8_t address = 0;
        // ParseSimMilli gives thousandths, so an IF written in MHz arrives in kHz: 38.9 becomes
        // 38900.
        uint64_t ifKHz = 0, secamKHz = 0;
        size_t i = 3;
        bool demod = false, ok = w.size() >= 3 && Address(w[1], &address) && ParseSimMilli(w[2], 1000000, &ifKHz);
        // The optional words have a fixed order. demod moves i on by one, and secam-l1 must then
        // be the last word but one, with its IF behind it.
        if (ok && i < w.size() && w[i] == "demod") {
            demod = true;
            ++i;
        }
        if (ok && i < w.size()) {
            ok = w[i] == "secam-l1" && i + 2 == w.size() && ParseSimMilli(w[i + 1], 1000000, &secamKHz);
            i = w.size();
        }
        // Whatever was not consumed above leaves i short of the end, so unknown or extra words are
        // refused here too.
        if (!ok || i != w.size()) {
            *why = "pll needs an address, the IF in MHz, optionally demod and secam-l1 with its IF";
            return false;
        }
        // pllAddress being non-zero marks that a PLL is already there. The state has room for one
        // tuner frequency and one set of IFs.
        if (s->pllAddress) {
            *why = "a second pll";
            return false;
        }
        if (!AddChip(s, SIM_CHIP_PLL, address, &chip, why))
            return false;
        s->pllAddress = address;
        s->ifKHz = static_cast<uint32_t>(ifKHz);
        s->secamL1IfKHz = static_cast<uint32_t>(secamKHz);
        if (demod) {
            s->pllDemod = 1;
            // The demodulator is a chip of its own at a fixed address, so it takes a second slot
            // and can fail on an address already used or a full table.
            return AddChip(s, SIM_CHIP_DEMOD, kSimDemodAddress, &chip, why);
        }
        return true;
    }
    if (key == "rtc") {
        if (w.size() != 1) {
            *why = "extra words after rtc";
            return false;
        }
        return AddChip(s, SIM_CHIP_RTC, kSimRtcAddress, &chip, why);
    }
    if (key == "audio-decoder" || key == "m630-registers") {
        if (w.size() != 1) {
            *why = "extra words after " + key;
            return false;
        }
        (key == "audio-decoder" ? s->audioDecoder : s->m630Registers) = 1;
        return true;
    }
    if (key == "ir") {
        // ir gpio STROBE DATA0-DATA5 | ir gpio STROBE D0 D1 D2 D3 D4 D5 | ir chip ADDRESS
        uint8_t address = 0;
        // Either form of the address is taken here; bit 0 is cleared because AddChip refuses odd
        // ones.
        if (w.size() == 3 && w[1] == "chip" && Address(w[2], &address))
            return AddChip(s, SIM_CHIP_IR, address & 0xFE, &chip, why);
        std::vector<uint64_t> lines;
        // Single lines and ranges are flattened into one list: "ir gpio 8 16-21" gives 8, 16, 17,
        // 18, 19, 20, 21. A reversed range adds nothing and so fails the count below.
        for (size_t i = 2; w.size() > 2 && w[1] == "gpio" && i < w.size(); ++i) {
            const size_t dash = w[i].find('-');
            uint64_t a = 0, b = 0;
            if (!ParseSimNumber(w[i].substr(0, dash), 31, &a) ||
                (dash != std::string::npos && !ParseSimNumber(w[i].substr(dash + 1), 31, &b))) {
                lines.clear();
                break;
            }
            for (uint64_t l = a; l <= (dash == std::string::npos ? a : b); ++l)
                lines.push_back(l);
        }
        // The first entry is the strobe, the other six are data bits 0 to 5 in order. Strobe 0 is
        // refused because irStrobe == 0 means that the card has no receiver on lines.
        if (lines.size() != 7 || lines[0] == 0) {
            *why = "ir takes gpio with a strobe and six data lines, or chip with an address";
            return false;
        }
        s->irStrobe = static_cast<uint8_t>(lines[0]);
        for (int i = 0; i < 6; ++i)
            s->irData[i] = static_cast<uint8_t>(lines[1 + i]);
        return true;
    }
    if (key == "gpio") {
        // Builds a mask with one bit per line that exists, so "gpio 0-3" sets 0x0F. Several gpio
        // lines in a file add up, as bits are only ever ORed in.
        for (size_t i = 1; i < w.size(); ++i) {
            const size_t dash = w[i].find('-');
            uint64_t a = 0, b = 0;
            if (!ParseSimNumber(w[i].substr(0, dash), 31, &a) ||
                (dash != std::string::npos && !ParseSimNumber(w[i].substr(dash + 1), 31, &b))) {
                *why = "bad line " + w[i];
                return false;
            }
            if (dash == std::string::npos)
                b = a;
            // b comes from the text and may lie below a; without this check the range would
            // silently add no line.
            if (b < a) {
                *why = "bad line range " + w[i];
                return false;
            }
            for (uint64_t l = a; l <= b; ++l)
                s->gpioPresent |= 1u << l;
        }
        return true;
    }
    *why = "unknown word " + key;
    return false;
}

// Plain memory chips share one kind, so only the address tells the EEPROM from the rest.
const char* ChipName(const SimBusChip& c)
{
    switch (c.kind) {
    case SIM_CHIP_PLL: return "pll";
    case SIM_CHIP_DEMOD: return "demod";
    case SIM_CHIP_RTC: return "rtc";
    case SIM_CHIP_IR: return "ir";
    default: return c.address == kSimEepromAddress ? "eeprom" : "chip";
    }
}

std::string Hex2(unsigned v)
{
    // The mask keeps the result at exactly two digits whatever v holds.
    char t[8];
    snprintf(t, sizeof t, "%02x", v & 0xFF);
    return t;
}

} // namespace

// Counts days from 1 January 1970, negative before it. The year is taken to start in March, so the
// leap day falls at its end and does not shift the other months. 1 March 2000 gives era 5 and day
// 0 of the era: 5 * 146097 - 719468 = 11017.
int64_t SimDaysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    // Division rounds toward zero, so negative years are moved down by 399 first to land in the
    // right 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months count from March = 0, and (153 * month + 2) / 5 yields the days before each: 0, 31,
    // 61, 92 and so on. January is month 10 and starts at day 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of SimDaysFromCivil, with the time of day and the weekday added. All output pointers
// are written without a check, so none may be null.
void SimCivilFromSeconds(int64_t seconds, int* year, unsigned* month, unsigned* day, unsigned* hour, unsigned* minute,
                         unsigned* second, unsigned* weekday)
{
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Seconds before 1970 leave a negative remainder. Second -1 becomes day -1 with 86399 left,
    // which is 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    *hour = static_cast<unsigned>(rest / 3600);
    *minute = static_cast<unsigned>(rest / 60 % 60);
    *second = static_cast<unsigned>(rest % 60);
    // 1 January 1970 was a Thursday: weekday 1 is Sunday.
    *weekday = static_cast<unsigned>(((days % 7) + 7 + 4) % 7) + 1;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term is for the final day of the
    // era: 146096 - 100 + 4 - 1 = 145999, and that over 365 is 399; without it the year would come
    // out as 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Finds the month counted from March: day 306 gives 1532 / 153 = 10, which is January, and the
    // day formula then gives 1.
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*month <= 2));
}

// Builds a fresh state from a description. The header fields and defaults go in before the lines
// are parsed, so that a line can override them; the result is that of the line loop, with the
// reason in error.
bool ParseSimBusFile(const std::string& text, const std::string& family, SimBusState* state, std::string* error)
{
    // Zero is a meaningful start for much of the state: no chips, no lines, no faults, not tuned,
    // and a clock that has not been checked yet.
    memset(state, 0, sizeof *state);
    state->magic = kSimBusMagic;
    state->version = kSimBusVersion;
    state->size = sizeof *state;
    snprintf(state->family, sizeof state->family, "%s", family.c_str());
    state->standard = SIM_STD_PAL_B;
    state->audioMode = SIM_AUDIO_STEREO;
    state->irIdle = 0xFF;
    return ForEachSimLine(text, error, [state](const std::vector<std::string>& w, std::string* why) {
        return ParseBusLine(w, state, why);
    });
}

// Keeps the pointers without taking ownership, so state and reception must outlive the object.
// reception may be null; then no station is found.
SimCardBus::SimCardBus(SimBusState* state, const SimReception* reception, uint64_t nowMs, int64_t hostSeconds)
    : m_state(state), m_reception(reception), m_nowMs(nowMs), m_hostSeconds(hostSeconds)
{
    // The state can outlast this object, so the alarm has to catch up with the time that passed
    // since the state was last used.
    UpdateClock();
}

// Bit 0 is ignored, so the read and write forms, such as 0xC0 and 0xC1, find the same chip.
// Returns null when nothing sits there.
SimBusChip* SimCardBus::Chip(uint8_t address)
{
    for (SimBusChip& c : m_state->chips)
        if (c.kind != SIM_CHIP_NONE && c.address == (address & 0xFE))
            return &c;
    return nullptr;
}

// One bit per address in a byte array: 0xA2 is byte 20, bit 2. The fault command sets the bit by
// the same rule.
bool SimCardBus::Silent(uint8_t address) const
{
    const uint8_t a = address & 0xFE;
    return (m_state->silent[a / 8] >> (a % 8)) & 1;
}

void SimCardBus::Log(bool write, uint8_t address, const uint8_t* data, size_t length, int result)
{
    // The log is a ring. The slot comes from the counter before it is raised, so transfer number 1
    // sits in slot 0; Dump relies on this offset of one.
    SimBusTransfer& t = m_state->log[m_state->sequence % kSimBusLogSize];
    memset(&t, 0, sizeof t);
    t.sequence = ++m_state->sequence;
    t.write = write ? 1 : 0;
    t.address = address;
    // The length is capped at 255 and the stored bytes at the size of the array, so a long
    // transfer is logged with its first bytes only.
    t.length = static_cast<uint8_t>(std::min<size_t>(length, 255));
    t.result = static_cast<uint8_t>(result);
    if (data)
        memcpy(t.bytes, data, std::min<size_t>(length, sizeof t.bytes));
}

// The outcome every transfer starts with: an injected failure, a silent
// address or no chip there.
int SimCardBus::Begin(uint8_t address, bool write, const uint8_t* data, size_t length)
{
    int result = SIM_BUS_OK;
    // An injected failure wins over a missing chip and is used up by one transfer, even one to an
    // address where nothing answers.
    if (m_state->failTransfers) {
        --m_state->failTransfers;
        result = SIM_BUS_FAILED;
    } else if (Silent(address) || !Chip(address)) {
        result = SIM_BUS_NO_ACK;
    }
    // Failures are logged here, while a successful transfer is logged by Write or Read once done.
    // Each transfer so gets one entry. A read that failed has no data to show.
    if (result != SIM_BUS_OK)
        Log(write, address, write ? data : nullptr, length, result);
    return result;
}

int SimCardBus::Write(uint8_t address, const uint8_t* data, size_t length)
{
    // A bad argument is turned away before Begin, so it neither uses up an injected failure nor
    // appears in the log.
    if (length && !data)
        return SIM_BUS_FAILED;
    const int begun = Begin(address, true, data, length);
    if (begun != SIM_BUS_OK)
        return begun;
    // Begin has already made sure that a chip answers at this address, so the pointer is not null.
    SimBusChip* c = Chip(address);
    if (c->kind == SIM_CHIP_PLL) {
        // Divider bytes (first below 0x80), band bytes, or both in one go,
        // with the demodulating module's fifth byte after them.
        if (length >= 2 && data[0] < 0x80) {
            const uint32_t divider = (static_cast<uint32_t>(data[0]) << 8) | data[1];
            // Under SECAM L' a module may work on an IF of its own.
            const uint32_t ifKHz =
                m_state->standard == SIM_STD_SECAM_L1 && m_state->secamL1IfKHz ? m_state->secamL1IfKHz : m_state->ifKHz;
            // The divider sets the oscillator, which runs above the station by the IF, so the IF
            // is subtracted. The sum is signed because a small divider would go below zero; that
            // ends as 0, which Station treats as not tuned.
            const int64_t hz = static_cast<int64_t>(divider) * kSimAfcStepHz - static_cast<int64_t>(ifKHz) * 1000;
            Tune(hz > 0 ? static_cast<uint32_t>(hz) : 0);
        }
        // Kept for the dump only, at most 8 bytes; reading the chip gives its status and not
        // these.
        memcpy(c->regs, data, std::min<size_t>(length, 8));
    } else if (length) {
        // The first byte selects the register and the rest go into that one and those after it. A
        // write of one byte just moves the pointer, which is what ReadAt builds on.
        c->pointer = data[0];
        for (size_t i = 1; i < length; ++i) {
            c->regs[c->pointer] = data[i];
            ++c->pointer;
        }
        // A write that only sets the pointer must not set the clock, hence the check on the
        // length.
        if (c->kind == SIM_CHIP_RTC && length > 1)
            WriteClockRegisters(c, data[0], length - 1);
    }
    Log(true, address, data, length, SIM_BUS_OK);
    return SIM_BUS_OK;
}

int SimCardBus::Read(uint8_t address, uint8_t* data, size_t length)
{
    if (length && !data)
        return SIM_BUS_FAILED;
    const int begun = Begin(address, false, nullptr, length);
    if (begun != SIM_BUS_OK)
        return begun;
    SimBusChip* c = Chip(address);
    int afc = kSimAfcNoLock;
    // Looked up once for the whole transfer, for the demodulator byte. afc is used as an index
    // there only while a station is found.
    const SimStation* station = Station(&afc);
    for (size_t i = 0; i < length; ++i) {
        if (c->kind == SIM_CHIP_PLL) {
            data[i] = static_cast<uint8_t>(PllStatus());
        } else if (c->kind == SIM_CHIP_DEMOD) {
            // Bit 6: carrier locked; bits 1-4 the AFC word.
            static const uint8_t word[5] = {8, 12, 0, 1, 4};
            data[i] = station ? static_cast<uint8_t>(0x40 | (word[afc] << 1)) : 0;
        } else if (c->kind == SIM_CHIP_IR) {
            // Each byte read takes one waiting key, so a longer read can drain several. Bit 7
            // marks a key and the low six bits are its code: 0x15 reads as 0x95. An empty queue
            // gives the idle byte.
            uint8_t code = 0;
            data[i] = IrTake(&code) ? static_cast<uint8_t>(0x80 | (code & 0x3F)) : m_state->irIdle;
        } else {
            // The time registers are not kept running; they are filled from the clock just before
            // one is read.
            if (c->kind == SIM_CHIP_RTC)
                ReadClockRegisters(c);
            data[i] = c->regs[c->pointer];
            ++c->pointer;
        }
    }
    Log(false, address, data, length, SIM_BUS_OK);
    return SIM_BUS_OK;
}

// Sets the register pointer and then reads from it. These are two transfers: both are logged, and
// both count against injected failures. If the first fails, data is left untouched.
int SimCardBus::ReadAt(uint8_t address, const uint8_t* sub, size_t subLength, uint8_t* data, size_t length)
{
    if (subLength) {
        const int r = Write(address, sub, subLength);
        if (r != SIM_BUS_OK)
            return r;
    }
    return Read(address, data, length);
}

// Bit 6 is the lock flag, with the AFC position in the low bits. Without a locked station the
// whole byte is 0.
int SimCardBus::PllStatus() const
{
    int afc = kSimAfcNoLock;
    return Station(&afc) ? 0x40 | afc : 0;
}

bool SimCardBus::HasLine(unsigned line) const
{
    // The range check has to come first, since shifting a 32-bit value by 32 or more is undefined.
    return line < 32 && ((m_state->gpioPresent >> line) & 1);
}

// Adds a key behind the last waiting one. A full queue refuses the new key and keeps the old ones.
// second is what the receiver on lines shows in the latter half of a reading.
bool SimCardBus::IrPress(uint8_t code, uint8_t second)
{
    if (m_state->irCount >= kSimIrQueue)
        return false;
    SimIrKey& k = m_state->irQueue[(m_state->irHead + m_state->irCount) % kSimIrQueue];
    k = SimIrKey{};
    k.first = code;
    k.second = second;
    ++m_state->irCount;
    return true;
}

// Shows the oldest key without removing it; code is left alone when none waits.
bool SimCardBus::IrPeek(uint8_t* code) const
{
    if (!m_state->irCount)
        return false;
    *code = m_state->irQueue[m_state->irHead % kSimIrQueue].first;
    return true;
}

// Removes the oldest key. irTaken is a running total that the state command reports, so a test can
// see that a key was really picked up.
bool SimCardBus::IrTake(uint8_t* code)
{
    if (!IrPeek(code))
        return false;
    m_state->irHead = (m_state->irHead + 1) % kSimIrQueue;
    --m_state->irCount;
    ++m_state->irTaken;
    return true;
}

// Answers a vendor command; reply needs room for 18 bytes, as that much is cleared at once. A
// command not known here still succeeds, with a single zero byte.
bool SimCardBus::VendorCommand(const uint8_t* command, uint32_t length, uint8_t* reply, uint32_t* replyLength)
{
    auto is = [&](const uint8_t* c, uint32_t n) { return length == n && memcmp(command, c, n) == 0; };
    memset(reply, 0, 18);
    *replyLength = 1;
    if (is(kTvxVendorIrInit, sizeof kTvxVendorIrInit) && IrFault(SIM_IR_REFUSE_INIT))
        return false;
    if (is(kTvxVendorStatusQuery, sizeof kTvxVendorStatusQuery)) {
        reply[0] = NotReady() ? 0 : kTvxVendorReadyBit;
    } else if (is(kTvxVendorIrCodeQuery, sizeof kTvxVendorIrCodeQuery)) {
        // Bits 5 and 6 trade places in this reply: code 0x25 goes out as 0x45. Bit 7 of a key is
        // dropped, so no key can be mistaken for the 0xFF of an empty queue.
        uint8_t code = 0;
        reply[0] =
            IrTake(&code) ? static_cast<uint8_t>((code & 0x1F) | ((code & 0x40) >> 1) | ((code & 0x20) << 1)) : 0xFF;
    }
    // This fault claims 40 bytes while only 18 are filled, so a caller must limit its copy by its
    // own buffer and not by replyLength.
    if (IrFault(SIM_IR_LONG_REPLY)) {
        for (uint8_t i = 1; i < 18; ++i)
            reply[i] = i;
        *replyLength = 40;
    }
    return true;
}

// The receiver on lines shows a key for one whole reading of the hybrid
// boards' reader: 14 reads of its lines (strobe, six data lines, strobe, six
// data lines), starting at a strobe read while a key waits. The first seven
// reads show the key's code with the strobe low, the last seven its second
// code (the strobe high for kSimIrNone). Without a key the strobe is high
// and the data lines are the card's own.
bool SimCardBus::IrLine(unsigned line, uint8_t* value)
{
    if (!m_state->irStrobe)
        return false;
    // Position of the line among the data lines, which is also the bit of the code it shows; -1
    // for the strobe and for foreign lines.
    int bit = -1;
    for (int i = 0; i < 6; ++i)
        if (m_state->irData[i] == line)
            bit = i;
    if (line != m_state->irStrobe && bit < 0)
        return false;
    // irReads is 0 between readings and 1 to 14 within one. Only a strobe read with a key waiting
    // starts it; after that a read of any receiver line counts, whichever it is.
    if (!m_state->irReads && line == m_state->irStrobe && m_state->irCount)
        m_state->irReads = 1;
    else if (m_state->irReads)
        ++m_state->irReads;
    if (!m_state->irReads) {
        if (line == m_state->irStrobe) {
            *value = 1;
            return true;
        }
        return false; // the card's own level
    }
    const SimIrKey& k = m_state->irQueue[m_state->irHead % kSimIrQueue];
    const uint8_t shown = m_state->irReads <= 7 ? k.first : k.second;
    if (line == m_state->irStrobe)
        *value = shown == kSimIrNone ? 1 : 0;
    else
        *value = shown == kSimIrNone ? 0 : (shown >> bit) & 1;
    // The last read has its value by now, so the key can go. Resetting irReads lets the next
    // strobe read start on the next key.
    if (m_state->irReads >= 14) {
        uint8_t taken = 0;
        IrTake(&taken);
        m_state->irReads = 0;
    }
    return true;
}

// Three sources in order: injected faults, the receiver, then the card's own level. A read that
// fails by a fault does not reach IrLine and so does not move a reading on.
bool SimCardBus::GetLine(unsigned line, uint8_t* value)
{
    const bool irLine =
        m_state->irStrobe && (line == m_state->irStrobe || std::count(m_state->irData, m_state->irData + 6, line));
    if (irLine && (IrFault(SIM_IR_FAIL_GETS) || (line != m_state->irStrobe && IrFault(SIM_IR_FAIL_DATA))))
        return false;
    if (irLine && IrLine(line, value))
        return true;
    if (!HasLine(line))
        return false;
    *value = (m_state->gpio >> line) & 1;
    return true;
}

// A line the card lacks is refused and its bit stays as it was.
bool SimCardBus::SetLine(unsigned line, uint8_t value)
{
    if (!HasLine(line))
        return false;
    if (value)
        m_state->gpio |= 1u << line;
    else
        m_state->gpio &= ~(1u << line);
    return true;
}

// Answers only the registers of the parts this card was described with. False means that the
// register is not simulated, and value is then left untouched.
bool SimCardBus::ReadRegister(uint32_t reg, uint32_t* value)
{
    if (m_state->audioDecoder) {
        // Most audio registers follow Clean, so they need the right standard. The mode register
        // looks at the station alone and can report stereo under a wrong standard.
        const bool clean = Clean();
        int afc = kSimAfcNoLock;
        const SimStation* s = Station(&afc);
        switch (reg) {
        case kSimAudioStatusRegister: *value = clean ? 0x2 : 0; return true;
        case kSimAudioModeRegister: *value = s && (s->audioModes & SIM_AUDIO_STEREO) ? 3u << 1 : 1u << 1; return true;
        case kSimAudioNoiseRegister: *value = clean ? 0x100 : 0xFFF; return true;
        case kSimAudioLevelRegister: *value = clean ? 0x08 : 0x1F; return true;
        case kSimAudioErrorRegister: *value = clean ? 2 : 15; return true;
        default: break;
        }
    }
    if (m_state->m630Registers && reg == kSimM630LinesRegister) {
        // Line 23 is bit 1; lines 0-15 their own bits.
        uint32_t v = m_state->gpio & 0xFFFF & ~2u;
        if ((m_state->gpio >> 23) & 1)
            v |= 2;
        *value = v;
        return true;
    }
    // The enable register reads back what was last written; the set register holds nothing and
    // reads 0.
    if (m_state->m630Registers && (reg == kSimM630EnableRegister || reg == kSimM630SetRegister)) {
        *value = reg == kSimM630EnableRegister ? m_state->m630Enable : 0;
        return true;
    }
    return false;
}

// Counterpart of ReadRegister for writes. The lines register accepts a write without any effect,
// and other unknown registers are refused.
bool SimCardBus::WriteRegister(uint32_t reg, uint32_t value)
{
    if (!m_state->m630Registers)
        return false;
    if (reg == kSimM630EnableRegister) {
        m_state->m630Enable = value;
        return true;
    }
    if (reg == kSimM630SetRegister) {
        // The high half names the bits to change, the low half their levels.
        for (unsigned bit = 0; bit < 16; ++bit) {
            if (!((value >> (16 + bit)) & 1))
                continue;
            const uint8_t level = (value >> bit) & 1;
            SetLine(bit, level);
            if (bit == 1)
                SetLine(23, level);
        }
        return true;
    }
    return reg == kSimM630LinesRegister;
}

// Records the frequency and restarts the lock delay, even when the frequency is the same as
// before.
void SimCardBus::Tune(uint32_t hz)
{
    m_state->tunedHz = hz;
    m_state->tunedAtMs = m_nowMs;
    ++m_state->tuneCount;
}

// The station received now, or null when not tuned, without a reception, off any station or still
// locking. With afc given, it is set in each case, to kSimAfcNoLock when there is no station.
const SimStation* SimCardBus::Station(int* afc) const
{
    int position = kSimAfcNoLock;
    const SimStation* s = m_reception && m_state->tunedHz ? m_reception->Find(m_state->tunedHz, &position) : nullptr;
    // With a delay of 100 ms and a tune at 1000, a station is there from 1100 on, not at 1099.
    if (s && m_nowMs < m_state->tunedAtMs + m_reception->lockDelayMs)
        s = nullptr;
    if (afc)
        *afc = s ? position : kSimAfcNoLock;
    return s;
}

// A station alone is not enough: the decoder must be set to the station's standard as well.
bool SimCardBus::Clean() const
{
    const SimStation* s = Station(nullptr);
    return s && s->standard == m_state->standard;
}

// --- the clock

void SimCardBus::MoveClock(int64_t seconds)
{
    // The clock is kept as an offset, so a move only changes that. The check afterwards raises an
    // alarm that a forward jump passed over.
    m_state->rtcOffset += seconds;
    UpdateClock();
}

// Fills registers 0 to 6: seconds, minutes, hours, weekday, day, month and year, all BCD but the
// weekday. Bit 7 of the month marks the years from 2000 on, so 2024 is stored as 0x24 with that
// bit set.
void SimCardBus::ReadClockRegisters(SimBusChip* rtc)
{
    int year;
    unsigned month, day, hour, minute, second, weekday;
    SimCivilFromSeconds(Clock(), &year, &month, &day, &hour, &minute, &second, &weekday);
    rtc->regs[0] = Bcd(second);
    rtc->regs[1] = Bcd(minute);
    rtc->regs[2] = Bcd(hour);
    rtc->regs[3] = static_cast<uint8_t>(weekday);
    rtc->regs[4] = Bcd(day);
    rtc->regs[5] = static_cast<uint8_t>(Bcd(month) | (year >= 2000 ? 0x80 : 0));
    // The second modulo keeps the two digits positive for years below zero.
    rtc->regs[6] = Bcd(static_cast<unsigned>(((year % 100) + 100) % 100));
}

void SimCardBus::WriteClockRegisters(SimBusChip* rtc, uint8_t first, size_t count)
{
    // Only the start of the write decides. One that begins at register 5 and runs on into the
    // alarm registers still sets the clock.
    if (first > 6)
        return; // alarm, control and status registers are plain
    (void)count;
    // All seven time registers but the weekday go into the new time, those not written with what
    // they last held. Month and day are clamped because their registers can hold 0 or values past
    // the end.
    const unsigned month = std::max(1u, std::min(12u, FromBcd(rtc->regs[5] & 0x1F)));
    const unsigned day = std::max(1u, std::min(31u, FromBcd(rtc->regs[4] & 0x3F)));
    const int year = ((rtc->regs[5] & 0x80) ? 2000 : 1900) + static_cast<int>(FromBcd(rtc->regs[6]));
    const int64_t set = SimDaysFromCivil(year, month, day) * 86400 + FromBcd(rtc->regs[2] & 0x3F) * 3600 +
                        FromBcd(rtc->regs[1] & 0x7F) * 60 + FromBcd(rtc->regs[0] & 0x7F);
    // Only the distance to the host's time is stored, so the clock runs on by itself. Moving
    // rtcChecked along keeps alarms between the old and the new time from firing.
    m_state->rtcOffset = set - m_hostSeconds;
    m_state->rtcChecked = set;
}

// Sets the alarm 1 flag (status bit 0) when the clock passed a second that
// matches alarm 1 since the last check; a jump looks back 62 days at most.
void SimCardBus::UpdateClock()
{
    SimBusChip* rtc = nullptr;
    for (SimBusChip& c : m_state->chips)
        if (c.kind == SIM_CHIP_RTC)
            rtc = &c;
    const int64_t now = Clock();
    // rtcChecked == 0 means never checked. The first call only sets the starting point, or every
    // alarm since 1970 would seem to have passed.
    if (!rtc || m_state->rtcChecked == 0) {
        m_state->rtcChecked = now;
        return;
    }
    // 62 days are enough to meet any day of the month, as the longest gap, such as 31 March to 31
    // May, is 61 days. The limit also bounds the minute loop below.
    int64_t from = std::max(m_state->rtcChecked, now - 62 * 86400);
    // When the clock went back, the starting point goes back with it, so an alarm can fire again
    // once its time comes round.
    if (now <= from) {
        m_state->rtcChecked = std::min(m_state->rtcChecked, now);
        return;
    }
    const uint8_t* a = &rtc->regs[7];
    // Registers 7 to 10 hold the alarm's second, minute, hour and day. Bit 7 set in one of them
    // means that this field matches anything.
    const bool everySecond = a[0] & 0x80, anyMinute = a[1] & 0x80, anyHour = a[2] & 0x80, anyDay = a[3] & 0x80;
    // Bit 6 of the day register selects a weekday, 1 for Sunday, in place of a day of the month.
    const bool weekdayAlarm = a[3] & 0x40;
    bool hit = false;
    // Steps by whole minutes and starts at the minute that holds from, because the alarm's second
    // may still lie ahead within it.
    for (int64_t minuteStart = from / 60 * 60; minuteStart <= now && !hit; minuteStart += 60) {
        int year;
        unsigned month, day, hour, minute, second, weekday;
        SimCivilFromSeconds(minuteStart, &year, &month, &day, &hour, &minute, &second, &weekday);
        if (!anyMinute && minute != FromBcd(a[1] & 0x7F))
            continue;
        if (!anyHour && hour != FromBcd(a[2] & 0x3F))
            continue;
        if (!anyDay && (weekdayAlarm ? weekday != (a[3] & 0x0F) : day != FromBcd(a[3] & 0x3F)))
            continue;
        if (everySecond) {
            // Any second of this minute will do, as long as one lies after from and not after now.
            hit = minuteStart + 59 > from && minuteStart <= now;
        } else {
            const int64_t at = minuteStart + FromBcd(a[0] & 0x7F);
            // from itself is left out and now is included, so an alarm fires once: a check ending
            // at 12:00:30 catches second 30, and the next one starts behind it.
            hit = at > from && at <= now;
        }
    }
    if (hit)
        rtc->regs[0x0F] |= 0x01;
    // The flag set above stays until the register is written; later checks do not clear it.
    m_state->rtcChecked = now;
}

// --- the tool's commands

std::string SimCardBus::Dump()
{
    std::string s = std::string("family ") + m_state->family + "\n";
    int afc = kSimAfcNoLock;
    const SimStation* station = Station(&afc);
    // Holds only short formatted parts. The caption is appended as a string instead, so its length
    // does not matter.
    char line[256];
    snprintf(line, sizeof line, "tuned %lu Hz standard 0x%lx tunes %lu afc %d",
             static_cast<unsigned long>(m_state->tunedHz), static_cast<unsigned long>(m_state->standard),
             static_cast<unsigned long>(m_state->tuneCount), afc);
    s += line;
    s += station ? " station " + std::to_string(station->number) + " \"" + station->caption + "\"" : " no station";
    s += Clean() ? " clean\n" : "\n";
    int year;
    unsigned month, day, hour, minute, second, weekday;
    SimCivilFromSeconds(Clock(), &year, &month, &day, &hour, &minute, &second, &weekday);
    for (const SimBusChip& c : m_state->chips) {
        if (c.kind == SIM_CHIP_NONE)
            continue;
        s += std::string("chip ") + Hex2(c.address) + " " + ChipName(c) + ":";
        if (c.kind == SIM_CHIP_RTC) {
            snprintf(line, sizeof line, " clock %04d-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second);
            s += line;
        }
        // Only non-zero registers are listed. The clock's registers 0 to 6 are left out, since
        // they are filled on reading and may be stale; the line shows the clock itself.
        for (unsigned r = 0; r < 256; ++r) {
            if (c.regs[r] && !(c.kind == SIM_CHIP_RTC && r < 7))
                s += " " + Hex2(r) + "=" + Hex2(c.regs[r]);
        }
        s += "\n";
    }
    snprintf(line, sizeof line, "gpio 0x%08lx of 0x%08lx\n", static_cast<unsigned long>(m_state->gpio),
             static_cast<unsigned long>(m_state->gpioPresent));
    s += line;
    s += "faults:";
    for (unsigned a = 0; a < 256; a += 2)
        if (Silent(static_cast<uint8_t>(a)))
            s += " silent " + Hex2(a);
    if (m_state->failTransfers)
        s += " fail " + std::to_string(m_state->failTransfers);
    if (m_state->refuseSets)
        s += " refuse-sets";
    if (m_state->notReady)
        s += " not-ready";
    s += "\ntransfers:\n";
    // The ring holds at most kSimBusLogSize entries. Counting from sequence - n prints them oldest
    // first, and transfer number i + 1 is in slot i, as Log stored it.
    const uint32_t n = std::min<uint32_t>(m_state->sequence, kSimBusLogSize);
    for (uint32_t i = m_state->sequence - n; i < m_state->sequence; ++i) {
        const SimBusTransfer& t = m_state->log[i % kSimBusLogSize];
        s += std::to_string(t.sequence) + (t.write ? " W " : " R ") + Hex2(t.address) + " " + std::to_string(t.length) +
             ":";
        // A failed read moved no bytes.
        for (unsigned b = 0; (t.write || t.result == SIM_BUS_OK) && b < std::min<unsigned>(t.length, 16); ++b)
            s += " " + Hex2(t.bytes[b]);
        s += t.result == SIM_BUS_OK ? " ok\n" : t.result == SIM_BUS_NO_ACK ? " no-ack\n" : " failed\n";
    }
    return s;
}

// Runs one command already split into words; no words at all means dump. On success out holds the
// answer, often empty, and on failure the reason. A known command with the wrong words mostly
// falls through to the last message.
bool SimCardBus::Command(const std::vector<std::string>& w, std::string* out)
{
    out->clear();
    if (w.empty() || w[0] == "dump") {
        *out = Dump();
        return true;
    }
    if (w[0] == "set" && w.size() >= 3) {
        // set ADDRESS REG=VALUE...: chip registers, as the card's own file.
        uint8_t address = 0;
        SimBusChip* c = Address(w[1], &address) ? Chip(address) : nullptr;
        // The tuner and demodulator compute what they return, so setting their registers would
        // change nothing a reader sees.
        if (!c || c->kind == SIM_CHIP_PLL || c->kind == SIM_CHIP_DEMOD) {
            *out = "no register chip at " + w[1];
            return false;
        }
        return ParseRegisters(w, 2, c, out);
    }
    if (w[0] == "line" && w.size() == 3) {
        uint64_t line = 0, level = 0;
        if (!ParseSimNumber(w[1], 31, &line) || !ParseSimNumber(w[2], 1, &level) ||
            !SetLine(static_cast<unsigned>(line), static_cast<uint8_t>(level))) {
            *out = "no such line";
            return false;
        }
        return true;
    }
    if (w[0] == "tune" && w.size() == 2) {
        uint64_t hz = 0;
        if (!ParseSimNumber(w[1], 2000000000u, &hz)) {
            *out = "bad frequency";
            return false;
        }
        // Sets the station frequency itself, with no divider or IF involved, and no transfer is
        // logged.
        Tune(static_cast<uint32_t>(hz));
        return true;
    }
    if (w[0] == "clock" && w.size() == 2) {
        // clock +SECONDS | -SECONDS
        const std::string& v = w[1];
        uint64_t seconds = 0;
        // The sign is checked apart because the number is parsed without it; the limit is a
        // hundred years of 366 days.
        if (v.size() < 2 || (v[0] != '+' && v[0] != '-') ||
            !ParseSimNumber(v.substr(1), 100LL * 366 * 86400, &seconds)) {
            *out = "clock takes +SECONDS or -SECONDS";
            return false;
        }
        MoveClock(v[0] == '+' ? static_cast<int64_t>(seconds) : -static_cast<int64_t>(seconds));
        return true;
    }
    if (w[0] == "ir" && w.size() >= 2) {
        uint64_t code = 0, second = 0;
        const std::string& c = w[1];
        if (c == "press" && (w.size() == 3 || w.size() == 4) && ParseSimNumber(w[2], 0x7F, &code)) {
            // Without a second code the key repeats its first, as for a button held through the
            // whole reading; "release" makes the latter half show no key.
            second = code;
            if (w.size() == 4 && w[3] != "release" && !ParseSimNumber(w[3], 0x7F, &second)) {
                *out = "ir press CODE [CODE2|release]";
                return false;
            }
            if (w.size() == 4 && w[3] == "release")
                second = kSimIrNone;
            if (!IrPress(static_cast<uint8_t>(code), static_cast<uint8_t>(second))) {
                *out = "the IR key queue is full";
                return false;
            }
            return true;
        }
        if (c == "idle" && w.size() == 3 && ParseSimNumber("0x" + w[2], 255, &code)) {
            m_state->irIdle = static_cast<uint8_t>(code);
            return true;
        }
        if (c == "chip" && w.size() == 3) {
            // Moves the IR chip (R410) to another address, or takes it away.
            uint8_t address = 0;
            // The old chip goes first, so its slot and address are free again. If the new address
            // is refused, the card is left without an IR chip.
            for (SimBusChip& chip : m_state->chips)
                if (chip.kind == SIM_CHIP_IR)
                    chip = SimBusChip{};
            if (w[2] == "none")
                return true;
            SimBusChip* chip = nullptr;
            if (!Address(w[2], &address) || !AddChip(m_state, SIM_CHIP_IR, address & 0xFE, &chip, out))
                return false;
            return true;
        }
        const struct {
            const char* name;
            uint32_t fault;
        } faults[] = {{"fail-gets", SIM_IR_FAIL_GETS},     {"refuse-support", SIM_IR_REFUSE_SUPPORT},
                      {"refuse-init", SIM_IR_REFUSE_INIT}, {"long-reply", SIM_IR_LONG_REPLY},
                      {"fail-data", SIM_IR_FAIL_DATA},     {"no-state-bit", SIM_IR_NO_STATE_BIT}};
        // Faults add up until "ir clear", since each sets its own bit.
        for (const auto& f : faults) {
            if (c == f.name && w.size() == 2) {
                m_state->irFaults |= f.fault;
                return true;
            }
        }
        if (c == "clear" && w.size() == 2) {
            m_state->irFaults = 0;
            // irReads must go to 0 with the queue, or a half-finished reading would go on with a
            // key that is no longer waiting.
            m_state->irCount = m_state->irReads = 0;
            return true;
        }
        if (c == "state" && w.size() == 2) {
            *out = "waiting " + std::to_string(m_state->irCount) + " taken " + std::to_string(m_state->irTaken) +
                   (m_state->irStarted ? " started" : "") + "\n";
            return true;
        }
    }
    if (w[0] == "fault" && w.size() >= 2) {
        uint64_t n = 0;
        uint8_t address = 0;
        if (w[1] == "silent" && w.size() == 3 && Address(w[2], &address)) {
            // Silent looks at even addresses only, so the bit is stored under the write form.
            address &= 0xFE;
            m_state->silent[address / 8] |= static_cast<uint8_t>(1u << (address % 8));
            return true;
        }
        if (w[1] == "fail" && w.size() == 3 && ParseSimNumber(w[2], 1000000, &n)) {
            // Sets the count rather than adding to it, so "fault fail 0" calls off the failures
            // still to come.
            m_state->failTransfers = static_cast<uint32_t>(n);
            return true;
        }
        if (w[1] == "refuse-sets" && w.size() == 2) {
            m_state->refuseSets = 1;
            return true;
        }
        if (w[1] == "not-ready" && w.size() == 2) {
            m_state->notReady = 1;
            return true;
        }
        if (w[1] == "clear" && w.size() == 2) {
            // Infrared faults are kept apart and stay; "ir clear" takes those back.
            memset(m_state->silent, 0, sizeof m_state->silent);
            m_state->failTransfers = m_state->refuseSets = m_state->notReady = 0;
            return true;
        }
    }
    *out = "unknown bus command";
    return false;
}
