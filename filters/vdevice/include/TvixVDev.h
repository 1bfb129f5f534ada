// Kept for code not yet moved: the header is shared/TvixVDev.h.
#include "../../../shared/TvixVDev.h"
