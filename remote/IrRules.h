// What the key mapper's IR readers decide without touching a device: the
// friendly-name rules of the device walks, each family's key-code rule, the
// hybrid boards' line sets, the R410 and capture-filter reply states, and
// the decoding of the HID remote's raw input. Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tvx {

// Reader families (wParam of WM_TVX_IR_READER_FAILED).
enum IrReaderFamily : uint32_t {
    IRF_USB_CTRL = 3,
    IRF_Q660 = 4,
    IRF_HYBRID_GPIO = 5,
    IRF_Q270 = 6,
    IRF_Q4610 = 7,
    IRF_P650 = 8,
    IRF_R410 = 9,
};

// ---- name rules
// The tuner, M630 and W-series readers compare at most this many leading
// characters of their name.
constexpr size_t kIrNamePrefix = 22;
// The whole friendly name equals name, letter case included.
bool IrNameEquals(const char* friendly, const char* name);
// The friendly name begins with name, or with its first limit characters
// (limit 0: the whole name).
bool IrNameBegins(const char* friendly, const char* name, size_t limit);
// Q270 and DiBcom: the friendly name contains name and its first 22
// characters equal name's first 22.
bool IrNameQ270(const char* friendly, const char* name);

// ---- key codes
// USB control word: no key while bit 2 is set; else bits 0, 4-5, 9-10, 12.
bool UsbCtrlKey(uint32_t value, uint32_t* code);
// Vendor reply byte: a key below 0x80, bits 5 and 6 exchanged.
bool VendorReplyKey(uint8_t reply, uint32_t* code);
// 4417x code byte: minus 0x20 from 0x40 up.
uint32_t Ir4417xCode(uint8_t codeByte);
// M630 and W series: bit 6 of the reply against the port's pending flag.
// True with the code (bits 0-5) when the reply is a key; a posted key clears
// pending.
bool PendingRuleKey(uint8_t reply, bool* pending, uint32_t* code);

// The R410 reader's replies: per port the address settled at start-up and
// the armed flag, one last byte shared by all ports.
class R410Replies {
public:
    static constexpr unsigned kPorts = 6;
    // The start-up reply of a port that answered.
    void Answered(unsigned port, uint8_t reply);
    // A poll reply; true with the code when a key is to be posted.
    bool Poll(unsigned port, uint8_t reply, uint32_t* code);
    bool Armed(unsigned port) const { return port < kPorts && m_armed[port]; }
    uint8_t Last() const { return m_last; }

private:
    bool m_armed[kPorts] = {};
    uint8_t m_last = 0;
};

// ---- hybrid boards
struct GpioLineSet {
    int strobe = 0; // 0: none chosen
    int data[6] = {};
};
// The line set of a board from its device path (any letter case).
GpioLineSet ChooseGpioLines(const std::string& devicePath);
// The code of six line levels (bit i from line i).
uint32_t GpioCode(const uint8_t levels[6]);

// ---- HID remote
struct HidUsageRecord {
    uint16_t usage;
    uint16_t page;
    uint32_t code;
    const char* button;
};
constexpr int kHidUsageRows = 53;
extern const HidUsageRecord g_HidUsageTable[kHidUsageRows];
// The code of the first row with this usage; the usage itself when none.
uint32_t MapHidUsage(uint32_t usage);
// The receiver names a report must come from (checked upper-cased, at most
// 256 characters of the device name).
bool IsHidReceiverName(const char* deviceName, size_t length);
// Codes not passed on: arrows, OK, volume, mute, digits.
bool IsDroppedHidCode(uint32_t code);
// One HID report (byte 0 the report number, bytes 1-2 the usage): true with
// the code to post. Reports under three bytes carry no usage.
bool HidReportKey(const uint8_t* report, size_t size, uint32_t* code);

// A raw-input block as GetRawInputData gives it: the header (headerSize
// bytes: type at 0), then for a HID block the report size and count (32-bit
// each) and the reports. True with the first report when the block is HID
// input whose reports fit in size.
constexpr uint32_t kRawInputTypeHid = 2;
bool RawHidReport(const uint8_t* block, size_t size, size_t headerSize, const uint8_t** report, size_t* reportSize);

} // namespace tvx
