#include "TvSetup.h"

#include <windows.h>

#include <fstream>
#include <memory>

#include "CaptureDeviceListWin32.h"
#include "ChannelFile.h"
#include "DShowDeviceList.h"
#include "RegSettings.h"
#include "SimBdaInstall.h"
#include "TestStreams.h"

using namespace tvx;

namespace {

const char kMainKeyName[] = "Software\\Telvix\\TelvixDTV 3";
const char kHybridCapture[] = "Zentavo Hybrid A+DVB-T Capture";

} // namespace

bool SimWriteDemoMuxTable(const std::string& tablePath, std::string* error)
{
    std::ofstream out(tablePath);
    out << "lockdelay 100\n"
        << "dvbt " << kDemoFrequencyKHz << " 8 " << tvx::ts::test::StreamPath(kDemoStream) << " 80\n";
    out.close();
    if (!out) {
        *error = "cannot write " + tablePath;
        return false;
    }
    if (!SimBdaSetText(L"MuxTable", std::wstring(tablePath.begin(), tablePath.end()))) {
        *error = "cannot set the multiplex table";
        return false;
    }
    return true;
}

bool SimWriteDemoChannels(const std::string& programFolder, std::string* error)
{
    const std::string path = programFolder + "\\rc\\channel.bin";
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const tvx::ts::test::Manifest manifest = tvx::ts::test::ReadManifest(kDemoStream);
    if (manifest.services.empty() || manifest.services[0].audio.empty()) {
        *error = std::string("no service in the manifest of ") + kDemoStream;
        return false;
    }
    const auto& s = manifest.services[0];
    std::unique_ptr<ChannelFileTables> t(new ChannelFileTables);
    ClearChannelTables(*t);
    ChannelRecord& ch = t->Channels[TUNER_DIGITAL][1];
    ch.Number = ch.RealNumber = 1;
    ch.Enable = 1;
    snprintf(ch.Name, sizeof(ch.Name), "%s", s.name.c_str());
    ch.Frequency = kDemoFrequencyKHz;
    ServiceDetailRecord& sv = t->Services[1];
    sv.BandWidth = 8;
    sv.SID = s.sid;
    sv.VideoPID = s.video;
    sv.AudioPID = s.audio[0];
    for (size_t i = 0; i < s.audio.size() && i < 8; ++i)
        sv.AudioPIDTable[i] = s.audio[i];
    snprintf(sv.ServiceName, sizeof(sv.ServiceName), "%s", s.name.c_str());
    snprintf(sv.ProviderName, sizeof(sv.ProviderName), "%s", s.provider.c_str());
    CreateDirectoryA((programFolder + "\\rc").c_str(), nullptr);
    if (!SaveChannelFile(path, *t)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool SimStoreDemoDevice(std::string* error)
{
    CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
    if (!key.ReadString("VideoDev", "").empty())
        return true;
    std::unique_ptr<CModelDeviceList> devices(BuildCaptureDeviceList());
    std::unique_ptr<CDeviceList> list(devices ? CreateDeviceList(devices.get()) : nullptr);
    for (int i = 0; list && i < list->GetCount(); ++i) {
        const CDeviceListItem* item = list->Item(i);
        if (item->strFriendlyName != kHybridCapture)
            continue;
        key.WriteString("VideoDev", item->strFriendlyName);
        key.WriteString("DisplayName", item->strDevicePath);
        key.WriteDword("DevIndex", i);
        key.WriteDword("TunerType", 2);
        return true;
    }
    *error = "no simulated hybrid card installed";
    return false;
}

bool SimChooseDemoRenderer(std::string* error)
{
    CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
    if (!key.WriteDword("VMRMode", 0)) {
        *error = "cannot store the renderer setting";
        return false;
    }
    return true;
}
