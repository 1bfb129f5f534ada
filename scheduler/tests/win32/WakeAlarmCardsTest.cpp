// The scheduler's power-up alarm against the simulated cards: the clock at
// 0xD0 armed through the first card family that answers, line 23 pulsed,
// read back from the card's bus state.
#include "SimAnalogTestSupport.h"
#include "SimCardShared.h"
#include "SchedulerServices.h"
#include "WakeAlarmCards.h"

#include <cstring>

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

class WakeAlarmCardsTest : public SimAnalogTest {
protected:
    // The alarms are gone by now: none leaked a reference of the card's.
    void TearDown() override
    {
        EXPECT_TRUE(SimCardObjectsGone());
        SimAnalogTest::TearDown();
    }
    SimCard InstallOne(const char* set)
    {
        std::vector<SimCard> cards;
        std::string error;
        EXPECT_TRUE(ParseSimCardSet(set, &cards, &error)) << error;
        Install(set);
        return cards.empty() ? SimCard() : cards[0];
    }
};

// The card's bus as "sim_cards bus dump" shows it.
std::string BusDump(const SimCard& card)
{
    SimCardIdentity id;
    if (!card.family || !SimCardFromDevicePath(SimFilterDevicePath(card, card.family->filters.front()), &id))
        return "no identity";
    CSimCardShared shared;
    std::string error;
    if (!shared.Open(id, &error))
        return error;
    return shared.With([](SimCardBus& bus) { return bus.Dump(); });
}

std::string ClockLine(const std::string& dump)
{
    const size_t at = dump.find("chip d0");
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
}

TEST_F(WakeAlarmCardsTest, ArmsAndClearsTheClockOfTheCardFamilies)
{
    struct Case {
        const char* set;
        int backend;
        const char* lines; // the card's lines after the pulse
    };
    // W series first, W350 second (line 23 through the register set), then
    // the BDA analog card and the M630.
    // The M630 keeps line 23 in bit 1 of its line register as well.
    const Case cases[] = {{"wseries 1\n", 0, "gpio 0x00800000"},
                          {"w350 1\n", 1, "gpio 0x00800000"},
                          {"analogbda 1\n", 2, "gpio 0x00800000"},
                          {"m630 1\n", 3, "gpio 0x00800002"}};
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
        std::string dump = BusDump(card);
        const std::string clock = ClockLine(dump);
        EXPECT_NE(clock.find(" 08=55 09=19 0a=24 0b=ff 0c=ff 0d=ff 0e=01"), std::string::npos) << dump;
        EXPECT_NE(dump.find(" W d0 5: 07 00 55 19 24 ok"), std::string::npos) << dump;
        // The latch pulse ends with line 23 high.
        EXPECT_NE(dump.find(c.lines), std::string::npos) << dump;
        {
            CCardWakeAlarm alarm;
            ASSERT_TRUE(alarm.IsReady());
            EXPECT_TRUE(alarm.ClearAlarm());
        }
        dump = BusDump(card);
        EXPECT_EQ(ClockLine(dump).find(" 0a="), std::string::npos) << dump;
        EXPECT_NE(dump.find(" W d0 5: 07 00 00 00 00 ok"), std::string::npos) << dump;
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
    EXPECT_EQ(BusDump(card).find("W d0 5:"), std::string::npos);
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
    std::string dump = BusDump(card);
    EXPECT_NE(ClockLine(dump).find(" 08=25 09=06 0a=03"), std::string::npos) << dump;
    services.wakeUp->ClearAlarm();
    dump = BusDump(card);
    EXPECT_EQ(ClockLine(dump).find(" 0a="), std::string::npos) << dump;
}

} // namespace
