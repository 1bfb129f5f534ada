// The ISO 9660 file system the burning engine stand-in puts on a disc image:
// one file, "RECORD.MPG", holding the recording as a program stream, in the
// root directory. The recording is written first, from block kDataStart on
// (after any earlier session's blocks), while its size is not yet known; the
// file system around it is written when the disc is closed. Files of 4 GiB
// and more are split into extents as ISO 9660 level 3 does. Platform free.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::iso {

constexpr uint32_t kBlock = 2048;
constexpr uint32_t kDataStart = 32;                 // first block of the recording
constexpr uint64_t kMaxExtent = 0xFFFFF800;         // bytes of one directory record's extent
constexpr const char* kRecordName = "RECORD.MPG;1"; // as the directory holds it

struct Stamp {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// A volume identifier of at most 32 d-characters: letters upper-cased,
// anything but A-Z, 0-9 and '_' turned into '_'; "TELVIX" when empty.
std::string VolumeLabel(const char* text, size_t maxChars = 128);

// Blocks of an image whose recording of `size` bytes starts at block
// `firstBlock` (kDataStart or later).
uint32_t ImageBlocks(uint64_t size, uint32_t firstBlock = kDataStart);

// The kDataStart blocks before the recording: system area, primary volume
// descriptor, terminator, both path tables and the root directory. Empty
// when the image would pass 2^32 blocks.
std::vector<uint8_t> BuildFileSystem(const std::string& label, uint64_t size, uint32_t firstBlock, const Stamp& when);

} // namespace tvx::iso
