// The scheduler's power-up alarm against the simulated cards: the clock at
// 0xD0 armed through the first card family that answers, line 23 pulsed,
// read back from the card's bus state.
#include "DsComPtr.h"
#include "SimBdaInstall.h"
#include "SimCardShared.h"
#include "SimCardWakeTestSupport.h"
#include "ScheduleStore.h"
#include "SchedulerResource.h"
#include "SchedulerServices.h"
#include "SchedulerTestSupport.h"
#include "WakeAlarmCards.h"

#include <cstring>
#include <functional>

#include "TvxPropertySets.h"

namespace {

// An IKsPropertySet that keeps every call's blocks and answers a Get with
// a reply written at a chosen offset.
struct RecordingProps : IKsPropertySet {
    struct Call {
        bool get;
        DWORD id, instanceLength, dataLength;
        std::vector<uint8_t> data;
        bool instanceIsData24; // the instance is the data from byte 24 on
    };
    std::vector<Call> calls;
    size_t replyAt = 0;
    uint32_t reply = 0;
    DWORD returned = 4;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKsPropertySet) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    void Keep(bool get, REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength)
    {
        EXPECT_TRUE(IsEqualGUID(set, PROPSETID_TVX_REGISTER));
        const uint8_t* d = static_cast<uint8_t*>(data);
        calls.push_back({get, id, instanceLength, dataLength, std::vector<uint8_t>(d, d + dataLength),
                         static_cast<uint8_t*>(instance) == d + 24});
    }
    STDMETHODIMP Set(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength) override
    {
        Keep(false, set, id, instance, instanceLength, data, dataLength);
        return S_OK;
    }
    STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength,
                     DWORD* got) override
    {
        Keep(true, set, id, instance, instanceLength, data, dataLength);
        memcpy(static_cast<uint8_t*>(data) + replyAt, &reply, 4);
        *got = returned;
        return S_OK;
    }
    STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD* support) override
    {
        *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
        return S_OK;
    }
};

uint32_t Field(const RecordingProps::Call& c, size_t at)
{
    uint32_t v;
    memcpy(&v, c.data.data() + at, 4);
    return v;
}

// The fields of a block that are not zero, "offset=value" in order.
std::string Fields(const RecordingProps::Call& c)
{
    std::string s;
    for (size_t at = 0; at + 4 <= c.data.size(); at += 4)
        if (Field(c, at))
            s += (s.empty() ? "" : " ") + std::to_string(at) + "=" + std::to_string(Field(c, at));
    return s;
}

TEST(WakeAlarmLines, RegisterBlocksOfTheW350AndWSeries)
{
    {
        RecordingProps props;
        CW350CardGpio gpio(&props);
        ASSERT_EQ(gpio.Open(nullptr), 1);
        ASSERT_EQ(gpio.SetLine(23, 1), CARD_OK);
        ASSERT_EQ(props.calls.size(), 2u);
        for (const auto& c : props.calls) {
            EXPECT_FALSE(c.get);
            EXPECT_EQ(c.id, 2u);
            EXPECT_EQ(c.dataLength, 328u);
            EXPECT_EQ(c.instanceLength, 328u);
            EXPECT_TRUE(c.instanceIsData24);
        }
        EXPECT_EQ(Fields(props.calls[0]), "24=6 40=1");
        EXPECT_EQ(Fields(props.calls[1]), "24=11 40=1 44=1 56=23 60=23");
        props.calls.clear();
        props.replyAt = 68;
        props.reply = 1;
        int value = -1;
        ASSERT_EQ(gpio.GetLine(5, &value), CARD_OK);
        EXPECT_EQ(value, 1);
        ASSERT_EQ(props.calls.size(), 2u);
        EXPECT_FALSE(props.calls[0].get);
        EXPECT_TRUE(props.calls[1].get);
        EXPECT_EQ(Fields(props.calls[0]), "24=268435467 56=5 60=5");
        props.returned = 0; // nothing came back
        EXPECT_EQ(gpio.GetLine(5, &value), CARD_FAILED);
    }
    {
        struct Case {
            int line, value;
            const char* first;
            const char* second;
        };
        // Line 23 takes line 17's place: bank 2, bit 1.
        const Case cases[] = {{23, 1, "24=9 36=1 44=1 92=2", "24=14 36=1 44=1 52=1 60=1 64=1 92=2"},
                              {5, 0, "24=9 36=1 44=5", "24=14 36=1 44=5 60=5 64=5"},
                              {12, 1, "24=9 36=1 44=4 92=1", "24=14 36=1 44=4 52=1 60=4 64=4 92=1"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            RecordingProps props;
            CWSeriesCardGpio gpio(&props);
            ASSERT_EQ(gpio.SetLine(c.line, c.value), CARD_OK);
            ASSERT_EQ(props.calls.size(), 2u);
            EXPECT_EQ(props.calls[0].dataLength, 96u);
            EXPECT_EQ(props.calls[0].instanceLength, 96u);
            EXPECT_TRUE(props.calls[1].instanceIsData24);
            EXPECT_EQ(Fields(props.calls[0]), c.first);
            EXPECT_EQ(Fields(props.calls[1]), c.second);
        }
        RecordingProps props;
        props.replyAt = 72;
        props.reply = 0x02;
        CWSeriesCardGpio gpio(&props);
        int value = -1;
        ASSERT_EQ(gpio.GetLine(23, &value), CARD_OK);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(Fields(props.calls[0]), "24=268435470 64=7 92=2");
        ASSERT_EQ(gpio.GetLine(16, &value), CARD_OK);
        EXPECT_EQ(value, 0); // bit 0 of the same bank
    }
}

using WakeAlarmCardsTest = SimCardWakeTest;

TEST_F(WakeAlarmCardsTest, ArmsAndClearsTheClockOfTheCardFamilies)
{
    struct Case {
        const char* set;
        int backend;
        const char* lines; // the card's lines after the pulse
    };
    // W series first, W350 second (line 23 through the register set), then
    // the BDA analog card, the M630, the 4417x and a card reached through
    // the Vamp enumerator. The M630 keeps line 23 in bit 1 of its line
    // register as well; the 4417x's lines are not reached at all. The K350's
    // capture name is not one of the two the analog path looks for: the
    // Vamp path takes it.
    const Case cases[] = {{"wseries 1\n", 0, "gpio 0x00800000"},   {"w350 1\n", 1, "gpio 0x00800000"},
                          {"analogbda 1\n", 2, "gpio 0x00800000"}, {"m630 1\n", 3, "gpio 0x00800002"},
                          {"4417x 1\n", 5, "gpio 0x00000000"},     {"q660 1\n", 6, "gpio 0x00800000"},
                          {"k350 1\n", 6, "gpio 0x00800000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const SimCard card = InstallOne(c.set);
        {
            CCardWakeAlarm alarm;
            ASSERT_TRUE(alarm.IsReady());
            EXPECT_EQ(alarm.Backend(), c.backend);
            EXPECT_TRUE(alarm.ProbeClock());
            EXPECT_TRUE(alarm.SetAlarm(24, 19, 55));
        }
        std::string dump = SimCardBusDump(card);
        const std::string clock = SimCardClockLine(dump);
        EXPECT_NE(clock.find(" 08=55 09=19 0a=24 0b=ff 0c=ff 0d=ff 0e=01"), std::string::npos) << dump;
        EXPECT_NE(dump.find(" W d0 5: 07 00 55 19 24 ok"), std::string::npos) << dump;
        // The latch pulse ends with line 23 high.
        EXPECT_NE(dump.find(c.lines), std::string::npos) << dump;
        {
            CCardWakeAlarm alarm;
            ASSERT_TRUE(alarm.IsReady());
            EXPECT_TRUE(alarm.ClearAlarm());
        }
        dump = SimCardBusDump(card);
        EXPECT_EQ(SimCardClockLine(dump).find(" 0a="), std::string::npos) << dump;
        EXPECT_NE(dump.find(" W d0 5: 07 00 00 00 00 ok"), std::string::npos) << dump;
    }
}

// The R410's path has no lines: the clock is armed, no latch is pulsed.
TEST_F(WakeAlarmCardsTest, TheR410ArmsItsClockWithoutLines)
{
    const SimCard card = InstallOne("r410 1\n");
    std::string error;
    ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
    ASSERT_GE(SimBdaAttachCards(&error), 0) << error;
    {
        CCardWakeAlarm alarm;
        ASSERT_TRUE(alarm.IsReady());
        EXPECT_EQ(alarm.Backend(), 4);
        EXPECT_TRUE(alarm.SetAlarm(24, 19, 55));
    }
    const std::string dump = SimCardBusDump(card);
    EXPECT_NE(SimCardClockLine(dump).find(" 08=55 09=19 0a=24 0b=ff 0c=ff 0d=ff 0e=01"), std::string::npos) << dump;
    EXPECT_NE(dump.find("gpio 0x00000000 "), std::string::npos) << dump;
}

// The device path of the last device of the category whose friendly name
// begins with prefix, as the device enumerator lists them.
std::string LastDevicePath(SimCategory category, const wchar_t* prefix)
{
    std::string last;
    TvxComPtr<ICreateDevEnum> devices;
    TvxComPtr<IEnumMoniker> monikers;
    if (FAILED(devices.CreateInstance(CLSID_SystemDeviceEnum, IID_ICreateDevEnum)) ||
        devices->CreateClassEnumerator(SimCategoryClsid(category), monikers.Put(), 0) != S_OK)
        return last;
    TvxComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        TvxComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())))
            continue;
        VARIANT name, path;
        VariantInit(&name);
        VariantInit(&path);
        if (bag->Read(L"FriendlyName", &name, nullptr) == S_OK && name.vt == VT_BSTR &&
            wcsncmp(name.bstrVal, prefix, wcslen(prefix)) == 0 && bag->Read(L"DevicePath", &path, nullptr) == S_OK &&
            path.vt == VT_BSTR) {
            char narrow[512] = {};
            WideCharToMultiByte(CP_ACP, 0, path.bstrVal, -1, narrow, sizeof narrow - 1, nullptr, nullptr);
            last = narrow;
        }
        VariantClear(&name);
        VariantClear(&path);
    }
    return last;
}

// Two W350 cards: the one enumerated last is armed, the other untouched.
TEST_F(WakeAlarmCardsTest, TheLastMatchingCardIsArmed)
{
    const char* set = "w350 1\nw350 2\n";
    std::vector<SimCard> cards;
    std::string error;
    ASSERT_TRUE(ParseSimCardSet(set, &cards, &error)) << error;
    Install(set);
    const std::string last = LastDevicePath(SIM_CAT_VIDEO_INPUT, L"Zentavo TV W350 Capt");
    size_t armed = cards.size();
    for (size_t i = 0; i < cards.size(); ++i)
        for (const SimFilter& f : cards[i].family->filters)
            if (_stricmp(SimFilterDevicePath(cards[i], f).c_str(), last.c_str()) == 0)
                armed = i;
    ASSERT_LT(armed, cards.size()) << last;
    {
        CCardWakeAlarm alarm;
        ASSERT_TRUE(alarm.IsReady());
        EXPECT_EQ(alarm.Backend(), 1);
        EXPECT_TRUE(alarm.SetAlarm(9, 7, 30));
    }
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string dump = SimCardBusDump(cards[i]);
        if (i == armed) {
            EXPECT_NE(SimCardClockLine(dump).find(" 08=30 09=07 0a=09"), std::string::npos) << dump;
            EXPECT_NE(dump.find("gpio 0x00800000"), std::string::npos) << dump;
        } else {
            EXPECT_EQ(dump.find(" W d0"), std::string::npos) << dump;
        }
    }
}

TEST_F(WakeAlarmCardsTest, NoCardOrNoClockLeavesTheAlarmUnarmed)
{
    {
        CCardWakeAlarm alarm;
        EXPECT_FALSE(alarm.IsReady());
        EXPECT_FALSE(alarm.SetAlarm(1, 2, 3));
        EXPECT_FALSE(alarm.ProbeClock());
    }
    // The clock silenced: the card opens but the probe fails; nothing is armed.
    const SimCard card = InstallOne("w350 1\n");
    CSimCardShared shared;
    SimCardIdentity id;
    ASSERT_TRUE(SimCardFromDevicePath(SimFilterDevicePath(card, card.family->filters.front()), &id));
    std::string error;
    ASSERT_TRUE(shared.Open(id, &error)) << error;
    std::string out;
    ASSERT_TRUE(shared.With([&](SimCardBus& bus) { return bus.Command({"fault", "silent", "d0"}, &out); })) << out;
    {
        CCardWakeAlarm alarm;
        EXPECT_FALSE(alarm.IsReady());
        EXPECT_FALSE(alarm.SetAlarm(1, 2, 3));
    }
    EXPECT_EQ(SimCardBusDump(card).find("W d0 5:"), std::string::npos);
}

// The program's services: the store's wake-up arms the card, the item
// dialog's probe sees the clock only while a card is there.
TEST_F(WakeAlarmCardsTest, ProgramServicesReachTheCardClock)
{
    tvx::SchedulerServices& services = tvx::DefaultSchedulerServices();
    ASSERT_TRUE(services.wakeUp && services.probeCardClock);
    EXPECT_FALSE(services.probeCardClock());
    const SimCard card = InstallOne("w350 1\n");
    EXPECT_TRUE(services.probeCardClock());
    services.wakeUp->SetAlarm(3, 6, 25);
    std::string dump = SimCardBusDump(card);
    EXPECT_NE(SimCardClockLine(dump).find(" 08=25 09=06 0a=03"), std::string::npos) << dump;
    services.wakeUp->ClearAlarm();
    dump = SimCardBusDump(card);
    EXPECT_EQ(SimCardClockLine(dump).find(" 0a="), std::string::npos) << dump;
}

// The card's bus once check holds of it, waiting up to ms.
std::string WaitForBus(const SimCard& card, const std::function<bool(const std::string&)>& check, DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    std::string dump;
    do {
        dump = SimCardBusDump(card);
        if (check(dump))
            break;
        Sleep(100);
    } while (GetTickCount64() < end);
    return dump;
}

// The real scheduler with a W350 card: a new schedule with power-up (offered
// because the card's clock answers) arms the clock for its start minus five
// minutes and raises line 23 again; deleting the schedule clears the alarm.
TEST_F(WakeAlarmCardsTest, TheRealSchedulerArmsTheCardClockForANewScheduleAndClearsIt)
{
    const SimCard card = InstallOne("w350 1\n");
    {
        CSimCardShared shared;
        SimCardIdentity id;
        ASSERT_TRUE(SimCardFromDevicePath(SimFilterDevicePath(card, card.family->filters.front()), &id));
        std::string error, out;
        ASSERT_TRUE(shared.Open(id, &error)) << error;
        ASSERT_TRUE(shared.With([&](SimCardBus& bus) { return bus.Command({"line", "23", "0"}, &out); })) << out;
    }
    using namespace tvx_test;
    const std::string bin = BinFolder();
    const std::string exe = SchedulerExe();
    const std::string file = exe.substr(0, exe.find_last_of('\\')) + "\\scheduleDTV.bin";
    const std::string log = bin + "\\scheduler-card.log";
    DeleteFileA(log.c_str());
    DeleteFileA(file.c_str());
    SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", log.c_str());
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", "20261214120000");
    Process scheduler;
    ASSERT_TRUE(scheduler.Start(exe));
    HWND wnd = WaitForSchedulerWindow(30000);
    ASSERT_TRUE(wnd);
    HWND dlg = OpenNewScheduleDialog(scheduler, wnd);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_ITEM_POWER_UP)));
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, IDC_ITEM_POWER_UP), BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageA(GetDlgItem(dlg, IDC_ITEM_NAME), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Late Film"));
    PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    tvx::ScheduleList list;
    ASSERT_TRUE(WaitForSchedules(file, 1, &list, 20000));
    EXPECT_EQ(list[0].Date, 20261214);
    EXPECT_EQ(list[0].StartTime, 1300);
    EXPECT_EQ(list[0].PreRoll, 0);
    EXPECT_EQ(list[0].AutoPowerUp, 1);
    // 13:00 on the 14th, five minutes ahead; the alarm object's last latch
    // pulse leaves line 23 high.
    std::string dump = WaitForBus(
        card,
        [](const std::string& d) {
            return SimCardClockLine(d).find(" 08=55 09=12 0a=14") != std::string::npos &&
                   d.find("gpio 0x00800000") != std::string::npos;
        },
        20000);
    EXPECT_NE(SimCardClockLine(dump).find(" 08=55 09=12 0a=14"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" W d0 5: 07 00 55 12 14 ok"), std::string::npos) << dump;
    EXPECT_NE(dump.find("gpio 0x00800000"), std::string::npos) << dump;

    ASSERT_TRUE(DeleteFirstSchedule(scheduler, wnd));
    EXPECT_TRUE(WaitForSchedules(file, 0, &list, 20000));
    dump = WaitForBus(
        card, [](const std::string& d) { return SimCardClockLine(d).find(" 0a=") == std::string::npos; }, 20000);
    EXPECT_EQ(SimCardClockLine(dump).find(" 0a="), std::string::npos) << dump;
    EXPECT_NE(dump.find(" W d0 5: 07 00 00 00 00 ok"), std::string::npos) << dump;

    PostMessageA(wnd, WM_CLOSE, 0, 0);
    DWORD code;
    EXPECT_TRUE(scheduler.Ends(30000, &code));
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("alarm 14 12:55"), std::string::npos) << text;
    for (const char* v : {"TELVIX_SCHEDULER_LOG", "TELVIX_TEST_CLOCK"})
        SetEnvironmentVariableA(v, nullptr);
    DeleteFileA(file.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kSchedulerKey);
}

} // namespace
