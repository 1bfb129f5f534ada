// A card I2C bus in memory for the tuner tests: an EEPROM, the tuner's and
// demodulator's status bytes, and the record of writes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "CardAccess.h"
#include "TunerChip.h"

struct FakeI2C : CCardI2C {
    struct Transfer {
        int address;
        std::vector<uint8_t> sub, data;
    };
    std::map<uint8_t, uint8_t> eeprom;
    uint8_t tunerStatus = 0x42;
    uint8_t demodStatus = 0x40;
    int failWrite = 0; // the one write refused (1-based, counting attempts); 0 none
    int writeAttempts = 0;
    bool failReads = false;
    int reads = 0;
    std::vector<Transfer> writes;

    int Open(void*) override { return m_bOpen = 1; }
    int Read(int address, uint16_t subLength, const uint8_t* sub, uint16_t length, uint8_t* buffer) override
    {
        ++reads;
        if (failReads || length != 1)
            return CARD_FAILED;
        if (address == kTunerEepromAddress) {
            if (subLength != 1)
                return CARD_FAILED;
            auto it = eeprom.find(sub[0]);
            buffer[0] = it == eeprom.end() ? 0xFF : it->second;
        } else if (address == kTunerDemodStatusAddress) {
            buffer[0] = demodStatus;
        } else {
            buffer[0] = tunerStatus;
        }
        return CARD_OK;
    }
    int ReadRegister(int, uint8_t, uint8_t*) override { return CARD_FAILED; }
    int Write(int address, uint16_t subLength, const uint8_t* sub, uint16_t length, const uint8_t* buffer) override
    {
        if (++writeAttempts == failWrite)
            return CARD_FAILED;
        writes.push_back(
            {address, std::vector<uint8_t>(sub, sub + subLength), std::vector<uint8_t>(buffer, buffer + length)});
        return CARD_OK;
    }
    int WriteRegister(int, uint8_t, uint8_t) override { return CARD_FAILED; }
};

inline void NoPause(unsigned) {}

// A table file in the temporary folder, named after the running case: ctest
// runs cases side by side.
inline std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string owner = info ? std::string(info->test_suite_name()) + "." + info->name() + "." : "";
    const char* dir = getenv("TEMP");
    if (!dir)
        dir = getenv("TMPDIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/" + owner + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

// Two modules: a plain one (type 4) and one with a demodulator (type 23),
// both in the bands of the shipped table.
inline std::vector<TunerRecord> TestModules()
{
    TunerRecord plain;
    plain.type = 4;
    plain.lowStart = 48.25;
    plain.midStart = 160.0;
    plain.highStart = 442.0;
    plain.highEnd = 863.25;
    plain.intermediate = 38.9;
    plain.intermediateSecamL = 38.9;
    plain.bandLow = 0x8EA0;
    plain.bandMid = 0x8E90;
    plain.bandHigh = 0x8E30;
    TunerRecord demod = plain;
    demod.type = 23;
    demod.intermediateSecamL = 33.95;
    return {plain, demod};
}
