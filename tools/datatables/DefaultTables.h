// The default satellite and DVB-T tables of a fresh installation.
#pragma once
#include <cstdint>
#include <vector>

namespace tvx {
void BuildDefaultSatelliteFile(std::vector<uint8_t>& out);
void BuildDefaultDVBTFile(std::vector<uint8_t>& out);
}  // namespace tvx
