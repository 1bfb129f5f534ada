// Writes the default frequency tables and the language file (from
// rc/string.txt) into a source tree:
//   datatables <source folder>
#include <cstdio>
#include <string>
#include <vector>

#include "DataFile.h"
#include "DefaultTables.h"

// Exits with 2 for wrong usage, 1 when reading, building or writing fails, and 0 once everything
// is written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: datatables <source folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    std::vector<uint8_t> sat, dvbt, source, language;
    tvx::BuildDefaultSatelliteFile(sat);
    tvx::BuildDefaultDVBTFile(dvbt);
    std::string error;
    // A failed read skips the parser and leaves error empty, which is how the message below tells
    // "cannot read" from a bad line.
    if (tvx::ReadFileBytes(root + "/rc/string.txt", source, 1u << 20) != tvx::FileRead::Ok ||
        !tvx::BuildLanguageFile(std::string(source.begin(), source.end()), language, &error)) {
        fprintf(stderr, "datatables: rc/string.txt: %s\n", error.empty() ? "cannot read" : error.c_str());
        return 1;
    }
    // Writing starts only after the language source has been accepted, so a bad string.txt changes
    // no file. A write that fails later leaves the files before it already replaced.
    if (!tvx::WriteFileBytes(root + "/rc/satedit.bin", sat.data(), sat.size()) ||
        !tvx::WriteFileBytes(root + "/table/DVBTTable.bin", dvbt.data(), dvbt.size()) ||
        !tvx::WriteFileBytes(root + "/rc/string.bin", language.data(), language.size())) {
        fprintf(stderr, "datatables: cannot write below %s\n", root.c_str());
        return 1;
    }
    std::vector<tvx::TableFile> cardTables;
    tvx::BuildCardTableFiles(cardTables);
    // Stops at the first file that cannot be written; a further run builds and writes them all
    // again.
    for (const tvx::TableFile& f : cardTables)
        if (!tvx::WriteFileBytes(root + "/" + f.path, f.bytes.data(), f.bytes.size())) {
            fprintf(stderr, "datatables: cannot write %s\n", f.path.c_str());
            return 1;
        }
    return 0;
}
