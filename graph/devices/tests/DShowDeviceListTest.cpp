/*
 * Checks the device lists against simulated cards and devices, registered through the SimCardsTest
 * fixture or directly by AddVideoDevice. The tests cover typing and numbering against the model
 * table, the read cursor, moniker reference counts and name filters. Devices from elsewhere may be
 * present in a category, so several checks first pick out their own devices or accept untyped
 * ones.
 */
#include "SimCardsTestSupport.h"

#include <map>
#include <set>

#include "DShowDeviceList.h"
#include "ModelNameCases.h"

namespace {

std::string Narrow(const wchar_t* s)
{
    // The buffer has the size of the wide name, so the result holds at most 511 bytes.
    char out[DEVICE_NAME_CHARS];
    DeviceNameToAnsi(s, out, sizeof out);
    return out;
}

using DeviceListTest = SimCardsTest;

// A device of the video input category named name, on its own path.
void AddVideoDevice(const char* name, int n)
{
    std::string error;
    // The number makes both the device part and the instance part unique: n = 3 gives dev_1003 and
    // ends in 0&3. The ven_7e57 part is what the typing test looks for to recognise its own
    // devices.
    const std::string path = "\\\\?\\pci#ven_7e57&dev_" + std::to_string(1000 + n) + "#3&0&0&" + std::to_string(n) +
                             "#{860bb310-5d01-11d0-bd3b-00a0c911ce86}\\global";
    // A failed ASSERT leaves only this helper, not the test that called it; the size checks in
    // that test would then notice the missing device.
    ASSERT_TRUE(SimRegisterDevice(SIM_CAT_VIDEO_INPUT, name, path, &error)) << error;
}

TEST_F(DeviceListTest, EveryPatternIsTypedWithItsModelAndTheFirstMatchWins)
{
    // Both maps go from friendly name to type, one for each setting of requirePrimary.
    std::map<std::string, int> types, primaryTypes;
    int n = 0;
    for (const ModelNameCase& c : kModelNameCases)
        AddVideoDevice(c.name, n++);
    for (int requirePrimary = 0; requirePrimary < 2; ++requirePrimary) {
        CModelDeviceList list(CLSID_VideoInputDeviceCategory, "CapDevList", requirePrimary);
        for (int i = 0; i < list.GetCount(); ++i) {
            const CDeviceEntry* e = list.GetAt(i);
            ASSERT_NE(e->m_pMoniker, nullptr);
            if (Narrow(e->m_szDisplayName).find("ven_7e57") == std::string::npos)
                continue; // another test's device
            (requirePrimary ? primaryTypes : types)[Narrow(e->m_szFriendlyName)] = e->m_nType;
            // Every model here has one device: instance 0, and 0 without a model.
            EXPECT_EQ(e->m_nInstance, 0) << Narrow(e->m_szFriendlyName);
        }
    }
    // Equal sizes mean that every registered name was listed in both builds and that no two cases
    // share a name, which would fall together in the map.
    ASSERT_EQ(types.size(), static_cast<size_t>(n));
    ASSERT_EQ(primaryTypes.size(), static_cast<size_t>(n));
    for (const ModelNameCase& c : kModelNameCases) {
        EXPECT_EQ(types[c.name], c.type) << c.name;
        EXPECT_EQ(primaryTypes[c.name], c.primaryType) << c.name;
    }
}

TEST_F(DeviceListTest, InstancesCountPerModelAndRepeatInEveryBuild)
{
    Install("hybrid 1\nhybrid 2\ntv 3\nhybrid 4\n");
    // The second pass is what tests the reset: with counts left over from the first build, the
    // three hybrid cards would be numbered 3, 4 and 5.
    for (int build = 0; build < 2; ++build) {
        CModelDeviceList list(CLSID_VideoInputDeviceCategory, "CapDevList", TRUE);
        std::multiset<int> hybrid, others;
        for (int i = 0; i < list.GetCount(); ++i) {
            const CDeviceEntry* e = list.GetAt(i);
            (e->m_nType == DEVTYPE_HYBRID ? hybrid : others).insert(e->m_nInstance);
        }
        // The TV card, and devices of no model (0 as well).
        EXPECT_GE(others.size(), 1u);
        EXPECT_EQ(others.count(0), others.size());
        // In list order: a card's number is its place among its model's devices.
        EXPECT_EQ(hybrid, (std::multiset<int>{0, 1, 2}));
        // The set above ignores order, so this walk checks that the numbers also rise along the
        // list.
        int next = 0;
        for (int i = 0; i < list.GetCount(); ++i) {
            if (list.GetAt(i)->m_nType == DEVTYPE_HYBRID) {
                EXPECT_EQ(list.GetAt(i)->m_nInstance, next++);
            }
        }
    }
}

TEST_F(DeviceListTest, CursorWrapsAndIndexesStopAtTheEnd)
{
    Install("dual 1\n");
    CDShowDeviceList list(TVX_AM_KSCATEGORY_TVTUNER, "TunerDevList");
    ASSERT_EQ(list.GetCount(), 1);
    CDeviceEntry* first = list.GetAt(0);
    // The type and number are only carried along; the list does not look them up. Ownership passes
    // to the list with AddTail.
    CDeviceEntry* second = CDeviceEntry::CreatePseudo(L"AVI Stream", -16, 1);
    ASSERT_EQ(list.AddTail(second), 1);
    EXPECT_EQ(list.AddTail(nullptr), 0);
    EXPECT_EQ(list.AddHead(nullptr), 0);
    EXPECT_EQ(first->m_nType, -1); // an untyped list
    EXPECT_STREQ(first->m_szFriendlyName, L"Zentavo Dual A+DVB-T TV Tuner");

    EXPECT_EQ(list.GetNext(), first);
    EXPECT_EQ(list.GetNext(), second);
    // After the second of two entries the cursor has wrapped, so the first comes round again
    // instead of a null.
    EXPECT_EQ(list.GetNext(), first);
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    list.ResetCursor();
    EXPECT_EQ(list.GetNext(), first);

    // Taking the head keeps the cursor on the entry it was to hand out.
    CDeviceEntry* head = list.RemoveHead();
    EXPECT_EQ(head, first);
    // The cursor stood at 1, on the second entry, and RemoveHead moved it to 0 along with that
    // entry.
    EXPECT_EQ(list.GetNext(), second);
    ASSERT_EQ(list.AddHead(head), 1);
    // Handing out the only entry had wrapped the cursor to CURSOR_START, which AddHead leaves in
    // place, so the new head comes next.
    EXPECT_EQ(list.GetNext(), head);
    // Deletes both entries, so first, second and head must not be used from here on.
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetNext(), nullptr);
    EXPECT_EQ(list.RemoveHead(), nullptr);
}

TEST_F(DeviceListTest, EntriesShareTheirMonikerByReference)
{
    Install("tv 1\n");
    CDShowDeviceList list(TVX_AM_KSCATEGORY_CROSSBAR, nullptr);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_NE(std::string(list.GetName()), ""); // a number stands for a missing name
    // A borrowed pointer: the list entry's own reference keeps the moniker alive throughout the
    // test.
    IMoniker* moniker = list.GetAt(0)->m_pMoniker;
    ASSERT_NE(moniker, nullptr);
    // COM has no call to read a reference count, so an extra AddRef is paired with Release, which
    // returns what remains. The same pair is repeated below after each step.
    moniker->AddRef();
    const ULONG alone = moniker->Release();
    {
        CDeviceEntry copy(*list.GetAt(0));
        EXPECT_EQ(copy.m_pMoniker, moniker);
        moniker->AddRef();
        EXPECT_EQ(moniker->Release(), alone + 1);
        // Drops the copy's reference early; the count must fall now and not again when the copy is
        // destroyed.
        copy.ReleaseMoniker();
        EXPECT_EQ(copy.m_pMoniker, nullptr);
        moniker->AddRef();
        EXPECT_EQ(moniker->Release(), alone);
        CDeviceEntry assigned;
        assigned = *list.GetAt(0);
        EXPECT_STREQ(assigned.m_szFriendlyName, L"Zentavo TV Xbar");
        // The source comes from an untyped list, so assignment carries over the -1.
        EXPECT_EQ(assigned.m_nInstance, -1);
    }
    // The scope above has destroyed both copies, so the count must be back where it began.
    moniker->AddRef();
    EXPECT_EQ(moniker->Release(), alone);

    CDeviceEntry* pseudo = CDeviceEntry::CreatePseudo(L"Window Media Format", -256, 2);
    EXPECT_EQ(pseudo->m_pMoniker, nullptr);
    EXPECT_STREQ(pseudo->m_szDisplayName, L"Window Media Format");
    EXPECT_EQ(pseudo->m_nInstance, 2);
    // This entry was never given to a list, so the test has to delete it.
    delete pseudo;
}

TEST_F(DeviceListTest, MatchingListKeepsOnlyNamedDevices)
{
    Install("hybrid 1\nq4610 2\n");
    // The model table's names as the filter: only the capture devices pass.
    const DEVICE_NAME_FILTER models = {g_DeviceModels[0].szName, DEVICE_MODEL_COUNT, sizeof(DEVICE_MODEL)};
    CDShowDeviceList matched(CLSID_VideoInputDeviceCategory, "DXShowDeviceList", models);
    std::set<std::string> names;
    for (int i = 0; i < matched.GetCount(); ++i)
        names.insert(Narrow(matched.GetAt(i)->m_szFriendlyName));
    EXPECT_EQ(names, (std::set<std::string>{"Zentavo Hybrid A+DVB-T Capture", "Zentavo Q4610 Capture"}));

    // Two spellings that differ in the space, so neither pattern matches a name containing only
    // the other.
    const char tuners[][16] = {"TV Tuner", "TvTuner"};
    CDShowDeviceList both(TVX_AM_KSCATEGORY_TVTUNER, "TunerDevList", DEVICE_NAME_FILTER{tuners, 2, 16});
    EXPECT_EQ(both.GetCount(), 2);
    // The same array with a count of 1: the second pattern is not read, and the device that only
    // it matched drops out.
    CDShowDeviceList one(TVX_AM_KSCATEGORY_TVTUNER, "TunerDevList", DEVICE_NAME_FILTER{tuners, 1, 16});
    ASSERT_EQ(one.GetCount(), 1);
    EXPECT_STREQ(one.GetAt(0)->m_szFriendlyName, L"Zentavo Hybrid A+DVB-T TV Tuner");
    // No names, or a count or stride of 0: no filter.
    CDShowDeviceList all(TVX_AM_KSCATEGORY_TVTUNER, "TunerDevList", DEVICE_NAME_FILTER{tuners, 0, 16});
    EXPECT_EQ(all.GetCount(), 2);
}

// Other tests may leave devices of no card in the prefix; none is typed.
TEST_F(DeviceListTest, NoCardInstalledGivesNoCardDevice)
{
    CModelDeviceList* capture = BuildCaptureDeviceList();
    // Type 0 is what a typed list gives a device that matches no model. The loop may run zero
    // times, which passes as well.
    for (int i = 0; i < capture->GetCount(); ++i)
        EXPECT_EQ(capture->GetAt(i)->m_nType, 0) << Narrow(capture->GetAt(i)->m_szFriendlyName);
    delete capture;
    // The system's own receiver components (the MPE filter is always there
    // on Windows, and our BDA stand-ins register it) are no card devices.
    CDShowDeviceList receivers(TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT, "BDA CapDevList");
    // This list is untyped and keeps every receiver, unlike BuildCaptureDeviceList, so the names
    // are checked in place of the types.
    for (int i = 0; i < receivers.GetCount(); ++i)
        EXPECT_EQ(Narrow(receivers.GetAt(i)->m_szFriendlyName).find("Zentavo"), std::string::npos)
            << Narrow(receivers.GetAt(i)->m_szFriendlyName);
    // A category without devices leaves a valid empty list, on which both ways of reading give
    // null.
    CDShowDeviceList empty(TVX_KSCATEGORY_BDA_NETWORK_TUNER, "TunerDevList");
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetNext(), nullptr);
    EXPECT_EQ(empty.GetAt(0), nullptr);
}

} // namespace
