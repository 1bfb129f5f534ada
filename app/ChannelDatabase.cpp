/*
 * Keeps the channel and property tables in memory as images of their files and edits the digital
 * channel list in place. Property loading falls back to defaults when the file is unusable, the
 * insert, delete and rename operations change the tables, and saving writes both files. A digital
 * channel is spread over three tables: the Number in its channel record is the index of its
 * service and satellite records, so an edit has to keep the three in step.
 */
#include "ChannelDatabase.h"

#include <cstring>
#include <vector>

namespace tvx {

CChannelDatabase::CChannelDatabase() : m_pTables(new ChannelFileTables()), m_pProperties(new PropertyTables())
{
    ClearChannelTables(*m_pTables);
    for (auto& s : m_pTables->Satellites)
        s.Clear();
    SetDefaultLnbTable(m_pTables->Lnb);
    for (auto& layout : m_pTables->Columns)
        SetColumnTemplate(layout);
}

ChannelFileLoad CChannelDatabase::LoadChannelDatabase(const std::string& channelPath)
{
    const ChannelFileLoad result = LoadChannelFile(channelPath, *m_pTables);
    m_bFirstRun = result == ChannelFileLoad::Missing;
    return result;
}

ChannelDatabaseSave CChannelDatabase::SaveChannelDatabase(const std::string& channelPath,
                                                          const std::string& propertyPath) const
{
    // Locked channels do not hold the save back: the user's changes of the
    // whole run would be lost without a word.
    ChannelDatabaseSave save;
    save.Channels = SaveChannelFile(channelPath, *m_pTables);
    save.Properties = SaveChannelProperties(propertyPath);
    return save;
}

void CChannelDatabase::SetDefaultProperties(bool clearVideoStandard)
{
    // Zero suits AudioMode, where it means the context's mode, but YCSMode needs -1 to say the
    // same. Without clearVideoStandard, VideoStandard stays 0, the first index, instead of -1 for
    // none.
    std::memset(m_pProperties.get(), 0, sizeof(PropertyTables));
    for (auto& table : m_pProperties->Kinds)
        for (auto& p : table) {
            p.YCSMode = -1;
            if (clearVideoStandard)
                p.VideoStandard = -1;
        }
}

PropertyFileLoad CChannelDatabase::LoadChannelPropertiesBytes(const uint8_t* data, size_t size)
{
    if (data && size == kChannelPropertyFileSize) {
        std::memcpy(m_pProperties.get(), data, kChannelPropertyFileSize);
        return PropertyFileLoad::Loaded;
    }
    if (data && size == kOldChannelPropertyFileSize) {
        SetDefaultProperties(false);
        // 384000 bytes over three kinds give 128000 each, so kind 1 starts at byte 128000. The
        // copy fills records 0 to 999 of a kind; the upper ones keep the defaults set above.
        const size_t perKind = kOldChannelPropertyFileSize / TUNER_KINDS;
        for (int k = 0; k < TUNER_KINDS; ++k)
            std::memcpy(m_pProperties->Kinds[k], data + k * perKind, perKind);
        // The old layout knew no Y/C mode.
        for (auto& table : m_pProperties->Kinds)
            for (auto& p : table)
                p.YCSMode = -1;
        return PropertyFileLoad::OldLayout;
    }
    SetDefaultProperties(false);
    return PropertyFileLoad::WrongLength;
}

PropertyFileLoad CChannelDatabase::LoadChannelProperties(const std::string& propertyPath)
{
    std::vector<uint8_t> bytes;
    const FileRead read = ReadFileBytes(propertyPath, bytes, kChannelPropertyFileSize);
    // Unlike a file of the wrong length, an absent or unreadable one also sets VideoStandard to
    // -1. Other read results go on to the length check.
    if (read == FileRead::Missing || read == FileRead::Unreadable) {
        SetDefaultProperties(true);
        return PropertyFileLoad::Missing;
    }
    return LoadChannelPropertiesBytes(bytes.data(), bytes.size());
}

FileSaveResult CChannelDatabase::SaveChannelProperties(const std::string& propertyPath) const
{
    // The older layout is a sound file that this save converts.
    return SaveFileSafely(propertyPath, m_pProperties.get(), kChannelPropertyFileSize, [](uint64_t size) {
        return size == kChannelPropertyFileSize || size == kOldChannelPropertyFileSize;
    });
}

int CChannelDatabase::GetDigitalChannelCount() const
{
    const ChannelRecord* d = m_pTables->Channels[TUNER_DIGITAL];
    int n = 0;
    // Looks at the record after the last one counted, so record 0 is never tested and a gap hides
    // what follows: with frequencies in records 1, 2 and 4 but not in 3, the count is 2.
    while (n < kMaxDigitalChannels && d[n + 1].Frequency != 0)
        ++n;
    return n;
}

void CChannelDatabase::GetDigitalChannelRange(int* first, int* last) const
{
    const int n = GetDigitalChannelCount();
    *first = n > 0 ? 1 : 0;
    *last = n;
}

int CChannelDatabase::InsertDigitalService(const FoundServiceRecord* s, int position)
{
    if (!s)
        return 0;
    const int n = GetDigitalChannelCount();
    if (position < 0 || position > n)
        position = n;
    if (position > kMaxDigitalChannels - 1 || n >= kMaxDigitalChannels)
        return position;
    ChannelRecord* ch = Digital();
    ServiceDetailRecord* sd = Services();
    SatelliteTuningRecord* sat = Satellites();
    const int k = position + 1;
    if (position < n) {
        // Runs from the top down so that no record is overwritten before it has moved. With n = 5
        // and position = 2, k is 3 and records 5, 4 and 3 go to 6, 5 and 4.
        for (int i = n; i >= k; --i) {
            ch[i + 1] = ch[i];
            ch[i + 1].Number = static_cast<int16_t>(i + 1);
            sd[i + 1] = sd[i];
            sat[i + 1] = sat[i];
        }
        // Its satellite record moved along with the others.
        sat[k].Clear();
    }
    std::memset(&ch[k], 0, sizeof(ch[k]));
    std::memset(&sd[k], 0, sizeof(sd[k]));
    ch[k].Number = static_cast<int16_t>(k);
    ch[k].Enable = 1;
    ch[k].Frequency = s->Frequency;
    sd[k].BandWidth = s->BandWidth;
    sd[k].SID = s->SID;
    sd[k].VideoPID = s->VideoPID;
    sd[k].AudioPID = 0;
    std::memcpy(sd[k].AudioPIDTable, s->AudioPIDs, sizeof(sd[k].AudioPIDTable));
    std::memcpy(sd[k].NetworkName, s->NetworkName, sizeof(sd[k].NetworkName));
    std::memcpy(sd[k].ProviderName, s->ProviderName, sizeof(sd[k].ProviderName));
    std::memcpy(sd[k].ServiceName, s->ServiceName, sizeof(sd[k].ServiceName));
    CopyFieldText(ch[k].Name, sizeof(ch[k].Name), s->ServiceName, sizeof(s->ServiceName), kChannelNameChars);
    return k;
}

int CChannelDatabase::InsertSatelliteService(const FoundServiceRecord* s, const SatelliteTuningRecord* tuning)
{
    if (!tuning || !s)
        return InsertDigitalService(s, -1);
    // Taken before the insert, because only the comparison with n + 1 tells success from a full
    // table: with 5 channels a success returns 6, while a full table returns n itself.
    const int n = GetDigitalChannelCount();
    const int k = InsertDigitalService(s, -1);
    if (k != n + 1)
        return k; // the table was full
    // The insert has already enabled the channel; a positive Scrambled turns it off again.
    Digital()[k].Enable = tuning->Scrambled <= 0 ? 1 : 0;
    SatelliteTuningRecord& sat = Satellites()[k];
    std::memcpy(&sat, tuning, SatelliteTuningRecord::kTuningBytes);
    CopyFieldText(sat.SatelliteName, sizeof(sat.SatelliteName), tuning->SatelliteName, sizeof(tuning->SatelliteName),
                  sizeof(sat.SatelliteName) - 1);
    return k;
}

int CChannelDatabase::DeleteDigitalChannel(int position)
{
    const int n = GetDigitalChannelCount();
    if (position < 0 || position > n)
        position = n;
    // Record 0 is no channel and must keep its place.
    if (position < 1)
        return n;
    ChannelRecord* ch = Digital();
    ServiceDetailRecord* sd = Services();
    SatelliteTuningRecord* sat = Satellites();
    // The position counts in the channel table, whereas the service and satellite records are
    // found through Number. If channel record 2 has Number 3, the channel table closes up at 2 and
    // the other two at 3.
    const int j = ch[position].Number;
    if (j >= 1 && j < kChannelsPerTable) {
        int k = j;
        for (; k < kMaxDigitalChannels && sat[k + 1].SymbolRate != 0; ++k)
            sat[k] = sat[k + 1];
        sat[k].Clear();
        k = j;
        for (; k < kMaxDigitalChannels && sd[k + 1].SID != 0; ++k)
            sd[k] = sd[k + 1];
        std::memset(&sd[k], 0, sizeof(sd[k]));
    }
    int k = position;
    for (; k < kMaxDigitalChannels && ch[k + 1].Frequency != 0; ++k)
        ch[k] = ch[k + 1];
    std::memset(&ch[k], 0, sizeof(ch[k]));
    ch[k].Number = static_cast<int16_t>(k);
    // The service and satellite records above j have moved down by one, so the Numbers above j
    // must follow: after deleting Number 2 from 1, 2, 3 the old 3 becomes 2.
    for (int i = 1; i < kChannelsPerTable; ++i)
        if (ch[i].Number > j)
            --ch[i].Number;
    return GetDigitalChannelCount();
}

void CChannelDatabase::ClearDigitalChannels()
{
    ChannelRecord* ch = Digital();
    std::memset(ch, 0, sizeof(ChannelRecord) * kChannelsPerTable);
    // Channel i points to service and satellite record i again, which undoes any reordering.
    for (int i = 0; i < kChannelsPerTable; ++i)
        ch[i].Number = static_cast<int16_t>(i);
    std::memset(m_pTables->Favorites[TUNER_DIGITAL], 0, sizeof(m_pTables->Favorites[TUNER_DIGITAL]));
    std::memset(m_pTables->Services, 0, sizeof(m_pTables->Services));
    for (auto& s : m_pTables->Satellites)
        s.Clear();
}

int CChannelDatabase::UpdateDigitalServiceNames(const FoundServiceRecord* services, int count)
{
    if (!services || count <= 0)
        return 0;
    const int n = GetDigitalChannelCount();
    ChannelRecord* ch = Digital();
    ServiceDetailRecord* sd = Services();
    for (int r = 0; r < count; ++r) {
        const FoundServiceRecord& s = services[r];
        // A service without a name must not blank the names already stored.
        if (s.ServiceName[0] == 0)
            continue;
        // The search goes on after a match, because several records can carry the same SID and
        // each takes the new names.
        for (int j = 1; j <= n; ++j) {
            if (sd[j].SID != s.SID)
                continue;
            std::memcpy(sd[j].NetworkName, s.NetworkName, sizeof(sd[j].NetworkName));
            std::memcpy(sd[j].ProviderName, s.ProviderName, sizeof(sd[j].ProviderName));
            std::memcpy(sd[j].ServiceName, s.ServiceName, sizeof(sd[j].ServiceName));
            for (int c = 1; c <= n; ++c)
                if (ch[c].Number == j) {
                    CopyFieldText(ch[c].Name, sizeof(ch[c].Name), s.ServiceName, sizeof(s.ServiceName),
                                  kChannelNameChars);
                    break;
                }
        }
    }
    return 1;
}

} // namespace tvx
