/*
 * Answers lookups over two constant tables, one pairing standard bits with names and one listing
 * the choices by country. The name is the link between them: a bit is first turned into its name,
 * which is then searched for in the country's row. Names are compared exactly, including case.
 */
#include "VideoStandards.h"

#include <cstring>
#include <initializer_list>

const VideoStandardRow g_VideoStandards[VIDEO_STANDARD_COUNT] = {
    {0x1, "NTSC_M"},       {0x2, "NTSC_M_J"},    {0x4, "NTSC_433"},     {0x10, "PAL_B"},           {0x20, "PAL_D"},
    {0x80, "PAL_H"},       {0x100, "PAL_I"},     {0x200, "PAL_M"},      {0x400, "PAL_N"},          {0x800, "PAL_60"},
    {0x1000, "SECAM_B"},   {0x2000, "SECAM_D"},  {0x4000, "SECAM_G"},   {0x8000, "SECAM_H"},       {0x10000, "SECAM_K"},
    {0x20000, "SECAM_K1"}, {0x40000, "SECAM_L"}, {0x80000, "SECAM_L1"}, {0x100000, "PAL_N_COMBO"},
};

// The position within a row is the index StandardSelectIndex returns, so reordering names changes
// its results. Country 7 with bit 0x1000 (SECAM_B) gives 3; country 40 gives -1 for the same bit,
// because its count of 2 stops before that name.
const StandardChoiceRow g_StandardChoices[STANDARD_CHOICE_COUNT] = {
    {40, {"PAL_D", "PAL_B", "SECAM_B", nullptr}, 2},    {48, {"PAL_D", "PAL_B", "SECAM_D", nullptr}, 3},
    {852, {"PAL_I", "PAL_D", nullptr, nullptr}, 2},     {853, {"PAL_I", "NTSC_M", nullptr, nullptr}, 2},
    {1852, {"PAL_I", "PAL_D", nullptr, nullptr}, 2},    {7, {"SECAM_D", "PAL_B", "PAL_D", "SECAM_B"}, 4},
    {380, {"SECAM_D", "PAL_B", "PAL_D", "SECAM_B"}, 4}, {359, {"PAL_B", "PAL_D", "SECAM_B", "SECAM_D"}, 4},
    {372, {"PAL_B", "SECAM_D", nullptr, nullptr}, 2},   {371, {"SECAM_D", "PAL_B", nullptr, nullptr}, 2},
    {375, {"SECAM_D", "PAL_B", nullptr, nullptr}, 2},
};

int32_t VideoStandardBit(const char* name)
{
    if (!name)
        return 0;
    for (const VideoStandardRow& r : g_VideoStandards) {
        if (strcmp(r.name, name) == 0)
            return r.bit;
    }
    return 0;
}

const char* VideoStandardName(int32_t bit)
{
    // Whole values are compared, so a mask of several bits, such as 0x3, finds no name.
    for (const VideoStandardRow& r : g_VideoStandards) {
        if (r.bit == bit)
            return r.name;
    }
    return nullptr;
}

bool IsThirtyFrameStandard(const char* name)
{
    if (!name)
        return false;
    for (const char* n : {"NTSC_M", "NTSC_M_J", "NTSC_433", "PAL_M"}) {
        if (strcmp(name, n) == 0)
            return true;
    }
    return false;
}

int32_t PickOfferedStandard(int32_t offered, const char* format)
{
    // Here offered may combine many bits; a row must be both offered and named by format. A null
    // format matches nothing and reaches the fallback, which is returned even when offered lacks
    // bit 0x1.
    for (const VideoStandardRow& r : g_VideoStandards) {
        if ((offered & r.bit) && format && strcmp(r.name, format) == 0)
            return r.bit;
    }
    return 0x1; // NTSC_M
}

int StandardSelectIndex(int32_t country, int32_t standardBit)
{
    const char* name = VideoStandardName(standardBit);
    if (!name)
        return -1;
    for (const StandardChoiceRow& row : g_StandardChoices) {
        if (row.country != country)
            continue;
        // The limit of 4 keeps a larger count from reading past the array.
        for (int i = 0; i < row.count && i < 4; ++i) {
            if (row.standards[i] && strcmp(row.standards[i], name) == 0)
                return i;
        }
        return -1;
    }
    return -1;
}
