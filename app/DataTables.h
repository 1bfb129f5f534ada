// The data tables of the global context and how CAppContext owns them.
//
// CAppContext holds one of each below for the whole run and calls them at
// these points (paths: the program's folder + the name, tvx::DataFilePath):
//
//   constructor, after the window settings:
//     m_db.LoadChannelDatabase("\rc\channel.bin");  m_bFirstRun = m_db.IsFirstRun();
//     m_dvbt.Load("\table\DVBTTable.bin");           (before "DTVCountry" is read)
//     m_db.GetDigitalChannelRange(&m_anFirstChannel[2], &m_anLastChannel[2]);
//   after the DVBS... name settings:
//     m_satellites.Load("\rc\satedit.bin", DVBSSelSat, DVBSTPSat, DVBSSelTP);
//   schedules (m_strScheduleFile from the scheduler paths):
//     m_schedules.LoadSchedules(); m_schedules.RefreshScheduleStates(time(nullptr),
//         {SavePath, RecResX, RecResY, VideoBitrate, AudioBitrate});
//   then  m_language.LoadStringTable("\rc\string.bin", m_strLanguage, GetSystemDefaultLangID());
//   near the end:
//     if (m_db.LoadChannelProperties("\rc\chnprop.bin") == PropertyFileLoad::Missing)
//         set VideoProperty and the 25 VideoProperty_V2 values to 999999;
//     BuildSystemHotKeyTable(m_hotKeys, program key);
//   destructor:
//     m_db.SaveChannelDatabase("\rc\channel.bin", "\rc\chnprop.bin");
//
// Schedule dialogs and the panel call m_schedules.SaveSchedules(now,
// TSPowerUp, &wakeUp), where wakeUp forwards to CAutoLogon::Disable and
// CWakeAlarm::SetAlarm / ClearAlarm. The scan, channel dialogs and LCD panel
// call the digital operations of m_db (InsertDigitalService and the rest),
// which CAppContext exposes under the same names.
#pragma once

#include "ChannelDatabase.h"
#include "DVBTTable.h"
#include "FrequencyTables.h"
#include "HotKeys.h"
#include "Language.h"
#include "ScheduleList.h"
