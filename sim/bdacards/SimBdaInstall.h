// Puts the simulated BDA side into the test Wine prefix: registers the two
// libraries, binds the BDA devices of the installed card set to the
// simulated tuner and receiver, or registers devices of its own, and writes
// the simulation's settings. Refuses to run outside Wine.
#pragma once
#include <windows.h>

#include <string>

enum SimBdaRole {
    SIM_BDA_RECEIVER,
    SIM_BDA_TUNER
};

// Registers TelvixSimBda.dll and TelvixSimBdaCards.dll from folder (or the
// running program's folder).
bool SimBdaRegisterLibraries(std::string* error, const wchar_t* folder = nullptr);

// The card set's devices in the BDA receiver and tuner categories bind to
// the simulated filters from now on; the number of devices changed.
int SimBdaAttachCards(std::string* error);

// One more device, in the card set's style: "\\?\pci#ven_...#inst#{cat}\ref".
bool SimBdaRegisterDevice(SimBdaRole role, const std::string& friendlyName, const std::string& devicePath,
                          std::string* error);
// Removes the devices SimBdaRegisterDevice wrote.
bool SimBdaRemoveDevices(std::string* error);

// Settings (SimBdaCards.h lists them).
bool SimBdaSetText(const wchar_t* name, const std::wstring& value);
bool SimBdaSetDword(const wchar_t* name, DWORD value);
bool SimBdaDeleteSetting(const wchar_t* name);
