// TvixIrCmd.dll: the IR receiver and the one button of the maker's USB
// tuners, for other programs. Every export is WINAPI (__stdcall) and
// exported by name and by ordinal (1 SendVendorCmd, 2 GetIRCode,
// 3 GetOneButtonStatus, 4 InitIR). Each call walks the TV tuner devices up
// to and including "Zentavo P650 TvTuner" (all of them when there is none)
// and exchanges the command with every one that has the vendor property
// set. Results: 0 when at least one exchange succeeded, 2 when none did.
#pragma once
#include <windows.h>

#ifdef TVIXIRCMD_EXPORTS
#define TVIXIRCMD_API extern "C"
#else
#define TVIXIRCMD_API extern "C" __declspec(dllimport)
#endif

constexpr int kTvixIrCmdDone = 0;
constexpr int kTvixIrCmdFailed = 2;
constexpr unsigned char kTvixIrCmdNoValue = 0xFF; // the out byte on failure

// buffer: the command in (length bytes, at most 18), the last reply out;
// the buffer holds 18 bytes. length: the command's length in, the reply's
// out. Every device receives the caller's command.
TVIXIRCMD_API int WINAPI SendVendorCmd(unsigned char* buffer, unsigned long* length);
// The last IR code (the reply's first byte), 0xFF on failure.
TVIXIRCMD_API int WINAPI GetIRCode(unsigned char* code);
// The button's state, 0xFF on failure.
TVIXIRCMD_API int WINAPI GetOneButtonStatus(unsigned char* status);
// Switches the IR receiver on.
TVIXIRCMD_API int WINAPI InitIR();

typedef int(WINAPI* PFN_SendVendorCmd)(unsigned char*, unsigned long*);
typedef int(WINAPI* PFN_GetIRCode)(unsigned char*);
typedef int(WINAPI* PFN_GetOneButtonStatus)(unsigned char*);
typedef int(WINAPI* PFN_InitIR)();
