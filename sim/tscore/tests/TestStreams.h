// Kept for code not yet moved: the header is sim/tscore/testsupport/TestStreams.h.
#include "../testsupport/TestStreams.h"
