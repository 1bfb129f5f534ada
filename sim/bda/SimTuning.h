// The system's tuning model, simulated: tuning spaces (DVB-T, DVB-S, ATSC),
// their locators and tune requests, and the system tuning-space container,
// which keeps its spaces in the prefix's registry across runs.
#pragma once
#include "TvxDShow.h"
#include <tuner.h>
#include <map>
#include <string>

// The values of one tuning space or locator, by name; what Clone copies and
// the container stores.
struct SimProps {
    GUID clsid = GUID_NULL;
    std::map<std::string, long> nums;
    std::map<std::string, std::wstring> texts;

    long Num(const std::string& key, long fallback = -1) const;
    std::wstring Text(const std::string& key) const;
};

// Gives the values of one of the simulation's objects.
MIDL_INTERFACE("5C3B6F2A-8E41-4D7C-9A0B-3F1E2D4C5B80")
ITvxSimProps : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetProps(SimProps * props) = 0;
    // The default locator's values (tuning spaces); S_FALSE when there is none.
    virtual HRESULT STDMETHODCALLTYPE GetLocatorProps(SimProps * props) = 0;
};
__CRT_UUID_DECL(ITvxSimProps, 0x5C3B6F2A, 0x8E41, 0x4D7C, 0x9A, 0x0B, 0x3F, 0x1E, 0x2D, 0x4C, 0x5B, 0x80)

// A locator or tuning space made from stored values (its class id decides
// the kind).
HRESULT SimCreateLocator(const SimProps& props, ILocator** out);
HRESULT SimCreateTuningSpace(const SimProps& props, const SimProps* locator, ITuningSpace** out);

// The values of any locator of ours; false for a foreign one.
bool LocatorProps(IUnknown* locator, SimProps* props);

// Class-factory entries.
CUnknown* CreateSimDvbTuningSpace(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimDvbsTuningSpace(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimAtscTuningSpace(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimDvbtLocator(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimDvbsLocator(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimAtscLocator(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimTuningSpaceContainer(IUnknown* outer, HRESULT* hr);

// The container's registry key (HKEY_LOCAL_MACHINE); one sub-key per space,
// named by its id.
#define TVX_SIM_TUNING_SPACES_KEY L"Software\\Telvix\\Simulation\\BDA\\TuningSpaces"
