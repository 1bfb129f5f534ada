// Stand-in until the graph factory joins the tree: the same interface, no
// manager classes of its own (tests set the creation functions).
// CGraphFactory: the only place where graph managers are made. It lists the
// capture devices of the maker's cards and turns a request for one device
// (by name, with an optional device-path fragment) into a manager of the
// class the device's model needs, opened on that device.
#pragma once
#include <windows.h>
#include <cstdint>

#include "DShowDeviceList.h"

class CGraphManager;

// What the caller asks for, by value.
struct GRAPH_REQUEST {
    int32_t nDeviceIndex;        // slot in the context's device list; -1 for playback
    const char* pszDeviceName;   // FriendlyName, or a text containing "Playback Device"
    int32_t nPlaybackSource;     // the playback manager's Open gets a pointer to this field
    const char* pszPathFragment; // text the moniker's display name must contain, or none
};

// Last-error codes of the factory.
enum : int32_t {
    LASTERR_FACTORY_NO_DEVICE = 0x10000001,
    LASTERR_FACTORY_NO_MANAGER = 0x10000100,
};

// Makes the manager of one device type. bPrimary tells the two records of
// the dual card apart. Null: none could be made.
using GraphManagerCreator = CGraphManager* (*)(int32_t nType, BOOL bPrimary);

class CGraphFactory {
public:
    // Stores the sub-channel slot count for every capture made from now on.
    explicit CGraphFactory(int32_t nSubChannelSlots);
    ~CGraphFactory();
    CGraphFactory(const CGraphFactory&) = delete;
    CGraphFactory& operator=(const CGraphFactory&) = delete;

    // The factory's capture device list (it keeps ownership) and its count;
    // 0 with g_LastError 0x10000001 and no list when there is no device.
    int GetCaptureDevices(CModelDeviceList** ppList);
    // The new manager (the caller hands it back to DestroyGraph), or null.
    CGraphManager* CreateGraph(GRAPH_REQUEST request);
    // Deletes the manager, then blocks one second so that the driver lets
    // go of the device before it is opened again; 0 for none.
    int DestroyGraph(CGraphManager* pManager);
    void FreeDeviceLists();

    // The creation function of a type: the table's, or a test's.
    static GraphManagerCreator GetCreator(int32_t nType);
    // Replaces the row of a type (null puts the table's back); 0 for a type
    // the table does not know.
    static int SetCreator(int32_t nType, GraphManagerCreator pCreate);
    // The wait of DestroyGraph (ms); tests shorten it.
    static DWORD s_dwDestroyWaitMs;

    CModelDeviceList* m_pDeviceList = nullptr;
    CModelDeviceList* m_pGraphDeviceList = nullptr;
};
