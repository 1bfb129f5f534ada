// Files that are not transport streams, through the playback manager's file
// graph under Wine: an MPEG-2 program stream through the splitter stand-in
// and the suite's decoder, an AVI rendered by DirectShow with "Snapshot2"
// put in front of its renderer; and what happens when those stand-ins fail.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GraphCommands.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "LastError.h"
#include "PlaybackGraphManager.h"
#include "PlaybackTestSupport.h"
#include "RegisteredLibraries.h"

namespace {

using namespace tvx::playtest;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new tvx::rec::test::RegisteredLibraries({L"TelvixSimPlayback.dll", L"TvixDec.ax", L"TelvixSimAudioDecoder.dll"}));

std::string File(const char* name)
{
    std::string out = std::string("Z:") + TVX_TESTSTREAM_DIR + "/" + name;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

class FilePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", nullptr);
        CGraphFactory::s_dwDestroyWaitMs = 0;
        g_LastError.Clear();
        manager = static_cast<CPlaybackGraphManager*>(factory.CreateGraph({-1, "Playback Device", 0, nullptr}));
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        factory.DestroyGraph(manager);
        SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", nullptr);
        CGraphFactory::s_dwDestroyWaitMs = 1000;
    }
    int Open(const std::string& path) { return manager->Command(GMC_PLAY_OPEN, const_cast<char*>(path.c_str())); }
    CGraphFactory factory{3};
    CPlaybackGraphManager* manager = nullptr;
};

TEST_F(FilePlayback, ProgramStreamPlaysWithPicturesAndSeeks)
{
    ASSERT_EQ(Open(File("play_ps.mpg")), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->m_nPacketSize, 0);
    EXPECT_EQ(manager->m_pFilePlayback->m_nFileType, 2);
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"Telvix Mpeg2 Splitter"));
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"Zorir MPEG Video Decoder"));
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 0);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_IDLE);
    ASSERT_EQ(manager->Run(), 1);
    ASSERT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000)) << "no picture of the program stream";
    SavePng(manager, L"Telvix playback PS", "playback_ps");

    int32_t duration = -1, position = -1;
    ASSERT_EQ(manager->Command(GMC_PLAY_GET_DURATION, &duration), 1);
    EXPECT_GE(duration, 3);
    EXPECT_LE(duration, 4);
    int32_t target = 2;
    ASSERT_EQ(manager->Command(GMC_PLAY_SET_POSITION, &target), 1);
    ASSERT_EQ(manager->Command(GMC_PLAY_GET_POSITION, &position), 1);
    EXPECT_GE(position, 2);
    EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 5000));
    int16_t streams = 0;
    EXPECT_EQ(manager->Command(GMC_PLAY_REPOSITION, &streams), 1);
    EXPECT_EQ(streams, 1); // audio and video
}

TEST_F(FilePlayback, AviIsRenderedWithSnapshot2InFrontOfTheRenderer)
{
    // A file DirectShow renders answers 1 once it is loaded.
    ASSERT_EQ(Open(File("play_raw.avi")), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->m_pFilePlayback->m_nFileType, 0);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1) << std::hex << g_LastError.GetError();
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"Snapshot2"));
    ASSERT_EQ(manager->Run(), 1);
    ASSERT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000)) << "no picture of the AVI";
    SavePng(manager, L"Telvix playback AVI", "playback_avi");
}

// A UYVY AVI: "Snapshot2" in its video path grabs the frame.
TEST_F(FilePlayback, Snapshot2GrabsTheAviFrame)
{
    ASSERT_EQ(Open(File("play_uyvy.avi")), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
    ASSERT_EQ(manager->Run(), 1);
    ASSERT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000));
    const std::string path = TempFile("tvx_file_snap.bmp");
    DeleteFileA(path.c_str());
    EXPECT_EQ(manager->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(path.c_str())), 1);
    const BITMAPINFOHEADER info = ReadBitmapHeader(path);
    EXPECT_EQ(info.biWidth, 320);
    EXPECT_EQ(info.biHeight, 240);
    EXPECT_EQ(info.biBitCount, 24);
    DeleteFileA(path.c_str());
}

TEST_F(FilePlayback, WithoutSnapshot2TheAviPlaysAndSnapshotsFail)
{
    SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", "snapshot2");
    ASSERT_EQ(Open(File("play_raw.avi")), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_PLAY_SNAPSHOT_FILTER);
    EXPECT_FALSE(HasFilter(manager->m_pGraph, L"Snapshot2"));
    ASSERT_EQ(manager->Run(), 1);
    EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000));
    // Nothing answers ITvixSnapShot: a failure, and no file.
    const std::string path = TempFile("tvx_file_snap_none.bmp");
    DeleteFileA(path.c_str());
    EXPECT_EQ(manager->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(path.c_str())), 0);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilePlayback, WithoutTheSplitterTheProgramStreamFails)
{
    SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", "splitter");
    EXPECT_EQ(Open(File("play_ps.mpg")), 0);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_PLAY_FILE_SPLITTER);
    EXPECT_FALSE(HasFilter(manager->m_pGraph, L"Zorir MPEG Video Decoder"));
}

} // namespace
