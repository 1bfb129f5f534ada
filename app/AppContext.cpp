/*
 * Builds the program's whole state at start and writes it back at exit. Load alternates between
 * registry settings and data files because steps feed later ones: the country table limits the
 * stored country index, the digital settings select the satellite, and the record settings supply
 * the schedule refresh. The scheduler is a separate process, reached through the peers object to
 * find its window or start it, and told by a posted message to read its file again. The destructor
 * saves the record settings under the device selected at that moment.
 */
#include "AppContext.h"

#include <algorithm>
#include <ctime>

#include "DTVTrace.h"
#include "FileWarning.h"
#include "HotKeysWin32.h"
#include "RegSettings.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

HWND CSystemContextPeers::FindSchedulerWindow()
{
    // The null title matches a window of this class whatever its caption says.
    return FindWindowA(TVX_CLASS_SCHEDULER, nullptr);
}

bool CSystemContextPeers::StartProgram(const std::string& path)
{
    // The program's own path, quoted, is its whole command line: a folder
    // with blanks must not split into arguments.
    std::string cmdLine = "\"" + path + "\"";
    STARTUPINFOA si = {};
    // CreateProcessA needs the structure's own size in cb before the call.
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(path.c_str(), &cmdLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Closing these handles does not end the new process; left open, they would keep its kernel
    // objects alive until this program exits.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

CAppContext::CAppContext() : CAppContext(SettingsEnvironment::FromSystem()) {}

// Without a peers argument m_pPeers points at the member m_systemPeers, so it points into this
// object itself. Load runs in the constructor body, when both bases and all members already exist.
CAppContext::CAppContext(const SettingsEnvironment& env, IContextPeers* peers)
    : m_env(env), m_pPeers(peers ? peers : &m_systemPeers)
{
    // The size must be set before the call: GetVersionExA fails without it and the structure would
    // keep its zeros.
    m_osVersion.dwOSVersionInfoSize = sizeof(m_osVersion);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&m_osVersion);
#pragma GCC diagnostic pop
    Load();
}

std::string CAppContext::DataPath(const char* relative) const
{
    return tvx::DataFilePath(m_env.programFolder, relative);
}

void CAppContext::Load()
{
    LoadMainSettings(m_env);

    if (m_db.LoadChannelDatabase(DataPath("\\rc\\channel.bin")) == tvx::ChannelFileLoad::WrongLength)
        DTVTrace("channel.bin is damaged: an empty channel list; it is kept aside when the program saves\n");
    // Must come before LoadRecordSettings, which tests m_bFirstRun.
    m_bFirstRun = m_db.IsFirstRun() ? 1 : 0;
    m_dvbt.Load(DataPath("\\table\\DVBTTable.bin"));
    m_db.GetDigitalChannelRange(&m_anFirstChannel[2], &m_anLastChannel[2]);

    // DTVCountry indexes the DVB-T table just read.
    std::vector<int> codes;
    for (const tvx::DVBTCountry& c : m_dvbt.Countries())
        codes.push_back(c.Record.CountryCode);
    LoadDigitalSettings(codes.data(), static_cast<int>(codes.size()), m_env.localeCountryCode);

    m_satellites.Load(DataPath("\\rc\\satedit.bin"), DVBSSelSat, DVBSTPSat, DVBSSelTP);
    LoadPowerUpSetting();
    // Needs VideoDev and TunerType from the main settings, and fills the resolutions and bitrates
    // that RefreshScheduleStates takes below.
    LoadRecordSettings(VideoDev.c_str());

    {
        std::lock_guard<std::recursive_mutex> lock(m_schedules.m_csLock);
        m_schedules.m_aSchedules.clear();
    }
    m_hotKeys.m_aHotKeys.clear();
    LoadSchedulerPaths(m_env);
    // The list reads from its own copy of the path, so this must be set before LoadSchedules.
    m_schedules.m_strScheduleFile = m_strScheduleFile;
    LoadSchedules();
    m_schedules.RefreshScheduleStates(time(nullptr), {SavePath, RecResX, RecResY, VideoBitrate, AudioBitrate});
    m_language.LoadStringTable(DataPath("\\rc\\string.bin"), Language, GetSystemDefaultLangID());

    StartSchedulerIfNeeded();

    const tvx::PropertyFileLoad properties = m_db.LoadChannelProperties(DataPath("\\rc\\chnprop.bin"));
    if (properties == tvx::PropertyFileLoad::Missing) {
        // A missing file also discards the picture values LoadRecordSettings has just read from
        // the registry; a damaged one leaves them in place.
        std::fill(std::begin(VideoProperty), std::end(VideoProperty), static_cast<int>(PICTURE_NOT_SET));
        std::fill(std::begin(VideoProperty_V2), std::end(VideoProperty_V2), static_cast<int>(PICTURE_NOT_SET));
    } else if (properties == tvx::PropertyFileLoad::WrongLength) {
        DTVTrace("chnprop.bin is damaged: default channel settings; it is kept aside when the program saves\n");
    }
    {
        CRegSettings key(HKEY_CURRENT_USER, kMainKey);
        tvx::BuildSystemHotKeyTable(m_hotKeys, key.GetKey());
    }
    LoadIPSinkSettings();
    LoadYCSSettings();
}

void CAppContext::LoadSchedules()
{
    const tvx::ScheduleFileLoad load = m_schedules.LoadSchedules();
    if (!load.Damaged())
        return;
    const std::string text = tvx::DescribeScheduleDamage(m_schedules.m_strScheduleFile, load);
    DTVTrace("%s\n", text.c_str());
    tvx::ShowFileWarning(text, "TelvixDTV");
}

void CAppContext::TraceSave(const char* name, const tvx::FileSaveResult& result)
{
    // No file error is shown to the user at exit: the trace is the report.
    if (!result.Saved)
        DTVTrace("%s not saved (%s): the old file is left as it was\n", name, tvx::DescribeSave(result).c_str());
    // Tested apart from Saved, so a damaged file that was set aside is traced whether or not the
    // new one was written.
    if (!result.KeptAs.empty())
        DTVTrace("the damaged %s is kept as %s\n", name, result.KeptAs.c_str());
}

void CAppContext::StartSchedulerIfNeeded()
{
    if (!m_schedules.HasSchedules() || m_strSchedulerPath.empty())
        return;
    if (m_pPeers->FindSchedulerWindow())
        return;
    m_pPeers->StartProgram(m_strSchedulerPath); // a scheduler that cannot start is ignored
}

CAppContext::~CAppContext()
{
    SaveMainSettings();
    SaveRecordSettings(VideoDev.c_str());
    const tvx::ChannelDatabaseSave saved =
        m_db.SaveChannelDatabase(DataPath("\\rc\\channel.bin"), DataPath("\\rc\\chnprop.bin"));
    TraceSave("channel.bin", saved.Channels);
    TraceSave("chnprop.bin", saved.Properties);

    {
        std::lock_guard<std::recursive_mutex> lock(m_schedules.m_csLock);
        m_schedules.m_aSchedules.clear();
    }
    // The schedule file is written whenever the schedules change; the
    // scheduler only needs to read it again.
    if (HWND scheduler = m_pPeers->FindSchedulerWindow())
        PostMessageA(scheduler, WM_TVX_SCHEDULE_CHANGED, 0, 0);

    m_hotKeys.m_aHotKeys.clear();
    SaveYCSSettings();
}
