/*
 * Moves the channel database between its file bytes and one in-memory block of the same layout, so
 * each direction is a single copy. A load sets defaults, copies the bytes over them only when the
 * length is exact, then rebuilds the column layouts and any blank second numbers. A save copies
 * the block, clears the header references in the copy and passes it to SaveFileSafely.
 */
#include "ChannelFile.h"

#include <cstring>

namespace tvx {

void SatelliteTuningRecord::Clear()
{
    std::memset(this, 0, sizeof(*this));
    HighOscillator = -1;
    SwitchFrequency = -1;
    Value8 = -1;
}

const ChannelRecord* ChannelRecordOf(const ChannelFileTables& t, int kind, int number)
{
    if (kind < 0 || kind >= TUNER_KINDS || number < 0 || number >= kChannelsPerTable)
        return nullptr;
    return &t.Channels[kind][number];
}

void SetDefaultLnbTable(LNBTable& lnb)
{
    lnb.Rows[0] = {5150000, 5150000, 0};
    lnb.Rows[1] = {9750000, 10600000, 11700000};
    lnb.Rows[2] = {10750000, 10750000, 0};
    lnb.Rows[3] = {0, 11300000, 0};
}

void SetColumnTemplate(ChannelColumnLayout& layout)
{
    static const int32_t widths[5] = {65, 50, 50, 200, 50};
    std::memset(&layout, 0, sizeof(layout));
    // Column 3, for example, gets width 200, bit 8 and text 41; the last five columns stay hidden,
    // with no bit or text.
    for (int i = 0; i < 10; ++i) {
        ChannelColumn& c = layout.Columns[i];
        c.Alignment = 2;
        c.ColumnIndex = i;
        c.Width = 50;
        if (i < 5) {
            c.Visible = 1;
            c.Width = widths[i];
            c.ColumnBit = 1 << i;
            c.HeaderText = kColumnHeaderTexts[i];
        }
    }
}

void ClearChannelTables(ChannelFileTables& t)
{
    std::memset(t.Channels, 0, sizeof(t.Channels));
    std::memset(t.Favorites, 0, sizeof(t.Favorites));
    std::memset(t.Services, 0, sizeof(t.Services));
    for (auto& table : t.Channels)
        for (int i = 0; i < kChannelsPerTable; ++i)
            table[i].Number = static_cast<int16_t>(i);
}

ChannelFileLoad LoadChannelFileBytes(const uint8_t* data, size_t size, ChannelFileTables& t)
{
    // ClearChannelTables skips the satellites and the LNB table, so their defaults must be set
    // here, before a good file overwrites them.
    for (auto& s : t.Satellites)
        s.Clear();
    SetDefaultLnbTable(t.Lnb);
    ChannelFileLoad result = ChannelFileLoad::WrongLength;
    if (data && size == kChannelFileSize) {
        std::memcpy(&t, data, kChannelFileSize);
        result = ChannelFileLoad::Loaded;
    } else {
        ClearChannelTables(t);
    }
    // Done after a good load too, because a saved file holds 0 for each header reference.
    for (auto& layout : t.Columns)
        SetColumnTemplate(layout);
    // A fresh or empty database: give every record its second number.
    const ChannelRecord* cable = t.Channels[TUNER_CABLE];
    // These three cable records decide for all three kinds, even when the file loaded.
    if (cable[0].RealNumber == 0 && cable[1].RealNumber == 0 && cable[2].RealNumber == 0) {
        for (auto& table : t.Channels)
            for (int i = 0; i < kChannelsPerTable; ++i) {
                table[i].RealNumber = static_cast<int16_t>(i);
                table[i].State = 1;
            }
    }
    return result;
}

ChannelFileLoad LoadChannelFile(const std::string& path, ChannelFileTables& t)
{
    std::vector<uint8_t> bytes;
    const FileRead read = ReadFileBytes(path, bytes, kChannelFileSize);
    // A failed read passes length 0, so the tables still get their empty state. A file that is too
    // long ends as WrongLength, not Missing.
    const ChannelFileLoad result = LoadChannelFileBytes(bytes.data(), read == FileRead::Ok ? bytes.size() : 0, t);
    return read == FileRead::Missing || read == FileRead::Unreadable ? ChannelFileLoad::Missing : result;
}

void BuildChannelFileImage(const ChannelFileTables& t, std::vector<uint8_t>& image)
{
    image.resize(kChannelFileSize);
    std::memcpy(image.data(), &t, kChannelFileSize);
    for (int k = 0; k < TUNER_KINDS; ++k)
        for (int c = 0; c < 10; ++c) {
            // Kind 1, column 2 gives 1840000 + 440 + 88 + 24 = 1840552.
            const size_t at = offsetof(ChannelFileTables, Columns) + k * sizeof(ChannelColumnLayout) +
                              c * sizeof(ChannelColumn) + offsetof(ChannelColumn, HeaderText);
            PutLE32(image.data() + at, 0);
        }
}

FileSaveResult SaveChannelFile(const std::string& path, const ChannelFileTables& t)
{
    std::vector<uint8_t> image;
    BuildChannelFileImage(t, image);
    return SaveFileSafely(path, image.data(), image.size(), [](uint64_t size) { return size == kChannelFileSize; });
}

} // namespace tvx
