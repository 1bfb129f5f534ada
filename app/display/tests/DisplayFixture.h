// The display tests' fixture: a context of a program folder of its own, the
// suite's skin, a running picture graph that a fake panel hands out, and the
// main display window over them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppContext.h"
#include "DisplayWnd.h"
#include "FakePanel.h"
#include "GuiTest.h"
#include "PictureGraph.h"
#include "RegSettings.h"
#include "SkinFile.h"

using namespace tvx::guitest;

inline CFakePanel* g_panel = nullptr;
inline IDisplayPanel* MakeFakePanel(CDisplayWnd*)
{
    return g_panel;
}

inline void WipeKeys()
{
    for (const char* k : {kMainKey, kCommonKey, kYCSKey, kSchedulerKey, kIPSinkKey})
        RegDeleteTreeA(HKEY_CURRENT_USER, k);
}

inline std::string TestProgramFolder()
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "telvix display test";
}

// A context of a program folder of its own, the suite's skin, a running
// picture graph that the fake panel hands out, and the window.
class DisplayWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        WipeKeys();
        program = TestProgramFolder();
        for (const char* d : {"", "\\rc", "\\table"})
            CreateDirectoryA((program + d).c_str(), nullptr);
        for (const char* f : {"rc\\string.bin", "rc\\satedit.bin", "table\\DVBTTable.bin"})
            ASSERT_TRUE(CopyFileA(f, (program + "\\" + f).c_str(), FALSE)) << f;
        SettingsEnvironment env;
        env.documentsFolder = env.picturesFolder = env.tempFolder = program;
        env.workArea = {0, 0, 1024, 738};
        env.programFolder = program;
        context = std::make_unique<CAppContext>(env);
        context->WinDisplayPosX = 60, context->WinDisplayPosY = 40;
        context->WinDispalySizeW = 656, context->WinDispalySizeH = 400;
        context->ShowPanel = 1;
        context->Dock = 0;
        context->FullScreen = 0;
        context->NoDisplayFrame = 0;
        context->OSD = 1;
        skin = LoadSkinFile("rc\\skin.bin");
        ASSERT_TRUE(skin);
        graph = std::make_unique<CPictureGraph>();
        ASSERT_EQ(graph->Open(nullptr), 1);
        panel = new CFakePanel;
        panel->live = graph.get();
        g_panel = panel;
        SetDisplayPanelFactory(&MakeFakePanel);
    }
    void TearDown() override
    {
        if (wnd && IsWindow(hwnd))
            wnd->DestroyWindow();
        PumpMessages(50);
        graph.reset();
        SetDisplayPanelFactory(nullptr);
        g_panel = nullptr;
        context.reset();
        for (const char* f : {"\\rc\\string.bin", "\\rc\\satedit.bin", "\\rc\\channel.bin", "\\rc\\chnprop.bin",
                              "\\table\\DVBTTable.bin"})
            DeleteFileA((program + f).c_str());
        for (const char* d : {"\\rc", "\\table", ""})
            RemoveDirectoryA((program + d).c_str());
        WipeKeys();
        CoUninitialize();
    }
    // Creates the window and gives it the graph, as the panel does.
    void Open()
    {
        wnd = new CDisplayWnd(context.get(), skin.get());
        ASSERT_NE(wnd->m_hWnd, nullptr);
        hwnd = wnd->m_hWnd;
        wnd->m_pGraph = graph.get();
        ASSERT_EQ(wnd->AttachVideoWindow(graph.get()), 1);
        wnd->UpdateVideoPosition(0);
        graph->SendPicture();
        PumpMessages(300);
    }
    RECT Client() const
    {
        RECT r;
        GetClientRect(hwnd, &r);
        return r;
    }

    std::string program;
    std::unique_ptr<CAppContext> context;
    std::unique_ptr<CSkinFile> skin;
    std::unique_ptr<CPictureGraph> graph;
    CFakePanel* panel = nullptr; // owned by the window
    CDisplayWnd* wnd = nullptr;  // deletes itself
    HWND hwnd = nullptr;
};
