// Fills one page of the teletext page store over and over, as the parser
// filter does: every write of the page's 25 rows under the store's mutex,
// each pass with one letter in every text byte. Prints "ready" once the
// store is open, "done" at the end.
//   teletext_store_writer <page> <passes>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TeletextStoreMapping.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int page = static_cast<int>(strtol(argv[1], nullptr, 16));
    const int passes = atoi(argv[2]);
    CTeletextStoreMapping store;
    if (!store.Open())
        return 1;
    printf("ready\n");
    fflush(stdout);
    for (int pass = 0; pass < passes; ++pass) {
        TeletextRowRecord row = {};
        row.present = 1;
        row.page = page;
        row.foregroundColour = kTeletextForegroundWhite;
        row.backgroundColour = kTeletextBackgroundGrey;
        std::memset(row.text, 'A' + pass % 26, sizeof(row.text));
        CTeletextStoreLock lock(store);
        if (!lock.Held())
            return 3;
        for (int r = 0; r < kTeletextRowsPerPage; ++r) {
            row.row = r;
            store.View().Put(TeletextRecordIndex(page, r, false), row);
            // Give a reader that ignored the lock every chance to see half a page.
            if (r == 12)
                SwitchToThread();
        }
    }
    printf("done\n");
    return 0;
}
