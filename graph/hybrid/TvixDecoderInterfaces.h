// Kept for code not yet moved: the decoder's ids and interfaces are in
// shared/TvixDec.h.
#include "../../shared/TvixDec.h"
