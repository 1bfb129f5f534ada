// The AVI Mux and File Writer stand-ins as one COM server. Their class ids
// are the system's, so the library is never put in the registry, where it
// would replace Wine's own filters for every program of the prefix: a test
// program puts it in place for itself (CSimAviWriterClasses).
#include "SimAviMux.h"
#include "SimFileWriter.h"

#include <olectl.h>

CFactoryTemplate g_Templates[] = {
    {L"AVI Mux", &CLSID_AviDest, CSimAviMux::CreateInstance, nullptr, nullptr},
    {L"File Writer", &CLSID_FileWriter, CSimFileWriter::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer()
{
    return SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer()
{
    return SELFREG_E_CLASS;
}
