/*
 * Sets up simulated reception: a multiplex table that ties frequencies to test streams, a channel
 * file built from the manifests of those streams, and the device and renderer settings in the
 * registry. WriteMuxes and WriteMuxChannels take the same kind of stream and frequency list, and a
 * table and a channel file that are used together must come from equal lists, or a channel would
 * tune to a stream without its service. Each function that returns false has filled *error first,
 * so that pointer must be valid.
 */
#include "TvSetup.h"

#include <windows.h>

#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "CaptureDeviceListWin32.h"
#include "ChannelFile.h"
#include "DShowDeviceList.h"
#include "RegSettings.h"
#include "SimBdaInstall.h"
#include "TestStreams.h"

using namespace tvx;

namespace {

const char kMainKeyName[] = "Software\\Telvix\\TelvixDTV 3";
// Compared for exact equality in SimStoreDemoDevice, so it must match the friendly name in the
// device list to the letter.
const char kHybridCapture[] = "Zentavo Hybrid A+DVB-T Capture";

using MuxList = std::vector<std::pair<const char*, int>>;

bool WriteMuxes(const std::string& tablePath, const MuxList& muxes, std::string* error)
{
    std::ofstream out(tablePath);
    out << "lockdelay 100\n";
    int quality = 80;
    for (const auto& [stream, kHz] : muxes) {
        // Each multiplex gets a quality 5 lower than the one before: 80 for the first, 75 for the
        // second.
        out << "dvbt " << kHz << " 8 " << tvx::ts::test::StreamPath(stream) << " " << quality << "\n";
        quality -= 5;
    }
    // Closing writes out what is still buffered, so the one check below covers a failed open, a
    // failed write and a full disk.
    out.close();
    if (!out) {
        *error = "cannot write " + tablePath;
        return false;
    }
    // Set after the file is complete, so a failed write leaves the earlier setting in place.
    if (!SimBdaSetText(L"MuxTable", std::wstring(tablePath.begin(), tablePath.end()))) {
        *error = "cannot set the multiplex table";
        return false;
    }
    return true;
}

// The service as channel `position` (its Number too) of the digital table.
void PutService(ChannelFileTables& t, int position, int kHz, const tvx::ts::test::Manifest::Service& s)
{
    // The same index is used in Channels and Services, which ties the two records together. The
    // callers count from 1 and leave slot 0 unused.
    ChannelRecord& ch = t.Channels[TUNER_DIGITAL][position];
    ch.Number = ch.RealNumber = static_cast<int16_t>(position);
    ch.Enable = 1;
    // snprintf cuts a name that is too long and still ends it with a null.
    snprintf(ch.Name, sizeof(ch.Name), "%s", s.name.c_str());
    ch.Frequency = kHz;
    ServiceDetailRecord& sv = t.Services[position];
    sv.BandWidth = 8;
    sv.SID = s.sid;
    sv.VideoPID = s.video;
    sv.AudioPID = 0; // the selected audio index
    // Audio PIDs after the eighth are left out.
    for (size_t i = 0; i < s.audio.size() && i < 8; ++i)
        sv.AudioPIDTable[i] = s.audio[i];
    snprintf(sv.ServiceName, sizeof(sv.ServiceName), "%s", s.name.c_str());
    snprintf(sv.ProviderName, sizeof(sv.ProviderName), "%s", s.provider.c_str());
}

bool WriteMuxChannels(const std::string& programFolder, const MuxList& muxes, int* count, std::string* error)
{
    std::unique_ptr<ChannelFileTables> t(new ChannelFileTables);
    // Must run before PutService, which fills only some of the fields.
    ClearChannelTables(*t);
    int position = 0;
    for (const auto& [stream, kHz] : muxes) {
        const tvx::ts::test::Manifest manifest = tvx::ts::test::ReadManifest(stream);
        // ReadManifest does not report a missing file, so that case ends up here as well. Nothing
        // has been saved yet, and an existing channel file stays untouched.
        if (manifest.services.empty()) {
            *error = std::string("no service in the manifest of ") + stream;
            return false;
        }
        // Positions run on across multiplexes: if the first has 4 services, the second starts at
        // 5. *count is set to the last position, and only after a successful save.
        for (const auto& s : manifest.services)
            PutService(*t, ++position, kHz, s);
    }
    // The result is ignored because the folder may already exist. If it could not be made,
    // SaveChannelFile fails below.
    CreateDirectoryA((programFolder + "\\rc").c_str(), nullptr);
    const std::string path = programFolder + "\\rc\\channel.bin";
    if (!SaveChannelFile(path, *t)) {
        *error = "cannot write " + path;
        return false;
    }
    *count = position;
    return true;
}

} // namespace

bool SimWriteDemoMuxTable(const std::string& tablePath, std::string* error)
{
    return WriteMuxes(tablePath, {{kDemoStream, kDemoFrequencyKHz}}, error);
}

bool SimWriteTwoMuxTable(const std::string& tablePath, std::string* error)
{
    return WriteMuxes(tablePath, {{kDemoStream, kDemoFrequencyKHz}, {kSecondStream, kSecondFrequencyKHz}}, error);
}

// Uses the same list as SimWriteTwoMuxTable; a change to one needs the same change in the other.
bool SimWriteTwoMuxChannels(const std::string& programFolder, int* count, std::string* error)
{
    return WriteMuxChannels(programFolder, {{kDemoStream, kDemoFrequencyKHz}, {kSecondStream, kSecondFrequencyKHz}},
                            count, error);
}

bool SimWriteFourMuxTable(const std::string& tablePath, std::string* error)
{
    return WriteMuxes(tablePath, {{kFourStream, kFourFrequencyKHz}, {kSecondStream, kSecondFrequencyKHz}}, error);
}

// Pairs with SimWriteFourMuxTable in the same way.
bool SimWriteFourMuxChannels(const std::string& programFolder, int* count, std::string* error)
{
    return WriteMuxChannels(programFolder, {{kFourStream, kFourFrequencyKHz}, {kSecondStream, kSecondFrequencyKHz}},
                            count, error);
}

bool SimWriteDemoChannels(const std::string& programFolder, std::string* error)
{
    const std::string path = programFolder + "\\rc\\channel.bin";
    // An existing channel file is kept and counts as success, whereas WriteMuxChannels saves over
    // it.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const tvx::ts::test::Manifest manifest = tvx::ts::test::ReadManifest(kDemoStream);
    // Only the first service is used, and it must have audio, a condition WriteMuxChannels does
    // not set.
    if (manifest.services.empty() || manifest.services[0].audio.empty()) {
        *error = std::string("no service in the manifest of ") + kDemoStream;
        return false;
    }
    std::unique_ptr<ChannelFileTables> t(new ChannelFileTables);
    ClearChannelTables(*t);
    PutService(*t, 1, kDemoFrequencyKHz, manifest.services[0]);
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
    // A device that is already stored is left alone, so repeated calls do not undo a choice.
    if (!key.ReadString("VideoDev", "").empty())
        return true;
    std::unique_ptr<CModelDeviceList> devices(BuildCaptureDeviceList());
    std::unique_ptr<CDeviceList> list(devices ? CreateDeviceList(devices.get()) : nullptr);
    // The list pointer is null when no device list could be built; the loop is then skipped and
    // the error below is reported.
    for (int i = 0; list && i < list->GetCount(); ++i) {
        const CDeviceListItem* item = list->Item(i);
        if (item->strFriendlyName != kHybridCapture)
            continue;
        key.WriteString("VideoDev", item->strFriendlyName);
        key.WriteString("DisplayName", item->strDevicePath);
        // The index is the position in the list as built now, and the first entry with the
        // matching name wins.
        key.WriteDword("DevIndex", i);
        key.WriteDword("TunerType", 2);
        return true;
    }
    *error = "no simulated hybrid card installed";
    return false;
}

// Writes the value on each call, replacing what was stored, unlike SimStoreDemoDevice.
bool SimChooseDemoRenderer(std::string* error)
{
    CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
    if (!key.WriteDword("VMRMode", 0)) {
        *error = "cannot store the renderer setting";
        return false;
    }
    return true;
}
