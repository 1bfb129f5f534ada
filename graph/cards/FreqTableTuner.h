// Channel numbers to frequencies through a channel-frequency file
// ("table\%li.ccf"), tuned through a tuner chip, optionally with one AFC step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CTunerChip;

// The file's two lists: 0 antenna, 1 cable. A list's count is also its
// highest channel number; channel k sits at position k - 1.
struct ChannelFreqList {
    uint16_t count = 0;
    uint16_t lowest = 0;
    std::vector<double> mhz;
};

constexpr size_t kChannelFreqHead = 20;

class CChannelFreqFile {
public:
    // Both counts must be above 0; values past the end of a short file read
    // as 0.
    bool Parse(const uint8_t* bytes, size_t size);
    bool Load(const char* path);
    const ChannelFreqList& List(int which) const { return m_lists[which ? 1 : 0]; }

private:
    ChannelFreqList m_lists[2];
};

std::vector<uint8_t> BuildChannelFreqFile(const ChannelFreqList& antenna, const ChannelFreqList& cable);

constexpr int kAfcStepHz = 62500;

class CFreqTableTuner {
public:
    explicit CFreqTableTuner(CTunerChip* chip);
    ~CFreqTableTuner();
    CFreqTableTuner(const CFreqTableTuner&) = delete;
    CFreqTableTuner& operator=(const CFreqTableTuner&) = delete;

    int LoadTable(const char* path);
    int GetChannelRange(int* lowest, int* highest) const;
    // 1 when tuned and locked (status 1-3). The channel and frequency move
    // even when the tuner does not lock: it sits there.
    int SetChannel(int n);
    int SetChannelWithAfc(int n);

    // Read directly by the owner.
    int m_nChannel = 0;
    // Written directly by the owner: 1 cable, 0 antenna.
    int m_nSelector = 0;
    int m_nFrequencyHz = 0;

private:
    bool TuneChannel(int n);

    CTunerChip* m_pChip;
    CChannelFreqFile* m_pFile = nullptr;
    double* m_pList[2] = {nullptr, nullptr};
    int m_nCount[2] = {0, 0};
};
