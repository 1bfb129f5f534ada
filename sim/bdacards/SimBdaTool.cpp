// sim_bda: installs the simulated BDA side into the test Wine prefix.
//   sim_bda register                 register both libraries (from this folder)
//   sim_bda attach                   bind the card set's BDA devices to them
//   sim_bda table PATH               use this multiplex table
//   sim_bda device receiver|tuner NAME PATH
//   sim_bda remove                   remove the devices added by "device"
#include <cstdio>
#include <cstring>
#include <string>

#include "SimBdaInstall.h"

namespace {

int Usage()
{
    fprintf(stderr, "usage: sim_bda register | attach | table PATH | device receiver|tuner NAME PATH | remove\n");
    return 2;
}

std::wstring Wide(const char* s)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, s, -1, &w[0], n);
    if (!w.empty())
        w.pop_back();
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    std::string error;
    bool ok;
    if (command == "register" && argc == 2) {
        ok = SimBdaRegisterLibraries(&error);
    } else if (command == "attach" && argc == 2) {
        const int n = SimBdaAttachCards(&error);
        ok = n >= 0;
        if (ok)
            printf("%d devices attached\n", n);
    } else if (command == "table" && argc == 3) {
        ok = SimBdaSetText(L"MuxTable", Wide(argv[2]));
        if (!ok)
            error = "cannot write the setting";
    } else if (command == "device" && argc == 5 && (!strcmp(argv[2], "receiver") || !strcmp(argv[2], "tuner"))) {
        ok = SimBdaRegisterDevice(!strcmp(argv[2], "tuner") ? SIM_BDA_TUNER : SIM_BDA_RECEIVER, argv[3], argv[4],
                                  &error);
    } else if (command == "remove" && argc == 2) {
        ok = SimBdaRemoveDevices(&error);
    } else {
        return Usage();
    }
    if (!ok)
        fprintf(stderr, "sim_bda: %s\n", error.c_str());
    return ok ? 0 : 1;
}
