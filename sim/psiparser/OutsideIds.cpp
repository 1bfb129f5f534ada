// Defines the class and interface ids of the maker's filters once for the
// stand-ins (and their tests) that link this library.
#include <initguid.h>
#include "TvixOutsideInterfaces.h"
