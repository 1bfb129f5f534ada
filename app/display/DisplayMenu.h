// The main display window's context menu as data: which items it holds for
// the panel's buttons and the window's state, and the channel submenu from
// the channel tables or the played file's services. The window turns it
// into a pop-up menu.
//
// Platform-free.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ChannelFile.h"

// Menu command ids.
enum DisplayMenuCommand {
    DMC_CHANNEL_DOWN = 121,
    DMC_CHANNEL_UP = 123,
    DMC_RECALL = 124,
    DMC_RESUME = 126,
    DMC_STOP = 127,
    DMC_PAUSE = 128,
    DMC_STEP_FORWARD = 129,
    DMC_STEP_BACK = 130,
    DMC_ONE_TOUCH = 131,
    DMC_TIME_SHIFT = 132,
    DMC_SURF = 133,
    DMC_SETUP = 134,
    DMC_MUTE = 135,
    DMC_VOLUME_UP = 136,
    DMC_VOLUME_DOWN = 137,
    DMC_PANELS = 138,
    DMC_ALWAYS_ON_TOP = 139,
    DMC_FRAME = 140,
    DMC_FULL_SCREEN = 141,
    DMC_ABOUT = 142,
    DMC_CLOSE = 143,
    DMC_SNAPSHOT = 144,
    DMC_CHANNEL_LIST = 145, // the channel submenu's button (no item of its own)
    DMC_DESKTOP = 321,
    DMC_FIRST_CHANNEL = 146,
    DMC_LAST_CHANNEL = 2146,
};

struct DisplayMenuItem {
    enum Kind {
        Command,
        Separator,
        Popup
    } kind = Command;
    std::string text;
    int id = 0;
    bool checked = false;
    bool grayed = false;
    std::vector<DisplayMenuItem> items; // of a popup
};

struct DisplayMenuState {
    // Whether the panel's button of a command (ids above) is enabled.
    std::function<bool(int command)> enabled;
    // Language string n.
    std::function<std::string(int n)> text;
    bool teletext = false; // the panel shows teletext
    bool playing = false;  // the panel's m_bPlaying
    bool mute = false, fullScreen = false, noFrame = false, alwaysOnTop = false;
    bool vmrMode = false, surf = false, desktop = false, panelVisible = false;
    std::vector<DisplayMenuItem> channels; // the channel submenu's items
};

std::vector<DisplayMenuItem> BuildDisplayMenu(const DisplayMenuState& state);

// The channel submenu of a channel table: first to last of the kind, in
// the order table's order with "ReorderChn", else the enabled channels (none
// for digital channels with "SystemType" 2). Numbers outside the table give
// no item.
struct ChannelMenuSource {
    int kind = 0;
    int first = 0, last = 0;
    bool reorder = false;
    int systemType = 0;
    const tvx::ChannelRecord* channels = nullptr; // kChannelsPerTable records
    const tvx::FavoriteEntry* order = nullptr;    // kChannelsPerTable entries
};
std::vector<DisplayMenuItem> ChannelMenuItems(const ChannelMenuSource& source);

// The played file's services: item i reads "CH %.3d  name" with i + 1.
std::vector<DisplayMenuItem> ServiceMenuItems(const std::vector<std::string>& names);
