// CFilePlaybackGraph: plays a recorded file, or the time-shift buffer while
// the live graph still writes it, through one CFilePlaybackComponent. The
// playback manager derives from it and uses it for every file that is not
// a transport stream.
#pragma once
#include "FilePlaybackComponent.h"
#include "GraphManager.h"

class CFilePlaybackGraph : public CGraphManager {
public:
    CFilePlaybackGraph();
    ~CFilePlaybackGraph() override;

    // pArg: int* time-shift flag (1 read the buffer, 0 play a file).
    int Open(void* pArg) override;
    int SetGraphMode(int32_t nMode) override;
    int32_t GetStatus() override;
    int Command(int32_t nCode, void* pArg) override;
    int AcquireInterfaces() override;
    void ReleaseInterfaces() override;

    CFilePlaybackComponent* m_pFilePlayback = nullptr;
    int32_t m_nPlaybackSource = 0;
    int32_t m_nFileVolume = 100; // 0-100

protected:
    // The volume commands (185 to 188) on `pTarget` with the cache `*pVolume`
    // (0 to 100); muted, 186 only caches.
    int VolumeCommand(CGraphComponent* pTarget, int32_t* pVolume, int32_t nCode, void* pArg);
    // Deletes the component after the cache that borrows from it is empty.
    void DeleteFilePlayback();
};

// A volume level as the graphs keep it: 0-100.
inline int32_t ClampVolume(int32_t level)
{
    return level < 0 ? 0 : (level > 100 ? 100 : level);
}
