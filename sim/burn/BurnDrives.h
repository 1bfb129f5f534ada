// The drives and discs of the burning engine stand-in, read from a small
// text file, one drive a line:
//
//   # name | capability bits | disc type | disc state | free blocks | block size [| fail at percent]
//   Zentavo DVD-RW | 0x4000020 | 4 | blank | 2295104 | 2048
//   Virtual Drive  | 0x7000020 | 0 | blank | 0       | 2048
//
// Disc type 0-7 (0: no disc), state blank, open or closed, free blocks as
// the disc reports them; a last field from 0 to 100 makes that drive's long
// operations fail when their progress reaches it. A drive named "Virtual
// Drive" stands for the disc-image output. Lines that do not parse are
// skipped and counted. Platform free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::burn {

enum class DiscState : uint8_t {
    Blank,
    Open,
    Closed
};

struct DriveSpec {
    std::string name;
    uint32_t caps = 0;
    int discType = 0;
    DiscState state = DiscState::Blank;
    uint32_t freeBlocks = 0;
    uint32_t blockSize = 2048;
    int failAtPercent = -1;
    bool IsVirtual() const { return name == "Virtual Drive"; }
};

struct DriveList {
    std::vector<DriveSpec> drives;
    int skippedLines = 0;
};

constexpr size_t kMaxDrives = 32;
constexpr size_t kMaxName = 63;

DriveList ParseDrives(const std::string& text);

// Blocks of a whole disc of that type (what an erase gives back).
uint32_t DiscCapacity(int discType);
bool IsRewritable(int discType);

} // namespace tvx::burn
