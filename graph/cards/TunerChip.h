// An analog tuner module driven over the card's I2C bus: PLL divider and band
// bytes, the IF demodulator of the modules that have one, lock and AFC.
#pragma once
#include <cstdint>
#include <vector>

#include "CardAccess.h"
#include "TunerTable.h"

// KS_AnalogVideoStandard values the chip tells apart.
enum : long {
    TVX_STD_NTSC_M = 0x1,
    TVX_STD_NTSC_M_J = 0x2,
    TVX_STD_NTSC_433 = 0x4,
    TVX_STD_PAL_B = 0x10,
    TVX_STD_PAL_D = 0x20,
    TVX_STD_PAL_G = 0x40,
    TVX_STD_PAL_H = 0x80,
    TVX_STD_PAL_I = 0x100,
    TVX_STD_PAL_M = 0x200,
    TVX_STD_PAL_N = 0x400,
    TVX_STD_PAL_60 = 0x800,
    TVX_STD_SECAM_B = 0x1000,
    TVX_STD_SECAM_D = 0x2000,
    TVX_STD_SECAM_G = 0x4000,
    TVX_STD_SECAM_H = 0x8000,
    TVX_STD_SECAM_K = 0x10000,
    TVX_STD_SECAM_K1 = 0x20000,
    TVX_STD_SECAM_L = 0x40000,
    TVX_STD_SECAM_L1 = 0x80000,
    TVX_STD_PAL_N_COMBO = 0x100000,
};

// Tune status (low byte of GetTuneStatus): 0-4 AFC positions, 2 centred,
// 1 and 3 one 62.5 kHz step off; 5 not locked or no device.
constexpr int kTuneStatusCentred = 2;
constexpr int kTuneStatusNoLock = 5;

constexpr uint8_t kTunerEepromAddress = 0xA0;
constexpr uint8_t kTunerDemodAddress = 0x86;
constexpr uint8_t kTunerDemodStatusAddress = 0x87;

using TunerPauseFn = void (*)(unsigned ms);

class CTunerChip {
public:
    CTunerChip(CCardI2C* i2c, long standard);
    virtual ~CTunerChip();
    // Loads the tuner table and identifies the module from the EEPROM.
    virtual int Init(const char* path);
    virtual int SetFrequency(double mhz);
    virtual int SetFrequencyHz(int hz);
    virtual int GetTuneStatus();

    // One identification run over the EEPROM.
    int Detect();
    static int GetStandardGroup(long standard);
    // The three demodulator bytes of a group (1-6) and variant (0, 1);
    // false for any other.
    static bool GetDemodulatorBytes(int group, int variant, uint8_t bytes[3]);
    // Maps the old EEPROM formats' tuner codes; 0 for none.
    static int MapOldTunerCode(int code);

    uint8_t GetAddress() const { return m_address; }
    const TunerRecord* GetRecord() const { return m_pRecord; }
    // The pauses between transfers are part of the protocol; tests shorten them.
    void SetPause(TunerPauseFn pause) { m_pause = pause; }

protected:
    bool HasDemodulator() const;
    // Band word and divider for a frequency already checked against a band.
    int Tune(double mhz, uint16_t band);
    int WritePll(uint16_t divider);
    bool ReadEeprom(uint8_t offset, uint8_t* value);
    bool Select(int type, int variant);
    void Pause(unsigned ms) const;

    CCardI2C* m_pI2C;
    std::vector<TunerRecord>* m_pTable = nullptr;
    TunerRecord* m_pRecord = nullptr;
    long m_standard;
    int64_t m_lowHz = 0, m_midHz = 0, m_highHz = 0, m_endHz = 0;
    uint16_t m_band = 0;
    uint8_t m_address = 0xC0;
    TunerPauseFn m_pause;
};
