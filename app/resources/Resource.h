// Resource ids of TelvixDTV.
#pragma once

#define IDI_TELVIXDTV 103
#define IDB_BANNER    158
