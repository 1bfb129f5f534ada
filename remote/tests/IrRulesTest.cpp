// The readers' decisions without a device: name rules, key-code rules, line
// sets, the R410 and pending-flag states, and the HID remote's decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IrRules.h"

using namespace tvx;

TEST(IrNameRules, EqualBeginsAndQ270)
{
    EXPECT_TRUE(IrNameEquals("Zentavo Pulse", "Zentavo Pulse"));
    EXPECT_FALSE(IrNameEquals("Zentavo pulse", "Zentavo Pulse"));
    EXPECT_FALSE(IrNameEquals("Zentavo Pulse 2", "Zentavo Pulse"));
    // A device without a name is no match, and the null pointer must not be read.
    EXPECT_FALSE(IrNameEquals(nullptr, "Zentavo Pulse"));

    // Tuner, M630 and W series: 22 leading characters at most.
    EXPECT_TRUE(IrNameBegins("Zentavo Q660/Q760 TvTuner", "Zentavo Q660/Q760 TvTuner", kIrNamePrefix));
    // The first 22 characters end at "TvTu", so the differing XXX lies beyond the part compared.
    EXPECT_TRUE(IrNameBegins("Zentavo Q660/Q760 TvTuXXX", "Zentavo Q660/Q760 TvTuner", kIrNamePrefix));
    // The missing digit shifts the text from character 17 on, inside the 22 compared.
    EXPECT_FALSE(IrNameBegins("Zentavo Q660/Q76 TvTuner", "Zentavo Q660/Q760 TvTuner", kIrNamePrefix));
    EXPECT_TRUE(IrNameBegins("Zentavo M630 Video Capture 2", "Zentavo M630 Video Capture", kIrNamePrefix));
    EXPECT_FALSE(IrNameBegins("zentavo M630 Video Capture", "Zentavo M630 Video Capture", kIrNamePrefix));
    // 4417x: the whole name.
    EXPECT_TRUE(IrNameBegins("Zentavo 4417x Video Capture #2", "Zentavo 4417x Video Capture", 0));
    // A limit of 0 means the full length of the wanted name, so one missing final letter is enough
    // to refuse it, while extra text after it is accepted.
    EXPECT_FALSE(IrNameBegins("Zentavo 4417x Video Captur", "Zentavo 4417x Video Capture", 0));

    const char dibcom[] = "DiBcom BDA Digital Capture (Dev1 Path0) ";
    EXPECT_TRUE(IrNameQ270("DiBcom BDA Digital Capture (Dev1 Path0) ", dibcom));
    EXPECT_FALSE(IrNameQ270("DiBcom BDA Digital Capture (Dev1 Path0)", dibcom)); // the trailing blank counts
    EXPECT_TRUE(IrNameQ270("Zentavo Q270 BDA Digital Capture", "Zentavo Q270 BDA Digital Capture"));
    // No 22-character limit applies here: a name lacking only its last letter fails.
    EXPECT_FALSE(IrNameQ270("Zentavo Q270 BDA Digital Captur", "Zentavo Q270 BDA Digital Capture"));
}

TEST(IrKeyCodes, UsbVendor4417x)
{
    uint32_t code = 99;
    // Bit 2 (0x4) set means no key. 0x1635 and the accepted 0x1631 below differ in that bit alone.
    EXPECT_FALSE(UsbCtrlKey(0x4, &code));
    EXPECT_FALSE(UsbCtrlKey(0x1635, &code));
    ASSERT_TRUE(UsbCtrlKey(0x1631, &code));
    // The six key bits lie scattered in the value: 0x1631 is 0x1000 + 0x400 + 0x200 + 0x20 + 0x10
    // + 0x1, giving 32 + 16 + 8 + 4 + 2 + 1 = 63.
    EXPECT_EQ(code, 0x3Fu);
    // One row for each bit that carries part of the code. 0x0802 has only bits that carry nothing,
    // and still counts as a key, with code 0.
    const struct {
        uint32_t value, code;
    } usb[] = {{0x0, 0}, {0x1, 1}, {0x10, 2}, {0x20, 4}, {0x200, 8}, {0x400, 16}, {0x1000, 32}, {0x0802, 0}};
    for (const auto& c : usb) {
        ASSERT_TRUE(UsbCtrlKey(c.value, &code)) << c.value;
        EXPECT_EQ(code, c.code) << c.value;
    }

    // Bits 5 and 6 change places and the rest stay: 0x2A is 0x20 + 0x0A and becomes 0x40 + 0x0A =
    // 0x4A. With both bits set, as in 0x60, nothing changes.
    const struct {
        uint8_t reply;
        uint32_t code;
    } vendor[] = {{0x00, 0x00}, {0x1F, 0x1F}, {0x20, 0x40}, {0x40, 0x20}, {0x60, 0x60}, {0x7F, 0x7F}, {0x2A, 0x4A}};
    for (const auto& c : vendor) {
        ASSERT_TRUE(VendorReplyKey(c.reply, &code)) << int(c.reply);
        EXPECT_EQ(code, c.code) << int(c.reply);
    }
    // A reply with bit 7 set is no key, whatever the lower bits hold.
    EXPECT_FALSE(VendorReplyKey(0x80, &code));
    EXPECT_FALSE(VendorReplyKey(0xFF, &code));

    EXPECT_EQ(Ir4417xCode(0x15), 0x15u);
    // Bit 6 moves down to bit 5: 0x40 + 5 becomes 0x20 + 5. This is no exchange as above, since
    // 0x3F keeps its bit 5 and stays 0x3F.
    EXPECT_EQ(Ir4417xCode(0x45), 0x25u);
    EXPECT_EQ(Ir4417xCode(0x40), 0x20u);
    EXPECT_EQ(Ir4417xCode(0x3F), 0x3Fu);
}

TEST(IrKeyCodes, PendingRule)
{
    // Start-up probe saw bit 6: not pending; keys have bit 6 clear.
    bool pending = false;
    uint32_t code = 0;
    ASSERT_TRUE(PendingRuleKey(0x0A, &pending, &code));
    EXPECT_EQ(code, 0x0Au);
    // The same key bits as the reply before, refused only because bit 6 is set.
    EXPECT_FALSE(PendingRuleKey(0x4A, &pending, &code));
    // Never saw bit 6: the first reply with it set is a key, then as above.
    pending = true;
    // While pending, a reply with bit 6 clear is held back, though the same byte was a key in the
    // first half.
    EXPECT_FALSE(PendingRuleKey(0x0A, &pending, &code));
    // Bit 6 is stripped from the code, and this call also clears the caller's flag, so the flag
    // has to be kept from one poll to the next.
    ASSERT_TRUE(PendingRuleKey(0x4A, &pending, &code));
    EXPECT_EQ(code, 0x0Au);
    EXPECT_FALSE(pending);
    // Bit 6 set again, but the flag is spent: from here on only replies with the bit clear are
    // keys.
    EXPECT_FALSE(PendingRuleKey(0x4B, &pending, &code));
    EXPECT_TRUE(PendingRuleKey(0x0B, &pending, &code));
}

TEST(IrKeyCodes, R410Replies)
{
    R410Replies r;
    uint32_t code = 0;
    r.Answered(0, 0xFF); // idle above 0x80: not armed
    EXPECT_FALSE(r.Armed(0));
    // 0x85 is 0x80 plus the key number 5.
    ASSERT_TRUE(r.Poll(0, 0x85, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(r.Last(), 5);
    // 0x45 and 0x7F lie below 0x80 and 0xC5 lies above 0xBF, so none of them is a key reply, even
    // on a port that is not armed.
    for (uint8_t no : {0x45, 0xC5, 0x7F})
        EXPECT_FALSE(r.Poll(0, no, &code)) << int(no);

    // Armed at start-up (reply at most 0x80): keys are held back until a
    // reply from 0xC0 up, which itself posts nothing (0x80 would have given
    // code 0, the power key).
    R410Replies a;
    a.Answered(1, 0x80);
    EXPECT_TRUE(a.Armed(1));
    // This byte gave key 5 on the unarmed port above; here it is swallowed and the port stays
    // armed.
    EXPECT_FALSE(a.Poll(1, 0x85, &code));
    EXPECT_TRUE(a.Armed(1));
    // Brings the shared last byte back to 0x80 before the 0xC0 arrives; the third case shows that
    // a byte above 0x80 there would keep the port armed.
    a.Answered(1, 0x80);
    EXPECT_FALSE(a.Poll(1, 0xC0, &code));
    EXPECT_FALSE(a.Armed(1));
    ASSERT_TRUE(a.Poll(1, 0x81, &code));
    EXPECT_EQ(code, 1u);
    // The shared last byte: another port's reply above 0x80 keeps port 2 armed.
    R410Replies b;
    b.Answered(2, 0x00);
    b.Answered(3, 0xFF);
    // 0xC1 alone would be high enough to disarm port 2, but the last byte is 0xFF, left by port 3.
    EXPECT_FALSE(b.Poll(2, 0xC1, &code));
    EXPECT_TRUE(b.Armed(2));
    // 0x85 is a valid key reply, so only the port number can be the cause of the refusal.
    EXPECT_FALSE(b.Poll(6, 0x85, &code)); // no such port
}

TEST(IrGpio, LineSetsAndCode)
{
    const struct {
        const char* path;
        int strobe, first;
    } cases[] = {
        {"\\\\?\\pci#ven_1131&dev_7134&subsys_c9004a7e&rev_01#4&1d3e0200&0&01F0#{860bb310}\\global", 18, 8},
        {"\\\\?\\PCI#VEN_1131&DEV_7134&SUBSYS_C9004A7E&REV_01#x", 18, 8},
        {"\\\\?\\pci#Ven_1131&Dev_7130&Subsys_C9014a7e", 18, 8},
        {"\\\\?\\pci#ven_1131&dev_7133&subsys_c1004a7e&rev_01#x", 22, 0},
        {"\\\\?\\pci#ven_1131&dev_7134&subsys_c9034a7e", 22, 0}, // 7134 with C903 is not in the list
        {"", 22, 0},
    };
    for (const auto& c : cases) {
        const GpioLineSet s = ChooseGpioLines(c.path);
        EXPECT_EQ(s.strobe, c.strobe) << c.path;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.data[i], c.first + i) << c.path;
    }
    const uint8_t levels[6] = {1, 0, 1, 0, 0, 1};
    // The first level is the lowest bit: 1 + 4 + 32 = 37, or 0x25.
    EXPECT_EQ(GpioCode(levels), 0x25u);
}

namespace {
// Builds a three-byte report: a leading 0x02, then the usage with its low byte first, so 0x0089
// becomes 02 89 00.
std::vector<uint8_t> Report(uint16_t usage)
{
    return {0x02, static_cast<uint8_t>(usage), static_cast<uint8_t>(usage >> 8)};
}
} // namespace

TEST(HidRemote, UsageTableAndReports)
{
    EXPECT_EQ(g_HidUsageTable[46].usage, 0x00B8);
    EXPECT_EQ(g_HidUsageTable[46].code, 46u);
    // Rows from 47 on are filler, with 0xFFFF in both columns; a row put to use must be taken out
    // of this range.
    for (int i = 47; i < kHidUsageRows; ++i) {
        EXPECT_EQ(g_HidUsageTable[i].usage, 0xFFFF);
        EXPECT_EQ(g_HidUsageTable[i].code, 65535u);
    }
    // In the filled rows the code equals the row number, so inserting a row in the middle would
    // shift the codes after it.
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ(g_HidUsageTable[i].code, static_cast<uint32_t>(i));
    // A usage missing from the table comes back unchanged as its own code.
    EXPECT_EQ(MapHidUsage(0x45), 0x45u);
    EXPECT_EQ(MapHidUsage(0xFFFF), 65535u);

    // Being in the table is not enough to be posted: Volume Up maps to 18 and LEFT to 11, yet both
    // are refused, while the unlisted 0x0045 is posted as itself.
    const struct {
        uint16_t usage;
        bool posted;
        uint32_t code;
    } cases[] = {
        {0x0030, true, 42},   // Power
        {0x00E9, false, 0},   // Volume Up (18)
        {0x004F, false, 0},   // LEFT (11)
        {0x0045, true, 0x45}, // not in the table
        {0x0000, false, 0},   // release
        {0x0089, true, 0},    // DVR/TV
        {0x0028, false, 0},   // OK
        {0x0027, false, 0},   // digit 0
        {0x00B8, true, 46},
    };
    for (const auto& c : cases) {
        uint32_t code = 1234;
        const std::vector<uint8_t> r = Report(c.usage);
        EXPECT_EQ(HidReportKey(r.data(), r.size(), &code), c.posted) << c.usage;
        // For a refused report the content of code is left open, so it is not checked.
        if (c.posted) {
            EXPECT_EQ(code, c.code) << c.usage;
        }
    }
    uint32_t code = 0;
    // Two bytes hold only the low half of the usage, so the report is refused rather than read as
    // Power (0x30).
    const uint8_t shortReport[2] = {0x02, 0x30};
    EXPECT_FALSE(HidReportKey(shortReport, 2, &code));
    EXPECT_FALSE(HidReportKey(nullptr, 3, &code));

    const char named[] = "\\\\?\\HID#vid_4a7e&pid_1e79&mi_01#7&1234&0&0000#{4d1e55b2}";
    // The length is passed separately and leaves out the terminating zero.
    EXPECT_TRUE(IsHidReceiverName(named, sizeof named - 1));
    EXPECT_TRUE(IsHidReceiverName("\\\\?\\hid#VID_4A7E&PID_1E82&FN_01#x", 40));
    EXPECT_FALSE(IsHidReceiverName("\\\\?\\HID#VID_046D&PID_C52B&MI_01#x", 40));
    EXPECT_FALSE(IsHidReceiverName("\\\\?\\HID#VID_4A7E&PID_1E79&MI_00#x", 40));
    // Only the first 256 characters are looked at.
    std::string late(300, 'x');
    late += "VID_4A7E&PID_1E79&MI_01";
    EXPECT_FALSE(IsHidReceiverName(late.c_str(), late.size()));
}

TEST(HidRemote, RawInputBlocks)
{
    // 64-bit header: type, size, device, wParam (24 bytes).
    const size_t header = 24;
    // After the header come two 32-bit fields, the size of one report and the number of reports,
    // and then the report bytes: 24 + 8 + 3 = 35 bytes.
    std::vector<uint8_t> block(header + 8 + 3, 0);
    const uint32_t hid = kRawInputTypeHid, each = 3, count = 1;
    memcpy(&block[0], &hid, 4);
    memcpy(&block[header], &each, 4);
    memcpy(&block[header + 4], &count, 4);
    block[header + 8 + 1] = 0x30;
    const uint8_t* report = nullptr;
    size_t size = 0;
    ASSERT_TRUE(RawHidReport(block.data(), block.size(), header, &report, &size));
    EXPECT_EQ(size, 3u);
    // The report must start right after the two fields, at byte 32, so its second byte is the 0x30
    // stored at byte 33.
    EXPECT_EQ(report[1], 0x30);
    // Reports claimed beyond the block, a keyboard block, a cut header.
    const uint32_t many = 2;
    std::vector<uint8_t> over = block;
    // Two reports of 3 bytes need 6, but only 3 follow the fields.
    memcpy(&over[header + 4], &many, 4);
    EXPECT_FALSE(RawHidReport(over.data(), over.size(), header, &report, &size));
    // 0x80000000 times itself is 2 to the power 62, which wraps to 0 in 32 bits and would seem to
    // fit; the size check must not be done in 32-bit arithmetic.
    const uint32_t huge = 0x80000000u;
    memcpy(&over[header], &huge, 4);
    memcpy(&over[header + 4], &huge, 4);
    EXPECT_FALSE(RawHidReport(over.data(), over.size(), header, &report, &size));
    // Only the type field differs from the accepted block, so the type alone must cause the
    // refusal.
    std::vector<uint8_t> keyboard = block;
    const uint32_t kb = 1;
    memcpy(&keyboard[0], &kb, 4);
    EXPECT_FALSE(RawHidReport(keyboard.data(), keyboard.size(), header, &report, &size));
    // One byte short of the two fields, so the report count cannot be read in full.
    EXPECT_FALSE(RawHidReport(block.data(), header + 7, header, &report, &size));
}
