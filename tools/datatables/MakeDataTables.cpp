// Writes the default frequency tables into a source tree:
//   datatables <source folder>
#include <cstdio>
#include <string>
#include <vector>

#include "DataFile.h"
#include "DefaultTables.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: datatables <source folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    std::vector<uint8_t> sat, dvbt;
    tvx::BuildDefaultSatelliteFile(sat);
    tvx::BuildDefaultDVBTFile(dvbt);
    if (!tvx::WriteFileBytes(root + "/rc/satedit.bin", sat.data(), sat.size()) ||
        !tvx::WriteFileBytes(root + "/table/DVBTTable.bin", dvbt.data(), dvbt.size())) {
        fprintf(stderr, "datatables: cannot write below %s\n", root.c_str());
        return 1;
    }
    return 0;
}
