/*
 * Turns a device name into an opened graph manager. CreateGraph finds the model record for the
 * name, looks for the installed device in a list built on first use, takes the creation function
 * from the row of the record's type, then constructs and opens the manager, which the caller hands
 * back through DestroyGraph. The creator rows are shared by the whole process, so a replacement
 * set through SetCreator reaches every factory. The two device lists belong to one factory and
 * stay as built until FreeDeviceLists.
 */
#include "GraphFactory.h"

#include <cstring>
#include <new>

#include "DTVTrace.h"
#include "GraphManager.h"
#include "DualDigitalGraphManager.h"
#include "HybridDigitalCapture.h"
#include "HybridGraphManager.h"
#include "LastError.h"
#include "PlaybackGraphManager.h"

// Milliseconds DestroyGraph blocks after the delete. It is shared by all factories; the tests set
// it to 0 so as not to wait.
DWORD CGraphFactory::s_dwDestroyWaitMs = 1000;

namespace {

// Both arguments are ignored, since the type is already fixed by T. A failed allocation gives
// null, which CreateGraph passes on without an error code of its own.
template <class T> CGraphManager* Make(int32_t, BOOL)
{
    return new (std::nothrow) T();
}

constexpr GraphManagerCreator kHybrid = Make<CHybridGraphManager>;

// The dual card: its digital record makes the digital manager; the analog
// one waits for its manager and fails with 0x10000100.
CGraphManager* MakeDual(int32_t, BOOL bPrimary)
{
    if (bPrimary) {
        g_LastError.SetError(LASTERR_FACTORY_NO_MANAGER);
        return nullptr;
    }
    return new (std::nothrow) CDualDigitalGraphManager();
}
// The managers other work brings: their rows stay empty until then, and a
// request for such a device fails with 0x10000100.
constexpr GraphManagerCreator kLater = nullptr;

struct CreatorRow {
    int32_t nType;
    GraphManagerCreator pTable;
    GraphManagerCreator pSet; // a test's replacement
};

// One row for every type of the device-model table, and 120, 121.
CreatorRow g_Creators[] = {
    {DEVTYPE_PULSE, kLater, nullptr}, // CPulseGraphManager
    {DEVTYPE_Q4810, kLater, nullptr}, // CQ4810GraphManager
    {DEVTYPE_BDA_ANALOG, kHybrid, nullptr}, {DEVTYPE_K310, kHybrid, nullptr},
    {DEVTYPE_Q6XX, kLater, nullptr},     // CQ660GraphManager
    {DEVTYPE_W_SERIES, kLater, nullptr}, // CW350GraphManager
    {DEVTYPE_Q5, kLater, nullptr},       // CQ5GraphManager
    {DEVTYPE_M630, kLater, nullptr},     // CM630GraphManager
    {DEVTYPE_Q4610, kLater, nullptr},    // CQ4610GraphManager
    {DEVTYPE_Q5040, kLater, nullptr},    // CQ5040GraphManager
    {DEVTYPE_DVBS_BDA, kLater, nullptr}, // CDVBSGraphManager
    {DEVTYPE_DUAL_BDA, kLater, nullptr}, // CDualHybridGraphManager
    {DEVTYPE_R410, kLater, nullptr},     // CR410GraphManager
    {DEVTYPE_Q270, kLater, nullptr},     // CQ270GraphManager
    {DEVTYPE_4417X, kLater, nullptr},    // C4417xGraphManager
    {DEVTYPE_Q120, kLater, nullptr},     // CQ120GraphManager
    {DEVTYPE_TV, kHybrid, nullptr},         {DEVTYPE_DVBT, kHybrid, nullptr},
    {DEVTYPE_DVBS, kLater, nullptr},   // CDVBSGraphManager
    {DEVTYPE_DUAL, MakeDual, nullptr}, // CDualHybridGraphManager to come
    {DEVTYPE_HYBRID, kHybrid, nullptr},     {DEVTYPE_PLAYBACK, Make<CPlaybackGraphManager>, nullptr},
};

// The first row with the type wins. The pointer leads into the shared table itself, so that
// SetCreator can write through it.
CreatorRow* FindRow(int32_t nType)
{
    for (CreatorRow& row : g_Creators)
        if (row.nType == nType)
            return &row;
    return nullptr;
}

// Builds the list only while the pointer is null, so cards installed later stay unseen until the
// list is freed. A build that returns null is tried again on the next call.
CModelDeviceList* EnsureList(CModelDeviceList** ppList)
{
    if (!*ppList)
        *ppList = BuildCaptureDeviceList();
    return *ppList;
}

} // namespace

// A replacement goes before the table's own function. Null means either an unknown type or a row
// with neither, and CreateGraph treats both alike.
GraphManagerCreator CGraphFactory::GetCreator(int32_t nType)
{
    const CreatorRow* row = FindRow(nType);
    if (!row)
        return nullptr;
    return row->pSet ? row->pSet : row->pTable;
}

// Passing null takes the replacement away and brings the table's function back. Returns 0 for a
// type without a row.
int CGraphFactory::SetCreator(int32_t nType, GraphManagerCreator pCreate)
{
    CreatorRow* row = FindRow(nType);
    if (!row)
        return 0;
    row->pSet = pCreate;
    return 1;
}

CGraphFactory::CGraphFactory(int32_t nSubChannelSlots)
{
    // The number is process-wide, so the factory constructed last sets it for all.
    g_nSubChannelSlots = nSubChannelSlots;
}

CGraphFactory::~CGraphFactory()
{
    FreeDeviceLists();
}

// The list handed out stays the factory's: the caller must not delete it, and it is gone after
// FreeDeviceLists or the destructor. ppList may be null when only the count is wanted.
int CGraphFactory::GetCaptureDevices(CModelDeviceList** ppList)
{
    CModelDeviceList* list = EnsureList(&m_pDeviceList);
    if (!list || list->GetCount() == 0) {
        g_LastError.SetError(LASTERR_FACTORY_NO_DEVICE);
        if (ppList)
            *ppList = nullptr;
        return 0;
    }
    if (ppList)
        *ppList = list;
    return list->GetCount();
}

CGraphManager* CGraphFactory::CreateGraph(GRAPH_REQUEST request)
{
    const char* name = request.pszDeviceName;
    if (!name || !name[0])
        return nullptr;
    int model = FindDeviceModel(name, false);
    if (model < 0)
        model = 0;
    const DEVICE_MODEL& record = g_DeviceModels[model];

    CDeviceEntry* entry = nullptr;
    if (!std::strstr(name, "Playback Device")) {
        // This list is separate from the one GetCaptureDevices hands out, so moving its cursor
        // does not disturb a caller walking the other.
        CModelDeviceList* list = EnsureList(&m_pGraphDeviceList);
        if (!list || list->GetCount() == 0) {
            g_LastError.SetError(LASTERR_FACTORY_NO_DEVICE);
            return nullptr;
        }
        // GetNext goes on from a cursor kept in the list; without the rewind a second request
        // would start where the last one stopped.
        list->ResetCursor();
        // A name without a model falls back to record 0, so the record is checked again here.
        // "Acme Capture" does not contain that record's name, the loop is skipped and the request
        // ends with LASTERR_FACTORY_NO_MANAGER.
        const bool modelFits = std::strstr(name, record.szName) != nullptr;
        for (int i = 0; modelFits && i < list->GetCount() && !entry; ++i) {
            CDeviceEntry* candidate = list->GetNext();
            if (!candidate)
                break;
            char friendly[DEVICE_NAME_CHARS];
            char display[DEVICE_NAME_CHARS];
            DeviceNameToAnsi(candidate->m_szFriendlyName, friendly, sizeof(friendly));
            DeviceNameToAnsi(candidate->m_szDisplayName, display, sizeof(display));
            // The test runs the other way from modelFits: the device's name must contain the
            // requested one, so a request may be shorter than the installed name but not longer.
            if (!std::strstr(friendly, name))
                continue;
            if (request.pszPathFragment && request.pszPathFragment[0] && !std::strstr(display, request.pszPathFragment))
                continue;
            entry = candidate;
        }
        if (!entry) {
            DTVTrace("CreateGraph: no device fits \"%s\"", name);
            g_LastError.SetError(LASTERR_FACTORY_NO_MANAGER);
            return nullptr;
        }
    }

    if (record.nType == DEVTYPE_M630)
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    // Either record of the dual card answers only to its own exact name.
    if (record.nType == DEVTYPE_DUAL && std::strcmp(name, record.szName) != 0)
        return nullptr;
    const GraphManagerCreator create = GetCreator(record.nType);
    if (!create) {
        DTVTrace("CreateGraph: no graph manager for device type %d", static_cast<int>(record.nType));
        g_LastError.SetError(LASTERR_FACTORY_NO_MANAGER);
        return nullptr;
    }
    CGraphManager* manager = create(record.nType, record.bPrimary);
    if (!manager)
        return nullptr;
    // The playback manager gets the address of a field in this function's own copy of the request,
    // valid only until CreateGraph returns. The others get the entry, which belongs to the graph
    // device list.
    void* openArg =
        record.nType == DEVTYPE_PLAYBACK ? static_cast<void*>(&request.nPlaybackSource) : static_cast<void*>(entry);
    // A manager that fails to open is deleted without DestroyGraph's wait, and the error code is
    // left as Open set it.
    if (!manager->Open(openArg)) {
        delete manager;
        return nullptr;
    }
    manager->SetDeviceIndex(request.nDeviceIndex);
    return manager;
}

int CGraphFactory::DestroyGraph(CGraphManager* pManager)
{
    if (!pManager)
        return 0;
    delete pManager;
    Sleep(s_dwDestroyWaitMs);
    return 1;
}

// Nulling the pointers makes a second call harmless and lets EnsureList build afresh.
void CGraphFactory::FreeDeviceLists()
{
    delete m_pDeviceList;
    m_pDeviceList = nullptr;
    delete m_pGraphDeviceList;
    m_pGraphDeviceList = nullptr;
}
