// The program-stream writer on arbitrary samples (input layout in
// PsFuzzFeed.h): whatever comes in, the output is a sound program stream.
#include <cstdlib>

#include "PsFuzzFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!tvx::ps::test::FeedFuzzInput(data, size).empty())
        abort();
    return 0;
}
