// The analog video standards the panel sets up a device with: the standard
// table (the platform's analog video standard bits and their names) and the
// standards a country may choose between. Platform-free.
#pragma once
#include <cstdint>

struct VideoStandardRow {
    int32_t bit;
    const char* name;
};
enum {
    VIDEO_STANDARD_COUNT = 19,
    STANDARD_CHOICE_COUNT = 11
};
extern const VideoStandardRow g_VideoStandards[VIDEO_STANDARD_COUNT];

struct StandardChoiceRow {
    int32_t country;
    const char* standards[4];
    int count; // only the first count entries are choices
};
extern const StandardChoiceRow g_StandardChoices[STANDARD_CHOICE_COUNT];

// The bit of a standard name, 0 for none.
int32_t VideoStandardBit(const char* name);
// The name of a standard bit, null for none.
const char* VideoStandardName(int32_t bit);
// NTSC_M, NTSC_M_J, NTSC_433 and PAL_M run at 29.97 frames, the rest at 25.
bool IsThirtyFrameStandard(const char* name);
// The first table row among the offered bits whose name is format; NTSC_M
// when none is.
int32_t PickOfferedStandard(int32_t offered, const char* format);
// Position of the standard among the country's choices; -1 without a row or
// a match.
int StandardSelectIndex(int32_t country, int32_t standardBit);
