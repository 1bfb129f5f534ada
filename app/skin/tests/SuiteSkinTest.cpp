// The skins built at build time: the compiler's round trip of every statement
// kind, and the suite's own skin holding what every window and control of the
// program looks up.
#include "SkinFile.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Selects by item type alone and keeps the panel's order. An item whose image could not be decoded
// is still listed, with a null GetBitmap(). The pointers belong to the skin and are valid only as
// long as it lives.
std::vector<const CSkinItem*> Bitmaps(const CSkinPanel* p)
{
    std::vector<const CSkinItem*> out;
    for (int i = 0; i < p->GetItemCount(); ++i)
        if (p->GetItem(i)->GetType() == SKIN_ITEM_BITMAP)
            out.push_back(p->GetItem(i));
    return out;
}

// Returns the first item of the type in panel order, or null if the panel has none. Tests assert
// on the result where absence is the thing to find out.
const CSkinItem* FirstOf(const CSkinPanel* p, int type)
{
    for (int i = 0; i < p->GetItemCount(); ++i)
        if (p->GetItem(i)->GetType() == type)
            return p->GetItem(i);
    return nullptr;
}

} // namespace

TEST(SkinCompiler, RoundTrip)
{
    auto skin = LoadSkinFile("skin_roundtrip.bin");
    // A missing or unreadable file loads as an empty skin, so it shows up here as a count of 0.
    ASSERT_EQ(skin->GetPanelCount(), 3);
    const CSkinPanel* p = skin->FindPanel(5);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetItemCount(), 7);

    // rows: two 4 x 2 bitmaps, parameters 0 and 1, colours through the palette.
    const CSkinBitmap* top = p->GetItem(0)->GetBitmap();
    const CSkinBitmap* bottom = p->GetItem(1)->GetBitmap();
    // Stops the test before the pixel checks, which would dereference a null image.
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(p->GetItem(1)->GetParam(), 1);
    EXPECT_EQ(top->GetWidth(), 4);
    EXPECT_EQ(top->GetHeight(), 2);
    EXPECT_EQ(top->GetBitCount(), 24);
    EXPECT_EQ(top->GetPixel(0, 0), 0xFF0000u);
    // The colour is red 10, green 20, blue 30 in 0xRRGGBB order.
    EXPECT_EQ(top->GetPixel(3, 1), 0x0A141Eu);
    EXPECT_EQ(bottom->GetPixel(0, 1), 0x010203u);

    // bitmap with a crop.
    const CSkinBitmap* crop = p->GetItem(2)->GetBitmap();
    EXPECT_EQ(p->GetItem(2)->GetParam(), 7);
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->GetWidth(), 2);
    EXPECT_EQ(crop->GetPixel(0, 0), 0x000000u);
    // Magenta is still an ordinary colour in a bitmap item. It is left out only where a mask
    // region is built.
    EXPECT_EQ(crop->GetPixel(1, 0), 0xFF00FFu);

    const CSkinRegion* rects = p->GetItem(3)->GetRegion();
    ASSERT_NE(rects, nullptr);
    EXPECT_EQ(rects->GetRects().size(), 2u);
    EXPECT_TRUE(rects->Contains(2, 3));
    EXPECT_FALSE(rects->Contains(0, 3));

    const CSkinRegion* round = p->GetItem(4)->GetRegion();
    ASSERT_NE(round, nullptr);
    EXPECT_TRUE(round->Contains(10, 5));
    EXPECT_FALSE(round->Contains(0, 0)); // the corner is cut off
    // Half-way down the left edge is inside while the corner is not, so this is a rounded shape
    // and not simply a smaller rectangle.
    EXPECT_TRUE(round->Contains(0, 5));

    // mask: every pixel but magenta.
    const CSkinRegion* mask = p->GetItem(5)->GetRegion();
    // A parameter of -1 checks that the sign survives the way through the file.
    EXPECT_EQ(p->GetItem(5)->GetParam(), -1);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->Contains(0, 3));
    EXPECT_FALSE(mask->Contains(1, 3));
    EXPECT_FALSE(mask->Contains(2, 1));
    EXPECT_TRUE(mask->Contains(3, 1));

    const CSkinItem* v = p->GetItem(6);
    ASSERT_EQ(v->GetValueCount(), 3u);
    EXPECT_EQ(v->GetValue(1), 20u);
    // Values are unsigned 32-bit, so all bits set, the pattern of -1, must come back unchanged.
    EXPECT_EQ(v->GetValue(2), 0xFFFFFFFFu);

    // A negative id, found again because ids are read as signed 16-bit numbers.
    const CSkinPanel* raw = skin->FindPanel(-2);
    ASSERT_NE(raw, nullptr);
    // Items of types 2 and 9 are kept with their type, and the values item after them is still
    // read correctly.
    ASSERT_EQ(raw->GetItemCount(), 3);
    EXPECT_EQ(raw->GetItem(0)->GetType(), 2);
    EXPECT_EQ(raw->GetItem(1)->GetType(), 9);
    EXPECT_EQ(raw->GetItem(2)->GetValue(0), 7u);
}

// Loads the suite's skin once for all tests of the fixture, which only read it. The raw pointer
// owns the skin: release() takes it from the loader's smart pointer, and the teardown deletes it
// and clears the pointer.
class SuiteSkin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_skin = LoadSkinFile("rc/skin.bin").release(); }
    static void TearDownTestSuite()
    {
        delete s_skin;
        s_skin = nullptr;
    }
    static CSkinFile* s_skin;
};
CSkinFile* SuiteSkin::s_skin = nullptr;

TEST_F(SuiteSkin, EveryButtonHasItsFourRowsPerStateAndItsPlace)
{
    // id -> states (1 for a plain button).
    std::map<int, int> buttons;
    for (int id : {3, 4, 5, 6, 7, 8, 9, 11, 12, 28})
        buttons[id] = 1;
    for (int id = 29; id <= 38; ++id)
        buttons[id] = 1;
    for (int id = 19; id <= 26; ++id)
        buttons[id] = 1;
    for (int id = 41; id <= 56; ++id)
        buttons[id] = 1;
    for (int id = 61; id <= 68; ++id)
        buttons[id] = 1;
    // Must come after the loops: 52 is also in the range 41 to 56 and was set to one state there.
    buttons[1] = buttons[2] = buttons[10] = buttons[18] = buttons[52] = 2;
    buttons[57] = 3;
    for (const auto& [id, states] : buttons) {
        const CSkinPanel* p = s_skin->FindPanel(id);
        ASSERT_NE(p, nullptr) << id;
        auto bitmaps = Bitmaps(p);
        // Four rows per state, so button 57 with three states needs 12 bitmaps. The assertion also
        // guards the use of bitmaps[0] below.
        ASSERT_EQ(bitmaps.size(), 4u * states) << id;
        for (size_t i = 0; i < bitmaps.size(); ++i) {
            ASSERT_NE(bitmaps[i]->GetBitmap(), nullptr) << id;
            // Parameters run from 0 without gaps in file order, so state s starts at parameter 4 *
            // s. With two states the second one uses 4 to 7.
            EXPECT_EQ(bitmaps[i]->GetParam(), static_cast<int>(i)) << id;
            // All rows of a button share one size, which lets the placement test below measure the
            // first bitmap only.
            EXPECT_EQ(bitmaps[i]->GetBitmap()->GetWidth(), bitmaps[0]->GetBitmap()->GetWidth()) << id;
            EXPECT_EQ(bitmaps[i]->GetBitmap()->GetHeight(), bitmaps[0]->GetBitmap()->GetHeight()) << id;
        }
        const CSkinItem* v = FirstOf(p, SKIN_ITEM_VALUES);
        ASSERT_NE(v, nullptr) << id;
        EXPECT_EQ(v->GetValueCount(), 5u) << id;
    }
}

TEST_F(SuiteSkin, ControlsLieInsideTheirPanels)
{
    // A width of 0 stands for the width of the panel's own background.
    struct Parent {
        int panel;
        std::vector<int> ids;
        int width;
    };
    // Panel 0 appears twice with different limits: its compact controls must fit in the first 380
    // pixels, the others in the full 470.
    std::vector<Parent> parents = {
        {0, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 380}, // the compact form, left of the pad toggle
        {0, {2, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38}, 400 + 70},
        {39, {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57}, 0},
        {58, {61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 74}, 0},
    };
    for (const Parent& parent : parents) {
        const CSkinBitmap* bg = Bitmaps(s_skin->FindPanel(parent.panel))[0]->GetBitmap();
        int width = parent.width ? parent.width : bg->GetWidth();
        for (int id : parent.ids) {
            const CSkinPanel* p = s_skin->FindPanel(id);
            ASSERT_NE(p, nullptr) << id;
            const CSkinBitmap* b = Bitmaps(p)[0]->GetBitmap();
            const CSkinItem* v = FirstOf(p, SKIN_ITEM_VALUES);
            // Values 3 and 4 are the control's position inside its parent. The cast to int turns a
            // stored negative number back into one, so the checks against 0 can catch it.
            int x = static_cast<int>(v->GetValue(3)), y = static_cast<int>(v->GetValue(4));
            EXPECT_GE(x, 0) << id;
            // Touching the right edge is allowed: with a width of 380, a control 30 wide may start
            // at 350 at most.
            EXPECT_LE(x + b->GetWidth(), width) << id;
            EXPECT_GE(y, 0) << id;
            EXPECT_LE(y + b->GetHeight(), bg->GetHeight()) << id;
        }
    }
    // The number-pad toggle sits where the pad command expects it in the compact form.
    int padX = static_cast<int>(FirstOf(s_skin->FindPanel(2), SKIN_ITEM_VALUES)->GetValue(3));
    // The toggle starts to the right of the 380 pixels given to the compact controls, and before
    // 400.
    EXPECT_GE(padX, 381);
    EXPECT_LE(padX, 399);
}

TEST_F(SuiteSkin, WindowsStatusIconsAndDisplays)
{
    // Windows: two looks one above the other, and their regions.
    for (int id : {0, 39, 58}) {
        const CSkinPanel* p = s_skin->FindPanel(id);
        ASSERT_NE(p, nullptr) << id;
        auto bitmaps = Bitmaps(p);
        ASSERT_EQ(bitmaps.size(), 2u) << id;
        EXPECT_EQ(bitmaps[1]->GetParam(), 1) << id;
        ASSERT_NE(FirstOf(p, SKIN_ITEM_REGION), nullptr) << id;
        // Checked apart from the item itself, because an item with unusable region data exists but
        // has a null region.
        EXPECT_NE(FirstOf(p, SKIN_ITEM_REGION)->GetRegion(), nullptr) << id;
    }
    EXPECT_EQ(Bitmaps(s_skin->FindPanel(0))[0]->GetBitmap()->GetWidth(), 470);

    const CSkinPanel* splash = s_skin->FindPanel(SKIN_ID_SPLASH);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(Bitmaps(splash)[0]->GetBitmap()->GetWidth(), 420);
    EXPECT_EQ(Bitmaps(splash)[0]->GetBitmap()->GetHeight(), 260);

    auto frame = Bitmaps(s_skin->FindPanel(SKIN_ID_DISPLAY_FRAME));
    ASSERT_EQ(frame.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame[i]->GetParam(), i);

    // Status icons: frame k's normal image has parameter 4k, its four rows follow.
    const std::map<int, int> frames = {{72, 8}, {73, 14}, {74, 5}, {75, 3}, {76, 10}, {77, 4}, {78, 3}};
    for (const auto& [id, n] : frames) {
        auto bitmaps = Bitmaps(s_skin->FindPanel(id));
        ASSERT_EQ(bitmaps.size(), 4u * n) << id;
        for (size_t i = 0; i < bitmaps.size(); ++i) {
            EXPECT_EQ(bitmaps[i]->GetParam(), static_cast<int>(i)) << id;
            // i / 4 * 4 rounds down to the first bitmap of the same frame, for example 6 to 4.
            // Widths must agree within a frame but may differ between frames.
            EXPECT_EQ(bitmaps[i]->GetBitmap()->GetWidth(), bitmaps[i / 4 * 4]->GetBitmap()->GetWidth()) << id;
        }
    }

    // Sliders: two track rows of one size and a thumb.
    for (int id : {69, 70, 71}) {
        auto bitmaps = Bitmaps(s_skin->FindPanel(id));
        ASSERT_EQ(bitmaps.size(), 3u) << id;
        // Slider parameters start at 1, unlike those of buttons and icons: 1 and 2 for the tracks,
        // 3 for the thumb.
        EXPECT_EQ(bitmaps[0]->GetParam(), 1);
        EXPECT_EQ(bitmaps[1]->GetParam(), 2);
        EXPECT_EQ(bitmaps[2]->GetParam(), 3);
    }

    // Digit displays: a strip of ten cells in the key colour's surroundings.
    for (int id : {79, 80, 81, 82}) {
        const CSkinPanel* p = s_skin->FindPanel(id);
        ASSERT_NE(p, nullptr) << id;
        const CSkinItem* v = FirstOf(p, SKIN_ITEM_VALUES);
        ASSERT_EQ(v->GetValueCount(), 9u) << id;
        const CSkinBitmap* strip = Bitmaps(p)[0]->GetBitmap();
        // Values 2 and 3 are the origin of the first digit, 4 and 5 the size of a cell. An origin
        // of 2 and cells 10 wide would need a strip of at least 102 pixels.
        EXPECT_GE(strip->GetWidth(), static_cast<int>(v->GetValue(2) + 10 * v->GetValue(4))) << id;
        EXPECT_GE(strip->GetHeight(), static_cast<int>(v->GetValue(3) + v->GetValue(5))) << id;
        // Values 6 to 8 are red, green and blue of the key colour, joined in the order GetPixel
        // uses: 255, 0, 255 becomes 0xFF00FF.
        uint32_t key = (v->GetValue(6) << 16) | (v->GetValue(7) << 8) | v->GetValue(8);
        // The top-left pixel must have the key colour.
        EXPECT_EQ(strip->GetPixel(0, 0), key) << id;
    }
    ASSERT_NE(s_skin->FindPanel(83), nullptr);
    EXPECT_EQ(FirstOf(s_skin->FindPanel(83), SKIN_ITEM_VALUES)->GetValueCount(), 8u);
}
