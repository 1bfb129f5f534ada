// Installs a set of simulated cards into the Wine prefix, removes them,
// lists the devices the system device enumerator then shows, or works on an
// installed card's bus:
//   sim_cards install CARDS.txt | uninstall | list
//   sim_cards bus                      the installed cards
//   sim_cards bus CARD [COMMAND...]    CARD: family or family:N (the Nth)
// Bus commands: dump (the default), set ADDRESS REG=VALUE..., line N 0|1,
// tune HZ, clock +SECONDS|-SECONDS, fault silent ADDRESS | fail N |
// refuse-sets | not-ready | clear, reset (new from the family's bus file).
#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SimCardShared.h"
#include "SimCards.h"

namespace {

void ListCategory(ICreateDevEnum* devices, SimCategory category)
{
    CLSID clsid;
    wchar_t text[64];
    MultiByteToWideChar(CP_ACP, 0, SimCategoryGuid(category), -1, text, 64);
    if (CLSIDFromString(text, &clsid) != S_OK)
        return;
    IEnumMoniker* monikers = nullptr;
    if (devices->CreateClassEnumerator(clsid, &monikers, 0) != S_OK || !monikers)
        return;
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        IPropertyBag* bag = nullptr;
        VARIANT name;
        VariantInit(&name);
        if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)) == S_OK) {
            bag->Read(L"FriendlyName", &name, nullptr);
            bag->Release();
        }
        LPOLESTR display = nullptr;
        moniker->GetDisplayName(nullptr, nullptr, &display);
        printf("%s\t%ls\t%ls\n", SimCategoryGuid(category), name.vt == VT_BSTR ? name.bstrVal : L"",
               display ? display : L"");
        CoTaskMemFree(display);
        VariantClear(&name);
        moniker->Release();
    }
    monikers->Release();
}

int List()
{
    CoInitialize(nullptr);
    ICreateDevEnum* devices = nullptr;
    if (CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                         reinterpret_cast<void**>(&devices)) != S_OK) {
        fprintf(stderr, "sim_cards: no system device enumerator\n");
        return 1;
    }
    for (int c = 0; c < SIM_CAT_COUNT; ++c)
        ListCategory(devices, static_cast<SimCategory>(c));
    devices->Release();
    CoUninitialize();
    return 0;
}

int Bus(int argc, char** argv)
{
    if (argc == 2) {
        for (const SimCardIdentity& card : SimInstalledCards())
            printf("%s\t%s\n", card.family->keyword, card.key.c_str());
        return 0;
    }
    SimCardIdentity card;
    if (!SimFindInstalledCard(argv[2], &card)) {
        fprintf(stderr, "sim_cards: no installed card %s\n", argv[2]);
        return 1;
    }
    CSimCardShared shared;
    std::string error;
    if (!shared.Open(card, &error)) {
        fprintf(stderr, "sim_cards: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> words(argv + 3, argv + argc);
    if (words.size() == 1 && words[0] == "reset") {
        if (!shared.Reset(&error)) {
            fprintf(stderr, "sim_cards: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::string out;
    const bool ok = shared.With([&](SimCardBus& bus) { return bus.Command(words, &out); });
    fputs(out.c_str(), ok ? stdout : stderr);
    if (!ok)
        fputc('\n', stderr);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "bus") == 0)
        return Bus(argc, argv);
    std::string error;
    if (argc == 3 && strcmp(argv[1], "install") == 0) {
        if (!SimInstallCardFile(argv[2], &error)) {
            fprintf(stderr, "sim_cards: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "uninstall") == 0) {
        if (!SimUninstallCards(&error)) {
            fprintf(stderr, "sim_cards: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "list") == 0)
        return List();
    fprintf(stderr, "usage: sim_cards install CARDS.txt | uninstall | list | bus [CARD [COMMAND...]]\n");
    return 2;
}
