// Default DllRegisterServer and DllUnregisterServer. A server that needs
// other results defines its own, and the linker then leaves these out.
#include "DsRegister.h"

STDAPI DllRegisterServer()
{
    return TvxRegisterServer(true);
}
STDAPI DllUnregisterServer()
{
    return TvxRegisterServer(false);
}
