// Fixture of the wake-up tests under Wine: one simulated card installed, its
// bus read back the way "sim_cards bus dump" shows it, the clock at 0xD0
// picked out of that dump.
#pragma once
#include "SimAnalogTestSupport.h"
#include "SimCardShared.h"

#include <string>
#include <vector>

class SimCardWakeTest : public SimAnalogTest {
protected:
    // Every alarm is gone by now: none leaked a reference of the card's.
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
inline std::string SimCardBusDump(const SimCard& card)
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

// The clock chip's line of a bus dump; empty when the dump has none.
inline std::string SimCardClockLine(const std::string& dump)
{
    const size_t at = dump.find("chip d0");
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
}
