// satedit.bin and DVBTTable.bin. The satellite reader only goes past its
// header and trailer checks with the right magic and "SATF", so the input is
// also tried framed by them. Every transponder the table offers is read.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DVBTTable.h"
#include "FrequencyTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvx::CDVBTTable dvbt;
    dvbt.LoadBytes(data, size);
    long sum = 0;
    for (const auto& c : dvbt.Countries())
        for (const auto& a : c.Areas)
            for (const auto& e : a.Entries)
                sum += e.Frequency;

    std::vector<uint8_t> framed(8, 0);
    tvx::PutLE32(framed.data(), static_cast<int32_t>(tvx::kSatelliteFileMagic));
    if (size >= 4)
        std::memcpy(framed.data() + 4, data, 4);
    if (data)
        framed.insert(framed.end(), data, data + size);
    const uint8_t trailer[8] = {'S', 'A', 'T', 'F', size > 4 ? data[4] : uint8_t(0), 0, 0, 0};
    framed.insert(framed.end(), trailer, trailer + 8);
    for (int pass = 0; pass < 2; ++pass) {
        tvx::CSatelliteTable sat;
        if (pass == 0)
            sat.LoadBytes(data, size, "Astra", "Astra", "12278 MHz");
        else
            sat.LoadBytes(framed.data(), framed.size(), "", std::string(), "00000 MHz");
        for (int s = -1; s <= sat.GetSatelliteCount(); ++s)
            for (int t = -1; t < 4; ++t)
                if (const tvx::TransponderRecord* tp = sat.Transponder(s, t))
                    sum += tp->Frequency;
        if (sat.m_nSelSat < 0 || sat.m_nSelSat > sat.GetSatelliteCount() || sat.m_nTPSat < 0)
            __builtin_trap();
    }
    return sum == 42;
}
