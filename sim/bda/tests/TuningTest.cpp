// The system tuning-space container (kept in the prefix's registry across
// processes), tuning spaces, locators and tune requests.
#include <windows.h>
#include <tuner.h>

#include <gtest/gtest.h>

#include <string>

#include "SimCom.h"
#include "TvxBdaIds.h"

namespace {

typedef HRESULT(STDAPICALLTYPE* ServerCall)();

// Registers the simulation's classes once, before the first test. The tests here and the helper
// process both create their objects by class id, so neither works until DllRegisterServer has run.
// If an ASSERT here fails, the tests have no server to rely on.
class Server : public ::testing::Environment {
public:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        HMODULE module = LoadLibraryW(L"TelvixSimBda.dll");
        ASSERT_NE(module, nullptr);
        auto reg = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
    }
    void TearDown() override { CoUninitialize(); }
};
::testing::Environment* const g_server = ::testing::AddGlobalTestEnvironment(new Server);

// Records a failure but does not stop the test, as EXPECT does not return. Callers therefore check
// the pointer themselves before using it.
template <class T> T* Create(REFCLSID clsid)
{
    T* p = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), reinterpret_cast<void**>(&p)), S_OK);
    return p;
}

// Runs the helper; its exit code.
DWORD Helper(const char* command, const std::string& name)
{
    // The name is not quoted, so it must not contain spaces or the helper would see more than its
    // two arguments. UniqueName gives none.
    std::string line = "sim_tuning_space_helper.exe " + std::string(command) + " " + name;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 99;
    WaitForSingleObject(pi.hProcess, 30000);
    // 98 and 99 lie outside the helper's own codes of 0 to 3, so a process that did not start, or
    // whose code could not be read, is not mistaken for an answer.
    DWORD code = 98;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

// Owns a BSTR for one scope. Each char is widened as it stands, which is right for the plain ASCII
// names used here.
struct Bstr {
    explicit Bstr(const std::string& s) : b(SysAllocString(std::wstring(s.begin(), s.end()).c_str())) {}
    ~Bstr() { SysFreeString(b); }
    BSTR b;
};

// Borrows the string rather than copying it. The Bstr must outlive the VARIANT, and nobody may
// call VariantClear on it, or the string would be freed twice.
VARIANT NameIndex(const Bstr& name)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = name.b;
    return v;
}

// The store outlives the test process, so the process id keeps the names of one run apart from
// leftovers of another: "Persist" in process 4242 gives TvxSimTest_Persist_4242.
std::string UniqueName(const char* what)
{
    return std::string("TvxSimTest_") + what + "_" + std::to_string(GetCurrentProcessId());
}

// The helper writes the space and this process reads it, so the values can only have come through
// the shared store. Removal is then checked the other way round, with the helper looking for a
// name this process took out.
TEST(SimTuningSpaces, ContainerKeepsASpaceAcrossProcesses)
{
    const std::string name = UniqueName("Persist");
    const Bstr bname(name);
    ASSERT_EQ(Helper("add", name), 0u);
    auto* container = Create<ITuningSpaceContainer>(TVX_CLSID_SystemTuningSpaces);
    ASSERT_NE(container, nullptr);
    ITuningSpace* space = nullptr;
    ASSERT_EQ(container->get_Item(NameIndex(bname), &space), S_OK);
    // What the other process set comes back, locator and all.
    auto* dvb = Query<IDVBTuningSpace2>(space);
    ASSERT_NE(dvb, nullptr);
    DVBSystemType system;
    dvb->get_SystemType(&system);
    EXPECT_EQ(system, DVB_Terrestrial);
    GUID type;
    dvb->get__NetworkType(&type);
    EXPECT_TRUE(IsEqualGUID(type, TVX_CLSID_DVBTNetworkProvider));
    ILocator* locator = nullptr;
    ASSERT_EQ(space->get_DefaultLocator(&locator), S_OK);
    // Starts at a value other than the expected one, so a getter that wrote nothing would fail the
    // check.
    LONG frequency = 0;
    locator->get_CarrierFrequency(&frequency);
    EXPECT_EQ(frequency, 593000);
    EXPECT_NE(Query<IDVBTLocator>(locator), nullptr);
    locator->Release();
    dvb->Release();
    // A second space of that name is refused; the first stays once.
    EXPECT_EQ(container->Add(space, nullptr), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    space->Release();
    // Removed here, gone there.
    EXPECT_EQ(container->Remove(NameIndex(bname)), S_OK);
    // Code 1 means that the helper opened the container and did not find the name. A helper that
    // could not create the container would return 3 and fail here.
    EXPECT_EQ(Helper("has", name), 1u);
    EXPECT_EQ(container->get_Item(NameIndex(bname), &space), E_INVALIDARG);
    container->Release();
}

TEST(SimTuningSpaces, AddTakesTheAskedIdEnumeratesAndClonesApart)
{
    const std::string name = UniqueName("Add");
    const Bstr bname(name);
    auto* container = Create<ITuningSpaceContainer>(TVX_CLSID_SystemTuningSpaces);
    auto* space = Create<IDVBSTuningSpace>(TVX_CLSID_DVBSTuningSpace);
    ASSERT_TRUE(container && space);
    space->put_UniqueName(bname.b);
    space->put_LowOscillator(9750000);
    LONG count = 0;
    container->get_Count(&count);
    // A free id asked for is the one given (the graphs ask for count + 1).
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    // Lies well above the ids handed out in sequence. With a count of 2 this asks for 1002,
    // whereas the container's own choice after ids 1 and 2 would be 3, so the checks below show
    // that the request was followed.
    index.lVal = count + 1000;
    ASSERT_EQ(container->Add(space, &index), S_OK);
    EXPECT_EQ(index.vt, VT_I4);
    EXPECT_EQ(index.lVal, count + 1000);
    LONG id = 0;
    // Passes the object that was added, not one read back; FindID recognises it by its unique
    // name.
    EXPECT_EQ(container->FindID(space, &id), S_OK);
    EXPECT_EQ(id, count + 1000);
    LONG after = 0;
    container->get_Count(&after);
    EXPECT_EQ(after, count + 1);
    // One Next call fetches them all, as the graphs fetch them.
    IEnumTuningSpaces* e = nullptr;
    ASSERT_EQ(container->get_EnumTuningSpaces(&e), S_OK);
    // One slot more than there are spaces. With four stored, five are asked for and four come back
    // with S_FALSE, which shows that the list ended there and was not merely cut off by the count.
    std::vector<ITuningSpace*> all(after + 1, nullptr);
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(after + 1, all.data(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, static_cast<ULONG>(after));
    bool found = false;
    for (ULONG i = 0; i < fetched; ++i) {
        BSTR unique = nullptr;
        all[i]->get_UniqueName(&unique);
        // The store may hold spaces from elsewhere, so only the one added above is examined.
        if (unique && name == std::string(unique, unique + SysStringLen(unique))) {
            ITuningSpace* clone = nullptr;
            ASSERT_EQ(all[i]->Clone(&clone), S_OK);
            auto* dvbs = Query<IDVBSTuningSpace>(clone);
            ASSERT_NE(dvbs, nullptr);
            LONG low = 0;
            dvbs->get_LowOscillator(&low);
            EXPECT_EQ(low, 9750000);
            // Changing the clone and then reading the original again shows that the two share no
            // values.
            dvbs->put_LowOscillator(10600000);
            auto* original = Query<IDVBSTuningSpace>(all[i]);
            ASSERT_NE(original, nullptr);
            original->get_LowOscillator(&low);
            EXPECT_EQ(low, 9750000); // the clone is a copy
            original->Release();
            dvbs->Release();
            clone->Release();
            found = true;
        }
        SysFreeString(unique);
        all[i]->Release();
    }
    EXPECT_TRUE(found);
    e->Release();
    // Takes the space out of the persistent store again, so that it does not stay for later runs.
    EXPECT_EQ(container->Remove(NameIndex(bname)), S_OK);
    space->Release();
    container->Release();
}

// Runs the same steps for DVB-T, DVB-S and ATSC: the locator answers its own interface and refuses
// another kind's, the space makes a tune request of the right type, and cloning that request
// copies its locator.
TEST(SimTuningSpaces, RequestsAndLocatorsOfEachKind)
{
    const struct {
        const GUID* space;
        const GUID* locator;
        REFIID request;
        REFIID locatorIid;
        // A locator interface of another kind, which this kind's locator must refuse.
        REFIID foreign;
    } kinds[] = {
        {&TVX_CLSID_DVBTuningSpace, &TVX_CLSID_DVBTLocator, __uuidof(IDVBTuneRequest), __uuidof(IDVBTLocator),
         __uuidof(IDVBSLocator)},
        {&TVX_CLSID_DVBSTuningSpace, &TVX_CLSID_DVBSLocator, __uuidof(IDVBTuneRequest), __uuidof(IDVBSLocator),
         __uuidof(IATSCLocator)},
        {&TVX_CLSID_ATSCTuningSpace, &TVX_CLSID_ATSCLocator, __uuidof(IATSCChannelTuneRequest), __uuidof(IATSCLocator),
         __uuidof(IDVBTLocator)},
    };
    for (const auto& k : kinds) {
        auto* space = Create<ITuningSpace>(*k.space);
        auto* locator = Create<ILocator>(*k.locator);
        ASSERT_TRUE(space && locator);
        void* p = nullptr;
        EXPECT_EQ(locator->QueryInterface(k.locatorIid, &p), S_OK);
        if (p)
            static_cast<IUnknown*>(p)->Release();
        EXPECT_EQ(locator->QueryInterface(k.foreign, &p), E_NOINTERFACE);
        locator->put_CarrierFrequency(474000);
        locator->put_SymbolRate(27500);
        ITuneRequest* request = nullptr;
        ASSERT_EQ(space->CreateTuneRequest(&request), S_OK);
        // Cleared so that the release below depends on this query alone and not on an earlier
        // pointer.
        p = nullptr;
        EXPECT_EQ(request->QueryInterface(k.request, &p), S_OK);
        if (p)
            static_cast<IUnknown*>(p)->Release();
        // The frequency and symbol rate were set before this call, so they must be in the request
        // when it is cloned below.
        EXPECT_EQ(request->put_Locator(locator), S_OK);
        ITuneRequest* copy = nullptr;
        ASSERT_EQ(request->Clone(&copy), S_OK);
        ILocator* copied = nullptr;
        ASSERT_EQ(copy->get_Locator(&copied), S_OK);
        EXPECT_NE(copied, locator); // a copy, not the same object
        LONG value = 0;
        copied->get_CarrierFrequency(&value);
        EXPECT_EQ(value, 474000);
        copied->get_SymbolRate(&value);
        EXPECT_EQ(value, 27500);
        ITuningSpace* owner = nullptr;
        // Only checks that the copy still has a tuning space; its values are not compared.
        EXPECT_EQ(copy->get_TuningSpace(&owner), S_OK);
        EXPECT_NE(owner, nullptr);
        if (owner)
            owner->Release();
        copied->Release();
        copy->Release();
        request->Release();
        locator->Release();
        space->Release();
    }
    // A DVB tune request starts with no service and no stream ids.
    auto* space = Create<ITuningSpace>(TVX_CLSID_DVBTuningSpace);
    ITuneRequest* request = nullptr;
    space->CreateTuneRequest(&request);
    auto* dvb = Query<IDVBTuneRequest>(request);
    // Set to 0 so that the -1 expected below has to come from the request itself.
    LONG sid = 0, onid = 0;
    dvb->get_SID(&sid);
    dvb->get_ONID(&onid);
    EXPECT_EQ(sid, -1);
    EXPECT_EQ(onid, -1);
    dvb->Release();
    request->Release();
    space->Release();
}

} // namespace
