// Installs the simulated cards into the test Wine prefix: the device
// monikers each card's filters present (category, FriendlyName, device path)
// and the device-instance keys with the card's slot number. Refuses to run
// outside Wine.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "SimCardFamilies.h"

// The class every simulated card filter is created from (TelvixSimCard.dll).
// {E6858C46-3B3E-45DE-9068-33E4FC1BC8F2}
extern const CLSID CLSID_TvxSimCardFilter;

bool SimRunningUnderWine();

// Replaces the installed set with cards. The filter class is registered
// from dllPath, or from TelvixSimCard.dll beside the running program.
bool SimInstallCards(const std::vector<SimCard>& cards, std::string* error, const wchar_t* dllPath = nullptr);
bool SimInstallCardFile(const char* path, std::string* error, const wchar_t* dllPath = nullptr);
// Removes every device, instance key and class the simulation wrote.
bool SimUninstallCards(std::string* error);

// One more device of the simulation, for tests that need names no card has.
bool SimRegisterDevice(SimCategory category, const char* friendlyName, const std::string& devicePath,
                       std::string* error);

// The installed simulated cards, each once, in the order of their device
// instances (within a family, the card set's order).
std::vector<SimCardIdentity> SimInstalledCards();
// "hybrid" or "hybrid:2" (the second hybrid card); false when there is none.
bool SimFindInstalledCard(const std::string& name, SimCardIdentity* card);
