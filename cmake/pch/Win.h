// Precompiled for the project's Windows sources (see cmake/TelvixPch.cmake):
// the system headers nearly every one of them parses. Not dshow.h: it brings
// windowsx.h, whose macros clash with the framework's member names.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>
#include <amvideo.h>

#include "Std.h"
