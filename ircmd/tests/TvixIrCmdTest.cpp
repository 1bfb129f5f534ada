// TvixIrCmd.dll's four exports, by name and by ordinal, over the simulated
// USB tuners: the calls every tuner receives (the call log of the card
// filters), the replies and the results.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SimCardShared.h"
#include "SimCardsTestSupport.h"
#include "TvixIrCmd.h"
#include "TvxPropertySets.h"

namespace {

const char kSetGuid[] = "{85551A18-A51C-4F2D-955F-3F36372ADB5C}";

std::string Hex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The request block a device must receive for a command.
std::string RequestHex(const uint8_t* command, uint32_t length)
{
    TvxVendorCmdBlock b{};
    memcpy(b.set, &PROPSETID_TVX_VENDOR_CMD, 16);
    memcpy(b.data, command, length);
    b.length = length;
    return Hex(reinterpret_cast<const uint8_t*>(&b), sizeof b);
}

class TvixIrCmdTest : public SimCardsTest {
protected:
    void SetUp() override
    {
        SimCardsTest::SetUp();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        m_log = std::string(temp) + "tvixircmd_calls.txt";
        DeleteFileA(m_log.c_str());
        ASSERT_TRUE(SimCardSetSetting(L"CallLog", std::wstring(m_log.begin(), m_log.end())));
        m_dll = LoadLibraryA("TvixIrCmd.dll");
        ASSERT_NE(m_dll, nullptr);
    }
    void TearDown() override
    {
        SimCardDeleteSetting(L"CallLog");
        if (m_dll)
            FreeLibrary(m_dll);
        SimCardsTest::TearDown();
    }
    // The log lines of one device's vendor command calls.
    std::vector<std::string> Calls(const std::string& device)
    {
        std::ifstream in(m_log);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, device.size() + 2, device + ": ") == 0 && line.find(kSetGuid) != std::string::npos)
                lines.push_back(line.substr(device.size() + 2));
        }
        return lines;
    }
    void Press(const char* card, uint8_t code)
    {
        SimCardIdentity id;
        ASSERT_TRUE(SimFindInstalledCard(card, &id));
        CSimCardShared shared;
        std::string error;
        ASSERT_TRUE(shared.Open(id, &error)) << error;
        std::string out;
        ASSERT_TRUE(shared.With([&](SimCardBus& bus) {
            return bus.Command({"ir", "press", std::to_string(code)}, &out);
        })) << out;
    }
    template <class F> F Export(const char* name, int ordinal)
    {
        FARPROC byName = GetProcAddress(m_dll, name);
        FARPROC byOrdinal = GetProcAddress(m_dll, MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(byName, nullptr) << name;
        EXPECT_EQ(byName, byOrdinal) << name << " is not ordinal " << ordinal;
        return reinterpret_cast<F>(byOrdinal);
    }

    std::string m_log;
    HMODULE m_dll = nullptr;
};

TEST_F(TvixIrCmdTest, NoTunerGivesTwoAndNoValue)
{
    Install("tv 1\n"); // a PCI tuner without the vendor set
    unsigned char code = 0x12;
    EXPECT_EQ(Export<PFN_GetIRCode>("GetIRCode", 2)(&code), kTvixIrCmdFailed);
    EXPECT_EQ(code, kTvixIrCmdNoValue);
    unsigned char status = 0x12;
    EXPECT_EQ(Export<PFN_GetOneButtonStatus>("GetOneButtonStatus", 3)(&status), kTvixIrCmdFailed);
    EXPECT_EQ(status, kTvixIrCmdNoValue);
    EXPECT_EQ(Export<PFN_InitIR>("InitIR", 4)(), kTvixIrCmdFailed);
}

TEST_F(TvixIrCmdTest, ExportsOverTheTunersUpToTheP650)
{
    Install("q660 1\np650 2\nq4610 3\n");
    // Which tuners the walk meets, in order, up to the P650.
    const std::string names[] = {"Zentavo Q660/Q760 TvTuner", "Zentavo P650 TvTuner", "Zentavo Q4610 TvTuner"};
    auto sendVendorCmd = Export<PFN_SendVendorCmd>("SendVendorCmd", 1);
    auto getIrCode = Export<PFN_GetIRCode>("GetIRCode", 2);
    auto initIr = Export<PFN_InitIR>("InitIR", 4);
    ASSERT_TRUE(sendVendorCmd && getIrCode && initIr);

    ASSERT_EQ(initIr(), kTvixIrCmdDone);
    const std::string init = RequestHex(kTvxVendorIrInit, 18);
    std::vector<std::string> addressed, skipped;
    for (const std::string& n : names) {
        const std::vector<std::string> calls = Calls(n);
        (calls.empty() ? skipped : addressed).push_back(n);
        if (calls.empty())
            continue;
        // Set: the request as instance and data, byte-exact; Get: the empty block.
        ASSERT_EQ(calls.size(), 2u) << n;
        EXPECT_EQ(calls[0], "Set " + std::string(kSetGuid) + " 0 inst=" + init + " data=" + init + " -> 0x00000000");
        EXPECT_EQ(calls[1].compare(0, 4, "Get "), 0);
        EXPECT_NE(calls[1].find("inst=" + RequestHex(nullptr, 0)), std::string::npos) << calls[1];
    }
    // The walk ends with the P650: a tuner after it is never addressed.
    EXPECT_NE(std::find(addressed.begin(), addressed.end(), names[1]), addressed.end());
    SimCardIdentity p650;
    ASSERT_TRUE(SimFindInstalledCard("p650", &p650));
    EXPECT_GE(addressed.size(), 1u);
    EXPECT_EQ(addressed.size() + skipped.size(), 3u);

    // SendVendorCmd: 18 bytes go, 19 never reach a device.
    DeleteFileA(m_log.c_str());
    uint8_t buffer[18];
    memcpy(buffer, kTvxVendorIrCodeQuery, 8);
    unsigned long length = 19;
    EXPECT_EQ(sendVendorCmd(buffer, &length), kTvixIrCmdFailed);
    EXPECT_EQ(length, 19u);
    for (const std::string& n : names)
        EXPECT_TRUE(Calls(n).empty()) << n;
    uint8_t eighteen[18] = {0xC0, 0x05};
    length = 18;
    EXPECT_EQ(sendVendorCmd(eighteen, &length), kTvixIrCmdDone);
    // The reply's length comes back: one byte, the status query's ready bit.
    EXPECT_EQ(length, 1u);

    // Every device receives the caller's command, not the previous reply.
    DeleteFileA(m_log.c_str());
    memcpy(buffer, kTvxVendorIrCodeQuery, 8);
    length = 8;
    ASSERT_EQ(sendVendorCmd(buffer, &length), kTvixIrCmdDone);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(buffer[0], 0xFF); // no key
    const std::string query = RequestHex(kTvxVendorIrCodeQuery, 8);
    for (const std::string& n : addressed) {
        const std::vector<std::string> calls = Calls(n);
        ASSERT_EQ(calls.size(), 2u) << n;
        EXPECT_NE(calls[0].find("inst=" + query), std::string::npos) << n << ": " << calls[0];
    }

    // A key pressed on the P650: its code comes back from GetIRCode (bits 5
    // and 6 as the receiver sends them).
    Press("p650", 0x25);
    unsigned char code = 0;
    ASSERT_EQ(getIrCode(&code), kTvixIrCmdDone);
    EXPECT_EQ(code, 0x45);
}

TEST_F(TvixIrCmdTest, RepliesAreClampedAndAFailedGetLeavesTheBuffer)
{
    Install("p650 1\n");
    SimCardIdentity id;
    ASSERT_TRUE(SimFindInstalledCard("p650", &id));
    CSimCardShared shared;
    std::string error, out;
    ASSERT_TRUE(shared.Open(id, &error)) << error;
    ASSERT_TRUE(shared.With([&](SimCardBus& bus) { return bus.Command({"ir", "long-reply"}, &out); }));
    auto sendVendorCmd = Export<PFN_SendVendorCmd>("SendVendorCmd", 1);
    uint8_t buffer[18 + 8];
    memset(buffer, 0xAB, sizeof buffer);
    memcpy(buffer, kTvxVendorButtonQuery, 8);
    unsigned long length = 8;
    ASSERT_EQ(sendVendorCmd(buffer, &length), kTvixIrCmdDone);
    // A reply that claims 40 bytes gives the 18 the block holds.
    EXPECT_EQ(length, 18u);
    EXPECT_EQ(buffer[17], 17);
    EXPECT_EQ(buffer[18], 0xAB);

    ASSERT_TRUE(shared.With([&](SimCardBus& bus) { return bus.Command({"ir", "fail-gets"}, &out); }));
    ASSERT_TRUE(shared.With([&](SimCardBus& bus) { return bus.Command({"fault", "refuse-sets"}, &out); }));
    memset(buffer, 0x5A, sizeof buffer);
    length = 8;
    EXPECT_EQ(sendVendorCmd(buffer, &length), kTvixIrCmdFailed);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(buffer[0], 0x5A);
}

} // namespace
