// What the playback graphs' Wine tests share: a picture the renderer holds,
// filters by name, bitmap headers read back, temporary files, the video
// window saved as a PNG.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GraphManager.h"
#include "GuiTest.h"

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
