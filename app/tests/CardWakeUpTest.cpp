// TelvixDTV's wake-up over the simulated cards: the capture device's model
// picks the one access path to the card clock, the Vamp device by the
// device's instance; the automatic logon is switched off through CAutoLogon.
#include "AutoLogon.h"
#include "CardWakeUp.h"
#include "SimCardShared.h"
#include "SimCardWakeTestSupport.h"

namespace {

using CardWakeUpTest = SimCardWakeTest;

TEST_F(CardWakeUpTest, TheDevicesModelPicksTheAccessPath)
{
    struct Case {
        const char* set;
        const char* videoDev;
        int instance;
        const char* lines; // after the latch pulse; null: the alarm finds no clock
    };
    const Case cases[] = {
        // The W series' bus is not there: the W350's takes over, without lines.
        {"w350 1\n", "Zentavo TV W350 Capture", 1, "gpio 0x00000000"},
        {"m630 1\n", "Zentavo M630 Video Capture", 1, "gpio 0x00800002"},
        {"hybrid 1\n", "Zentavo Hybrid A+DVB-T Capture", 1, "gpio 0x00800000"},
        {"q660 1\n", "Zentavo Q660/Q760", 1, "gpio 0x00800000"},
        // No second Vamp device; no instance 0.
        {"q660 1\n", "Zentavo Q660/Q760", 2, nullptr},
        {"q660 1\n", "Zentavo Q660/Q760", 0, nullptr},
        // The model's family is not the installed card's.
        {"m630 1\n", "Zentavo TV W350 Capture", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + c.videoDev + " " + std::to_string(c.instance));
        const SimCard card = InstallOne(c.set);
        {
            CDeviceWakeAlarm alarm(c.videoDev, c.instance);
            EXPECT_EQ(alarm.IsPresent(), c.lines != nullptr);
        }
        CCardWakeUp wakeUp(c.videoDev, c.instance);
        wakeUp.SetAlarm(14, 12, 55);
        std::string dump = SimCardBusDump(card);
        if (!c.lines) {
            EXPECT_EQ(dump.find(" W d0 5:"), std::string::npos) << dump;
            continue;
        }
        EXPECT_NE(SimCardClockLine(dump).find(" 08=55 09=12 0a=14"), std::string::npos) << dump;
        EXPECT_NE(dump.find(c.lines), std::string::npos) << dump;
        wakeUp.ClearAlarm();
        dump = SimCardBusDump(card);
        EXPECT_EQ(SimCardClockLine(dump).find(" 0a="), std::string::npos) << dump;
    }
}

// The logon seam: records the secret calls.
struct RecordingLogon : tvx::IAutoLogonSystem {
    std::string calls;
    DWORD TryLogon(const std::string&, const std::string&, const std::string&) override { return 0; }
    bool StoreSecret(const std::string* password) override
    {
        calls += password ? "secret;" : "secret removed;";
        return true;
    }
};

std::string WinlogonString(const char* name)
{
    char buf[64] = {};
    DWORD size = sizeof(buf);
    if (RegGetValueA(HKEY_LOCAL_MACHINE, tvx::kWinlogonKey, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return "<none>";
    return buf;
}

TEST(CardWakeUpLogon, SwitchedOffOnlyWhenItWasSetUpWithACount)
{
    RecordingLogon seam;
    tvx::SetAutoLogonSystem(&seam);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, tvx::kWinlogonKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(key, "AutoAdminLogon", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    RegDeleteValueA(key, "AutoLogonCount");
    CCardWakeUp wakeUp("Zentavo TV W350 Capture", 1);
    // Set up without a count: left alone.
    wakeUp.DisableAutoLogon();
    EXPECT_EQ(seam.calls, "");
    EXPECT_EQ(WinlogonString("AutoAdminLogon"), "1");
    const DWORD count = 500;
    RegSetValueExA(key, "AutoLogonCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    RegCloseKey(key);
    wakeUp.DisableAutoLogon();
    tvx::SetAutoLogonSystem(nullptr);
    EXPECT_EQ(seam.calls, "secret removed;");
    EXPECT_EQ(WinlogonString("AutoAdminLogon"), "0");
    DWORD left = 0, size = sizeof left;
    EXPECT_NE(
        RegGetValueA(HKEY_LOCAL_MACHINE, tvx::kWinlogonKey, "AutoLogonCount", RRF_RT_REG_DWORD, nullptr, &left, &size),
        ERROR_SUCCESS);
}

} // namespace
