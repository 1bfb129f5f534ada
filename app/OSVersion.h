// Kept for code not yet moved: the header is base/OSVersion.h.
#include "../base/OSVersion.h"
