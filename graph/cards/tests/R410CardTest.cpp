// The R410's bus through the DVB-T command set of the simulated BDA
// receiver, bound to the installed card.
#include "SimBdaInstall.h"
#include "SimCardsTestSupport.h"
#include "VendorCards.h"

namespace {

class R410CardTest : public SimCardsTest {};

TEST_F(R410CardTest, CommandsReachTheCardsBus)
{
    Install("r410 1\n");
    std::string error;
    ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
    ASSERT_GE(SimBdaAttachCards(&error), 0) << error;

    CR410CardI2C i2c;
    ASSERT_EQ(i2c.Open(nullptr), 1);
    ASSERT_EQ(i2c.WriteRegister(0xD0, 0x08, 0x25), CARD_OK);
    uint8_t value = 0;
    ASSERT_EQ(i2c.ReadRegister(0xD0, 0x08, &value), CARD_OK);
    EXPECT_EQ(value, 0x25);
    const uint8_t sub = 0x5F;
    ASSERT_EQ(i2c.Read(0xA0, 1, &sub, 1, &value), CARD_OK);
    EXPECT_EQ(value, 0xCB);
    // Nothing at 0x42: failed, the buffer left.
    value = 0x77;
    EXPECT_EQ(i2c.Read(0x42, 1, &sub, 1, &value), CARD_FAILED);
    EXPECT_EQ(value, 0x77);
    // The block's fields: 11 sub-address bytes, 12 data bytes.
    uint8_t buffer[13] = {};
    const uint8_t clock = 0x08;
    EXPECT_EQ(i2c.Write(0xD0, 1, &clock, 12, buffer), CARD_OK);
    EXPECT_EQ(i2c.Write(0xD0, 1, &clock, 13, buffer), CARD_FAILED);
    const uint8_t longSub[12] = {};
    EXPECT_EQ(i2c.Write(0xD0, 12, longSub, 1, buffer), CARD_FAILED);
}

} // namespace
