// Defines the class and interface ids of the maker's filters for the graph
// code (selectany: a second definition elsewhere folds into this one).
#include <initguid.h>
#include "TvixOutsideInterfaces.h"
