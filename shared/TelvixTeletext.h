// The teletext library (TelvixTeletext.ax) as the graph code sees it: the
// class id of its parser filter (registered as "Telvix DVB Teletext Filter").
// The page store it fills is TeletextStore.h, the text page it hands the
// decoder TeletextTextPage.h.
#pragma once
#include <guiddef.h>

// {B1B7C3E1-053B-4BB4-BB0B-5F93023C351F}
inline constexpr CLSID TVX_CLSID_TelvixTeletextParser = {
    0xB1B7C3E1, 0x053B, 0x4BB4, {0xBB, 0x0B, 0x5F, 0x93, 0x02, 0x3C, 0x35, 0x1F}};
