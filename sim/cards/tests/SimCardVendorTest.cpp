// The vendor property sets of the simulated capture filters, answered from
// the card's bus; the bus seen from another process (sim_cards bus).
#include <cstdio>
#include <cstring>

#include "SimAnalogTestSupport.h"
#include "SimBdaCards.h"
#include "TvxPropertySets.h"
#include "TvxVampInterfaces.h"

namespace {

// Fixture with five cards installed, each with a bus of its own. Tests reach a bus from inside
// through the property sets of a capture filter (Props, BdaI2C) and from outside by running
// sim_cards as a second process (Tool). Interfaces the tests push to held, a list of the base
// class, are not released by the tests themselves.
class SimCardVendor : public SimAnalogTest {
protected:
    // The reception file is written and named in the settings before Install, so the cards are
    // installed with it in place. A lock delay of 0 lets a test tune and read the status straight
    // away.
    void SetUp() override
    {
        SimAnalogTest::SetUp();
        // Stations lock at once here.
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id in the name keeps test processes that run at the same time from
        // overwriting each other's stations.
        reception = std::wstring(temp) + L"sim_vendor_reception" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        FILE* f = _wfopen(reception.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fputs("lock-delay 0\nstation 175250000 PAL_B stereo \"Sim One\"\n", f);
        fclose(f);
        ASSERT_TRUE(SimCardSetSetting(L"Reception", reception));
        Install("hybrid 1\nw350 2\nm630 3\n4417x 4\npulse 1\n");
    }
    // Gives back the cached property sets while the base fixture is still up, and deletes the
    // reception file last, once the base has finished.
    void TearDown() override
    {
        for (IKsPropertySet* p : sets)
            p->Release();
        SimAnalogTest::TearDown();
        DeleteFileW(reception.c_str());
    }
    // The capture filter of the card with that name, one for the test.
    IKsPropertySet* Props(const wchar_t* name)
    {
        // The same filter is returned for each request by that name within one test. The call
        // record test relies on this: it reads the record of the very filter that took the calls.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return sets[i];
        IBaseFilter* f = Bind(SIM_CAT_VIDEO_INPUT, name);
        if (!f)
            return nullptr;
        // The property set holds its own reference, which keeps the filter alive after f is
        // released. The caller borrows the pointer and must not release it, as TearDown does so.
        IKsPropertySet* p = SimQuery<IKsPropertySet>(f, IID_IKsPropertySet);
        f->Release();
        // A filter without the interface is not cached, and the caller gets null.
        if (p) {
            sets.push_back(p);
            names.push_back(name);
        }
        return p;
    }
    // One BDA I2C transfer: a write when get is false.
    HRESULT BdaI2C(IKsPropertySet* p, bool get, uint8_t address, std::vector<uint8_t> sub, uint8_t* data, uint16_t n)
    {
        TvxBdaI2CInstance inst;
        TvxBdaI2CData d;
        // An empty sub-address is passed as a null pointer with length 0. The result of a read
        // arrives directly in the caller's data buffer, since nothing is copied back after the
        // call.
        TvxBdaI2CPack(address, sub.empty() ? nullptr : sub.data(), static_cast<uint16_t>(sub.size()), data, n, &inst,
                      &d);
        DWORD returned = 0;
        return get ? p->Get(PROPSETID_TVX_BDA_I2C, 0, &inst, sizeof inst, &d, sizeof d, &returned)
                   : p->Set(PROPSETID_TVX_BDA_I2C, 0, &inst, sizeof inst, &d, sizeof d);
    }
    // Runs sim_cards beside the test with the arguments; its output.
    std::string Tool(const std::string& args, DWORD* exitCode)
    {
        // Makes both pipe ends inheritable, so that the child can use the write end as its output.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        CreatePipe(&read, &write, &sa, 0);
        // The child has no use for the read end, so it is taken out of inheritance again.
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        // Output and error messages share one pipe, so tests can look for an error text in the
        // returned string.
        si.hStdOutput = si.hStdError = write;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION pi{};
        std::string command = "sim_cards.exe " + args;
        std::string out;
        *exitCode = 99;
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            // The parent's copy of the write end must be closed before reading. ReadFile reports
            // the end only when the last write handle is gone, so the loop below would otherwise
            // never finish.
            CloseHandle(write);
            write = nullptr;
            char buffer[4096];
            DWORD n = 0;
            // The pipe is drained before waiting for the process, because a child that fills the
            // pipe blocks until someone reads it.
            while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n)
                out.append(buffer, n);
            WaitForSingleObject(pi.hProcess, 30000);
            GetExitCodeProcess(pi.hProcess, exitCode);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        // Still set only when the process did not start; after a start the handle was closed above
        // and cleared.
        if (write)
            CloseHandle(write);
        CloseHandle(read);
        return out;
    }
    std::wstring reception;
    std::vector<IKsPropertySet*> sets;
    std::vector<std::wstring> names;
};

TEST_F(SimCardVendor, BdaI2CReachesTheBusAndRefusesBadBlocks)
{
    IKsPropertySet* p = Props(L"Hybrid");
    ASSERT_NE(p, nullptr);
    uint8_t v = 0;
    ASSERT_EQ(BdaI2C(p, true, 0xA0, {0x5F}, &v, 1), S_OK);
    EXPECT_EQ(v, 0xCB);
    // The PLL divider for "Sim One", then its status and the demodulator's.
    uint8_t pll[5] = {0x0D, 0x62, 0x86, 0x01, 0x30};
    ASSERT_EQ(BdaI2C(p, false, 0x96, {}, pll, 5), S_OK);
    ASSERT_EQ(BdaI2C(p, true, 0x97, {}, &v, 1), S_OK);
    // 0x42 is the lock bit 0x40 with AFC position 2. Divider 0x0D62 tunes 25 kHz below the
    // station, near enough to count as centred.
    EXPECT_EQ(v, 0x42);
    ASSERT_EQ(BdaI2C(p, true, 0x87, {}, &v, 1), S_OK);
    EXPECT_EQ(v & 0x40, 0x40);
    // Here 0x42 is an address without a chip. The missing acknowledge comes out of the property
    // set as E_FAIL, apart from E_INVALIDARG for a malformed request.
    EXPECT_EQ(BdaI2C(p, true, 0x42, {0}, &v, 1), E_FAIL) << "no chip there";

    std::vector<uint8_t> big(300);
    // The buffer holds 300 bytes, so it is the requested length of 257 that is refused and not a
    // lack of room.
    EXPECT_EQ(BdaI2C(p, true, 0xA0, {0}, big.data(), 257), E_INVALIDARG);
    EXPECT_EQ(BdaI2C(p, true, 0xA0, {0}, nullptr, 1), E_INVALIDARG);
    TvxBdaI2CInstance inst;
    TvxBdaI2CData d;
    TvxBdaI2CPack(0xA0, &v, 1, &v, 1, &inst, &d);
    DWORD returned = 0;
    // One byte less than the instance structure is enough for a refusal.
    EXPECT_EQ(p->Get(PROPSETID_TVX_BDA_I2C, 0, &inst, sizeof inst - 1, &d, sizeof d, &returned), E_INVALIDARG);
    // A known set with an unknown id and an unknown set give different errors, and callers can
    // tell the two apart.
    EXPECT_EQ(p->Get(PROPSETID_TVX_BDA_I2C, 1, &inst, sizeof inst, &d, sizeof d, &returned), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(p->Get(PROPSETID_TVX_I2C_BYTE, 0, &inst, sizeof inst, &d, sizeof d, &returned), E_PROP_SET_UNSUPPORTED)
        << "not this family's";
}

// Each family's sets: good, short and unknown blocks.
TEST_F(SimCardVendor, EveryFamilysSetsAnswerFromItsBus)
{
    struct Case {
        // One row is one Get or Set with raw instance and data blocks. The checked byte is counted
        // from the start of the data block, headers included.
        const wchar_t* card;
        const GUID* set;
        DWORD id;
        bool get;
        std::vector<uint8_t> inst, data;
        HRESULT expected;
        int checkAt; // byte of the returned data to compare, -1 none
        uint8_t checkValue;
    };
    // One-byte read request for a register. The block is zeroed first, and the value comes back at
    // byte 30 of the same block.
    auto byteBlock = [](uint8_t address, uint8_t reg) {
        TvxI2CByteBlock b{};
        b.address = address;
        b.reg = reg;
        b.regLength = 1;
        b.valueLength = 1;
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + sizeof b);
    };
    // Block read with a one-byte sub-address. Returned bytes start at offset 39, so a read from
    // 0x5C has register 0x5F at 39 + 3.
    auto transfer = [](uint8_t address, uint8_t sub, uint8_t length) {
        TvxI2CTransferBlock b{};
        b.address = address;
        b.sub = sub;
        b.subLength = 1;
        b.dataLength = length;
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + sizeof b);
    };
    // Raw bytes for one address. A register read takes two of these: a Set that writes the
    // sub-address, then a Get at the odd address, whose answer is at byte 3.
    auto command = [](uint8_t address, std::vector<uint8_t> bytes) {
        TvxI2CCommandBlock b{};
        b.one = 1;
        b.address = address;
        b.count = static_cast<uint8_t>(bytes.size());
        memcpy(b.data, bytes.data(), bytes.size());
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + sizeof b);
    };
    // Names an operation and a register. The rows pass it as the instance block and give a zeroed
    // one as data to receive the value.
    auto reg = [](uint32_t op, uint32_t address) {
        TvxRegisterReadBlock b{};
        b.operation = op;
        b.address = address;
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + sizeof b);
    };
    // An address followed by its value, four bytes each, so the low byte of a value that was read
    // is at offset 4.
    auto cardReg = [](uint32_t address, uint32_t value) {
        TvxI2CRegisterBlock b{address, value};
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + sizeof b);
    };
    // A correct block cut by one byte, to show that the size is checked before the request is
    // served.
    std::vector<uint8_t> shortByte = byteBlock(0xA0, 0x5F);
    shortByte.pop_back();
    TvxVendorCmdBlock status{};
    memcpy(status.data, kTvxVendorStatusQuery, sizeof kTvxVendorStatusQuery);
    status.length = sizeof kTvxVendorStatusQuery;
    const std::vector<uint8_t> statusBlock(reinterpret_cast<uint8_t*>(&status),
                                           reinterpret_cast<uint8_t*>(&status) + sizeof status);
    // Four zero bytes serve as a complete block for the audio control and as one that is too short
    // for the register sets.
    const std::vector<uint8_t> four(4), none;
    const GUID unknown = {0x12345678, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The order of the rows matters, since they run on the same buses. On the M630 and the 4417x
    // the row that writes the sub-address must come right before the row that reads, and the M630
    // register write of 0x20002 before the read that expects 0x02. The same 0xA0 chip holds
    // different bytes on different cards: 0x5E is 0x01 on the 4417x.
    const Case cases[] = {
        {L"W350", &PROPSETID_TVX_I2C_BYTE, 0, true, none, byteBlock(0xA0, 0x5F), S_OK, 30, 0xCB},
        {L"W350", &PROPSETID_TVX_I2C_BYTE, 0, true, none, shortByte, E_INVALIDARG, -1, 0},
        {L"W350", &PROPSETID_TVX_I2C_BLOCK, 0, true, none, transfer(0xA0, 0x5C, 4), S_OK, 39 + 3, 0xCB},
        {L"W350", &PROPSETID_TVX_I2C_BLOCK, 0, true, none, transfer(0xA0, 0x5C, 11), E_INVALIDARG, -1, 0},
        {L"W350", &PROPSETID_TVX_I2C_BYTE, 0, true, none, byteBlock(0x24, 0xFF), S_OK, 30, 0x02},
        {L"W350", &PROPSETID_TVX_REGISTER, 6, false, reg(0x30000001, 0x320560), reg(0, 0), S_OK, -1, 0},
        {L"W350", &PROPSETID_TVX_REGISTER, 6, true, reg(0x30000003, 0x320564), reg(0, 0), S_OK, 33, 0x0F},
        {L"W350", &PROPSETID_TVX_REGISTER, 6, true, reg(0x30000003, 0x320564), four, E_INVALIDARG, -1, 0},
        {L"M630", &PROPSETID_TVX_I2C, 0, false, none, command(0xA0, {0x5F}), S_OK, -1, 0},
        {L"M630", &PROPSETID_TVX_I2C, 1, true, none, command(0xA1, {0}), S_OK, 3, 0xCB},
        {L"M630", &PROPSETID_TVX_I2C, 6, false, none, cardReg(0xC7008100, 0x20002), S_OK, -1, 0},
        {L"M630", &PROPSETID_TVX_I2C, 5, true, none, cardReg(0xC7002010, 0), S_OK, 4, 0x02},
        {L"M630", &PROPSETID_TVX_I2C, 5, true, none, four, E_INVALIDARG, -1, 0},
        {L"M630", &PROPSETID_TVX_I2C, 7, true, none, four, E_PROP_ID_UNSUPPORTED, -1, 0},
        {L"4417x", &PROPSETID_TVX_I2C2, 0, false, none, command(0xA0, {0x5E}), S_OK, -1, 0},
        {L"4417x", &PROPSETID_TVX_I2C2, 1, true, none, command(0xA1, {0}), S_OK, 3, 0x01},
        {L"4417x", &PROPSETID_TVX_I2C, 1, true, none, command(0xA1, {0}), E_PROP_SET_UNSUPPORTED, -1, 0},
        {L"Pulse", &PROPSETID_TVX_USB_CTRL, TVX_USB_CTRL_AUDIO, true, none, four, S_OK, 0, 0xB2},
        {L"Pulse", &PROPSETID_TVX_USB_CTRL, TVX_USB_CTRL_AUDIO, true, none, {1, 2}, E_INVALIDARG, -1, 0},
        {L"Pulse", &PROPSETID_TVX_VENDOR_CMD, 0, false, statusBlock, statusBlock, S_OK, -1, 0},
        {L"Pulse", &PROPSETID_TVX_VENDOR_CMD, 0, true, statusBlock, statusBlock, S_OK, 24, kTvxVendorReadyBit},
        {L"Hybrid", &unknown, 0, true, none, four, E_PROP_SET_UNSUPPORTED, -1, 0},
        {L"Hybrid", &PROPSETID_TVX_USB_CTRL, TVX_USB_CTRL_AUDIO, true, none, four, E_PROP_SET_UNSUPPORTED, -1, 0},
    };
    for (const Case& c : cases) {
        IKsPropertySet* p = Props(c.card);
        ASSERT_NE(p, nullptr);
        // Copies, because a Get writes its answer into the data block and the table is const.
        std::vector<uint8_t> inst = c.inst, data = c.data;
        DWORD returned = 0;
        // Empty blocks are passed as null with length 0.
        void* i = inst.empty() ? nullptr : inst.data();
        void* d = data.empty() ? nullptr : data.data();
        const HRESULT hr =
            c.get ? p->Get(*c.set, c.id, i, static_cast<DWORD>(inst.size()), d, static_cast<DWORD>(data.size()),
                           &returned)
                  : p->Set(*c.set, c.id, i, static_cast<DWORD>(inst.size()), d, static_cast<DWORD>(data.size()));
        // The pointer difference is the row's index, which names the failing case in the message.
        EXPECT_EQ(hr, c.expected) << &c - cases;
        if (c.checkAt >= 0 && hr == S_OK) {
            EXPECT_EQ(data[c.checkAt], c.checkValue) << &c - cases;
        }
    }
    // What QuerySupported tells matches.
    DWORD support = 0;
    IKsPropertySet* m630 = Props(L"M630");
    ASSERT_EQ(m630->QuerySupported(PROPSETID_TVX_I2C, 1, &support), S_OK);
    // On this set reading and writing are separate ids: 1 can only be read and 0 only be written.
    // The W350's block set below does both through id 0.
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    ASSERT_EQ(m630->QuerySupported(PROPSETID_TVX_I2C, 0, &support), S_OK);
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_SET));
    EXPECT_EQ(m630->QuerySupported(PROPSETID_TVX_I2C, 9, &support), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(m630->QuerySupported(PROPSETID_TVX_BDA_I2C, 0, &support), E_PROP_SET_UNSUPPORTED);
    IKsPropertySet* w350 = Props(L"W350");
    ASSERT_EQ(w350->QuerySupported(PROPSETID_TVX_I2C_BLOCK, 0, &support), S_OK);
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET));
    // Every call is in the filter's record, with its blocks and result.
    ITvxSimCallRecord* record = SimQuery<ITvxSimCallRecord>(w350, __uuidof(ITvxSimCallRecord));
    ASSERT_NE(record, nullptr);
    char* lines = nullptr;
    ASSERT_EQ(record->GetRecord(&lines), S_OK);
    // Copied into a string first, because the buffer comes from the COM allocator and is freed on
    // the next line.
    const std::string text = lines;
    CoTaskMemFree(lines);
    // The instance is empty in these W350 rows, so nothing stands between inst= and data=.
    EXPECT_NE(text.find("Get {398E7719-34D0-44D9-8BAD-ED4F22F36291} 0 inst= data="), std::string::npos) << text;
    EXPECT_NE(text.find("-> 0x80070057"), std::string::npos) << "the short block's E_INVALIDARG\n" << text;
    ASSERT_EQ(record->ClearRecord(), S_OK);
    record->Release();
}

TEST_F(SimCardVendor, OneBusForEveryProcess)
{
    IKsPropertySet* p = Props(L"Hybrid");
    ASSERT_NE(p, nullptr);
    DWORD code = 0;
    // Tuned by another process: this one's tuner sees it.
    Tool("bus hybrid tune 189250000", &code);
    ASSERT_EQ(code, 0u);
    // A different filter from the one behind p, so the frequency can only reach it through the
    // card's shared bus.
    IBaseFilter* t = Bind(SIM_CAT_TV_TUNER, L"Hybrid");
    ASSERT_NE(t, nullptr);
    held.push_back(t);
    IAMTVTuner* tv = SimQuery<IAMTVTuner>(t, IID_IAMTVTuner);
    long hz = 0;
    ASSERT_EQ(tv->get_VideoFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 189250000);
    tv->Release();

    // Line 23 set here, seen there.
    TvxGpioInstance line{};
    line.line = 23;
    uint8_t level = 1;
    ASSERT_EQ(p->Set(PROPSETID_TVX_GPIO, 0, &line, sizeof line, &level, 1), S_OK);
    std::string dump = Tool("bus hybrid", &code);
    EXPECT_EQ(code, 0u);
    EXPECT_NE(dump.find("gpio 0x00800000"), std::string::npos) << dump;
    // Cleared first, so that the 1 expected below has to come from the bus and not from the value
    // set before.
    level = 0;
    DWORD returned = 0;
    ASSERT_EQ(p->Get(PROPSETID_TVX_GPIO, 0, &line, sizeof line, &level, 1, &returned), S_OK);
    EXPECT_EQ(level, 1);
    line.line = 16;
    EXPECT_EQ(p->Get(PROPSETID_TVX_GPIO, 0, &line, sizeof line, &level, 1, &returned), E_INVALIDARG);

    // A fault injected there fails transfers here.
    Tool("bus hybrid fault silent a0", &code);
    ASSERT_EQ(code, 0u);
    uint8_t v = 0;
    // The tool has exited by now, yet the fault still holds: it lives in the bus and not in the
    // process that set it.
    EXPECT_EQ(BdaI2C(p, true, 0xA0, {0x5F}, &v, 1), E_FAIL);
    Tool("bus hybrid fault clear", &code);
    EXPECT_EQ(BdaI2C(p, true, 0xA0, {0x5F}, &v, 1), S_OK);
    Tool("bus hybrid fault refuse-sets", &code);
    EXPECT_EQ(p->Set(PROPSETID_TVX_GPIO, 0, &line, sizeof line, &level, 1), E_FAIL);
    // The transfers are in the record the tool shows.
    dump = Tool("bus hybrid dump", &code);
    // This comes from the read that failed under the silent fault. Its first step is writing the
    // sub-address 5f, and that is where the acknowledge was missing.
    EXPECT_NE(dump.find("W a0 1: 5f no-ack"), std::string::npos) << dump;
    // Installing the cards again starts their buses afresh.
    Install("hybrid 1\n");
    dump = Tool("bus hybrid", &code);
    // Both the fault set last and the record of the earlier failure must be gone.
    EXPECT_EQ(dump.find("refuse-sets"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("no-ack"), std::string::npos) << dump;
    // The tool reports a bad command in its output and with exit code 1; an unknown card gives the
    // same code.
    EXPECT_NE(Tool("bus hybrid fly", &code).find("unknown bus command"), std::string::npos);
    EXPECT_EQ(code, 1u);
    Tool("bus nosuchcard", &code);
    EXPECT_EQ(code, 1u);
}

TEST_F(SimCardVendor, ClockAlarmFlagAfterMovingTheClock)
{
    IKsPropertySet* p = Props(L"Hybrid");
    ASSERT_NE(p, nullptr);
    // 10:00:00 on the 17th, alarm 1 at 10:05 on the 17th.
    uint8_t clock[7] = {0x00, 0x00, 0x10, 0x05, 0x17, 0x92, 0x26};
    // The start register 0x00 travels as the sub-address here, so the block holds the seven clock
    // bytes alone, seconds first.
    ASSERT_EQ(BdaI2C(p, false, 0xD0, {0x00}, clock, 7), S_OK);
    uint8_t alarm[4] = {0x00, 0x05, 0x10, 0x17};
    ASSERT_EQ(BdaI2C(p, false, 0xD0, {0x07}, alarm, 4), S_OK);
    // Starts with all bits set, so a read that changes nothing cannot pass for a cleared flag.
    uint8_t flags = 0xFF;
    ASSERT_EQ(BdaI2C(p, true, 0xD0, {0x0F}, &flags, 1), S_OK);
    EXPECT_EQ(flags & 1, 0);
    DWORD code = 0;
    // Moves the clock from 10:00 to 10:06, a minute past the alarm, through another process.
    Tool("bus hybrid clock +360", &code);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(BdaI2C(p, true, 0xD0, {0x0F}, &flags, 1), S_OK);
    EXPECT_EQ(flags & 1, 1);
    uint8_t minutes = 0;
    ASSERT_EQ(BdaI2C(p, true, 0xD0, {0x01}, &minutes, 1), S_OK);
    // At least 6 and not exactly 6, because the clock keeps running on real time between the
    // calls.
    EXPECT_GE(minutes, 0x06);
}

// The outside enumerator lists, from 1 (0 is the first too), the cards that reach their bus
// through it (here the Pulse alone), each on its own bus.
TEST_F(SimCardVendor, VampEnumeratorReachesItsCardsBus)
{
    ITvxVampDeviceEnum* devices = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TvxVampDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITvxVampDeviceEnum),
                               reinterpret_cast<void**>(&devices)),
              S_OK);
    // The enumerator and the objects obtained from it go to held as they are created, so a failing
    // ASSERT further down does not lose them.
    held.push_back(devices);
    int count = 0;
    ASSERT_EQ(devices->GetDeviceCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    IUnknown* object = nullptr;
    // Index 0 is the first device too (the scheduler's alarm asks for it).
    ASSERT_EQ(devices->GetDevice(0, &object), S_OK);
    object->Release();
    object = nullptr;
    // With one device in the list, index 2 is the first one past the end.
    EXPECT_EQ(devices->GetDevice(2, &object), E_INVALIDARG);
    ASSERT_EQ(devices->GetDevice(1, &object), S_OK);
    // GetDevice returns a plain IUnknown. The wanted interface is queried before that reference is
    // released, so the object stays alive in between. The I2C and GPIO objects below are taken the
    // same way.
    ITvxVampDevice* device = SimQuery<ITvxVampDevice>(object, __uuidof(ITvxVampDevice));
    object->Release();
    ASSERT_NE(device, nullptr);
    held.push_back(device);
    int usable = 0;
    ASSERT_EQ(device->IsUsable(&usable), S_OK);
    EXPECT_NE(usable, 0);

    ASSERT_EQ(device->GetI2C(&object), S_OK);
    ITvxVampI2C* i2c = SimQuery<ITvxVampI2C>(object, __uuidof(ITvxVampI2C));
    object->Release();
    ASSERT_NE(i2c, nullptr);
    held.push_back(i2c);
    uint8_t v = 0;
    ULONG n = 0;
    // The address is state of this object: SelectDevice must succeed before a transfer, and later
    // transfers go to the chip selected last.
    EXPECT_EQ(i2c->ReadSub(0x5F, &v, 1, &n), E_FAIL) << "no device selected";
    ASSERT_EQ(i2c->SelectDevice(0xA0), S_OK);
    ASSERT_EQ(i2c->ReadSub(0x5F, &v, 1, &n), S_OK);
    EXPECT_EQ(v, 0xCB);
    EXPECT_EQ(n, 1u);
    const uint8_t alarm[4] = {0x00, 0x05, 0x10, 0x17};
    ASSERT_EQ(i2c->SelectDevice(0xD0), S_OK);
    ASSERT_EQ(i2c->WriteSub(0x07, alarm, 4, &n), S_OK);
    // SelectDevice asks the bus for an answer, so an empty address fails here already and not at
    // the first transfer.
    EXPECT_EQ(i2c->SelectDevice(0x42), E_FAIL) << "nothing answers there";
    EXPECT_EQ(i2c->Read(nullptr, 1, &n), E_FAIL);

    ASSERT_EQ(device->GetGpio(&object), S_OK);
    ITvxVampGpio* gpio = SimQuery<ITvxVampGpio>(object, __uuidof(ITvxVampGpio));
    object->Release();
    ASSERT_NE(gpio, nullptr);
    held.push_back(gpio);
    ASSERT_EQ(gpio->SetLine(23, 1), S_OK);
    int level = 0;
    ASSERT_EQ(gpio->GetLine(23, &level), S_OK);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(gpio->SetLine(16, 1), E_INVALIDARG);

    DWORD code = 0;
    const std::string dump = Tool("bus pulse", &code);
    EXPECT_NE(dump.find("gpio 0x00800000"), std::string::npos) << dump;
    // The alarm bytes were written from register 07 on, so 05, 10 and 17 landed in 08, 09 and 0a.
    // Seeing them from the tool shows that the enumerator's objects work on the Pulse's own bus.
    EXPECT_NE(dump.find("08=05 09=10 0a=17"), std::string::npos) << dump;
}

// The audio input mixer: on the USB capture filters and on the USB and
// W-series audio capture devices, not on the PCI capture filters.
TEST_F(SimCardVendor, AudioInputMixerWhereTheDevicesHaveIt)
{
    const struct {
        SimCategory category;
        const wchar_t* name;
        bool mixer;
    } cases[] = {
        {SIM_CAT_VIDEO_INPUT, L"Pulse", true},      {SIM_CAT_AUDIO_INPUT, L"Pulse Audio", true},
        {SIM_CAT_AUDIO_INPUT, L"W350 Audio", true}, {SIM_CAT_VIDEO_INPUT, L"W350", false},
        {SIM_CAT_VIDEO_INPUT, L"Hybrid", false},
    };
    for (const auto& c : cases) {
        IBaseFilter* f = Bind(c.category, c.name);
        ASSERT_NE(f, nullptr) << &c - cases;
        held.push_back(f);
        IAMAudioInputMixer* mixer = SimQuery<IAMAudioInputMixer>(f, IID_IAMAudioInputMixer);
        // Lacking the interface is the expected result for the PCI capture filters, so a null
        // mixer is not an error in itself.
        EXPECT_EQ(mixer != nullptr, c.mixer) << &c - cases;
        if (!mixer)
            continue;
        EXPECT_EQ(mixer->put_MixLevel(0.5), S_OK);
        // A level out of range is refused and must not disturb the 0.5 set before, which is read
        // back below. 0.5 is exact in binary, so a plain comparison is enough.
        EXPECT_EQ(mixer->put_MixLevel(2.0), E_INVALIDARG);
        double level = 0;
        ASSERT_EQ(mixer->get_MixLevel(&level), S_OK);
        EXPECT_EQ(level, 0.5);
        mixer->Release();
    }
    // The audio capture device's one output is its sound.
    IBaseFilter* audio = Bind(SIM_CAT_AUDIO_INPUT, L"W350 Audio");
    held.push_back(audio);
    IPin* pin = SimPinNamed(audio, L"Audio");
    ASSERT_NE(pin, nullptr);
    IAMBufferNegotiation* negotiation = SimQuery<IAMBufferNegotiation>(pin, IID_IAMBufferNegotiation);
    ASSERT_NE(negotiation, nullptr);
    // Twenty buffers of 5760 bytes, aligned to 4. The prefix of -1 states no preference.
    ALLOCATOR_PROPERTIES props{20, 5760, 4, -1};
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(&props), S_OK);
    negotiation->Release();
    pin->Release();
}

// The scheduler's line access of the W-series cards: register property 2,
// the W350's 328-byte block and the W series' 96-byte one.
TEST_F(SimCardVendor, WSeriesLinesThroughTheRegisterBlocks)
{
    // Replaces the fixture's cards before the first Props call, so the cached filters belong to
    // the new ones.
    Install("w350 1\nwseries 2\n");
    IKsPropertySet* w350 = Props(L"W350");
    IKsPropertySet* wseries = Props(L"W series");
    ASSERT_TRUE(w350 && wseries);
    // Copies bytes instead of casting the pointer, so an offset needs no alignment.
    auto put = [](std::vector<uint8_t>* b, size_t at, uint32_t v) { memcpy(b->data() + at, &v, 4); };
    auto field = [](const std::vector<uint8_t>& b, size_t at) {
        uint32_t v;
        memcpy(&v, b.data() + at, 4);
        return v;
    };
    DWORD support = 0, returned = 0;
    ASSERT_EQ(w350->QuerySupported(PROPSETID_TVX_REGISTER, 2, &support), S_OK);
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET));
    // W350: enable, set line 23 to 1, read it back.
    std::vector<uint8_t> b(328);
    // The operation code is at offset 24 and its arguments follow. Operation 6 enables the line
    // and has to come before operation 11, which sets it. The same buffer is used for both, so the
    // enable field at 40 stays filled in.
    put(&b, 24, 6);
    put(&b, 40, 1);
    ASSERT_EQ(w350->Set(PROPSETID_TVX_REGISTER, 2, b.data() + 24, 328, b.data(), 328), S_OK);
    put(&b, 24, 11);
    put(&b, 44, 1);
    put(&b, 56, 23);
    put(&b, 60, 23);
    ASSERT_EQ(w350->Set(PROPSETID_TVX_REGISTER, 2, b.data() + 24, 328, b.data(), 328), S_OK);
    std::vector<uint8_t> r(328);
    // The read code is the write code 11, 0x0B, with 0x10000000 added. The Set hands over the
    // request and the Get then fetches the answer at offset 68. The buffer is new, so the 1 found
    // there cannot be left over from the write.
    put(&r, 24, 0x1000000B);
    put(&r, 56, 23);
    put(&r, 60, 23);
    ASSERT_EQ(w350->Set(PROPSETID_TVX_REGISTER, 2, r.data() + 24, 328, r.data(), 328), S_OK);
    ASSERT_EQ(w350->Get(PROPSETID_TVX_REGISTER, 2, r.data() + 24, 328, r.data(), 328, &returned), S_OK);
    EXPECT_EQ(field(r, 68), 1u);
    // 300 bytes are fewer than the block's 328, and the Get is refused.
    EXPECT_EQ(w350->Get(PROPSETID_TVX_REGISTER, 2, r.data() + 24, 300, r.data(), 300, &returned), E_INVALIDARG);
    // W series: line 23 is bank 2, bit 1 (line 17's place).
    std::vector<uint8_t> w(96);
    // The W series uses its own codes and offsets: 9 enables, 14 sets, and the bank is at offset
    // 92. As on the W350, the enable comes first.
    put(&w, 24, 9);
    put(&w, 36, 1);
    put(&w, 44, 1);
    put(&w, 92, 2);
    ASSERT_EQ(wseries->Set(PROPSETID_TVX_REGISTER, 2, w.data() + 24, 96, w.data(), 96), S_OK);
    put(&w, 24, 14);
    // This field is written as a single byte, unlike the 32-bit ones around it.
    w[52] = 1;
    put(&w, 60, 1);
    put(&w, 64, 1);
    ASSERT_EQ(wseries->Set(PROPSETID_TVX_REGISTER, 2, w.data() + 24, 96, w.data(), 96), S_OK);
    std::vector<uint8_t> q(96);
    put(&q, 24, 0x1000000E);
    put(&q, 64, 7);
    put(&q, 92, 2);
    ASSERT_EQ(wseries->Set(PROPSETID_TVX_REGISTER, 2, q.data() + 24, 96, q.data(), 96), S_OK);
    ASSERT_EQ(wseries->Get(PROPSETID_TVX_REGISTER, 2, q.data() + 24, 96, q.data(), 96, &returned), S_OK);
    EXPECT_EQ(field(q, 72) & 2, 2u);
    DWORD code = 0;
    EXPECT_NE(Tool("bus wseries", &code).find("gpio 0x00800000"), std::string::npos);
}

} // namespace
