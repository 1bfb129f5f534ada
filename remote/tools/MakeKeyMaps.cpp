// Writes the key-map files that ship beside TelvixRemote from the default key
// table: the general and the default map (the table's assignments), the empty
// template (the button names only) and the window list naming the general map.
//   mkkeymaps <output folder>
#include <cstdio>
#include <string>

#include "DataFile.h"
#include "KeyMap.h"
#include "KeyTables.h"

using namespace tvx;

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: mkkeymaps <output folder>\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    KeyMapEntry full[kKeyMapEntries], empty[kKeyMapEntries];
    for (int i = 0; i < kKeyMapEntries; ++i) {
        const DefaultKeyRecord& r = g_DefaultKeyTable[i];
        full[i] = KeyMapEntry{r.Button, r.Operation, r.Argument};
        empty[i] = KeyMapEntry{r.Button, "", ""};
    }
    const std::string map = FormatKeyMap(full, kKeyMapEntries);
    const std::string blank = FormatKeyMap(empty, kKeyMapEntries);
    const std::string list = FormatWindowKeyMap(WindowKeyMap{kGeneralKeyMapTitle, kGeneralKeyMapFile});
    const struct {
        const char* name;
        const std::string* text;
    } files[] = {
        {kGeneralKeyMapFile, &map}, {kDefaultKeyMapFile, &map}, {kEmptyKeyMapFile, &blank}, {kWindowListFile, &list}};
    for (const auto& f : files) {
        if (!WriteFileBytes(out + f.name, f.text->data(), f.text->size())) {
            fprintf(stderr, "mkkeymaps: cannot write %s%s\n", out.c_str(), f.name);
            return 1;
        }
    }
    return 0;
}
