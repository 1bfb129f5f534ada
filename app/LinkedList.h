// Kept for code not yet moved: the header is base/LinkedList.h.
#include "../base/LinkedList.h"
