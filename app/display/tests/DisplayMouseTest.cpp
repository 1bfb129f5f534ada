// The display window's zoom, pan, mosaic and context-menu rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "DisplayMenu.h"
#include "DisplayMouse.h"

using namespace tvx;

namespace {

DisplayRect R(int l, int t, int r, int b)
{
    DisplayRect x;
    x.left = l, x.top = t, x.right = r, x.bottom = b;
    return x;
}

} // namespace

TEST(DisplayZoom, DragsZoomOnlyWhenWiderAndHigherThan30)
{
    const DisplayRect video = R(5, 20, 645, 500);
    struct Case {
        DisplayPoint a, b;
        bool zooms;
        DisplayRect zoom;
    } cases[] = {
        {{100, 100}, {130, 200}, false, {}},                   // 30 x 100: the width must exceed 30
        {{100, 100}, {131, 131}, true, R(100, 100, 131, 131)}, // 31 x 31
        {{131, 131}, {100, 100}, true, R(100, 100, 131, 131)}, // dragged up and left
        {{0, 0}, {35, 60}, false, {}},                         // clipped to 30 x 40
        {{600, 450}, {700, 600}, true, R(600, 450, 645, 500)}, // clipped to the video
        {{100, 100}, {100, 100}, false, {}},
    };
    for (const Case& c : cases) {
        DisplayRect zoom = R(-1, -1, -1, -1);
        EXPECT_EQ(SelectionZoom(c.a, c.b, video, &zoom), c.zooms) << c.a.x << "," << c.a.y;
        if (c.zooms) {
            EXPECT_EQ(zoom, c.zoom);
        } else {
            EXPECT_EQ(zoom, R(-1, -1, -1, -1));
        }
    }
}

TEST(DisplayZoom, PanStaysStrictlyInsideTheVideo)
{
    const DisplayRect video = R(0, 0, 640, 480);
    DisplayRect zoom = R(100, 100, 300, 200);
    EXPECT_TRUE(PanZoom(&zoom, -99, 50, video));
    EXPECT_EQ(zoom, R(1, 150, 201, 250));
    EXPECT_FALSE(PanZoom(&zoom, -1, 0, video)); // would touch the left edge
    EXPECT_EQ(zoom, R(1, 150, 201, 250));
    EXPECT_FALSE(PanZoom(&zoom, 0, 230, video)); // bottom 480 is not inside
    EXPECT_TRUE(PanZoom(&zoom, 0, 229, video));
}

TEST(DisplayZoom, SourceRectangleThroughTheTrimmedDestination)
{
    struct Case {
        DisplayRect zoom, video;
        int trimX, trimY, w, h;
        bool ok;
        ZoomSource src;
    } cases[] = {
        // No trim, picture the size of the video: the rectangle itself.
        {R(100, 50, 420, 290), R(0, 0, 720, 576), 0, 0, 720, 576, true, {100, 50, 320, 240}},
        // A framed window: the video starts at (5, 20); 720 x 576 shown in 640 x 480.
        {R(165, 140, 485, 380), R(5, 20, 645, 500), 0, 0, 720, 576, true, {180, 144, 360, 288}},
        // "TrimWnd" 20 on 720 x 576: trim 14 and 8, destination 748 x 592.
        {R(0, 0, 374, 296), R(0, 0, 720, 576), 14, 8, 720, 576, true, {13, 7, 360, 288}},
        // A failed or zero video size makes no zoom.
        {R(0, 0, 100, 100), R(0, 0, 720, 576), 0, 0, 0, 576, false, {}},
        {R(0, 0, 100, 100), R(0, 0, 720, 576), 0, 0, 720, 0, false, {}},
        {R(0, 0, 100, 100), R(0, 0, 0, 0), 0, 0, 720, 576, false, {}},
    };
    for (const Case& c : cases) {
        ZoomSource s;
        ASSERT_EQ(ZoomSourceRect(c.zoom, c.video, c.trimX, c.trimY, c.w, c.h, &s), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(s.left, c.src.left);
        EXPECT_EQ(s.top, c.src.top);
        EXPECT_EQ(s.width, c.src.width);
        EXPECT_EQ(s.height, c.src.height);
    }
}

TEST(SurfMosaic, StepOrderWrapsAtTheLayoutsCount)
{
    for (int cells : {16, 12}) {
        int index = -1;
        for (int step = 0; step < 2 * cells; ++step) {
            index = SurfNextIndex(index, cells);
            EXPECT_EQ(index, step % cells);
        }
    }
    EXPECT_EQ(SurfNextIndex(3, 9), -1);
    EXPECT_EQ(SurfCellCount(9), 0);
    EXPECT_EQ(SurfSnapshotDelay(16, true), 500);
    EXPECT_EQ(SurfSnapshotDelay(16, false), 200);
    EXPECT_EQ(SurfSnapshotDelay(12, true), 480);
    EXPECT_EQ(SurfSnapshotDelay(12, false), 180);
}

TEST(SurfMosaic, CellsOfBothLayouts)
{
    const DisplayRect area = R(10, 20, 810, 620); // cells of 200 x 150
    // 16 cells row by row.
    EXPECT_EQ(SurfCellRect(0, 16, area, 2), R(10, 20, 210, 170));
    EXPECT_EQ(SurfCellRect(5, 16, area, 2), R(210, 170, 410, 320));
    EXPECT_EQ(SurfCellRect(15, 16, area, 2), R(610, 470, 810, 620));
    EXPECT_TRUE(SurfCellRect(16, 16, area, 2).IsEmpty());
    // 12 round the border clockwise from the top left, offset by the half border.
    const struct {
        int cell, col, row;
    } ring[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 3, 1},  {5, 3, 2},
                {6, 3, 3}, {7, 2, 3}, {8, 1, 3}, {9, 0, 3}, {10, 0, 2}, {11, 0, 1}};
    for (const auto& c : ring) {
        const int l = 10 + 200 * c.col + 2, t = 20 + 150 * c.row + 2;
        EXPECT_EQ(SurfCellRect(c.cell, 12, area, 2), R(l, t, l + 200, t + 150)) << c.cell;
    }
    EXPECT_EQ(SurfCellRect(12, 12, area, 2), R(212, 172, 612, 472));
    EXPECT_TRUE(SurfCellRect(13, 12, area, 2).IsEmpty());
    EXPECT_TRUE(SurfCellRect(0, 9, area, 2).IsEmpty());
}

namespace {

std::string Ids(const std::vector<DisplayMenuItem>& menu)
{
    std::string s;
    for (const DisplayMenuItem& i : menu) {
        if (!s.empty())
            s += " ";
        if (i.kind == DisplayMenuItem::Separator)
            s += "-";
        else if (i.kind == DisplayMenuItem::Popup)
            s += "[" + Ids(i.items) + "]";
        else
            s += std::to_string(i.id) + (i.checked ? "v" : "") + (i.grayed ? "g" : "");
    }
    return s;
}

} // namespace

TEST(DisplayMenu, ItemsFollowTheButtonsAndState)
{
    DisplayMenuState s;
    s.text = [](int n) { return "S" + std::to_string(n); };
    auto only = [](std::initializer_list<int> ids) {
        std::vector<int> v(ids);
        return [v](int id) {
            for (int i : v)
                if (i == id)
                    return true;
            return false;
        };
    };
    const std::string tail = "141 140 139 321 138 - 142 143";
    // Nothing enabled: the fixed part alone.
    s.enabled = only({});
    EXPECT_EQ(Ids(BuildDisplayMenu(s)), tail);
    // Everything enabled while live and not playing.
    s.enabled = [](int) { return true; };
    DisplayMenuItem ch;
    ch.text = "CH 001  One", ch.id = 147;
    s.channels = {ch};
    EXPECT_EQ(Ids(BuildDisplayMenu(s)),
              "121 123 124 [147] [135 136 137] 144 - 126 127 129 130 - 131 132 133 134 - " + tail);
    // Playing: pause instead of resume; teletext drops the channel submenu.
    s.playing = true, s.teletext = true;
    EXPECT_EQ(Ids(BuildDisplayMenu(s)), "121 123 124 [135 136 137] 144 - 128 127 129 130 - 131 132 133 134 - " + tail);
    // Checks and greying.
    s.enabled = only({DMC_MUTE});
    s.mute = s.fullScreen = s.noFrame = s.alwaysOnTop = s.desktop = s.panelVisible = true;
    EXPECT_EQ(Ids(BuildDisplayMenu(s)), "[135v 136 137] - 141v 140v 139v 321v 138v - 142 143");
    s.vmrMode = true;
    EXPECT_EQ(Ids(BuildDisplayMenu(s)), "[135v 136 137] - 141v 140v 139v 321g 138v - 142 143");
    s.vmrMode = false, s.surf = true;
    EXPECT_EQ(Ids(BuildDisplayMenu(s)), "[135v 136 137] - 141v 140v 139v 321g 138v - 142 143");
    // Texts: the language string and the key hint.
    s.enabled = only({DMC_CHANNEL_DOWN});
    const std::vector<DisplayMenuItem> menu = BuildDisplayMenu(s);
    EXPECT_EQ(menu[0].text, "S11\tPage Down");
    EXPECT_EQ(menu.back().text, "S26\tCtrl+X");
}

TEST(DisplayMenu, ChannelSubmenuFromTheTables)
{
    std::unique_ptr<ChannelFileTables> t(new ChannelFileTables);
    std::memset(t.get(), 0, sizeof(*t));
    ChannelRecord* table = t->Channels[TUNER_CABLE];
    for (int n : {2, 3, 5, 7}) {
        table[n].Enable = 1;
        std::snprintf(table[n].Name, sizeof(table[n].Name), "Ch%d", n);
    }
    // A name of the field's full length without its end is cut at 32.
    std::memset(table[5].Name, 'x', sizeof(table[5].Name));
    FavoriteEntry* order = t->Favorites[TUNER_CABLE];
    order[0] = {7, 1, 0};
    order[1] = {5000, 1, 0}; // outside the table: no item
    order[2] = {-1, 1, 0};
    order[3] = {2, 1, 0};
    order[4] = {3, 0, 0}; // the list ends here
    ChannelMenuSource src;
    src.kind = TUNER_CABLE, src.first = 1, src.last = 6, src.channels = table, src.order = order;
    const std::vector<DisplayMenuItem> plain = ChannelMenuItems(src);
    ASSERT_EQ(Ids(plain), "148 149 151");
    EXPECT_EQ(plain[0].text, "CH 002  Ch2");
    EXPECT_EQ(plain[2].text, "CH 005  " + std::string(32, 'x'));
    src.reorder = true;
    EXPECT_EQ(Ids(ChannelMenuItems(src)), "153 148");
    order[0].InUse = 0; // the first entry unused: empty
    EXPECT_EQ(Ids(ChannelMenuItems(src)), "");
    src.reorder = false;
    src.last = 1; // last not above first: nothing
    EXPECT_EQ(Ids(ChannelMenuItems(src)), "");
    // Digital channels under "SystemType" 2 give none.
    ChannelRecord* digital = t->Channels[TUNER_DIGITAL];
    digital[1].Enable = digital[2].Enable = 1;
    ChannelMenuSource dsrc;
    dsrc.kind = TUNER_DIGITAL, dsrc.first = 1, dsrc.last = 2, dsrc.channels = digital;
    EXPECT_EQ(Ids(ChannelMenuItems(dsrc)), "147 148");
    dsrc.systemType = 2;
    EXPECT_EQ(Ids(ChannelMenuItems(dsrc)), "");
    // A played file's services count from 1 and take ids from 146.
    const std::vector<DisplayMenuItem> files = ServiceMenuItems({"One", "Two"});
    EXPECT_EQ(Ids(files), "146 147");
    EXPECT_EQ(files[1].text, "CH 002  Two");
}
