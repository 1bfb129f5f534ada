// Every card family's bus and lines against the simulated cards: the clock
// registers written and read back, the blocks on the card's bus, the M630's
// line registers, the Vamp family's attempts, and the named card driven.
#include <functional>
#include <memory>

#include "BdaAnalogCard.h"
#include "SimAnalogTestSupport.h"
#include "SimCardShared.h"
#include "SimCardWakeTestSupport.h"
#include "VampCards.h"
#include "VendorCards.h"

namespace {

// Gives the cases simulated cards and, at the end of each, checks that the adapters released what
// they took.
class VendorCardsTest : public SimAnalogTest {
protected:
    // Every case's card objects are gone by now: none leaked a reference.
    void TearDown() override
    {
        // This runs before the base class takes the simulation down, and it is an EXPECT so that
        // the base teardown still happens after a failure.
        EXPECT_TRUE(SimCardObjectsGone());
        SimAnalogTest::TearDown();
    }
    std::vector<SimCard> InstallSet(const char* set)
    {
        // The text is parsed here as well as by Install, because the cases need the card
        // descriptions to ask for a bus dump or a device path.
        std::vector<SimCard> cards;
        std::string error;
        EXPECT_TRUE(ParseSimCardSet(set, &cards, &error)) << error;
        Install(set);
        return cards;
    }
};

// The path of the card's main (not child) device.
std::wstring CardPath(const SimCard& card)
{
    for (const SimFilter& f : card.family->filters)
        if (!f.child && (f.category == SIM_CAT_VIDEO_INPUT || f.category == SIM_CAT_BDA_RECEIVER)) {
            // The path is widened character by character, which holds for plain ASCII text.
            const std::string p = SimFilterDevicePath(card, f);
            return std::wstring(p.begin(), p.end());
        }
    return std::wstring();
}

// An empty make marks the Vamp family, whose bus comes from a selected device instead of from
// Open(nullptr).
struct Family {
    const char* keyword;
    std::function<CCardI2C*()> make;
};

TEST_F(VendorCardsTest, EveryFamilyReachesItsBus)
{
    const Family families[] = {
        {"m630", [] { return new CM630CardI2C; }},           {"4417x", [] { return new C4417xCardI2C; }},
        {"wseries", [] { return new CWSeriesCardI2C; }},     {"w350", [] { return new CW350CardI2C; }},
        {"analogbda", [] { return new CBdaAnalogCardI2C; }}, {"q660", nullptr},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.keyword);
        const std::vector<SimCard> cards = InstallSet((std::string(f.keyword) + " 1\n").c_str());
        ASSERT_EQ(cards.size(), 1u);
        // Declared before the adapter so that it is destroyed after it: the adapter lets go of the
        // bus while the device object still exists.
        CVampDevice vamp;
        std::unique_ptr<CCardI2C> i2c;
        if (f.make) {
            i2c.reset(f.make());
            ASSERT_EQ(i2c->Open(nullptr), 1);
        } else {
            // Devices count from 1, and one must be selected before its bus can be asked for.
            ASSERT_EQ(vamp.GetDeviceCount(), 1);
            ASSERT_EQ(vamp.SelectDevice(1), 1);
            IUnknown* bus = nullptr;
            ASSERT_EQ(vamp.GetI2CInterface(&bus), 1);
            i2c.reset(new CVampCardI2C);
            ASSERT_EQ(i2c->Open(bus), 1);
        }
        // The clock's alarm minutes register, one byte and as a block.
        ASSERT_EQ(i2c->WriteRegister(0xD0, 0x08, 0x25), CARD_OK);
        uint8_t value = 0;
        ASSERT_EQ(i2c->ReadRegister(0xD0, 0x08, &value), CARD_OK);
        EXPECT_EQ(value, 0x25);
        // The block starts at register 0x08 and runs on into 0x09, so the two bytes land in
        // neighbouring registers.
        const uint8_t sub = 0x08, bytes[2] = {0x31, 0x12};
        ASSERT_EQ(i2c->Write(0xD0, 1, &sub, 2, bytes), CARD_OK);
        uint8_t back[2] = {};
        ASSERT_EQ(i2c->Read(0xD0, 1, &sub, 2, back), CARD_OK);
        EXPECT_EQ(back[0], 0x31);
        EXPECT_EQ(back[1], 0x12);
        // Reading back could succeed on a value the adapter merely remembered, so the card's own
        // record is searched too. Its lengths include the sub-address: one data byte shows as 2,
        // two as 3.
        const std::string dump = SimCardBusDump(cards[0]);
        EXPECT_NE(dump.find(" W d0 2: 08 25 ok"), std::string::npos) << dump;
        EXPECT_NE(dump.find(" W d0 3: 08 31 12 ok"), std::string::npos) << dump;
        // Nothing at 0x42: the read fails and leaves the buffer as it was.
        if (f.make) {
            // The Vamp adapter is left out of this check; VampDevicesAndAttempts covers its answer
            // to a silent address.
            back[0] = 0x77;
            EXPECT_NE(i2c->Read(0x42, 1, &sub, 1, back), CARD_OK);
            EXPECT_EQ(back[0], 0x77);
        }
    }
}

TEST_F(VendorCardsTest, BlocksRefuseWhatDoesNotFit)
{
    InstallSet("m630 1\n");
    CM630CardI2C m630;
    ASSERT_EQ(m630.Open(nullptr), 1);
    // The buffer is larger than the longest request below, so even the refused lengths stay inside
    // it.
    uint8_t buffer[20] = {};
    const uint8_t sub = 0x00;
    // An M630 read carries up to 16 data bytes. A write shares its 16 with the sub-address, so 15
    // data bytes fit and 16 do not.
    EXPECT_EQ(m630.Read(0xA0, 1, &sub, 16, buffer), CARD_OK);
    EXPECT_EQ(m630.Read(0xA0, 1, &sub, 17, buffer), CARD_FAILED);
    EXPECT_EQ(m630.Write(0xD0, 1, &sub, 15, buffer), CARD_OK);
    EXPECT_EQ(m630.Write(0xD0, 1, &sub, 16, buffer), CARD_FAILED);

    // This set replaces the first one, which is why the M630 adapter made at the end finds no
    // card.
    InstallSet("w350 1\n");
    CW350CardI2C w350;
    ASSERT_EQ(w350.Open(nullptr), 1);
    EXPECT_EQ(w350.Read(0xA0, 1, &sub, 10, buffer), CARD_OK);
    EXPECT_EQ(w350.Read(0xA0, 1, &sub, 11, buffer), CARD_FAILED);

    // No card of the family: not open.
    CM630CardI2C missing;
    // After a failed Open the calls answer CARD_NOT_OPEN, which tells a caller more than the
    // CARD_FAILED of a block that is too long.
    EXPECT_EQ(missing.Open(nullptr), 0);
    EXPECT_EQ(missing.Read(0xA0, 1, &sub, 1, buffer), CARD_NOT_OPEN);
}

TEST_F(VendorCardsTest, LinesOfTheFamilies)
{
    InstallSet("m630 1\n");
    // The card's calls go to a log of the test's own.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"tvx_m630_calls.txt";
    // An old log is removed first, as a match left by an earlier run would satisfy the search
    // below.
    DeleteFileW(log.c_str());
    ASSERT_TRUE(SimCardSetSetting(L"CallLog", log));
    CM630CardGpio m630;
    ASSERT_EQ(m630.Open(nullptr), 1);
    int level = -1;
    ASSERT_EQ(m630.SetLine(23, 1), CARD_OK);
    // Logging stops before the file is read, so it holds the calls of this one SetLine and not
    // those of the later ones.
    SimCardDeleteSetting(L"CallLog");
    std::string calls;
    // If the log cannot be opened, calls stays empty and the searches below report it.
    if (FILE* f = _wfopen(log.c_str(), L"rb")) {
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
            calls.append(chunk, n);
        fclose(f);
    }
    // Line 23 is bit 1: the enable register takes 0x20000, then the set
    // register 0x20002.
    const size_t enable = calls.find("data=088100c700000200"), set = calls.find("data=008100c702000200");
    EXPECT_NE(enable, std::string::npos) << calls;
    EXPECT_NE(set, std::string::npos) << calls;
    // The line has to be enabled before its level is set, so the order in the log counts as well.
    EXPECT_LT(enable, set);
    // Low is read back before high, so a GetLine that gave a constant answer would fail one of the
    // two.
    ASSERT_EQ(m630.SetLine(23, 0), CARD_OK);
    ASSERT_EQ(m630.GetLine(23, &level), CARD_OK);
    EXPECT_EQ(level, 0);
    ASSERT_EQ(m630.SetLine(23, 1), CARD_OK);
    ASSERT_EQ(m630.GetLine(23, &level), CARD_OK);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(m630.SetLine(16, 1), CARD_FAILED);

    InstallSet("4417x 1\n");
    C4417xCardGpio g4417x;
    ASSERT_EQ(g4417x.Open(nullptr), 1);
    // 7 is no valid level, so finding it afterwards proves that the failed read left the variable
    // alone.
    level = 7;
    EXPECT_EQ(g4417x.SetLine(23, 1), CARD_FAILED) << "nothing is written";
    EXPECT_EQ(g4417x.GetLine(23, &level), CARD_FAILED);
    EXPECT_EQ(level, 7);

    InstallSet("q660 1\n");
    CVampDevice vamp;
    ASSERT_EQ(vamp.SelectDevice(1), 1);
    // The lines come from the selected device just as the bus does, but through an interface of
    // their own.
    IUnknown* lines = nullptr;
    ASSERT_EQ(vamp.GetGpioInterface(&lines), 1);
    CVampCardGpio gpio;
    ASSERT_EQ(gpio.Open(lines), 1);
    ASSERT_EQ(gpio.SetLine(23, 1), CARD_OK);
    ASSERT_EQ(gpio.GetLine(23, &level), CARD_OK);
    EXPECT_EQ(level, 1);
    CVampCardGpio closed;
    EXPECT_EQ(closed.Open(nullptr), 0);
    EXPECT_EQ(closed.SetLine(23, 1), CARD_NOT_OPEN);
}

TEST_F(VendorCardsTest, VampDevicesAndAttempts)
{
    const std::vector<SimCard> cards = InstallSet("q660 1\nq660 2\n");
    CVampDevice vamp;
    EXPECT_EQ(vamp.GetDeviceCount(), 2);
    EXPECT_EQ(vamp.SelectDevice(3), 0);
    EXPECT_EQ(vamp.SelectDevice(-1), 0);
    // A made-up non-null pointer, never followed, shows that the failed call writes null. Both
    // selections before it were refused, so no device is current.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(vamp.GetI2CInterface(&none), 0);
    EXPECT_EQ(none, nullptr);
    // Device 2 is the second card of the set, so its traffic is looked up in cards[1] below.
    ASSERT_EQ(vamp.SelectDevice(2), 1);
    IUnknown* bus = nullptr;
    ASSERT_EQ(vamp.GetI2CInterface(&bus), 1);
    CVampCardI2C i2c;
    // The pause is replaced because the adapter tries a silent address several times.
    i2c.SetPause([](unsigned) {});
    ASSERT_EQ(i2c.Open(bus), 1);
    uint8_t value = 0;
    // Nobody at 0x42: five selects, then "not accepted".
    EXPECT_EQ(i2c.ReadRegister(0x42, 0x00, &value), CARD_NOT_OPEN);
    const std::string dump = SimCardBusDump(cards[1]);
    size_t selects = 0;
    // The search resumes one character past the last match, so repeated attempts are counted one
    // by one.
    for (size_t at = dump.find(" W 42 0: no-ack"); at != std::string::npos; at = dump.find(" W 42 0: no-ack", at + 1))
        ++selects;
    EXPECT_EQ(selects, 5u) << dump;
    // After Close the count is -1 and not 0, which keeps a closed object apart from a machine
    // without cards.
    vamp.Close();
    EXPECT_EQ(vamp.GetDeviceCount(), -1);
    EXPECT_EQ(vamp.SelectDevice(1), 0);

    // Index 0 goes to the enumerator, whose first device it is.
    CVampDevice first;
    ASSERT_EQ(first.SelectDevice(0), 1);
    IUnknown* firstBus = nullptr;
    ASSERT_EQ(first.GetI2CInterface(&firstBus), 1);
    CVampCardI2C firstI2C;
    ASSERT_EQ(firstI2C.Open(firstBus), 1);
    // A value not used before in this case, looked up in the first card's record, shows which card
    // index 0 led to.
    ASSERT_EQ(firstI2C.WriteRegister(0xD0, 0x09, 0x17), CARD_OK);
    EXPECT_NE(SimCardBusDump(cards[0]).find(" W d0 2: 09 17 ok"), std::string::npos) << SimCardBusDump(cards[0]);
}

TEST_F(VendorCardsTest, TheNamedCardIsDriven)
{
    const std::vector<SimCard> cards = InstallSet("m630 1\nm630 2\n");
    for (size_t named = 0; named < 2; ++named) {
        // The adapter lives for one pass, so the first card is released before the second is
        // opened.
        CM630CardI2C i2c(CardPath(cards[named]).c_str());
        ASSERT_EQ(i2c.Open(nullptr), 1);
        ASSERT_EQ(i2c.WriteRegister(0xD0, 0x09, static_cast<uint8_t>(0x40 + named)), CARD_OK);
    }
    // The dumps are compared after both writes, since the wrong card could be hit by either. For
    // card 0, 09 40 must be there and 09 41 must not.
    for (size_t n = 0; n < 2; ++n) {
        const std::string dump = SimCardBusDump(cards[n]);
        const std::string mine = " W d0 2: 09 4" + std::to_string(n) + " ok";
        const std::string other = " W d0 2: 09 4" + std::to_string(1 - n) + " ok";
        EXPECT_NE(dump.find(mine), std::string::npos) << dump;
        EXPECT_EQ(dump.find(other), std::string::npos) << dump;
    }
}

} // namespace
