/*
 * Checks that the table of simulated card families, the text that picks cards from it and the
 * device paths made for them agree with each other and with the suite's own parsers. A set text
 * becomes SimCard entries, each pointing to a family and carrying a slot and an ordinal, and a
 * card with one of its filters gives a device path. That path is then read back in two ways,
 * through the suite's instance-key functions and through SimCardFromDevicePath, and both must lead
 * to the card it was made from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <set>

#include "CaptureDeviceList.h"
#include "DeviceModels.h"
#include "SimCardFamilies.h"

namespace {

TEST(SimCardSet, ParsesFamiliesAndSlots)
{
    std::vector<SimCard> cards;
    std::string error;
    // Comments, empty lines, outer spaces and a carriage return are skipped. Cards keep the order
    // of the text, and ordinal is the position in it from 0, so the fourth card has ordinal 3.
    ASSERT_TRUE(
        ParseSimCardSet("# two dual cards and a stick\n\ndual 2\n  dual 1  \r\nq4610 0\nq5 0\n", &cards, &error))
        << error;
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_STREQ(cards[0].family->keyword, "dual");
    EXPECT_EQ(cards[0].slot, 2u);
    EXPECT_EQ(cards[1].slot, 1u);
    EXPECT_EQ(cards[3].ordinal, 3u);
    // The vector still holds the four cards from above, so a parse that succeeds has to clear it
    // even when the text names no card.
    ASSERT_TRUE(ParseSimCardSet("", &cards, &error));
    EXPECT_TRUE(cards.empty());
    // PCI and USB number their slots apart.
    ASSERT_TRUE(ParseSimCardSet("hybrid 1\npulse 1\n", &cards, &error)) << error;
}

TEST(SimCardSet, RefusesBadLinesNamingThem)
{
    struct {
        const char* text;
        const char* message;
    } const cases[] = {
        {"hybrid 1\nhybird 2\n", "line 2: unknown card family"},
        {"hybrid\n", "line 1: no slot number"},
        {"hybrid one\n", "line 1: bad slot number"},
        {"hybrid -1\n", "line 1: bad slot number"},
        {"hybrid 123456\n", "line 1: bad slot number"},
        {"hybrid 1 2\n", "line 1: more than"},
        {"tv 3\n# x\ndvbt 3\n", "line 3: slot 3 is taken"},
    };
    for (const auto& c : cases) {
        // One card is put in beforehand to show that a failed parse leaves the caller's list as it
        // was.
        std::vector<SimCard> cards(1);
        std::string error;
        EXPECT_FALSE(ParseSimCardSet(c.text, &cards, &error)) << c.text;
        // The start of the message alone is compared, since the text may go on after it.
        EXPECT_EQ(error.compare(0, strlen(c.message), c.message), 0) << error;
        EXPECT_EQ(cards.size(), 1u); // untouched
    }
}

TEST(SimCardSet, ShippedSetsParse)
{
    const struct {
        const char* file;
        size_t cards;
    } sets[] = {{"none.txt", 0},
                {"hybrid.txt", 1},
                {"two-dual.txt", 2},
                {"usb-stick.txt", 1},
                {"all.txt", SimCardFamilies().size() - 1}}; // all but the P650
    for (const auto& set : sets) {
        // The path is relative, so the test has to run from the directory that contains sim/cards.
        std::ifstream file(std::string("sim/cards/") + set.file);
        ASSERT_TRUE(file) << set.file;
        std::ostringstream text;
        text << file.rdbuf();
        std::vector<SimCard> cards;
        std::string error;
        EXPECT_TRUE(ParseSimCardSet(text.str(), &cards, &error)) << set.file << ": " << error;
        EXPECT_EQ(cards.size(), set.cards) << set.file;
    }
}

// The suite's own path parsing reads what the simulation writes.
TEST(SimCardPaths, SuiteFindsTheCardsInstanceKeyInEveryDevicePath)
{
    std::set<std::string> keys;
    for (const SimCardFamily& family : SimCardFamilies()) {
        for (unsigned ordinal = 0; ordinal < 2; ++ordinal) {
            // The slot is 7 for every card, so the key must differ by family and by ordinal; a
            // repeated key makes the insert below fail.
            const SimCard card{&family, 7, ordinal};
            const SimDeviceNames names = SimCardDeviceNames(card);
            EXPECT_TRUE(keys.insert(names.enumKey).second) << names.enumKey;
            std::string firstPath;
            for (const SimFilter& filter : family.filters) {
                const std::string path = SimFilterDevicePath(card, filter);
                EXPECT_EQ(path.compare(0, 4, "\\\\?\\"), 0) << path;
                // Builds a display name from a category part and the instance name. The instance
                // name must hold no backslash, because that character divides the two parts.
                const std::string display = "@device:sw:{cat}\\" + SimFilterInstanceName(path);
                EXPECT_EQ(SimFilterInstanceName(path).find('\\'), std::string::npos);
                if (filter.child) {
                    // A child device carries its parent's prefix in place of the card's own key,
                    // so the key checks below do not apply to it.
                    EXPECT_NE(display.find(names.parentIdPrefix), std::string::npos) << display;
                    continue;
                }
                std::string key;
                ASSERT_TRUE(DeviceEnumKeyFromPath(display.c_str(), &key)) << display;
                EXPECT_EQ(key, names.enumKey);
                // All devices of one card are halves of one instance.
                if (firstPath.empty())
                    firstPath = display;
                // The first filter is compared with itself; each later one must be matched to it
                // as the same card.
                EXPECT_EQ(MatchDeviceInstance(firstPath.c_str(), display.c_str()), 1) << display;
            }
        }
    }
}

TEST(SimCardFamilies, EveryCardModelHasACard)
{
    std::set<int> types;
    for (const SimCardFamily& family : SimCardFamilies()) {
        for (const SimFilter& filter : family.filters) {
            // A filter name that matches no model gives a negative index and adds no type.
            const int model = FindDeviceModel(filter.name.c_str(), false);
            if (model >= 0)
                types.insert(g_DeviceModels[model].nType);
        }
    }
    for (const DEVICE_MODEL& model : g_DeviceModels) {
        // Playback models need no card. For the others one filter of the right type is enough,
        // even where several models share that type.
        if (model.nType != DEVTYPE_PLAYBACK) {
            EXPECT_TRUE(types.count(model.nType)) << model.szName;
        }
    }
}

} // namespace

namespace {

TEST(SimCardFamilies, DevicePathNamesTheCard)
{
    std::vector<SimCard> cards;
    // Two cards of one family are in the set, so the key must tell slots apart as well as
    // families.
    ASSERT_TRUE(ParseSimCardSet("hybrid 1\nhybrid 2\npulse 0\n", &cards, nullptr));
    std::set<std::string> keys;
    for (const SimCard& card : cards) {
        std::string cardKey;
        for (const SimFilter& filter : card.family->filters) {
            SimCardIdentity id;
            const std::string path = SimFilterDevicePath(card, filter);
            ASSERT_TRUE(SimCardFromDevicePath(path, &id)) << path;
            // Compared as a pointer: the path has to lead back to the same table entry, not to an
            // equal copy.
            EXPECT_EQ(id.family, card.family);
            EXPECT_EQ(id.reference, filter.reference);
            if (cardKey.empty())
                cardKey = id.key;
            EXPECT_EQ(id.key, cardKey) << "one key for all filters of a card";
        }
        keys.insert(cardKey);
    }
    EXPECT_EQ(keys.size(), 3u);
    SimCardIdentity id;
    // The third and fourth literals join into one string, so the list holds four paths. That
    // joined path carries full vendor and device numbers and must be refused all the same.
    for (const char* bad : {"", "\\\\?\\pci#ven_1#1#{x}\\global",
                            "\\\\?\\pci#ven_1131&dev_7134&subsys_c9004a7e&rev_01#"
                            "inst#{x}",
                            "pci#a#b"})
        EXPECT_FALSE(SimCardFromDevicePath(bad, &id)) << bad;
}

} // namespace
