// The graph factory over the simulated cards: every family's device gives
// its manager, or none with 0x10000100 while that manager is not built;
// names, path fragments and the dual card's exact names decide; a failing
// Open takes the manager down again.
#include "SimCardsTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

#include "DShowDeviceList.h"
#include "GraphFactory.h"
#include "DualDigitalGraphManager.h"
#include "HybridGraphManager.h"
#include "GraphManager.h"
#include "LastError.h"
#include "PlaybackGraphManager.h"

namespace {

// What a test creation function made and was asked.
struct Made {
    int32_t type;
    BOOL primary;
    std::string openedName; // FriendlyName of the device entry Open got
    std::string openedPath;
};
std::vector<Made> g_made;
int g_destroyed = 0;
bool g_failOpen = false;

class CFakeManager : public CGraphManager {
public:
    CFakeManager(int32_t type, BOOL primary) { g_made.push_back({type, primary, "", ""}); }
    ~CFakeManager() override { ++g_destroyed; }
    int Open(void* pArg) override
    {
        const CDeviceEntry* entry = static_cast<const CDeviceEntry*>(pArg);
        if (entry) {
            char text[DEVICE_NAME_CHARS];
            DeviceNameToAnsi(entry->m_szFriendlyName, text, sizeof text);
            g_made.back().openedName = text;
            DeviceNameToAnsi(entry->m_szDisplayName, text, sizeof text);
            g_made.back().openedPath = text;
        }
        return g_failOpen ? 0 : 1;
    }
    int SetGraphMode(int32_t) override { return 0; }
    int32_t GetStatus() override { return 0; }
    int AcquireInterfaces() override { return 0; }
    void ReleaseInterfaces() override {}
};

CGraphManager* MakeFake(int32_t type, BOOL primary)
{
    return new CFakeManager(type, primary);
}

// Every type of the model table, and the two the factory alone knows.
const int32_t kAllTypes[] = {102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 120,
                             121, 122, 123, 124, 125, 201, 202, 203, 204, 206, 2000};

class GraphFactoryTest : public SimCardsTest {
protected:
    void SetUp() override
    {
        SimCardsTest::SetUp();
        g_made.clear();
        g_destroyed = 0;
        g_failOpen = false;
        g_LastError.Clear();
        CGraphFactory::s_dwDestroyWaitMs = 0;
    }
    void TearDown() override
    {
        for (int32_t type : kAllTypes)
            CGraphFactory::SetCreator(type, nullptr);
        CGraphFactory::s_dwDestroyWaitMs = 1000;
        SimCardsTest::TearDown();
    }
    static void FakeEveryType()
    {
        for (int32_t type : kAllTypes)
            ASSERT_EQ(CGraphFactory::SetCreator(type, MakeFake), 1) << type;
    }
    CGraphManager* Create(CGraphFactory& factory, const char* name, const char* fragment = nullptr, int index = 4)
    {
        return factory.CreateGraph({index, name, 0, fragment});
    }
};

// The shipped card set: one card of every family.
TEST_F(GraphFactoryTest, EveryFamilyGivesItsManagerOrAClearFailure)
{
    std::string error;
    ASSERT_TRUE(SimInstallCardFile("sim\\cards\\all.txt", &error)) << error;
    const struct {
        const char* name;
        int32_t type;
    } devices[] = {
        {"Zentavo TV Capture", 201},
        {"Zentavo DVB-T Capture", 202},
        {"Zentavo Hybrid A+DVB-T Capture", 206},
        {"Zentavo Dual A+DVB-T Capture", 204},
        {"Zentavo Dual A+DVB-T Digital Capture", 204},
        {"Zentavo BDA Analog Capture", 104},
        {"Zentavo K310 BDA Analog Capture", 105},
        {"Zentavo W series Video Capture", 107},
        {"Zentavo TV W350 Capture", 107},
        {"Zentavo M630 Video Capture", 109},
        {"Zentavo DVB-S Capture", 203},
        {"Zentavo 4417x Video Capture", 124},
        {"Telvix Zentavo R410 DVB-T Video Capture 1", 122},
        {"Telvix Zentavo R410 DVB-T Video Capture 2", 122},
        {"Zentavo Pulse", 102},
        {"Zentavo Q660/Q760 Capture", 106},
        {"Zentavo Q4610 Capture", 110},
        {"Zentavo Q5040 Capture", 111},
        {"Zentavo DVB Q4810", 103},
        {"Zentavo Q5 BDA Capture", 108},
        {"Zentavo Q270 BDA Digital Capture", 123},
        {"Zentavo TV Q120", 125},
    };
    CGraphFactory factory(3);
    CModelDeviceList* list = nullptr;
    EXPECT_GT(factory.GetCaptureDevices(&list), 0);
    ASSERT_NE(list, nullptr);

    // The table as it is: the hybrid card's types get the hybrid manager
    // (the hybrid card itself opens), the dual card's digital device its
    // digital manager (which cannot build its chain in this prefix, without
    // the digital stand-ins); every family whose manager is not built yet
    // fails clearly and constructs nothing.
    for (const auto& d : devices) {
        g_LastError.Clear();
        CGraphManager* manager = Create(factory, d.name);
        if (std::strcmp(d.name, "Zentavo Dual A+DVB-T Digital Capture") == 0) {
            if (manager) {
                EXPECT_NE(dynamic_cast<CDualDigitalGraphManager*>(manager), nullptr);
                EXPECT_EQ(factory.DestroyGraph(manager), 1);
            } else {
                EXPECT_NE(g_LastError.GetError(), LASTERR_FACTORY_NO_MANAGER) << d.name;
            }
            continue;
        }
        const bool hybrid = d.type == 104 || d.type == 105 || d.type == 201 || d.type == 202 || d.type == 206;
        if (!hybrid) {
            EXPECT_EQ(manager, nullptr) << d.name;
            EXPECT_EQ(g_LastError.GetError(), LASTERR_FACTORY_NO_MANAGER) << d.name;
            continue;
        }
        if (d.type == 206) {
            EXPECT_NE(manager, nullptr) << d.name << " error " << std::hex << g_LastError.GetError();
        }
        if (manager) {
            EXPECT_NE(dynamic_cast<CHybridGraphManager*>(manager), nullptr) << d.name;
            EXPECT_EQ(factory.DestroyGraph(manager), 1);
        } else {
            EXPECT_NE(g_LastError.GetError(), LASTERR_FACTORY_NO_MANAGER) << d.name;
        }
    }
    EXPECT_TRUE(g_made.empty());

    // With a creation function for every type, each device reaches the
    // type of its model, opened on its own device entry.
    FakeEveryType();
    for (const auto& d : devices) {
        g_made.clear();
        CGraphManager* manager = Create(factory, d.name, nullptr, 7);
        ASSERT_NE(manager, nullptr) << d.name;
        ASSERT_EQ(g_made.size(), 1u);
        EXPECT_EQ(g_made[0].type, d.type) << d.name;
        EXPECT_EQ(g_made[0].openedName.rfind(d.name, 0), 0u) << d.name;
        EXPECT_EQ(manager->GetDeviceIndex(), 7);
        if (d.type == 109) {
            EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
        }
        EXPECT_EQ(factory.DestroyGraph(manager), 1);
    }
}

TEST_F(GraphFactoryTest, TheDualCardAnswersOnlyToItsExactNames)
{
    Install("dual 2\n");
    FakeEveryType();
    CGraphFactory factory(3);
    CGraphManager* digital = Create(factory, "Zentavo Dual A+DVB-T Digital Capture");
    ASSERT_NE(digital, nullptr);
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_FALSE(g_made[0].primary);
    CGraphManager* analog = Create(factory, "Zentavo Dual A+DVB-T Capture");
    ASSERT_NE(analog, nullptr);
    EXPECT_TRUE(g_made[1].primary);
    // More text around the name: no record fits exactly, nothing is made.
    g_LastError.Clear();
    EXPECT_EQ(Create(factory, "Zentavo Dual A+DVB-T Capture #2"), nullptr);
    EXPECT_EQ(g_made.size(), 2u);
    factory.DestroyGraph(digital);
    factory.DestroyGraph(analog);
}

TEST_F(GraphFactoryTest, EqualNamesAreToldApartByThePathFragment)
{
    Install("hybrid 3\nhybrid 1\n");
    FakeEveryType();
    CGraphFactory factory(3);
    CModelDeviceList* list = nullptr;
    // The capture devices; the BDA receivers belong to no model and stay out.
    ASSERT_EQ(factory.GetCaptureDevices(&list), 2);
    std::vector<std::string> paths;
    for (int i = 0; i < list->GetCount(); ++i) {
        char name[DEVICE_NAME_CHARS], path[DEVICE_NAME_CHARS];
        DeviceNameToAnsi(list->GetAt(i)->m_szFriendlyName, name, sizeof name);
        DeviceNameToAnsi(list->GetAt(i)->m_szDisplayName, path, sizeof path);
        if (std::string(name) == "Zentavo Hybrid A+DVB-T Capture")
            paths.push_back(path);
    }
    ASSERT_EQ(paths.size(), 2u);
    ASSERT_NE(paths[0], paths[1]);
    // Without a fragment the first in list order; with one, that device.
    CGraphManager* first = Create(factory, "Zentavo Hybrid A+DVB-T Capture");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_made.back().openedPath, paths[0]);
    // The device-instance part of the path is where the two differ.
    const size_t instance = paths[1].find("#4&");
    ASSERT_NE(instance, std::string::npos);
    const std::string tail = paths[1].substr(instance, 18);
    ASSERT_EQ(paths[0].find(tail), std::string::npos);
    CGraphManager* second = Create(factory, "Zentavo Hybrid A+DVB-T Capture", tail.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(g_made.back().openedPath, paths[1]);
    g_LastError.Clear();
    EXPECT_EQ(Create(factory, "Zentavo Hybrid A+DVB-T Capture", "no-such-fragment"), nullptr);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_FACTORY_NO_MANAGER);
    factory.DestroyGraph(first);
    factory.DestroyGraph(second);
}

TEST_F(GraphFactoryTest, UnknownNamesAndEmptyListsFailClearly)
{
    FakeEveryType();
    CGraphFactory factory(3);
    // No card at all.
    CModelDeviceList* list = reinterpret_cast<CModelDeviceList*>(1);
    EXPECT_EQ(factory.GetCaptureDevices(&list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_FACTORY_NO_DEVICE);
    g_LastError.Clear();
    EXPECT_EQ(Create(factory, "Zentavo Hybrid A+DVB-T Capture"), nullptr);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_FACTORY_NO_DEVICE);
    EXPECT_EQ(Create(factory, nullptr), nullptr);
    EXPECT_EQ(Create(factory, ""), nullptr);
    EXPECT_TRUE(g_made.empty());

    // Lists are built once per factory: a new one sees the card.
    Install("tv 1\n");
    CGraphFactory second(3);
    g_LastError.Clear();
    EXPECT_EQ(Create(second, "Acme Capture"), nullptr);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_FACTORY_NO_MANAGER);
    EXPECT_TRUE(g_made.empty());
    CGraphManager* tv = Create(second, "Zentavo TV Capture");
    ASSERT_NE(tv, nullptr);
    second.DestroyGraph(tv);
    EXPECT_EQ(second.DestroyGraph(nullptr), 0);
}

// The lists are kept until freed; then the next request builds them again.
TEST_F(GraphFactoryTest, FreedListsAreBuiltAgainOnTheNextRequest)
{
    Install("tv 1\n");
    FakeEveryType();
    CGraphFactory factory(3);
    CModelDeviceList* list = nullptr;
    ASSERT_EQ(factory.GetCaptureDevices(&list), 1);
    std::string error;
    ASSERT_TRUE(SimUninstallCards(&error)) << error;
    Install("tv 1\nhybrid 2\n");
    EXPECT_EQ(factory.GetCaptureDevices(&list), 1); // built once
    factory.FreeDeviceLists();
    EXPECT_EQ(factory.m_pDeviceList, nullptr);
    EXPECT_EQ(factory.m_pGraphDeviceList, nullptr);
    factory.FreeDeviceLists(); // nothing left to free
    EXPECT_EQ(factory.GetCaptureDevices(&list), 2);
    CGraphManager* hybrid = Create(factory, "Zentavo Hybrid A+DVB-T Capture");
    ASSERT_NE(hybrid, nullptr);
    EXPECT_EQ(g_made.back().type, 206);
    factory.DestroyGraph(hybrid);
}

TEST_F(GraphFactoryTest, AFailingOpenDestroysTheManager)
{
    Install("hybrid 3\n");
    FakeEveryType();
    g_failOpen = true;
    CGraphFactory factory(3);
    g_LastError.SetError(0x12345678);
    EXPECT_EQ(Create(factory, "Zentavo Hybrid A+DVB-T Capture"), nullptr);
    EXPECT_EQ(g_made.size(), 1u);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(g_LastError.GetError(), 0x12345678); // the manager's own, not the factory's
}

// The playback device needs no hardware; its manager is the real one.
TEST_F(GraphFactoryTest, PlaybackDeviceWorksWithoutCards)
{
    CGraphFactory factory(2);
    EXPECT_EQ(g_nSubChannelSlots, 2);
    CGraphManager* manager = Create(factory, "Telvix Playback Device", nullptr, -1);
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(dynamic_cast<CPlaybackGraphManager*>(manager), nullptr);
    EXPECT_EQ(manager->GetDeviceIndex(), -1);
    GM_CAPABILITIES caps = {};
    manager->GetCapabilities(&caps);
    EXPECT_EQ(caps.nCaps0, 0x18000070);
    EXPECT_EQ(caps.nCaps1, 0x1E0C);
    CGraphFactory::s_dwDestroyWaitMs = 1000;
    // Timed by the performance counter: the tick count moves in steps and
    // has shown 989 ms for the second.
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    EXPECT_EQ(factory.DestroyGraph(manager), 1);
    QueryPerformanceCounter(&end);
    EXPECT_GE((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart, 995); // the caller is held a full second
}

} // namespace
