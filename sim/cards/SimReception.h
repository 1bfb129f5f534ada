// What the simulated analog cards receive: the stations on the air
// (frequency, TV standard, audio modes, caption), the channel plans that
// number them per country and tuner input, the composite and S-Video
// sources, and the time a tune takes to lock. Read from a small text file;
// platform-free.
//
//   # comment
//   lock-delay 300                       milliseconds from a tune to lock
//   standard PAL_B                       the decoder's standard at start
//   station 175250000 PAL_B stereo "Sim One"
//   station 182250000 SECAM_D mono,lang-a,lang-b "Sim Two"
//   plan 0 antenna 5 175250000 182250000 channels 5 and 6; country 0 serves
//                                        every country without a plan
//   plan 49 cable 1 175250000
//   composite PAL_B "Camera"
//   svideo NTSC_M "DVD Player"
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Analog video standards, with the values of the kernel-streaming ones.
enum SimStandard : uint32_t {
    SIM_STD_NONE = 0,
    SIM_STD_NTSC_M = 0x1,
    SIM_STD_NTSC_M_J = 0x2,
    SIM_STD_NTSC_433 = 0x4,
    SIM_STD_PAL_B = 0x10,
    SIM_STD_PAL_D = 0x20,
    SIM_STD_PAL_G = 0x40,
    SIM_STD_PAL_H = 0x80,
    SIM_STD_PAL_I = 0x100,
    SIM_STD_PAL_M = 0x200,
    SIM_STD_PAL_N = 0x400,
    SIM_STD_PAL_60 = 0x800,
    SIM_STD_SECAM_B = 0x1000,
    SIM_STD_SECAM_D = 0x2000,
    SIM_STD_SECAM_G = 0x4000,
    SIM_STD_SECAM_H = 0x8000,
    SIM_STD_SECAM_K = 0x10000,
    SIM_STD_SECAM_K1 = 0x20000,
    SIM_STD_SECAM_L = 0x40000,
    SIM_STD_SECAM_L1 = 0x80000,
    SIM_STD_PAL_N_COMBO = 0x100000,
};
// Every standard above, or-ed: what the decoders offer.
constexpr uint32_t kSimAllStandards = 0x1FFFFF;

bool ParseSimStandard(const std::string& name, uint32_t* standard);
// 525-line standards run at 29.97 frames a second with 480 lines, the others
// at 25 with 576.
bool SimStandardIs525(uint32_t standard);

// TV audio modes, with the values of the DirectShow ones.
enum SimAudioMode : uint32_t {
    SIM_AUDIO_MONO = 0x1,
    SIM_AUDIO_STEREO = 0x2,
    SIM_AUDIO_LANG_A = 0x10,
    SIM_AUDIO_LANG_B = 0x20,
    SIM_AUDIO_LANG_C = 0x40,
};

struct SimStation {
    uint32_t frequencyHz = 0;
    uint32_t standard = SIM_STD_PAL_B;
    uint32_t audioModes = SIM_AUDIO_MONO;
    std::string caption;
    unsigned number = 0; // 1 for the first station of the file, and so on
};

enum SimTunerInput {
    SIM_INPUT_CABLE = 0, // the values of TunerInputType
    SIM_INPUT_ANTENNA = 1
};

struct SimChannelPlan {
    long country = 0;
    int input = SIM_INPUT_ANTENNA;
    long lowest = 1;
    std::vector<uint32_t> frequenciesHz; // channel lowest + i at position i
};

enum SimSourceKind {
    SIM_SOURCE_NONE = 0,
    SIM_SOURCE_TUNER = 1, // the physical connector types of the crossbar
    SIM_SOURCE_COMPOSITE = 2,
    SIM_SOURCE_SVIDEO = 3,
};

struct SimLineSource {
    int kind = SIM_SOURCE_COMPOSITE;
    uint32_t standard = SIM_STD_PAL_B;
    std::string caption;
};

// The automatic frequency control's answer to a tuned frequency: 2 centred,
// 1 one step (62.5 kHz) too high, 3 one step too low; 5 no station.
constexpr int kSimAfcCentred = 2;
constexpr int kSimAfcNoLock = 5;
constexpr uint32_t kSimAfcStepHz = 62500;

struct SimReception {
    uint32_t lockDelayMs = 0;
    uint32_t standard = SIM_STD_PAL_B;
    std::vector<SimStation> stations;
    std::vector<SimChannelPlan> plans;
    std::vector<SimLineSource> sources;

    // The station a tuner tuned to hz receives, with the AFC position; null
    // with kSimAfcNoLock when none is within one step.
    const SimStation* Find(uint32_t hz, int* afc) const;
    // The country's plan for the input, else country 0's; null when none.
    const SimChannelPlan* Plan(long country, int input) const;
    // 0 when the channel is outside the plan.
    uint32_t ChannelFrequency(long country, int input, long channel) const;
    const SimLineSource* Source(int kind) const;
};

// False with a message naming the line for an unknown word, a bad number or
// standard, a missing or unterminated caption, or extra words.
bool ParseSimReception(const std::string& text, SimReception* out, std::string* error);
bool LoadSimReception(const std::string& path, SimReception* out, std::string* error);
