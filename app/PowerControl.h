// Moved to shared/: the scheduler powers the PC through the same interface.
#include "../shared/PowerControl.h"
