// Any bytes as a file: the scan and the seek search stay inside the data and
// answer positions inside the file.
#include "TsFileScan.h"

#include <cstdlib>

using namespace tvx::vdev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource src(data, size);
    TsScanResult r = ScanTransportStream(src);
    if (r.streams.size() > static_cast<size_t>(kMaxStreams))
        abort();
    if (r.duration < 0)
        abort();
    if (!r.hasReference)
        return 0;
    std::vector<uint8_t> work;
    for (int64_t t : {int64_t(1), r.duration / 3, r.duration / 2, r.duration}) {
        SeekPosition s = SeekSearch(src, r, t, work);
        if (s.outcome != SeekOutcome::Failed && (s.position < 0 || static_cast<uint64_t>(s.position) > size))
            abort();
    }
    return 0;
}
