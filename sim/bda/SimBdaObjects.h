// Class-factory entries of the simulated platform filters (TelvixSimBda.dll).
#pragma once
#include "TvxDShow.h"

CUnknown* CreateSimDvbtProvider(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimDvbsProvider(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimAtscProvider(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimTif(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimMpe(IUnknown* outer, HRESULT* hr);
