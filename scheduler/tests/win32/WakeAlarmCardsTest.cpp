// The scheduler's power-up alarm against the simulated cards: the clock at
// 0xD0 armed through the first card family that answers, line 23 pulsed,
// read back from the card's bus state.
#include "SimAnalogTestSupport.h"
#include "SimCardShared.h"
#include "SchedulerServices.h"
#include "WakeAlarmCards.h"

namespace {

class WakeAlarmCardsTest : public SimAnalogTest {
protected:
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
    };
    // W series first, W350 second; both pulse line 23 through the register set.
    const Case cases[] = {{"wseries 1\n", 0}, {"w350 1\n", 1}};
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
        EXPECT_NE(dump.find("gpio 0x00800000"), std::string::npos) << dump;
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
