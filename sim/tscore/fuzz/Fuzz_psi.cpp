// Every table parser and the database on one arbitrary section.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Psi.h"
#include "PsiDatabase.h"

using namespace tvx::ts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Own copy of exactly `size` bytes so that any over-read is caught.
    std::vector<uint8_t> s(data, data + size);
    const uint8_t* p = s.data();
    PatTable pat;
    ParsePat(p, size, pat);
    PmtTable pmt;
    ParsePmt(p, size, pmt);
    SdtTable sdt;
    ParseSdt(p, size, sdt);
    NitTable nit;
    ParseNit(p, size, nit);
    EitTable eit;
    ParseEit(p, size, eit);
    DecodeDvbText(p, size);
    PsiDatabase db;
    static const uint8_t kPat[] = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE1, 0x00, 0, 0, 0, 0};
    db.AddSection(0, kPat, sizeof kPat); // CRC not checked here: lets PMTs on 0x100 in
    for (uint16_t pid : {0x00, 0x10, 0x11, 0x12, 0x100})
        db.AddSection(pid, p, size);
    for (uint16_t sid : db.ServiceIds())
        db.Service(sid);
    db.Schedule(1);
    return 0;
}
