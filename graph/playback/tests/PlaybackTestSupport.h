// What the playback graphs' Wine tests share: the factory's playback
// manager, a picture the renderer holds, paths for Wine, the graph's state,
// filters counted and by name, bitmap headers read back, temporary files,
// the video window saved as a PNG.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GraphFactory.h"
#include "GraphManager.h"
#include "GuiTest.h"
#include "LastError.h"
#include "PlaybackGraphManager.h"

namespace tvx::playtest {

// A picture the renderer holds, with more than 16 byte values in it (the
// composer's moving test picture, not a black or flat frame).
inline bool WaitForPicture(IBasicVideo* video, int timeoutMs, std::vector<BYTE>* out = nullptr)
{
    for (int waited = 0; video && waited < timeoutMs; waited += 100) {
        Sleep(100);
        std::vector<BYTE> data(4 << 20);
        long size = static_cast<long>(data.size());
        if (video->GetCurrentImage(&size, reinterpret_cast<long*>(data.data())) != S_OK ||
            size <= static_cast<long>(sizeof(BITMAPINFOHEADER)))
            continue;
        std::vector<bool> seen(256, false);
        size_t distinct = 0;
        for (long k = sizeof(BITMAPINFOHEADER); k < size; ++k)
            if (!seen[data[k]]) {
                seen[data[k]] = true;
                ++distinct;
            }
        if (distinct > 16) {
            if (out) {
                data.resize(static_cast<size_t>(size));
                out->swap(data);
            }
            return true;
        }
    }
    return false;
}

// The factory's playback manager (playback source flag `source`: 1 reads
// the time-shift buffer), with the factory's wait after a destruction
// shortened and the last error cleared.
inline CPlaybackGraphManager* NewPlaybackManager(CGraphFactory& factory, int32_t source = 0)
{
    CGraphFactory::s_dwDestroyWaitMs = 0;
    g_LastError.Clear();
    return static_cast<CPlaybackGraphManager*>(factory.CreateGraph({-1, "Playback Device", source, nullptr}));
}

// A path of the Unix side as Wine's Z: drive shows it.
inline std::string WinPath(const std::string& path)
{
    std::string out = !path.empty() && path[0] == '/' ? "Z:" + path : path;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

// The filter graph's state, waited for up to a second.
inline OAFilterState GraphState(IGraphBuilder* graph)
{
    IMediaControl* control = nullptr;
    OAFilterState state = -1;
    if (graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)) == S_OK) {
        control->GetState(1000, &state);
        control->Release();
    }
    return state;
}

// How many filters the graph holds.
inline int FilterCount(IGraphBuilder* graph)
{
    int n = 0;
    IEnumFilters* e = nullptr;
    if (graph && graph->EnumFilters(&e) == S_OK) {
        IBaseFilter* f = nullptr;
        while (e->Next(1, &f, nullptr) == S_OK) {
            ++n;
            f->Release();
        }
        e->Release();
    }
    return n;
}

inline bool HasFilter(IGraphBuilder* graph, const wchar_t* name)
{
    IBaseFilter* f = nullptr;
    const bool found = graph->FindFilterByName(name, &f) == S_OK;
    if (f)
        f->Release();
    return found;
}

inline BITMAPINFOHEADER ReadBitmapHeader(const std::string& path, long* fileSize = nullptr)
{
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        if (std::fread(&file, sizeof(file), 1, in) != 1 || std::fread(&info, sizeof(info), 1, in) != 1)
            info = {};
        std::fseek(in, 0, SEEK_END);
        if (fileSize)
            *fileSize = std::ftell(in);
        std::fclose(in);
    }
    return info;
}

inline std::string TempFile(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name;
}

// The manager's video window under that caption, placed and sized, saved as
// bin/screenshots/<png>.png.
inline void SavePng(CGraphManager* manager, const wchar_t* caption, const char* png, int width = 400, int height = 330,
                    int left = 0)
{
    ASSERT_NE(manager->m_pVideoWindow, nullptr);
    BSTR text = SysAllocString(caption);
    manager->m_pVideoWindow->put_Caption(text);
    SysFreeString(text);
    manager->m_pVideoWindow->SetWindowPosition(left, 0, width, height);
    HWND wnd = nullptr;
    ASSERT_TRUE(tvx::guitest::WaitFor([&] { return (wnd = FindWindowW(nullptr, caption)) != nullptr; }, 5000));
    Sleep(400);
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(wnd, tvx::guitest::ScreenshotPath(png).c_str()));
}

} // namespace tvx::playtest
