// Kept for code not yet moved: the header is base/LastError.h.
#include "../base/LastError.h"
