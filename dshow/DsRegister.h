// Server registration: the COM class keys of a server and its filters
// through IFilterMapper2 (the ordinary filter category, or device categories
// with a friendly name and an instance name).
#pragma once
#include "DsComBase.h"

// Registers (or unregisters) the filter described by setup in one category:
// category null means the ordinary DirectShow filter category. instance names
// the moniker ("@device:sw:{category}\<instance>"); null uses the class id.
// friendlyName null uses setup.strName. COM must be initialised.
HRESULT TvxRegisterFilter(const AMOVIESETUP_FILTER& setup, const TvxFilterCategory* category, bool reg);

// Writes or deletes HKCR\CLSID\{clsid} with InprocServer32 = this module.
HRESULT TvxRegisterClass(REFCLSID clsid, const wchar_t* name, bool reg);

// Everything the server's g_Templates describe: classes first, then filters
// (unregistering goes the other way). Initialises COM for the call.
HRESULT TvxRegisterServer(bool reg);
// The same for any template table (tests, stand-ins with several tables).
HRESULT TvxRegisterTemplates(const CFactoryTemplate* templates, int count, bool reg);

// Display name of a device moniker registered with instance in category, as
// the system device enumerator shows it.
void TvxDeviceDisplayName(REFCLSID category, const wchar_t* instance, wchar_t* out, size_t chars);

// The standard server entry points work on this table, which the server
// library defines.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;
