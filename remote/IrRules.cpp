/*
 * Turns friendly names, reply bytes, line levels and raw input into yes/no answers and key codes.
 * Most functions stand alone, but the HID ones form a chain: RawHidReport finds the first report
 * in a block, HidReportKey reads its usage, MapHidUsage translates that and IsDroppedHidCode
 * filters the result. R410Replies keeps state between calls, while PendingRuleKey changes a flag
 * its caller owns. The decoders that return bool write the code only when they return true.
 */
#include "IrRules.h"

#include <cctype>
#include <cstring>

namespace tvx {

bool IrNameEquals(const char* friendly, const char* name)
{
    return friendly && name && strcmp(friendly, name) == 0;
}

// With limit 22, "Zentavo Q660/Q760 TvTuner" is compared only as far as "Zentavo Q660/Q760 TvTu",
// so names differing after that point still match. An empty name matches every friendly name.
bool IrNameBegins(const char* friendly, const char* name, size_t limit)
{
    if (!friendly || !name)
        return false;
    size_t n = strlen(name);
    if (limit && n > limit)
        n = limit;
    return strncmp(friendly, name, n) == 0;
}

// The null tests must come before strstr, which accepts no null. The prefix test then refuses a
// name found only further inside the friendly name.
bool IrNameQ270(const char* friendly, const char* name)
{
    return friendly && name && strstr(friendly, name) && IrNameBegins(friendly, name, kIrNamePrefix);
}

// Packs the scattered bits together: 0 stays, 4-5 become 1-2, 9-10 become 3-4 and 12 becomes 5.
// For example, 0x1230 has bits 4, 5, 9 and 12 set and gives 2 + 4 + 8 + 32 = 46.
bool UsbCtrlKey(uint32_t v, uint32_t* code)
{
    if (v & 0x4)
        return false;
    *code = (v & 1) | ((v >> 3) & 0x06) | ((v >> 6) & 0x18) | ((v >> 7) & 0x20);
    return true;
}

// 0x25 has bit 5 set, which moves to bit 6 and gives 0x45; 0x45 gives 0x25 in turn.
bool VendorReplyKey(uint8_t b, uint32_t* code)
{
    if (b >= 0x80)
        return false;
    *code = (b & 0x1Fu) | ((b & 0x40u) >> 1) | ((b & 0x20u) << 1);
    return true;
}

// 0x40-0x5F fold onto 0x20-0x3F, so 0x45 and 0x25 both give 0x25.
uint32_t Ir4417xCode(uint8_t codeByte)
{
    return codeByte >= 0x40 ? static_cast<uint8_t>(codeByte - 0x20) : codeByte;
}

// The flag is only ever cleared here; setting it is up to the caller. With pending true, 0x45
// gives code 5 and clears the flag; a second 0x45 is then refused, while 0x05 is accepted each
// time it comes.
bool PendingRuleKey(uint8_t reply, bool* pending, uint32_t* code)
{
    const bool state = (reply & 0x40) != 0;
    if (state != *pending)
        return false;
    *code = reply & 0x3Fu;
    *pending = false;
    return true;
}

void R410Replies::Answered(unsigned port, uint8_t reply)
{
    if (port >= kPorts)
        return;
    // Shared by the ports, so the port that answers last leaves the value the first poll is
    // compared with.
    m_last = reply;
    m_armed[port] = reply <= 0x80;
}

// An armed port leaves that state on a reply from 0xC0 up while the byte
// handled before was at most 0x80. The reply of that moment is no key (keys
// are 0x80-0xBF): nothing is posted then, where "last + 0x80" would have
// posted the power key for a last of 0x80.
bool R410Replies::Poll(unsigned port, uint8_t r, uint32_t* code)
{
    if (port >= kPorts)
        return false;
    if (m_armed[port]) {
        // Must run before m_last is overwritten, as it compares the new reply with the one before.
        // After a start-up reply of 0x10, a poll reply of 0xC5 disarms the port without a key, and
        // 0x85 on the next poll gives code 5.
        if (r >= 0xC0 && m_last <= 0x80)
            m_armed[port] = false;
        m_last = r;
        return false;
    }
    m_last = r;
    if (r < 0x80 || r >= 0xC0)
        return false;
    *code = r - 0x80u;
    // Keeps the code (0-63) instead of the raw byte. Being at most 0x80, it lets a following reply
    // from 0xC0 up disarm a port that is still armed.
    m_last = static_cast<uint8_t>(*code);
    return true;
}

GpioLineSet ChooseGpioLines(const std::string& devicePath)
{
    static const char* const kHighLineBoards[] = {
        "VEN_1131&DEV_7130&SUBSYS_C9004A7E", "VEN_1131&DEV_7133&SUBSYS_C9004A7E", "VEN_1131&DEV_7134&SUBSYS_C9004A7E",
        "VEN_1131&DEV_7133&SUBSYS_C9034A7E", "VEN_1131&DEV_7130&SUBSYS_C9014A7E"};
    std::string upper = devicePath;
    // The cast to unsigned char is needed because toupper is undefined for negative char values
    // other than EOF.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool high = false;
    for (const char* id : kHighLineBoards)
        high = high || upper.find(id) != std::string::npos;
    GpioLineSet set;
    set.strobe = high ? 18 : 22;
    for (int i = 0; i < 6; ++i)
        set.data[i] = (high ? 8 : 0) + i;
    return set;
}

// Any non-zero level counts as 1: levels {1,0,1,0,0,1} give 1 + 4 + 32 = 37.
uint32_t GpioCode(const uint8_t levels[6])
{
    uint32_t code = 0;
    for (int i = 0; i < 6; ++i)
        code |= (levels[i] ? 1u : 0u) << i;
    return code;
}

// Lookup goes by usage alone and ignores the page, so a new row repeating a usage under another
// page would never be reached. The closing 0xFFFF rows fill the array up to kHidUsageRows.
const HidUsageRecord g_HidUsageTable[kHidUsageRows] = {
    {0x0089, 0x0C, 0, "DVR/TV"},
    {0x008B, 0x0C, 1, "DVD/VCD"},
    {0x00B6, 0x0C, 2, "Last Chan/Previous Chapter"},
    {0x008D, 0x0C, 3, "Guide/Menu"},
    {0x00B2, 0x0C, 4, "Record"},
    {0x0063, 0x0C, 5, "Video Source"},
    {0x00B5, 0x0C, 6, "Next Chapter"},
    {0x00B7, 0x0C, 7, "Stop"},
    {0x00CD, 0x0C, 8, "Play/Pause/Timeshift"},
    {0x0209, 0x0C, 9, "Setup"},
    {0x00B4, 0x0C, 10, "Backward"},
    {0x004F, 0x07, 11, "LEFT"},
    {0x0050, 0x07, 12, "UP"},
    {0x0051, 0x07, 13, "RIGHT"},
    {0x0052, 0x07, 14, "DOWN"},
    {0x00B3, 0x0C, 15, "Forward"},
    {0x009C, 0x0C, 16, "Chn Up/Angle"},
    {0x0028, 0x07, 17, "OK"},
    {0x00E9, 0x0C, 18, "Volume Up"},
    {0x009D, 0x0C, 19, "Chn Down/Subtitle"},
    {0x00E2, 0x0C, 20, "Mute"},
    {0x00EA, 0x0C, 21, "Volume Down"},
    {0x001E, 0x07, 22, "1"},
    {0x001F, 0x07, 23, "2"},
    {0x0020, 0x07, 24, "3"},
    {0x0021, 0x07, 25, "4"},
    {0x0022, 0x07, 26, "5"},
    {0x0023, 0x07, 27, "6"},
    {0x0024, 0x07, 28, "7"},
    {0x0025, 0x07, 29, "8"},
    {0x0026, 0x07, 30, "9"},
    {0x0027, 0x07, 31, "0"},
    {0x0061, 0x0C, 32, "CC/Lanuage"},
    {0x0034, 0x0C, 33, "Sleep"},
    {0x00A0, 0x0C, 34, "Chn Surf"},
    {0x0091, 0x0C, 35, "FM"},
    {0x0232, 0x0C, 36, "Zoom"},
    {0x0083, 0x0C, 37, "Recall"},
    {0x0062, 0x0C, 38, "CC/SubTitle"},
    {0x009E, 0x0C, 39, "MTS/Lanuage"},
    {0x0060, 0x0C, 40, "EPG/Menu"},
    {0x0040, 0x0C, 41, "Chn Surf/Angle"},
    {0x0030, 0x0C, 42, "Power"},
    {0x0065, 0x0C, 43, "A"},
    {0x0066, 0x0C, 44, "B"},
    {0x0064, 0x0C, 45, "C"},
    {0x00B8, 0x0C, 46, "D"},
    {0xFFFF, 0x0C, 65535, ""},
    {0xFFFF, 0x0C, 65535, ""},
    {0xFFFF, 0x0C, 65535, ""},
    {0xFFFF, 0x0C, 65535, ""},
    {0xFFFF, 0x0C, 65535, ""},
    {0xFFFF, 0x0C, 65535, ""},
};

uint32_t MapHidUsage(uint32_t usage)
{
    for (const HidUsageRecord& row : g_HidUsageTable) {
        if (row.usage == usage)
            return row.code;
    }
    return usage;
}

bool IsHidReceiverName(const char* deviceName, size_t length)
{
    static const char* const kReceivers[] = {"VID_4A7E&PID_1E79&MI_01", "VID_4A7E&PID_1E78&FN_01",
                                             "VID_4A7E&PID_1E80&FN_01", "VID_4A7E&PID_1E82&FN_01"};
    if (!deviceName)
        return false;
    std::string upper;
    // Stops at the length, at 256 characters or at a terminator, whichever comes first, so the
    // name need not be terminated within length.
    for (size_t i = 0; i < length && i < 256 && deviceName[i]; ++i)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(deviceName[i])));
    for (const char* id : kReceivers) {
        if (upper.find(id) != std::string::npos)
            return true;
    }
    return false;
}

// Expects codes already mapped by MapHidUsage, not usages. Codes 15, 16 and 19 lie between the
// dropped ones and pass.
bool IsDroppedHidCode(uint32_t code)
{
    return (code >= 11 && code <= 14) || code == 17 || code == 18 || code == 20 || code == 21 ||
           (code >= 22 && code <= 31);
}

bool HidReportKey(const uint8_t* report, size_t size, uint32_t* code)
{
    if (!report || size < 3)
        return false;
    // The low byte comes first: bytes 0x09, 0x02 make usage 0x0209, which maps to code 9.
    const uint32_t usage = report[1] | (static_cast<uint32_t>(report[2]) << 8);
    if (usage == 0)
        return false; // key release
    const uint32_t c = MapHidUsage(usage);
    if (IsDroppedHidCode(c))
        return false;
    *code = c;
    return true;
}

// The report pointer points into block, so it is valid only as long as the block is. Further
// reports in the block are not returned.
bool RawHidReport(const uint8_t* block, size_t size, size_t headerSize, const uint8_t** report, size_t* reportSize)
{
    // The 8 bytes are the size and count fields; this test also keeps the subtraction below from
    // going under zero.
    if (!block || size < headerSize + 8 || headerSize < 4)
        return false;
    uint32_t type, each, count;
    // memcpy, since a byte buffer need not be aligned for 32-bit reads.
    memcpy(&type, block, 4);
    memcpy(&each, block + headerSize, 4);
    memcpy(&count, block + headerSize + 4, 4);
    if (type != kRawInputTypeHid || each == 0 || count == 0)
        return false;
    // Multiplied in 64 bits: a size of 0x80000000 with a count of 2 would wrap to 0 in 32 bits and
    // pass.
    if (static_cast<uint64_t>(each) * count > size - headerSize - 8)
        return false;
    *report = block + headerSize + 8;
    *reportSize = each;
    return true;
}

} // namespace tvx
