// The one snapshot routine of every graph: waits for the decoder to deliver
// a frame, arms a one-shot grab, waits up to 3 s for it, and writes the
// picture as a 24-bit BMP.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "SnapshotImage.h"

enum : int {
    SNAPSHOT_OK = 0,
    SNAPSHOT_FAILED = -1,
};

struct SNAPSHOT_REQUEST {
    IUnknown* pFrameSource; // answers ITvixDecStatus for the frame wait, or null
    IUnknown* pGrabber;     // answers ITvixSnapShot
    const char* pszPath;
};

// SNAPSHOT_OK when the frame was written. SNAPSHOT_FAILED: no path, no
// grabber with ITvixSnapShot (nothing written), no memory, or no frame in
// time or one of a size out of range (a black 640 x 480 picture written).
int TakeSnapshot(const SNAPSHOT_REQUEST& request);

// The waits, in milliseconds; tests shorten them.
struct SNAPSHOT_TIMING {
    DWORD dwSettleMs = 30;     // after the first frame-count read
    DWORD dwFrameWaitMs = 200; // after each count of 0, up to 20 times
    DWORD dwGrabPollMs = 100;
    DWORD dwGrabTimeoutMs = 3000;
};
extern SNAPSHOT_TIMING g_SnapshotTiming;
