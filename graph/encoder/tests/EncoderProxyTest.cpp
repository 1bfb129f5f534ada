// The encoder proxy against a fake muxer whose table of slots records every
// call (slot and arguments) and answers each slot with a result of its own.
// The proxy is called through its raw table of slots, so the order of the
// 45 slots is checked, not only the names. The fake muxer and companion are
// class objects of this process.
#include <windows.h>

#include <strmif.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "EncoderProxy.h"

namespace {

#if defined(_WIN64)
#define TVX_THISCALL
#else
// Slots 34 and 44 are called as ordinary C++ members, which on 32-bit Windows take the object in a
// register and not on the stack. On 64-bit there is one convention, so the macro is empty.
#define TVX_THISCALL __attribute__((thiscall))
#endif

// One recorded call. Comparing whole vectors of these checks slot, arguments and order of calls
// together.
struct Call {
    int slot;                   // negative: query of extension -slot
    std::vector<uint32_t> args; // low 32 bits: an int argument's upper half is not defined
    bool operator==(const Call& o) const { return slot == o.slot && args == o.args; }
};

// Lets gtest print a readable log when a comparison fails: the slot in decimal, the arguments in
// hex. The stream goes back to decimal after each one so that later numbers are not affected.
std::ostream& operator<<(std::ostream& out, const Call& c)
{
    out << "{" << c.slot << ":";
    for (uint32_t a : c.args)
        out << " " << std::hex << a << std::dec;
    return out << "}";
}

// A minimal COM object that never deletes itself, since it lives inside the fixture or the fake
// muxer. The count starts at 0, so ref is exactly the number of references others hold.
struct SimpleUnknown : public IUnknown {
    LONG ref = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        // Answers for the companion and the filter with a bare IUnknown table. That suffices
        // because the tests only compare its address and count its references.
        if (iid != IID_IUnknown && iid != IID_IZorirBurnCompanion && iid != IID_IBaseFilter)
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&ref)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&ref)); }
};

// The muxer: a raw table of 43 slots (the settings' 3-32 and the
// extensions' 33-42), one object for all four interfaces.
struct FakeMuxer {
    // Must stay the first member: a COM caller reads the table pointer from the start of the
    // object.
    const void* const* vtbl;
    LONG ref = 0;
    std::vector<Call> log;
    // Clearing an entry makes MuxQuery refuse that interface. Index 0 is unused, so the level
    // itself is the index.
    bool offers[5] = {true, true, true, true, true}; // [level]: 1 settings .. 4 fourth extension
    bool offersFilter = true;
    int driveCount = 2;
    // In the forwarding test proxy slot 6 passes 0x10000600 as the count's address, and writing
    // there would crash.
    bool writesCount = true; // off while slots get made-up pointers
    // Results set by a test for single slots; slots without an entry use the default from Result.
    std::map<int, HRESULT> results;
    SimpleUnknown filter; // the muxer's own filter face

    // The default is a success code that carries the slot number, 0x00770018 for slot 24. A result
    // from the wrong slot is thus noticed, and so is a proxy that flattens results to S_OK.
    HRESULT Result(int slot) const
    {
        auto it = results.find(slot);
        return it != results.end() ? it->second : MAKE_HRESULT(0, 0x77, slot);
    }
};

// Packs any number of arguments into one log entry, in the order they were passed.
template <typename... A> void Record(FakeMuxer* m, int slot, A... a)
{
    m->log.push_back({slot, {uint32_t(uintptr_t(a))...}});
}

// The R templates are generic slots: S is the slot number they log and answer for, the digit in
// the name the number of arguments. The count must be exact, because under 32-bit stdcall the
// callee removes its arguments from the stack.
template <int S> HRESULT STDMETHODCALLTYPE R0(FakeMuxer* m)
{
    Record(m, S);
    return m->Result(S);
}
template <int S> HRESULT STDMETHODCALLTYPE R1(FakeMuxer* m, INT_PTR a)
{
    Record(m, S, a);
    return m->Result(S);
}
template <int S> HRESULT STDMETHODCALLTYPE R2(FakeMuxer* m, INT_PTR a, INT_PTR b)
{
    Record(m, S, a, b);
    return m->Result(S);
}
template <int S> HRESULT STDMETHODCALLTYPE R3(FakeMuxer* m, INT_PTR a, INT_PTR b, INT_PTR c)
{
    Record(m, S, a, b, c);
    return m->Result(S);
}
template <int S> HRESULT STDMETHODCALLTYPE R4(FakeMuxer* m, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d)
{
    Record(m, S, a, b, c, d);
    return m->Result(S);
}
template <int S>
HRESULT STDMETHODCALLTYPE R6(FakeMuxer* m, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e, INT_PTR f)
{
    Record(m, S, a, b, c, d, e, f);
    return m->Result(S);
}
template <int S>
HRESULT STDMETHODCALLTYPE R7(FakeMuxer* m, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e, INT_PTR f, INT_PTR g)
{
    Record(m, S, a, b, c, d, e, f, g);
    return m->Result(S);
}
// Slot 5: the drive count.
HRESULT STDMETHODCALLTYPE DriveCount(FakeMuxer* m, INT_PTR out)
{
    // Logged before the count is written, so the call appears in the log even when the write is
    // switched off.
    Record(m, 5, out);
    if (out && m->writesCount)
        *reinterpret_cast<int*>(out) = m->driveCount;
    return m->Result(5);
}

// The fake's QueryInterface. The filter is a separate object with its own count, so handing it out
// leaves m->ref alone; the settings and the extensions are the muxer itself and share m->ref.
HRESULT STDMETHODCALLTYPE MuxQuery(FakeMuxer* m, REFIID iid, void** out)
{
    *out = nullptr;
    if (iid == IID_IBaseFilter) {
        if (!m->offersFilter)
            return E_NOINTERFACE;
        return m->filter.QueryInterface(iid, out);
    }
    int level = 0;
    if (iid == IID_IUnknown || iid == IID_IZorirMuxSettings)
        level = 1;
    if (iid == IID_IZorirMuxSettings2)
        level = 2;
    if (iid == IID_IZorirMuxSettings3)
        level = 3;
    if (iid == IID_IZorirMuxSettings4)
        level = 4;
    // Only extension queries are logged, as a negative level, and also when the answer will be a
    // refusal. Queries for the settings or the filter leave no trace in the log.
    if (level > 1)
        m->log.push_back({-level, {}});
    // Level 0 is an unknown interface; a known one can still be withheld through offers.
    if (!level || !m->offers[level])
        return E_NOINTERFACE;
    *out = m;
    InterlockedIncrement(&m->ref);
    return S_OK;
}
ULONG STDMETHODCALLTYPE MuxAddRef(FakeMuxer* m)
{
    return ULONG(InterlockedIncrement(&m->ref));
}
ULONG STDMETHODCALLTYPE MuxRelease(FakeMuxer* m)
{
    return ULONG(InterlockedDecrement(&m->ref));
}

// The position in this table is the slot number, so each template number must equal its index.
// Positions 0 to 2 are the IUnknown methods, and 5 is the one slot that writes a result through
// its argument.
const void* const kMuxTable[43] = {
    (void*)MuxQuery, (void*)MuxAddRef, (void*)MuxRelease, (void*)R1<3>,  (void*)R1<4>,  (void*)DriveCount,
    (void*)R2<6>,    (void*)R2<7>,     (void*)R2<8>,      (void*)R1<9>,  (void*)R0<10>, (void*)R1<11>,
    (void*)R1<12>,   (void*)R1<13>,    (void*)R1<14>,     (void*)R1<15>, (void*)R3<16>, (void*)R2<17>,
    (void*)R1<18>,   (void*)R3<19>,    (void*)R3<20>,     (void*)R2<21>, (void*)R1<22>, (void*)R3<23>,
    (void*)R1<24>,   (void*)R1<25>,    (void*)R2<26>,     (void*)R2<27>, (void*)R3<28>, (void*)R3<29>,
    (void*)R2<30>,   (void*)R7<31>,    (void*)R4<32>,     (void*)R4<33>, (void*)R0<34>, (void*)R0<35>,
    (void*)R0<36>,   (void*)R6<37>,    (void*)R2<38>,     (void*)R2<39>, (void*)R2<40>, (void*)R1<41>,
    (void*)R0<42>,
};

// A class object that passes creation to a function the fixture supplies. It is a fixture member,
// so its reference counts are constants and it never frees itself.
class Factory : public IClassFactory {
public:
    std::function<HRESULT(REFIID, void**)> create;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        *out = nullptr;
        return outer ? CLASS_E_NOAGGREGATION : create(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Raw slot calls.
template <typename... A> HRESULT CallSlot(void* object, int slot, A... a)
{
    using Fn = HRESULT(STDMETHODCALLTYPE*)(void*, A...);
    // Reads the table from the first pointer of the object and calls the entry with the argument
    // types exactly as passed. Integers therefore go in as INT_PTR, so that the full pointer width
    // is defined.
    return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot])(object, a...);
}

// Calls a slot that returns a pointer and does not use the COM calling convention. withFlags
// selects the signature with one extra argument; without it, flags is not passed on.
void* PlainSlot(void* object, int slot, unsigned int flags, bool withFlags)
{
    if (withFlags) {
        using Fn = void*(TVX_THISCALL*)(void*, unsigned int);
        return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot])(object, flags);
    }
    using Fn = void*(TVX_THISCALL*)(void*);
    return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot])(object);
}

// Calls proxy slot `slot` with n pointer-sized arguments.
HRESULT CallWith(void* p, int slot, const std::vector<INT_PTR>& a)
{
    // A case is needed for each argument count used in the forwarding table: 0 to 4, and 6.
    // Another count is reported as a failure, not called with a wrong shape.
    switch (a.size()) {
    case 0: return CallSlot(p, slot);
    case 1: return CallSlot(p, slot, a[0]);
    case 2: return CallSlot(p, slot, a[0], a[1]);
    case 3: return CallSlot(p, slot, a[0], a[1], a[2]);
    case 4: return CallSlot(p, slot, a[0], a[1], a[2], a[3]);
    case 6: return CallSlot(p, slot, a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    ADD_FAILURE() << "no call shape for " << a.size() << " arguments";
    return E_UNEXPECTED;
}

class EncoderProxyTest : public testing::Test {
protected:
    // COM must be initialised on this thread before the class objects can be registered. From then
    // on, creating the muxer or the companion by class id in this process reaches the fakes.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        muxer.vtbl = kMuxTable;
        // muxerAvailable is read when an object is created, not here, so a test can still switch
        // it off before it makes the proxy.
        muxerFactory.create = [this](REFIID iid, void** out) {
            if (!muxerAvailable)
                return REGDB_E_CLASSNOTREG;
            return MuxQuery(&muxer, iid, out);
        };
        companionFactory.create = [this](REFIID iid, void** out) {
            if (!muxerAvailable)
                return REGDB_E_CLASSNOTREG;
            return companion.QueryInterface(iid, out);
        };
        ASSERT_EQ(CoRegisterClassObject(CLSID_ZorirMpegMuxer, &muxerFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &muxerCookie),
                  S_OK);
        ASSERT_EQ(CoRegisterClassObject(CLSID_ZorirBurnCompanion, &companionFactory, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &companionCookie),
                  S_OK);
    }
    void TearDown() override
    {
        // The class objects are withdrawn while COM is still running and before the factories,
        // which are members of the fixture, are destroyed.
        CoRevokeClassObject(muxerCookie);
        CoRevokeClassObject(companionCookie);
        CoUninitialize();
    }

    // Returns a proxy whose one reference belongs to the caller. The log is cleared so that tests
    // see only the calls they cause themselves, not those made while the proxy is created.
    ITvixEncoderConfig* Make()
    {
        ITvixEncoderConfig* proxy = nullptr;
        EXPECT_EQ(CreateEncoderProxy(&proxy), S_OK);
        muxer.log.clear();
        return proxy;
    }

    bool muxerAvailable = true;
    FakeMuxer muxer;
    SimpleUnknown companion;
    Factory muxerFactory, companionFactory;
    DWORD muxerCookie = 0, companionCookie = 0;
};

// One expectation of the forwarding test: a call to proxy slot `slot` with `args` arguments must
// reach muxer slot `target`. The two numbers often differ, for example proxy 5 to muxer 24.
struct Row {
    int slot;      // proxy slot
    int target;    // muxer slot
    int args;      // count
    int extension; // 0 settings, else the extension queried first
};

// Every forwarding slot: proxy slot, muxer slot, argument count, extension.
const Row kForwards[] = {
    {3, 3, 1, 0},   {4, 4, 1, 0},   {5, 24, 1, 0},  {6, 5, 1, 0},   {7, 6, 2, 0},   {8, 7, 2, 0},
    {9, 8, 2, 0},   {10, 21, 2, 0}, {12, 9, 1, 0},  {13, 10, 0, 0}, {14, 11, 1, 0}, {15, 12, 1, 0},
    {16, 13, 1, 0}, {17, 14, 1, 0}, {18, 15, 1, 0}, {19, 22, 1, 0}, {20, 23, 3, 0}, {21, 25, 1, 0},
    {22, 26, 2, 0}, {23, 27, 2, 0}, {24, 28, 3, 0}, {25, 29, 3, 0}, {26, 30, 2, 0}, {27, 16, 3, 0},
    {29, 17, 2, 0}, {30, 18, 1, 0}, {31, 19, 3, 0}, {32, 32, 4, 0}, {33, 20, 3, 0}, {35, 33, 4, 2},
    {37, 37, 6, 3}, {38, 38, 2, 4}, {39, 39, 2, 4}, {40, 40, 2, 4}, {41, 41, 1, 4}, {42, 42, 0, 4},
};

// Makes values that are unique per slot and position, so a swapped or dropped argument shows. Slot
// 7 with two arguments gets 0x10000700 and 0x10000701. They are not valid pointers and must not be
// dereferenced.
std::vector<INT_PTR> ArgsFor(int slot, int n)
{
    std::vector<INT_PTR> args;
    for (int i = 0; i < n; ++i)
        args.push_back(INT_PTR(0x10000000 + slot * 0x100 + i));
    return args;
}

// Reduces the arguments to the form Record stores, so both sides of the comparison hold 32-bit
// values.
std::vector<uint32_t> Low(const std::vector<INT_PTR>& args)
{
    std::vector<uint32_t> low;
    for (INT_PTR a : args)
        low.push_back(uint32_t(uintptr_t(a)));
    return low;
}

TEST_F(EncoderProxyTest, EverySlotReachesItsMuxerSlotWithItsArgumentsAndResult)
{
    ITvixEncoderConfig* proxy = Make();
    ASSERT_NE(proxy, nullptr);
    // The proxy holds one reference on the muxer for its whole life; the loop checks that calls
    // leave the count there.
    const LONG held = muxer.ref;
    EXPECT_EQ(held, 1);
    // The loop passes made-up pointers, one of them to the slot that would otherwise write the
    // drive count.
    muxer.writesCount = false;
    for (const Row& row : kForwards) {
        SCOPED_TRACE(row.slot);
        muxer.log.clear();
        const std::vector<INT_PTR> args = ArgsFor(row.slot, row.args);
        EXPECT_EQ(CallWith(proxy, row.slot, args), muxer.Result(row.target));
        std::vector<Call> want;
        // For slot 35 the expected log is the query for extension 2, then muxer slot 33 with the
        // four arguments. Slots with extension 0 go straight to the settings, with no query.
        if (row.extension)
            want.push_back({-row.extension, {}});
        want.push_back({row.target, Low(args)});
        EXPECT_EQ(muxer.log, want);
        EXPECT_EQ(muxer.ref, held); // an extension is released again
    }

    // 28: the companion goes to the muxer after the name.
    muxer.writesCount = true;
    muxer.log.clear();
    const char name[] = "disc.iso";
    // The caller passes six arguments and the muxer receives seven: the proxy inserts its
    // companion between the name and 0xD4.
    EXPECT_EQ(CallSlot(proxy, 28, INT_PTR(0xA1), INT_PTR(0xB2), INT_PTR(0xC3), name, INT_PTR(0xD4), INT_PTR(0xE5)),
              muxer.Result(31));
    const std::vector<Call> want28 = {
        {31, {0xA1, 0xB2, 0xC3, uint32_t(uintptr_t(name)), uint32_t(uintptr_t(&companion)), 0xD4, 0xE5}}};
    EXPECT_EQ(muxer.log, want28);

    // 11: slot 3 with the mode, then slot 6 (the muxer's 5) with the count.
    muxer.log.clear();
    // A start value the fake never writes, so the 2 below must have come from the muxer.
    int count = -5;
    EXPECT_EQ(CallSlot(proxy, 11, INT_PTR(4), &count), muxer.Result(5));
    EXPECT_EQ(count, 2);
    // The caller's own pointer is handed to the muxer, so the count is written directly and not
    // through a copy in the proxy.
    const std::vector<Call> want11 = {{3, {4}}, {5, {uint32_t(uintptr_t(&count))}}};
    EXPECT_EQ(muxer.log, want11);

    // 34: the settings themselves, no reference taken.
    EXPECT_EQ(PlainSlot(proxy, 34, 0, false), static_cast<void*>(&muxer));
    // The same method through the C++ interface, which ties the declared name to slot 34.
    EXPECT_EQ(proxy->GetMuxerSettings(), reinterpret_cast<IZorirMuxSettings*>(&muxer));
    EXPECT_EQ(muxer.ref, held);
    proxy->Release();
}

TEST_F(EncoderProxyTest, AnswersItsFiveIdsAndTheMuxersFilter)
{
    ITvixEncoderConfig* proxy = Make();
    // Each successful query adds a reference, so the loop releases it at once; the last line of
    // the test relies on the count being back at 1.
    for (REFIID iid : {IID_IUnknown, IID_ITvixEncoderConfig, IID_ITvixEncoderConfig2, IID_ITvixEncoderConfig3,
                       IID_ITvixEncoderConfig4, IID_ITvixEncoderSettings}) {
        void* out = nullptr;
        EXPECT_EQ(proxy->QueryInterface(iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<void*>(proxy));
        if (out)
            proxy->Release();
    }
    void* filter = nullptr;
    EXPECT_EQ(proxy->QueryInterface(IID_IBaseFilter, &filter), S_OK);
    EXPECT_EQ(filter, static_cast<void*>(&muxer.filter));
    // The reference was taken on the filter object itself, so the caller releases the filter and
    // not the proxy.
    EXPECT_EQ(muxer.filter.ref, 1);
    muxer.filter.Release();
    void* other = reinterpret_cast<void*>(1);
    // The muxer's settings interface is not passed through, although the muxer offers it. The out
    // pointer starts non-null to show that a refusal clears it.
    EXPECT_EQ(proxy->QueryInterface(IID_IZorirMuxSettings, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // A count of 0 shows that neither the successful queries nor the refused one left a reference
    // behind.
    EXPECT_EQ(proxy->Release(), 0u);
}

TEST_F(EncoderProxyTest, WithoutAMuxerOnlyItsOwnSlotsWork)
{
    // Set before Make, because the muxer is looked up when the proxy is created. Creation itself
    // still succeeds, which Make checks.
    muxerAvailable = false;
    ITvixEncoderConfig* proxy = Make();
    ASSERT_NE(proxy, nullptr);
    void* filter = reinterpret_cast<void*>(1);
    EXPECT_EQ(proxy->QueryInterface(IID_IBaseFilter, &filter), E_NOINTERFACE);
    EXPECT_EQ(filter, nullptr);
    for (const Row& row : kForwards) {
        SCOPED_TRACE(row.slot);
        // With no muxer the slots fail before using their arguments, so the made-up pointers do no
        // harm.
        EXPECT_EQ(CallWith(proxy, row.slot, ArgsFor(row.slot, row.args)), E_NOINTERFACE);
    }
    int count = 3;
    EXPECT_EQ(CallSlot(proxy, 11, INT_PTR(1), &count), E_NOINTERFACE);
    EXPECT_EQ(CallSlot(proxy, 28, INT_PTR(0), INT_PTR(0), INT_PTR(0), "x", INT_PTR(0), INT_PTR(0)), E_NOINTERFACE);
    EXPECT_TRUE(muxer.log.empty());

    // CallSlot treats any result as an HRESULT, so the reference counts arrive as plain numbers: 2
    // after the AddRef, 1 after the Release.
    EXPECT_EQ(CallSlot(proxy, 1), 2); // AddRef
    EXPECT_EQ(CallSlot(proxy, 2), 1); // Release
    EXPECT_EQ(PlainSlot(proxy, 34, 0, false), nullptr);
    int value = 0;
    EXPECT_EQ(CallSlot(proxy, 43, &value), S_OK);
    // The loop above did call slots 38 and 39 with values, yet the starting value of -1 is
    // unchanged.
    EXPECT_EQ(value, -1); // 38 kept nothing without a muxer
    proxy->Release();
}

TEST_F(EncoderProxyTest, OutputNameFlag)
{
    ITvixEncoderConfig* proxy = Make();
    // A new proxy starts with the flag at 1, before any output name has been given.
    EXPECT_EQ(CallSlot(proxy, 36), 1);
    struct Step {
        int slot;
        const char* name;
        int clear;
    };
    // The steps run on one proxy and build on each other. The expected values alternate 0, 1, 0,
    // 1, 0, 1, so each step has to change the flag and none can pass by leaving it alone. Slot 27
    // takes no name and sets the flag back to 1.
    const Step steps[] = {{28, "track.mpg", 0}, {28, "", 1},  {28, "again", 0},
                          {27, nullptr, 1},     {28, "x", 0}, {28, nullptr, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.slot);
        // The two slots take different numbers of arguments, six and three, so each needs its own
        // call.
        if (s.slot == 28)
            CallSlot(proxy, 28, INT_PTR(0), INT_PTR(0), INT_PTR(0), s.name, INT_PTR(0), INT_PTR(0));
        else
            CallSlot(proxy, 27, INT_PTR(0), INT_PTR(0), INT_PTR(0));
        EXPECT_EQ(CallSlot(proxy, 36), s.clear);
    }
    proxy->Release();
}

TEST_F(EncoderProxyTest, ModeAndDriveCountChecksTheCount)
{
    ITvixEncoderConfig* proxy = Make();
    int count = 7;
    muxer.driveCount = 0;
    // Both muxer calls succeed here; it is the count of 0 that turns the result into E_FAIL. The
    // caller still gets the count.
    EXPECT_EQ(proxy->SetModeAndCountDrives(1, &count), E_FAIL);
    EXPECT_EQ(count, 0);
    muxer.driveCount = 1;
    // One drive is enough, and then the muxer's own success code comes back, not a plain S_OK.
    EXPECT_EQ(proxy->SetModeAndCountDrives(1, &count), muxer.Result(5));
    // The first failure comes back and the count is not asked.
    muxer.results[3] = E_ACCESSDENIED;
    muxer.log.clear();
    EXPECT_EQ(proxy->SetModeAndCountDrives(1, &count), E_ACCESSDENIED);
    // The one entry is slot 3; slot 5 was not reached.
    EXPECT_EQ(muxer.log.size(), 1u);
    // Slot 3 has to succeed again, otherwise the failure set for slot 5 would never be reached.
    muxer.results.erase(3);
    muxer.results[5] = E_INVALIDARG;
    EXPECT_EQ(proxy->SetModeAndCountDrives(1, &count), E_INVALIDARG);
    proxy->Release();
}

TEST_F(EncoderProxyTest, ImageModeIsKeptWithoutTheFourthExtension)
{
    // The settings are still available and only the fourth extension is refused, unlike in the
    // test without any muxer, where the value stays at -1.
    muxer.offers[4] = false;
    ITvixEncoderConfig* proxy = Make();
    int value = 0;
    EXPECT_EQ(proxy->GetImageMode(&value), S_OK);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(proxy->SetImageFile("C:\\disc.iso", 2), E_NOINTERFACE);
    // The mode is stored although the call reported failure, so a caller can read it back even
    // when the muxer cannot take it.
    EXPECT_EQ(proxy->GetImageMode(&value), S_OK);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(proxy->Call39(0, 5), E_NOINTERFACE);
    // Read through the raw slot this time. The second argument of Call39 has replaced the 2 from
    // SetImageFile, so both calls store to the same value.
    EXPECT_EQ(CallSlot(proxy, 43, &value), S_OK);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(proxy->CommitImage(), E_NOINTERFACE);
    // The refused extension queries left the proxy's single reference on the muxer as it was.
    EXPECT_EQ(muxer.ref, 1);
    proxy->Release();
}

TEST_F(EncoderProxyTest, LastReleaseFreesItAndItsReferences)
{
    ITvixEncoderConfig* proxy = Make();
    // One reference each on the muxer and the companion, taken when the proxy was created and held
    // until its last release.
    EXPECT_EQ(muxer.ref, 1);
    EXPECT_EQ(companion.ref, 1);
    EXPECT_EQ(proxy->AddRef(), 2u);
    EXPECT_EQ(proxy->Release(), 1u);
    // Dropping a reference that is not the last one must not let go of the muxer.
    EXPECT_EQ(muxer.ref, 1);
    EXPECT_EQ(proxy->Release(), 0u);
    EXPECT_EQ(muxer.ref, 0);
    EXPECT_EQ(companion.ref, 0);
}

TEST_F(EncoderProxyTest, DestroyWithoutTheFreeBitOnlyReleases)
{
    // A proxy in storage of the test's own: slot 44 with flags 0 must not
    // free it.
    alignas(CEncoderProxy) unsigned char storage[sizeof(CEncoderProxy)];
    // Constructed in place, not through CreateEncoderProxy. The constructor alone already takes
    // the references, as the next line shows.
    auto* proxy = new (storage) CEncoderProxy();
    EXPECT_EQ(muxer.ref, 1);
    // The slot returns the object's address. With flags 0 it gives back both references but must
    // not free the memory, which is on this test's stack and not on the heap.
    EXPECT_EQ(PlainSlot(static_cast<ITvixEncoderConfig*>(proxy), 44, 0, true), static_cast<void*>(proxy));
    EXPECT_EQ(muxer.ref, 0);
    EXPECT_EQ(companion.ref, 0);
    EXPECT_EQ(proxy->GetMuxerSettings(), nullptr);
}

// Burn workers take and drop references on their own threads.
TEST_F(EncoderProxyTest, CountChangesAtomically)
{
    ITvixEncoderConfig* proxy = Make();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([proxy] {
            // Four threads make 800,000 pairs in all. The test's own reference keeps the count at
            // 1 or more throughout, so the proxy cannot be freed while they run.
            for (int i = 0; i < 200000; ++i) {
                proxy->AddRef();
                proxy->Release();
            }
        });
    for (auto& w : workers)
        w.join();
    // Exactly 2 means that no change was lost. With a plain increment two threads could read the
    // same old value, and the count would drift away from 1.
    EXPECT_EQ(proxy->AddRef(), 2u);
    EXPECT_EQ(proxy->Release(), 1u);
    EXPECT_EQ(muxer.ref, 1);
    EXPECT_EQ(proxy->Release(), 0u);
    EXPECT_EQ(muxer.ref, 0);
}

// A null out pointer is refused with E_POINTER. This test has no fixture, so COM is not
// initialised and no fakes are registered for it.
TEST(CreateEncoderProxy, RefusesAMissingOut)
{
    EXPECT_EQ(CreateEncoderProxy(nullptr), E_POINTER);
}

} // namespace
