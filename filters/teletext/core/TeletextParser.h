// The teletext parser: 188-byte transport packets of the teletext PID in,
// PES packets of DVB teletext (private stream 1, EBU data identifiers)
// collected, their teletext units decoded into one page assembler per
// magazine. Everything goes out through a TeletextSink.
//
// Damaged input is dropped alone: a packet without its sync byte or with its
// error flag, a PES with a continuity gap, an adaptation field too long, a
// length that does not add up, a unit whose address cannot be decoded.
// Collection resumes at the next unit start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TeletextPageAssembler.h"
#include "TeletextSink.h"

namespace tvx::ttx {

// The longest PES a header allows: 6 bytes and a 16-bit length.
inline constexpr size_t kMaxPesBytes = 6 + 0xFFFF;

class TeletextParser {
public:
    explicit TeletextParser(TeletextSink& sink);
    // Start of streaming: PID, PES collection and every magazine forgotten.
    void Start();
    void ResetMagazines();
    // A sample's data: whole packets from offset 0; a trailing partial
    // packet is ignored.
    void ProcessSample(const uint8_t* data, size_t length);
    void ProcessPacket(const uint8_t* p);

    int Pid() const { return m_pid; }
    const TeletextPageAssembler* Magazine(int m) const;

private:
    void CheckPid(const uint8_t* p, int pid, bool* keep);
    bool ParsePes(const uint8_t* b, size_t n);
    void DecodeUnit(const uint8_t* field, int64_t time);
    void EndPes(bool decode);

    TeletextSink& m_sink;
    int m_pid = -1; // none yet
    int m_expectedCc = -1;
    bool m_collecting = false;
    bool m_ccError = false;
    std::vector<uint8_t> m_pes;
    int64_t m_firstTime = 0; // latched once in the parser's life
    TeletextPageAssembler m_magazines[8];
};

} // namespace tvx::ttx
