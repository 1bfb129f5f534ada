// Resource ids of TelvixDTVMenu: the popup bitmaps, one per target program.
#pragma once

#define IDB_MENU_PVR  129
#define IDB_MENU_DTV  141
#define IDB_MENU_DTV3 142
