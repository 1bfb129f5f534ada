// Kept for code not yet moved: the header is base/Registry.h.
#include "../base/Registry.h"
