// The profile manager of the test prefix's format runtime: profiles given
// as .prx text are read by the stand-ins' own reader (PrxReader) and come
// back as PrxProfile objects; what it does not load itself (system
// profiles, empty profiles, saving) goes to the manager it wraps.
#pragma once
#include <windows.h>

struct IWMProfileManager;

typedef HRESULT(WINAPI* CreateProfileManagerFn)(IWMProfileManager**);

// `createInner` makes the manager wrapped (Wine's own); without it or when
// it fails, those calls answer E_NOTIMPL.
HRESULT CreatePrxProfileManager(CreateProfileManagerFn createInner, IWMProfileManager** out);
