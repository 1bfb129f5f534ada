// A graph manager for the display tests: a push source sends one picture of
// colour bars to Wine's Video Renderer, so the window shows a real
// renderer's video window; a VMR-9 beside it answers the overlay as Wine's does. Every command the window sends is recorded; the
// OSD's overlay record and bitmap are kept, and the graph can be told to
// take the overlay (Wine's VMR-9 refuses it) or to have no VMR.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "DsHarness.h"
#include "GraphManager.h"

class CPictureGraph : public CGraphManager {
public:
    CPictureGraph() = default;
    ~CPictureGraph() override;
    // Builds and runs the graph and sends the picture (w x h).
    int Open(void* pArg) override;
    int SetGraphMode(int32_t) override { return 1; }
    int32_t GetStatus() override { return m_nStatus; }
    int Command(int32_t nCode, void* pArg) override;
    int AcquireInterfaces() override { return 1; }
    void ReleaseInterfaces() override {}

    // Sends the picture again (after the window moved the video).
    void SendPicture();

    struct Overlay {
        DWORD flags = 0;
        RECT src = {};
        float dest[4] = {};
        float alpha = 0;
        COLORREF key = 0;
        DWORD filterMode = 0;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels; // top row first, 0x00RRGGBB
    };
    std::vector<Overlay> overlays;
    std::vector<int32_t> commands;
    bool takeOverlay = false;
    // The overlay's key colour (none: no key).
    bool hasColourKey = false;
    COLORREF colourKey = 0;
    // GMC_SAVE_SNAPSHOT: writes a bitmap of snapshotColour, or a file that
    // is no bitmap, or fails after snapshotDelayMs.
    enum class Snapshot {
        Picture,
        Unreadable,
        Fail
    } snapshot = Snapshot::Picture;
    COLORREF snapshotColour = RGB(200, 40, 40);
    DWORD snapshotDelayMs = 0;
    std::vector<std::string> snapshotPaths;
    std::vector<std::vector<int32_t>> sourceRects;
    bool hasVmr = true;
    int width = 720, height = 576;
    int Count(int32_t code) const;

private:
    int SaveSnapshot(const char* path);
    CTestSource* m_pSource = nullptr;
    IBaseFilter* m_pRenderer = nullptr;
    IBaseFilter* m_pVmr = nullptr;
    IMediaControl* m_pControl = nullptr;
};
