/*
 * Blocks the calling thread with Sleep through two waits, one for decoder output and one for the
 * grab. The frame buffer belongs to TakeSnapshot and is only lent to the grabber, so the grab is
 * cancelled before the buffer is read or freed. All waits come from g_SnapshotTiming.
 */
#include "GraphSnapshot.h"

#include <new>
#include <vector>

#include "DsComPtr.h"
#include "TvixDec.h"
#include "TvixSnapShot.h"

SNAPSHOT_TIMING g_SnapshotTiming;

namespace {

// Best effort: the caller goes on whether or not a frame came. With the default times it lasts
// about 30 + 20 x 200 = 4030 ms at most.
void WaitForFrame(IUnknown* source)
{
    TvxComPtr<ITvixDecStatus> status;
    if (!source || status.QueryFrom(source, TVX_IID_ITvixDecStatus) != S_OK || !status)
        return;
    int frames = 0;
    // This first count is not used; only counts read after the settle time decide.
    status->GetDeliveredFrames(&frames);
    Sleep(g_SnapshotTiming.dwSettleMs);
    for (int i = 0; i < 20; ++i) {
        frames = 0;
        status->GetDeliveredFrames(&frames);
        if (frames)
            return;
        Sleep(g_SnapshotTiming.dwFrameWaitMs);
    }
}

int WriteRows(const char* path, int width, int height, const std::vector<uint8_t>& rows)
{
    const BITMAP_FILE_REQUEST file = {path, width, height, rows.data(), rows.size()};
    return WriteBitmapFile(file);
}

} // namespace

int TakeSnapshot(const SNAPSHOT_REQUEST& request)
{
    if (!request.pszPath || !request.pszPath[0])
        return SNAPSHOT_FAILED;
    WaitForFrame(request.pFrameSource);
    TvxComPtr<ITvixSnapShot> snap;
    if (!request.pGrabber || snap.QueryFrom(request.pGrabber, TVX_IID_ITvixSnapShot) != S_OK || !snap)
        return SNAPSHOT_FAILED;
    std::vector<uint8_t> grab;
    try {
        grab.assign(SNAPSHOT_GRAB_BYTES, 0);
    } catch (const std::bad_alloc&) {
        return SNAPSHOT_FAILED;
    }
    DWORD size = 0;
    // Set through the pointer given to GrabFrame while this thread sleeps; volatile makes the loop
    // read it afresh.
    volatile DWORD done = 0;
    if (snap->GrabFrame(&size, grab.data(), const_cast<DWORD*>(&done)) == S_OK) {
        for (DWORD waited = 0; !done && waited < g_SnapshotTiming.dwGrabTimeoutMs;
             waited += g_SnapshotTiming.dwGrabPollMs)
            Sleep(g_SnapshotTiming.dwGrabPollMs);
    }
    // Disarmed in every case: the filter must not write into the buffer
    // once it is gone.
    snap->CancelGrab();
    std::vector<uint8_t> rows;
    int width = 0, height = 0;
    if (done && PackSnapshotRows(grab.data(), grab.size(), size, done, rows, width, height))
        return WriteRows(request.pszPath, width, height, rows) ? SNAPSHOT_OK : SNAPSHOT_FAILED;
    // The result stays SNAPSHOT_FAILED even when the black picture is written.
    WriteRows(request.pszPath, SNAPSHOT_BLACK_WIDTH, SNAPSHOT_BLACK_HEIGHT,
              BlackSnapshotRows(SNAPSHOT_BLACK_WIDTH, SNAPSHOT_BLACK_HEIGHT));
    return SNAPSHOT_FAILED;
}
