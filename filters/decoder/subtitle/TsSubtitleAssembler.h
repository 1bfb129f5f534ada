// The transport-stream side of the "SubPicture" pin: packet stride, the PCR
// clock and the reassembly of subtitle PES packets with their continuity
// and completeness. Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tvxsub {

constexpr size_t kPesBufferBytes = 40960;

class CTsSubtitleAssembler {
public:
    struct Sinks {
        std::function<void(int64_t ms)> pcr;                        // PCR base / 90
        std::function<bool(const uint8_t* pes, size_t length)> pes; // false: rest of the sample is ignored
        std::function<void(const char* text)> trace;
    };

    // A new run: stride to be detected again, no counter, not collecting.
    void Reset();
    // False when the PES buffer cannot be had.
    bool Allocate();
    // Walks one sample of whole packets for the two PIDs.
    void Walk(const uint8_t* data, size_t length, int pcrPid, int subtitlePid, const Sinks& sinks);

    int Stride() const { return m_stride; }
    int SyncOffset() const { return m_offset; }

    // Whether `length` assembled bytes hold one complete PES.
    static bool IsComplete(const uint8_t* pes, size_t length);

private:
    // False reports a failure that ends the sample.
    bool Packet(const uint8_t* p, const Sinks& sinks);
    void Detect(const uint8_t* data, size_t length);

    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_length = 0;
    int m_expected = -1;
    bool m_collecting = false;
    bool m_lost = false;
    int m_stride = -1;
    int m_offset = 0; // 4 for 192-byte packets with a time-code prefix
};

} // namespace tvxsub
