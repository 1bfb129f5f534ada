// The BDA analog cards' bus and lines through the access object, against the
// simulated cards: the tuner chip tunes the station into the picture, the
// lines reach the named card, and a machine without cards gets the messages.
#include "AnalogCaptureAccess.h"
#include "BdaAnalogCard.h"
#include "CardTestSupport.h"
#include "SimAnalogTestSupport.h"
#include "TunerChip.h"
#include "TunerSettingsFile.h"

namespace {

class BdaAnalogCardTest : public SimAnalogTest {};

std::string Message(const CAnalogCaptureAccess& access)
{
    char text[kAccessMessageSize] = {};
    access.CopyMessage(text, sizeof text);
    return text;
}

// Two cards of one family carry the same filter names, so only the device path can tell them
// apart.
const char kTwoCards[] = "analogbda 1\nanalogbda 2\n";

// The device path of the nth card's analog capture filter.
std::wstring CapturePath(size_t nth)
{
    // Parses the same card text that the test installs, so the path built here belongs to the
    // simulated card. An empty string means there is no such card or filter.
    std::vector<SimCard> cards;
    std::string error;
    if (!ParseSimCardSet(kTwoCards, &cards, &error) || nth >= cards.size())
        return std::wstring();
    const SimCard& card = cards[nth];
    for (const SimFilter& f : card.family->filters)
        if (f.name == "Zentavo BDA Analog Capture") {
            const std::string path = SimFilterDevicePath(card, f);
            return std::wstring(path.begin(), path.end());
        }
    return std::wstring();
}

TEST_F(BdaAnalogCardTest, TunerChipTunesTheStationIntoThePicture)
{
    Install("analogbda 1\n");
    // The graph runs first, so that a retune through the separate bus object shows up in the
    // grabbed picture.
    BuildFrontEnd(L"BDA Analog");
    Grab(L"Capture", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, &video);
    Run();

    CBdaAnalogCardI2C i2c;
    ASSERT_EQ(i2c.Open(nullptr), 1);
    CTunerChip chip(&i2c, TVX_STD_PAL_B);
    // Replaces the chip's pause function for the test.
    chip.SetPause(NoPause);
    // The shipped table, as the managers find it.
    char table[TVX_TUNER_PATH_SIZE] = {};
    ASSERT_EQ(LocateTunerSettingsFile(table), 1);
    ASSERT_EQ(chip.Init(table), 1);
    EXPECT_EQ(chip.GetAddress(), 0xC6); // EEPROM format 7
    ASSERT_EQ(chip.SetFrequency(189.25), 1);
    // Waits for a picture whose strip names the tuner as its source and station 2, which shows
    // that the frequency reached the card and not just the chip object.
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) {
        return g.stripOk && g.strip.kind == SIM_SOURCE_TUNER && g.strip.station == 2 &&
               g.strip.state == SIM_PICTURE_CLEAN;
    }));
    int status = kTuneStatusNoLock;
    // Polls up to 50 times, 20 ms apart, so about one second at most, and stops at the first
    // status other than no lock.
    for (int i = 0; i < 50 && status == kTuneStatusNoLock; ++i, Sleep(20))
        status = chip.GetTuneStatus();
    EXPECT_EQ(status, kTuneStatusCentred);
    // Off every station: no lock.
    ASSERT_EQ(chip.SetFrequency(500.0), 1);
    EXPECT_EQ(chip.GetTuneStatus(), kTuneStatusNoLock);

    // Registers: the clock's seconds written and read back.
    ASSERT_EQ(i2c.WriteRegister(0xD0, 0x07, 0x12), CARD_OK);
    uint8_t value = 0;
    ASSERT_EQ(i2c.ReadRegister(0xD0, 0x07, &value), CARD_OK);
    EXPECT_EQ(value, 0x12);
    // Nothing at 0x42: the read fails and leaves the buffer.
    value = 0x5A;
    EXPECT_EQ(i2c.ReadRegister(0x42, 0x00, &value), CARD_FAILED);
    EXPECT_EQ(value, 0x5A);
}

TEST_F(BdaAnalogCardTest, LinesReachTheNamedCard)
{
    Install(kTwoCards);
    // Each card takes a turn as the driven one, so a lookup that always picked the first or the
    // last card would fail.
    for (unsigned named : {0u, 1u}) {
        CBdaAnalogCardGpio first(CapturePath(0).c_str()), second(CapturePath(1).c_str());
        ASSERT_EQ(first.Open(nullptr), 1);
        ASSERT_EQ(second.Open(nullptr), 1);
        CBdaAnalogCardGpio& driven = named ? second : first;
        CBdaAnalogCardGpio& other = named ? first : second;
        ASSERT_EQ(driven.SetLine(23, 0), CARD_OK);
        // Sets the other card to the opposite level. If both objects reached the same card, the
        // driven line would now read 1 instead of 0.
        ASSERT_EQ(other.SetLine(23, 1), CARD_OK);
        int level = -1;
        ASSERT_EQ(driven.GetLine(23, &level), CARD_OK);
        EXPECT_EQ(level, 0) << named;
        ASSERT_EQ(other.GetLine(23, &level), CARD_OK);
        EXPECT_EQ(level, 1) << named;
        ASSERT_EQ(driven.SetLine(23, 1), CARD_OK);
        ASSERT_EQ(driven.GetLine(23, &level), CARD_OK);
        EXPECT_EQ(level, 1);
        EXPECT_EQ(driven.SetLine(16, 1), CARD_FAILED);
        EXPECT_EQ(driven.GetLine(24, &level), CARD_FAILED);
    }
    // A path that fits no card must leave the object closed, even though two cards with the right
    // name are installed.
    CBdaAnalogCardGpio nowhere(L"\\\\?\\pci#no_such_card");
    EXPECT_EQ(nowhere.Open(nullptr), 0);
    EXPECT_EQ(nowhere.SetLine(23, 1), CARD_FAILED);
}

TEST_F(BdaAnalogCardTest, AccessMessages)
{
    // The inner scope ends the first access object before the cards are uninstalled.
    Install("tv 1\n");
    {
        CAnalogCaptureAccess access;
        EXPECT_EQ(Message(access), "No Error");
        // Starts at a value other than 0, so the check below proves that the call wrote the level.
        BYTE level = 0xEE;
        EXPECT_EQ(access.GetGpio(5, &level), 1);
        EXPECT_EQ(level, 0);
        // Six bytes hold five characters and the terminator, so "No Error" is cut to "No Er" and
        // the call still returns 1.
        char small[6] = {};
        EXPECT_EQ(access.GetMessage(small, sizeof small), 1);
        EXPECT_STREQ(small, "No Er");
        EXPECT_EQ(access.GetMessage(nullptr, 0), 1);
    }
    std::string error;
    ASSERT_TRUE(SimUninstallCards(&error)) << error;
    // Made after the cards are gone; its constructor already leaves the message checked next.
    CAnalogCaptureAccess none;
    EXPECT_EQ(Message(none), "Filter 'Zentavo BDA Analog Capture' not found");
    // The marker value shows that a failed read leaves the caller's byte alone.
    BYTE byte = 0x77;
    EXPECT_EQ(none.ReadI2C(0xA0, 0, nullptr, 1, &byte), 0);
    EXPECT_EQ(Message(none), "m_pAnalogCaptureFilter object not initialized");
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(none.WriteI2C(0xA0, 0, nullptr, 1, &byte), 0);
    EXPECT_EQ(none.SetGpio(23, 1), 0);
    EXPECT_EQ(none.GetGpio(23, &byte), 0);
    EXPECT_EQ(Message(none), "m_pAnalogCaptureFilter object not initialized");
    CBdaAnalogCardI2C i2c;
    EXPECT_EQ(i2c.Open(nullptr), 0);
    // A bus that did not open answers with its own code, distinct from the CARD_FAILED that the
    // closed line object returns above.
    EXPECT_EQ(i2c.Read(0xA0, 0, nullptr, 1, &byte), CARD_NOT_OPEN);
}

} // namespace
