/*
 * Builds the context menu as a list of plain items, from state handed in by the caller and without
 * touching a window. BuildDisplayMenu puts the items in groups and copies in a channel submenu
 * prepared beforehand, which ChannelMenuItems or ServiceMenuItems can supply. Both of these number
 * their ids from DMC_FIRST_CHANNEL and stop at DMC_LAST_CHANNEL, so a chosen id leads back to its
 * channel or service.
 */
#include "DisplayMenu.h"

#include <cstdio>

using namespace tvx;

namespace {

DisplayMenuItem Item(const std::string& text, int id, bool checked = false, bool grayed = false)
{
    DisplayMenuItem i;
    i.text = text, i.id = id, i.checked = checked, i.grayed = grayed;
    return i;
}

DisplayMenuItem Separator()
{
    DisplayMenuItem i;
    i.kind = DisplayMenuItem::Separator;
    return i;
}

DisplayMenuItem ChannelItem(int number, const char* name, size_t nameChars, int id)
{
    char text[200];
    // The precision limits how much of the name is read, so a name that fills its field without a
    // terminator isn't overrun. Number 7 reads "CH 007", and text too long for the buffer is cut.
    std::snprintf(text, sizeof(text), "CH %.3d  %.*s", number, static_cast<int>(nameChars), name);
    return Item(text, id);
}

} // namespace

std::vector<DisplayMenuItem> BuildDisplayMenu(const DisplayMenuState& s)
{
    // Either callback may be empty: without "enabled" the button-dependent items drop out, without
    // "text" an item shows just its key hint.
    auto on = [&](int id) { return s.enabled && s.enabled(id); };
    auto str = [&](int n, const char* hint) { return (s.text ? s.text(n) : std::string()) + hint; };
    std::vector<DisplayMenuItem> menu;
    // Each group is followed by a separator when it added anything.
    auto group = [&](const std::vector<DisplayMenuItem>& items) {
        if (items.empty())
            return;
        menu.insert(menu.end(), items.begin(), items.end());
        menu.push_back(Separator());
    };

    std::vector<DisplayMenuItem> g;
    if (on(DMC_CHANNEL_DOWN))
        g.push_back(Item(str(11, "\tPage Down"), DMC_CHANNEL_DOWN));
    if (on(DMC_CHANNEL_UP))
        g.push_back(Item(str(10, "\tPage Up"), DMC_CHANNEL_UP));
    if (on(DMC_RECALL))
        g.push_back(Item(str(12, "\tN"), DMC_RECALL));
    // The popup has id 0, as only the items inside it are commands; teletext hides it even when
    // its button is enabled.
    if (on(DMC_CHANNEL_LIST) && !s.teletext) {
        DisplayMenuItem sub = Item(str(4, ""), 0);
        sub.kind = DisplayMenuItem::Popup;
        sub.items = s.channels;
        g.push_back(sub);
    }
    if (on(DMC_MUTE)) {
        DisplayMenuItem sub = Item(str(73, ""), 0);
        sub.kind = DisplayMenuItem::Popup;
        sub.items = {Item(str(20, "\tM"), DMC_MUTE, s.mute), Item(str(232, "\t+"), DMC_VOLUME_UP),
                     Item(str(233, "\t-"), DMC_VOLUME_DOWN)};
        g.push_back(sub);
    }
    if (on(DMC_SNAPSHOT))
        g.push_back(Item(str(2, "\t(Space)"), DMC_SNAPSHOT));
    group(g);

    g.clear();
    // Resume and Pause exclude each other through "playing", so at most one of them appears.
    if (on(DMC_RESUME) && !s.playing)
        g.push_back(Item(str(18, "\tP"), DMC_RESUME));
    if (on(DMC_PAUSE) && s.playing)
        g.push_back(Item(str(15, "\tU"), DMC_PAUSE));
    if (on(DMC_STOP))
        g.push_back(Item(str(14, "\tS"), DMC_STOP));
    if (on(DMC_STEP_FORWARD))
        g.push_back(Item(str(17, "\tRight Arrow"), DMC_STEP_FORWARD));
    if (on(DMC_STEP_BACK))
        g.push_back(Item(str(16, "\tLeft Arrow"), DMC_STEP_BACK));
    group(g);

    g.clear();
    if (on(DMC_ONE_TOUCH))
        g.push_back(Item(str(13, "\tR"), DMC_ONE_TOUCH));
    if (on(DMC_TIME_SHIFT))
        g.push_back(Item(str(3, "\tT"), DMC_TIME_SHIFT));
    if (on(DMC_SURF))
        g.push_back(Item(str(1, "\tF"), DMC_SURF));
    if (on(DMC_SETUP))
        g.push_back(Item(str(5, "\tO"), DMC_SETUP));
    group(g);

    // While greyed, the desktop item also loses its check mark, whatever "desktop" says.
    const bool desktopGrey = s.vmrMode || s.surf;
    // This group and the two items after it don't depend on the panel's buttons, so the menu is
    // never empty.
    group({Item(str(25, "\tZ"), DMC_FULL_SCREEN, s.fullScreen), Item(str(204, ""), DMC_FRAME, s.noFrame),
           Item(str(29, "\tA"), DMC_ALWAYS_ON_TOP, s.alwaysOnTop),
           Item(str(376, "\tF7"), DMC_DESKTOP, !desktopGrey && s.desktop, desktopGrey),
           Item(str(215, ""), DMC_PANELS, s.panelVisible)});
    menu.push_back(Item(str(27, ""), DMC_ABOUT));
    menu.push_back(Item(str(26, "\tCtrl+X"), DMC_CLOSE));
    return menu;
}

std::vector<DisplayMenuItem> ChannelMenuItems(const ChannelMenuSource& s)
{
    std::vector<DisplayMenuItem> items;
    if (!s.channels || s.last <= s.first)
        return items;
    // Checks the table index and the command id: number 2000 gets 2146, the last id, and higher
    // ones are dropped.
    auto add = [&](int number) {
        if (number < 0 || number >= kChannelsPerTable || DMC_FIRST_CHANNEL + number > DMC_LAST_CHANNEL)
            return;
        const ChannelRecord& ch = s.channels[number];
        items.push_back(ChannelItem(number, ch.Name, sizeof(ch.Name), DMC_FIRST_CHANNEL + number));
    };
    if (s.reorder) {
        // The first entry not in use ends the list. Enable isn't tested on this path, and the
        // digital exclusion below isn't reached.
        for (int i = 0; s.order && i < kChannelsPerTable && s.order[i].InUse; ++i)
            add(s.order[i].ChannelNumber);
        return items;
    }
    if (s.kind == TUNER_DIGITAL && s.systemType == 2)
        return items;
    // Clamped before the loop because Enable is read from the table ahead of the check in "add".
    const int first = s.first < 0 ? 0 : s.first;
    const int last = s.last >= kChannelsPerTable ? kChannelsPerTable - 1 : s.last;
    for (int n = first; n <= last; ++n) {
        if (s.channels[n].Enable == 1)
            add(n);
    }
    return items;
}

std::vector<DisplayMenuItem> ServiceMenuItems(const std::vector<std::string>& names)
{
    std::vector<DisplayMenuItem> items;
    // The label counts from 1 but the id from 0: the first service reads "CH 001" and has id 146.
    for (size_t i = 0; i < names.size() && DMC_FIRST_CHANNEL + static_cast<int>(i) <= DMC_LAST_CHANNEL; ++i)
        items.push_back(
            ChannelItem(static_cast<int>(i) + 1, names[i].c_str(), 128, DMC_FIRST_CHANNEL + static_cast<int>(i)));
    return items;
}
