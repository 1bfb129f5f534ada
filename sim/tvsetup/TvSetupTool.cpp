// sim_tvsetup PROGRAM_FOLDER TABLE_PATH: the demo multiplex table, a channel
// file with its service when the program has none, and the hybrid card as
// the stored device when none is stored, and the renderer setting Wine can
// draw. The cards, the BDA side and the Overlay Mixer stand-in must be
// installed first (sim_cards, sim_bda, TelvixSimOverlay.dll).
#include <windows.h>

#include <cstdio>
#include <string>

#include "TvSetup.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: sim_tvsetup PROGRAM_FOLDER TABLE_PATH\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string error;
    const bool ok = SimWriteDemoMuxTable(argv[2], &error) && SimWriteDemoChannels(argv[1], &error) &&
                    SimStoreDemoDevice(&error) && SimChooseDemoRenderer(&error);
    CoUninitialize();
    if (!ok) {
        fprintf(stderr, "sim_tvsetup: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
