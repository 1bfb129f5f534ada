// Kept for code not yet moved: the header is base/ColorConvert.h.
#include "../base/ColorConvert.h"
