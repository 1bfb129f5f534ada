/*
 * Identifies a tuner module from EEPROM bytes and a table of records, then tunes it with a divider
 * and a band word sent over I2C. Init has to succeed first: Detect sets the address, and Select
 * copies the matching record and its band limits, without which the setters return 0. SetFrequency
 * and SetFrequencyHz differ only in how they choose the band; both go on through Tune to WritePll.
 * GetTuneStatus reads back lock and AFC position, from the demodulator on the types that have one.
 */
#include "TunerChip.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

void SleepMs(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t ToHz(double mhz)
{
    const double hz = mhz * 1000000.0;
    // The limit lies just under the int64_t range, so the cast stays defined; anything beyond it
    // becomes 0.
    if (!std::isfinite(hz) || std::fabs(hz) > 9.0e18)
        return 0;
    return static_cast<int64_t>(hz);
}

} // namespace

CTunerChip::CTunerChip(CCardI2C* i2c, long standard) : m_pI2C(i2c), m_standard(standard), m_pause(SleepMs) {}

CTunerChip::~CTunerChip()
{
    delete m_pRecord;
    delete m_pTable;
}

void CTunerChip::Pause(unsigned ms) const
{
    // A null pause function switches the waits off.
    if (m_pause)
        m_pause(ms);
}

int CTunerChip::Init(const char* path)
{
    if (!path)
        return 0;
    delete m_pTable;
    m_pTable = new std::vector<TunerRecord>;
    bool found = false;
    // One refused EEPROM read ends a Detect run, so up to three runs are made before the module
    // counts as unknown.
    if (LoadTunerTable(path, m_pTable))
        for (int attempt = 0; attempt < 3 && !found; ++attempt)
            found = Detect() != 0;
    // Select has copied its record by now, so the table can go.
    delete m_pTable;
    m_pTable = nullptr;
    return found ? 1 : 0;
}

bool CTunerChip::ReadEeprom(uint8_t offset, uint8_t* value)
{
    const bool ok = m_pI2C && m_pI2C->Read(kTunerEepromAddress, 1, &offset, 1, value) == CARD_OK;
    Pause(50);
    return ok;
}

int CTunerChip::MapOldTunerCode(int code)
{
    switch (code) {
    case 1: return 2;
    case 3: return 1;
    case 4: return 6;
    case 5: return 4;
    case 6:
    case 7: return 7;
    // 0 stands for an unknown code, and Detect gives up on it.
    default: return 0;
    }
}

int CTunerChip::Detect()
{
    uint8_t magic = 0, format = 0, code = 0;
    if (!ReadEeprom(0x5F, &magic) || magic != 0xCB)
        return 0;
    if (!ReadEeprom(0x5C, &format))
        return 0;
    // Formats below 5 supply only a code, so variant is 0 and the address fixed. Format 4 with
    // code 3, for example, selects type 1, variant 0 at 0xC0.
    if (format < 5) {
        if (!ReadEeprom(0x5E, &code))
            return 0;
        const int type = MapOldTunerCode(code);
        if (!type)
            return 0;
        m_address = 0xC0;
        return Select(type, 0) ? 1 : 0;
    }
    m_address = format == 6 ? 0x96 : format == 7 ? 0xC6 : 0xC0;
    uint8_t variant = 0;
    if (!ReadEeprom(0x5E, &code) || !ReadEeprom(0x59, &variant))
        return 0;
    return Select(code, variant) ? 1 : 0;
}

bool CTunerChip::Select(int type, int variant)
{
    // The table exists only while Init runs, so Detect called at any other time finds no record.
    if (!m_pTable)
        return false;
    // The first match wins; later records with the same type and variant are ignored. The old
    // record is replaced only on a match.
    for (const TunerRecord& t : *m_pTable) {
        if (t.type != type || t.variant != variant)
            continue;
        delete m_pRecord;
        m_pRecord = new TunerRecord(t);
        m_lowHz = ToHz(t.lowStart);
        m_midHz = ToHz(t.midStart);
        m_highHz = ToHz(t.highStart);
        m_endHz = ToHz(t.highEnd);
        return true;
    }
    return false;
}

bool CTunerChip::HasDemodulator() const
{
    const int t = m_pRecord ? m_pRecord->type : 0;
    return t == 7 || t == 9 || t == 23 || t == 25;
}

int CTunerChip::SetFrequency(double mhz)
{
    if (!m_pRecord || !std::isfinite(mhz))
        return 0;
    const TunerRecord& t = *m_pRecord;
    uint16_t band;
    // Each band includes its start but not its end, so a border frequency belongs to the upper
    // band; only highEnd itself is included. With midStart at 160, 160.0 MHz takes bandMid.
    if (t.lowStart <= mhz && mhz < t.midStart)
        band = t.bandLow;
    else if (t.midStart <= mhz && mhz < t.highStart)
        band = t.bandMid;
    else if (t.highStart <= mhz && mhz <= t.highEnd)
        band = t.bandHigh;
    else
        return 0;
    return Tune(mhz, band);
}

int CTunerChip::SetFrequencyHz(int hz)
{
    if (!m_pRecord)
        return 0;
    const TunerRecord& t = *m_pRecord;
    uint16_t band;
    // Compares whole hertz with the limits Select converted, so the choice at a border does not
    // depend on first dividing hz down to MHz.
    if (m_lowHz <= hz && hz < m_midHz)
        band = t.bandLow;
    else if (m_midHz <= hz && hz < m_highHz)
        band = t.bandMid;
    else if (m_highHz <= hz && hz <= m_endHz)
        band = t.bandHigh;
    else
        return 0;
    return Tune(hz / 1000000.0, band);
}

int CTunerChip::Tune(double mhz, uint16_t band)
{
    const TunerRecord& t = *m_pRecord;
    const bool secamL1 = (t.type == 7 || t.type == 23) && m_standard == TVX_STD_SECAM_L1;
    // The divider counts steps of 1/16 MHz (62.5 kHz) of the tuned frequency plus the intermediate
    // one. 55.25 MHz with an intermediate of 45.75 gives 101.0 * 16 = 1616, or 0x0650.
    const double steps = (mhz + (secamL1 ? t.intermediateSecamL : t.intermediate)) * 16.0;
    if (!std::isfinite(steps) || std::fabs(steps) > 1.0e15)
        return 0;
    const uint16_t divider = static_cast<uint16_t>(static_cast<int64_t>(steps) & 0xFFFF);
    if (!divider || !band)
        return 0;
    // WritePll takes the band word from this member, so it must be set before the call.
    m_band = band;
    return WritePll(divider);
}

int CTunerChip::GetStandardGroup(long standard)
{
    switch (standard) {
    case TVX_STD_NTSC_M:
    case TVX_STD_NTSC_M_J:
    case TVX_STD_NTSC_433: return 1;
    case TVX_STD_PAL_B:
    case TVX_STD_PAL_H:
    case TVX_STD_PAL_M:
    case TVX_STD_PAL_N:
    case TVX_STD_PAL_60:
    case TVX_STD_PAL_N_COMBO:
    case TVX_STD_SECAM_B:
    case TVX_STD_SECAM_G:
    case TVX_STD_SECAM_H: return 2;
    case TVX_STD_PAL_I: return 3;
    case TVX_STD_PAL_D:
    case TVX_STD_SECAM_D:
    case TVX_STD_SECAM_K:
    case TVX_STD_SECAM_K1: return 4;
    case TVX_STD_SECAM_L: return 5;
    case TVX_STD_SECAM_L1: return 6;
    // The cases match single standards, so a combination of flags also ends here, and
    // GetDemodulatorBytes refuses group 0.
    default: return 0;
    }
}

bool CTunerChip::GetDemodulatorBytes(int group, int variant, uint8_t bytes[3])
{
    static const uint8_t table[6][2][3] = {
        {{0x16, 0x10, 0x44}, {0x16, 0x70, 0x45}}, {{0x16, 0x70, 0x49}, {0x16, 0x70, 0x49}},
        {{0x16, 0x70, 0x4A}, {0x16, 0x70, 0x4A}}, {{0x16, 0x70, 0x4B}, {0x16, 0x70, 0x4B}},
        {{0x06, 0x50, 0x4B}, {0x06, 0x50, 0x4B}}, {{0x86, 0x50, 0x53}, {0x86, 0x50, 0x53}},
    };
    // The variant comes from the table file, so it is checked before it is used as an index.
    if (group < 1 || group > 6 || variant < 0 || variant > 1)
        return false;
    for (int i = 0; i < 3; ++i)
        bytes[i] = table[group - 1][variant][i];
    return true;
}

// Every write must reach the module: a refused byte leaves it on another
// frequency, and the caller would take the channel as tuned.
int CTunerChip::WritePll(uint16_t divider)
{
    if (!m_pI2C || !m_pRecord)
        return 0;
    const uint8_t high = static_cast<uint8_t>(divider >> 8), low = static_cast<uint8_t>(divider);
    const uint8_t bandHigh = static_cast<uint8_t>(m_band >> 8), bandLow = static_cast<uint8_t>(m_band);
    if (HasDemodulator()) {
        const int group = GetStandardGroup(m_standard);
        uint8_t demod[3];
        // Looked up before the first transfer, so an unknown standard or variant fails without
        // moving the module.
        if (!GetDemodulatorBytes(group, m_pRecord->variant, demod))
            return 0;
        const uint8_t pll[5] = {high, low, bandHigh, bandLow, static_cast<uint8_t>(group >= 5 ? 0xC0 : 0x30)};
        if (m_pI2C->Write(m_address, 0, nullptr, 5, pll) != CARD_OK)
            return 0;
        Pause(100);
        const uint8_t sub = 0;
        const int r = m_pI2C->Write(kTunerDemodAddress, 1, &sub, 3, demod);
        Pause(50);
        return r == CARD_OK ? 1 : 0;
    }
    // Modules without a demodulator take divider and band word as two transfers, divider first,
    // each followed by a pause.
    const uint8_t div[2] = {high, low}, band[2] = {bandHigh, bandLow};
    if (m_pI2C->Write(m_address, 0, nullptr, 2, div) != CARD_OK)
        return 0;
    Pause(30);
    const int r = m_pI2C->Write(m_address, 0, nullptr, 2, band);
    Pause(30);
    return r == CARD_OK ? 1 : 0;
}

int CTunerChip::GetTuneStatus()
{
    if (!m_pI2C)
        return kTuneStatusNoLock;
    uint8_t s = 0;
    // A status that cannot be read is no lock.
    if (m_pI2C->Read(m_address, 0, nullptr, 1, &s) != CARD_OK)
        return kTuneStatusNoLock;
    const bool locked = (s & 0x40) != 0;
    const int type = m_pRecord ? m_pRecord->type : 0;
    // Type 7 asks the demodulator only once the PLL reports lock; unlocked, it falls through to
    // the no-lock result at the end. Types 9, 23 and 25 ask it regardless of the PLL bit.
    if (type == 23 || type == 9 || type == 25 || (type == 7 && locked)) {
        uint8_t c = 0;
        const bool read = m_pI2C->Read(kTunerDemodStatusAddress, 0, nullptr, 1, &c) == CARD_OK;
        Pause(50);
        if (!read || !(c & 0x40))
            return kTuneStatusNoLock;
        // Bits 1 to 4 hold the AFC value; 0 and 15 are centred, 1-7 map above centre and 8-14
        // below. For c = 0x44 the lock bit is set and v is 2, so the status is 3.
        const int v = (c >> 1) & 0x0F;
        if (v == 0 || v == 15)
            return 2;
        if (v <= 3)
            return 3;
        if (v <= 7)
            return 4;
        if (v <= 11)
            return 0;
        return 1;
    }
    Pause(50);
    // With lock, the low three bits are the status itself: 0x42 gives 2.
    return locked ? (s & 7) : kTuneStatusNoLock;
}
