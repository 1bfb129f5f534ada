// Looks up the tuner settings file beside itself and prints the answer, the
// path field, and whether the bytes after the field are untouched.
#include <cstdio>
#include <cstring>

#include "TunerSettingsFile.h"

int main()
{
    struct {
        char path[TVX_TUNER_PATH_SIZE];
        char guard[16];
    } manager;
    std::memset(&manager, 'G', sizeof(manager));
    std::strcpy(manager.path, "unchanged");
    const int found = LocateTunerSettingsFile(manager.path);
    bool guard = true;
    for (char c : manager.guard)
        guard = guard && c == 'G';
    std::printf("%d\n%s\n%s\n", found, guard ? "guard" : "overrun", manager.path);
    return found;
}
