// The burning engine's entry for a recording made outside its muxer (the
// MPEG encoder's DirectBurn mode): the bytes of the program stream for the
// engine whose write session has `value`, the value the muxer's
// IZorirMuxerFilter::GetBurnValue hands out while writing. TelvixSimBurn.dll
// exports it under this name; a size of 0 only asks whether the session is
// open. S_OK, or TVX_BURN_E_NOT_WRITING when no session has that value.
#pragma once
#include <windows.h>

#define TVX_SIM_BURN_LIBRARY L"TelvixSimBurn.dll"
#define TVX_SIM_BURN_WRITE   "TvxSimBurnWrite"
typedef HRESULT(WINAPI* TvxSimBurnWriteFn)(int value, const BYTE* data, DWORD size);
