// What the dialog tests share: a context over a program folder of its own
// (the shipped data files, an empty registry key), the shell-open seam
// recording what would be opened, and reading a dialog's controls.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppContext.h"
#include "ContextTestSupport.h"
#include "GuiTest.h"
#include "MainControlPanel.h"

struct ShellOpened {
    std::string verb, file;
};
inline std::vector<ShellOpened> g_shellOpened;
inline INT_PTR RecordShellOpen(HWND, const char* verb, const char* file)
{
    g_shellOpened.push_back({verb ? verb : "", file ? file : ""});
    return 33;
}

class DialogTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(tvx::guitest::DisplayAvailable());
        WipeTelvixKeys();
        folder = std::make_unique<CTestProgramFolder>("telvix dialogs test");
        ASSERT_EQ(folder->CopyDataFiles(), "");
        SettingsEnvironment env;
        env.documentsFolder = env.picturesFolder = env.tempFolder = env.programFolder = folder->Path();
        context = std::make_unique<CAppContext>(env);
        savedShellOpen = CMainControlPanel::s_pfnShellOpen;
        CMainControlPanel::s_pfnShellOpen = &RecordShellOpen;
        g_shellOpened.clear();
    }
    void TearDown() override
    {
        CMainControlPanel::s_pfnShellOpen = savedShellOpen;
        context.reset();
        folder.reset();
        WipeTelvixKeys();
    }
    const std::string& Text(int entry) const { return context->m_language.Text(entry); }

    std::unique_ptr<CTestProgramFolder> folder;
    std::unique_ptr<CAppContext> context;
    CMainControlPanel::ShellOpenFn savedShellOpen = nullptr;
};

// The control's text as a std::string.
inline std::string ItemText(HWND dialog, int id)
{
    return tvx::guitest::GetItemText(dialog, id).GetString();
}
