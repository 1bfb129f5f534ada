// Each reader family over the simulated cards, without the management
// window: what it attaches to, one press giving one code, the start-up and
// close commands, failure reports.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HybridGpioReader.h"
#include "IrReaderTestSupport.h"
#include "IrReaders.h"

using namespace irtest;

namespace {

class IrReaderTest : public IrCardsTest {
protected:
    void TearDown() override
    {
        SimCardDeleteSetting(L"CallLog");
        SimBdaDeleteSetting(L"CallLog");
        IrCardsTest::TearDown();
    }
    std::string CallLog()
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        std::string log = std::string(temp) + "ir_reader_calls.txt";
        DeleteFileA(log.c_str());
        SimCardSetSetting(L"CallLog", std::wstring(log.begin(), log.end()));
        SimBdaSetText(L"CallLog", std::wstring(log.begin(), log.end()));
        return log;
    }
    static std::vector<std::string> Lines(const std::string& path, const std::string& needle)
    {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            if (l.find(needle) != std::string::npos)
                out.push_back(l);
        return out;
    }
    CRecorderWindow rec;
};

} // namespace

TEST_F(IrReaderTest, UsbReaderAttachesToTheQ4810WithoutAPulseAndFailsOnce)
{
    InstallCards("q4810 1\n");
    CUsbIrReader reader;
    ASSERT_NE(reader.Found(), 0u);
    EXPECT_STREQ(reader.DeviceName(), "Zentavo DVB Q4810");
    ASSERT_TRUE(reader.Start(rec.Handle()));
    ASSERT_TRUE(Press("q4810", 0x3F));
    ASSERT_TRUE(rec.WaitEvents(1, 3000));
    tvx::guitest::PumpMessages(600);
    EXPECT_EQ(rec.events, std::vector<std::string>{"code 63"}); // one press, one code
    // A failing Get: exactly one report, then no more polling.
    ASSERT_TRUE(Bus("q4810", {"ir", "fail-gets"}));
    ASSERT_TRUE(rec.WaitEvents(2, 3000));
    ASSERT_TRUE(Bus("q4810", {"ir", "clear"}));
    ASSERT_TRUE(Press("q4810", 5));
    tvx::guitest::PumpMessages(800);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"code 63", "failed 3"}));
    EXPECT_EQ(Waiting("q4810"), 1);
}

TEST_F(IrReaderTest, TunerReadersSwitchOnPollAndReportAVanishedTuner)
{
    InstallCards("q660 1\np650 2\np650 3\nq4610 4\n");
    const std::string log = CallLog();
    {
        CQ660IrReader q660;
        EXPECT_NE(q660.Found(), 0u);
        CP650IrReader p650;
        EXPECT_EQ(p650.Found(), 1u); // 1 or 0 for these two
        CQ4610IrReader q4610;
        EXPECT_EQ(q4610.Found(), 1u);
    }
    CP650IrReader reader;
    ASSERT_TRUE(reader.Start(rec.Handle()));
    // Two P650 tuners: the one enumerated last is polled.
    tvx::guitest::PumpMessages(300);
    const std::vector<std::string> inits = Lines(log, "inst=181a5585");
    ASSERT_FALSE(inits.empty());
    const std::string polled = inits.back().substr(0, inits.back().find(':'));
    EXPECT_EQ(polled, "Zentavo P650 TvTuner");
    const char* cards[] = {"p650:1", "p650:2"};
    int polledCard = -1;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Press(cards[i], 0x20));
        tvx::guitest::PumpMessages(600);
        if (Waiting(cards[i]) == 0)
            polledCard = i;
    }
    ASSERT_NE(polledCard, -1);
    EXPECT_EQ(Waiting(cards[1 - polledCard]), 1) << "only one of the two P650 tuners is polled";
    EXPECT_EQ(rec.events, std::vector<std::string>{"code 32"}); // sent as 0x40, bits 5 and 6 exchanged back
    // The tuner gone: the presence walk fails, one report.
    std::string error;
    ASSERT_TRUE(SimUninstallCards(&error)) << error;
    ASSERT_TRUE(rec.WaitEvents(2, 3000));
    EXPECT_EQ(rec.events.back(), "failed 8");
    // Refused switch-on: no start.
    InstallCards("q660 1\n");
    ASSERT_TRUE(Bus("q660", {"ir", "refuse-init"}));
    CQ660IrReader refused;
    EXPECT_NE(refused.Found(), 0u);
    EXPECT_FALSE(refused.Start(rec.Handle()));
}

TEST_F(IrReaderTest, HybridBoardsReadTheirLinesAndPostOnlyWholeReadings)
{
    InstallCards("hybrid 1\ndual 2\n");
    CHybridGpioIrReader::InitLock();
    // Board indexes by enumeration order; each board's line set from its path.
    CHybridGpioIrReader boards[2];
    ASSERT_TRUE(boards[0].Start(rec.Handle(), 0));
    ASSERT_TRUE(boards[1].Start(rec.Handle(), 1));
    CHybridGpioIrReader third;
    EXPECT_FALSE(third.Start(rec.Handle(), 2));
    int hybrid = boards[0].StrobeLine() == 18 ? 0 : 1;
    EXPECT_EQ(boards[hybrid].StrobeLine(), 18);
    EXPECT_EQ(boards[hybrid].DataLines()[0], 8);
    EXPECT_EQ(boards[1 - hybrid].StrobeLine(), 22);
    EXPECT_EQ(boards[1 - hybrid].DataLines()[5], 5);

    ASSERT_TRUE(Press("hybrid", 0x25));
    ASSERT_TRUE(rec.WaitEvents(1, 3000));
    ASSERT_TRUE(Press("dual", 0x0A));
    ASSERT_TRUE(rec.WaitEvents(2, 3000));
    // The key changed between the two readings, the strobe went high, a data
    // read failed (a board going away reads as zeros): nothing is posted.
    ASSERT_TRUE(Bus("dual", {"ir", "press", "6", "7"}));
    ASSERT_TRUE(Bus("dual", {"ir", "press", "9", "release"}));
    tvx::guitest::PumpMessages(1500);
    ASSERT_EQ(Waiting("dual"), 0);
    ASSERT_TRUE(Bus("hybrid", {"ir", "fail-data"}));
    ASSERT_TRUE(Press("hybrid", 0x11));
    tvx::guitest::PumpMessages(800);
    ASSERT_TRUE(Bus("hybrid", {"ir", "clear"}));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"code 37", "code 10"}));
    // A failed strobe read: one report, the lines cleared.
    ASSERT_TRUE(Bus("hybrid", {"ir", "fail-gets"}));
    ASSERT_TRUE(rec.WaitEvents(3, 3000));
    EXPECT_EQ(rec.events.back(), "failed 5");
    tvx::guitest::PumpMessages(300);
    EXPECT_EQ(boards[hybrid].StrobeLine(), 0);
    EXPECT_EQ(rec.events.size(), 3u);
}

TEST_F(IrReaderTest, R410AddressesAndAVanishedSecondCard)
{
    InstallCards("r410 1\nr410 2\n");
    ASSERT_TRUE(Bus("r410:2", {"ir", "chip", "47"}));
    const std::string log = CallLog();
    auto reader = std::make_unique<CR410IrReader>();
    ASSERT_EQ(reader->Found(), 2u);
    ASSERT_TRUE(reader->Start(rec.Handle()));
    tvx::guitest::PumpMessages(800); // past the start-up reads, which take a key as no key
    ASSERT_TRUE(Press("r410:1", 5));
    ASSERT_TRUE(rec.WaitEvents(1, 3000));
    ASSERT_TRUE(Press("r410:2", 6));
    ASSERT_TRUE(rec.WaitEvents(2, 3000));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"code 5", "code 6"}));
    // The second card answered at 0x47 only: it is read there from then on.
    const std::vector<std::string> second = Lines(log, "{1E9C5049-1E8C-4ABC-9DB2-AAD869B74F64} 0 inst=47");
    EXPECT_GE(second.size(), 2u);
    reader.reset();
    // The second card gone: reported, though the first still answers.
    InstallCards("r410 1\nr410 2\n");
    CR410IrReader both;
    ASSERT_EQ(both.Found(), 2u);
    ASSERT_TRUE(both.Start(rec.Handle()));
    tvx::guitest::PumpMessages(400);
    InstallCards("r410 1\n");
    ASSERT_TRUE(rec.WaitEvents(3, 3000));
    EXPECT_EQ(rec.events.back(), "failed 9");
}

TEST_F(IrReaderTest, CaptureFilterReaders)
{
    InstallCards("4417x 1\n4417x 2\nm630 3\nw350 4\n");
    const std::string log = CallLog();
    // 4417x: started, keys acknowledged, closed; a second board refusing
    // the support probe fails the start after the first was switched on.
    ASSERT_TRUE(Bus("4417x:2", {"ir", "refuse-support"}));
    {
        C4417xIrReader refused;
        ASSERT_EQ(refused.Found(), 2u);
        EXPECT_FALSE(refused.Start(rec.Handle()));
    }
    EXPECT_EQ(Lines(log, "{CA9BCF47-C5DF-4FB0-95C6-681D52AFC249} 1 inst=01").size(), 1u);
    ASSERT_TRUE(Bus("4417x:2", {"ir", "clear"}));
    DeleteFileA(log.c_str());
    {
        C4417xIrReader r;
        ASSERT_TRUE(r.Start(rec.Handle()));
        EXPECT_EQ(Lines(log, "{CA9BCF47-C5DF-4FB0-95C6-681D52AFC249} 1 inst=01").size(), 2u);
        for (int code : {0x15, 0x25, 0x20}) {
            ASSERT_TRUE(Press("4417x:1", code));
            ASSERT_TRUE(rec.WaitEvents(rec.events.size() + 1, 3000));
        }
        tvx::guitest::PumpMessages(500);
        EXPECT_EQ(rec.events, (std::vector<std::string>{"code 21", "code 37", "code 32"}));
        EXPECT_EQ(Waiting("4417x:1"), 0); // each acknowledged
    }
    EXPECT_EQ(Lines(log, "{CA9BCF47-C5DF-4FB0-95C6-681D52AFC249} 1 inst=02").size(), 2u);

    // M630: the start-up probe never shows the state bit: the port is
    // pending, and the first reply with the bit set (the idle 0x40) posts 0.
    rec.events.clear();
    ASSERT_TRUE(Bus("m630", {"ir", "no-state-bit"}));
    {
        CM630IrReader m630;
        ASSERT_TRUE(m630.Start(rec.Handle()));
        ASSERT_TRUE(rec.WaitEvents(1, 3000));
        ASSERT_TRUE(Press("m630", 0x0A));
        ASSERT_TRUE(rec.WaitEvents(2, 3000));
        tvx::guitest::PumpMessages(400);
    }
    EXPECT_EQ(rec.events, (std::vector<std::string>{"code 0", "code 10"}));
    // W series: no "Zentavo W series Video Capture", so the W350.
    rec.events.clear();
    CWSeriesIrReader w;
    ASSERT_EQ(w.Found(), 1u);
    ASSERT_TRUE(w.Start(rec.Handle()));
    ASSERT_TRUE(Press("w350", 0x2B));
    ASSERT_TRUE(rec.WaitEvents(1, 3000));
    EXPECT_EQ(rec.events, std::vector<std::string>{"code 43"});
    ASSERT_TRUE(Bus("w350", {"ir", "refuse-support"}));
    CWSeriesIrReader refused;
    EXPECT_FALSE(refused.Start(rec.Handle()));
}

TEST_F(IrReaderTest, Q270ProbeNamesWithTheDiBcomTrailingBlank)
{
    InstallCards("q270 1\n");
    {
        CQ270IrProbe probe;
        EXPECT_NE(probe.Found(), 0u);
        EXPECT_STREQ(probe.DeviceName(), "Zentavo Q270 BDA Digital Capture");
    }
    std::string error;
    InstallCards("tv 1\n"); // no Q270; the filter class stays registered
    const std::string bda = "{fd0a5af4-b41d-11d2-9c95-00c04f7971e0}";
    ASSERT_TRUE(SimRegisterDevice(SIM_CAT_BDA_RECEIVER, "DiBcom BDA Digital Capture (Dev1 Path0)",
                                  "\\\\?\\usb#vid_10b8&pid_1e80#1#" + bda + "\\nb", &error))
        << error;
    EXPECT_EQ(CQ270IrProbe().Found(), 0u);
    ASSERT_TRUE(SimRegisterDevice(SIM_CAT_BDA_RECEIVER, "DiBcom BDA Digital Capture (Dev1 Path0) ",
                                  "\\\\?\\usb#vid_10b8&pid_1e80#2#" + bda + "\\blank", &error))
        << error;
    CQ270IrProbe dibcom;
    EXPECT_NE(dibcom.Found(), 0u);
    EXPECT_STREQ(dibcom.DeviceName(), "DiBcom BDA Digital Capture (Dev1 Path0) ");
    EXPECT_TRUE(dibcom.Start(rec.Handle()));
}

namespace {
// The debugger output lines of this thread while it lives: OutputDebugStringA
// raises DBG_PRINTEXCEPTION_C with the text before any debugger sees it.
class CDebugOutput {
public:
    CDebugOutput()
    {
        s_lines = &m_lines;
        s_thread = GetCurrentThreadId();
        m_handler = AddVectoredExceptionHandler(1, Seen);
    }
    ~CDebugOutput()
    {
        RemoveVectoredExceptionHandler(m_handler);
        s_lines = nullptr;
    }
    std::vector<std::string> Take() { return std::move(m_lines); }

private:
    static LONG CALLBACK Seen(EXCEPTION_POINTERS* e)
    {
        const EXCEPTION_RECORD* r = e->ExceptionRecord;
        if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2 && s_lines &&
            GetCurrentThreadId() == s_thread)
            s_lines->push_back(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static std::vector<std::string>* s_lines;
    static DWORD s_thread;
    std::vector<std::string> m_lines;
    void* m_handler = nullptr;
};
std::vector<std::string>* CDebugOutput::s_lines = nullptr;
DWORD CDebugOutput::s_thread = 0;
} // namespace

TEST(IrDebugTrace, LevelAndLine)
{
    // Lines above the level are dropped; a long text is cut to one line
    // (no overrun whatever its length); levels outside 1..6 write nothing.
    const int saved = g_IrTraceLevel;
    CDebugOutput output;
    g_IrTraceLevel = 6;
    IrDebugTrace(6, "abc\n");
    IrDebugTrace(7, "dropped\n");
    const std::string longText(1000, 'x');
    IrDebugTrace(1, "%s\n", longText.c_str());
    std::vector<std::string> lines = output.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "IR: abc\r\n");
    EXPECT_EQ(lines[1], "IR: " + std::string(251, 'x'));

    g_IrTraceLevel = 3;
    IrDebugTrace(3, "three\n");
    IrDebugTrace(4, "four\n");
    IrDebugTrace(6, "six\n");
    EXPECT_EQ(output.Take(), std::vector<std::string>{"IR: three\r\n"});

    for (int off : {0, 7}) {
        g_IrTraceLevel = off;
        IrDebugTrace(1, "off\n");
        EXPECT_TRUE(output.Take().empty()) << "level " << off;
    }
    g_IrTraceLevel = saved;
}
