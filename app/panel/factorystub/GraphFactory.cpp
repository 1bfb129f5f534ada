/*
 * Turns a device request into an opened graph manager by matching it against the model table and
 * the capture device list, then calling the creation function registered for the model's type.
 * Those functions are shared by all factories, whereas each factory owns its two device lists. A
 * creation function must be set before CreateGraph can succeed for its type.
 */
#include "GraphFactory.h"

#include <cstring>
#include <map>

#include "GraphManager.h"
#include "LastError.h"

DWORD CGraphFactory::s_dwDestroyWaitMs = 1000;

namespace {
std::map<int32_t, GraphManagerCreator>& Creators()
{
    static std::map<int32_t, GraphManagerCreator> creators;
    return creators;
}
const int32_t kTypes[] = {102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
                          122, 123, 124, 125, 201, 202, 203, 204, 206, 2000};
} // namespace

GraphManagerCreator CGraphFactory::GetCreator(int32_t nType)
{
    auto it = Creators().find(nType);
    return it == Creators().end() ? nullptr : it->second;
}

int CGraphFactory::SetCreator(int32_t nType, GraphManagerCreator pCreate)
{
    // Only listed types are accepted. A null pCreate is stored too, and GetCreator then answers
    // null as for a type never set.
    for (int32_t t : kTypes) {
        if (t == nType) {
            Creators()[nType] = pCreate;
            return 1;
        }
    }
    return 0;
}

CGraphFactory::CGraphFactory(int32_t) {}

CGraphFactory::~CGraphFactory()
{
    FreeDeviceLists();
}

int CGraphFactory::GetCaptureDevices(CModelDeviceList** ppList)
{
    // The list is built once and kept, even when empty, so later device changes show only after
    // FreeDeviceLists.
    if (!m_pDeviceList)
        m_pDeviceList = BuildCaptureDeviceList();
    if (!m_pDeviceList || m_pDeviceList->GetCount() == 0) {
        g_LastError.SetError(LASTERR_FACTORY_NO_DEVICE);
        if (ppList)
            *ppList = nullptr;
        return 0;
    }
    if (ppList)
        *ppList = m_pDeviceList;
    return m_pDeviceList->GetCount();
}

CGraphManager* CGraphFactory::CreateGraph(GRAPH_REQUEST request)
{
    if (!request.pszDeviceName)
        return nullptr;
    // The first row whose name occurs in the request wins, so table order decides between
    // overlapping names. Row 0 is just a placeholder when none matches: the device test below
    // requires the model name in the request, so found stays null and the call ends in
    // LASTERR_FACTORY_NO_MANAGER.
    const DEVICE_MODEL* model = &g_DeviceModels[0];
    for (const DEVICE_MODEL& m : g_DeviceModels) {
        if (strstr(request.pszDeviceName, m.szName)) {
            model = &m;
            break;
        }
    }
    if (!m_pGraphDeviceList)
        m_pGraphDeviceList = BuildCaptureDeviceList();
    CDeviceEntry* found = nullptr;
    for (int i = 0; m_pGraphDeviceList && i < m_pGraphDeviceList->GetCount() && !found; ++i) {
        CDeviceEntry* e = m_pGraphDeviceList->GetAt(i);
        char name[DEVICE_NAME_CHARS], display[DEVICE_NAME_CHARS];
        DeviceNameToAnsi(e->m_szFriendlyName, name, sizeof(name));
        DeviceNameToAnsi(e->m_szDisplayName, display, sizeof(display));
        if (strstr(name, request.pszDeviceName) && strstr(request.pszDeviceName, model->szName) &&
            (!request.pszPathFragment || strstr(display, request.pszPathFragment)))
            found = e;
    }
    GraphManagerCreator create = GetCreator(model->nType);
    // Type 204 needs the exact model name; a request with extra text around it is refused.
    if (!found || !create || (model->nType == 204 && strcmp(request.pszDeviceName, model->szName) != 0)) {
        g_LastError.SetError(LASTERR_FACTORY_NO_MANAGER);
        return nullptr;
    }
    CGraphManager* manager = create(model->nType, model->bPrimary);
    if (!manager)
        return nullptr;
    // A manager that fails to open is deleted at once, without DestroyGraph's wait and without an
    // error code set here.
    if (!manager->Open(found)) {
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

void CGraphFactory::FreeDeviceLists()
{
    delete m_pDeviceList;
    delete m_pGraphDeviceList;
    // Nulling both pointers lets the destructor run after an explicit call, and makes the next
    // request rebuild its list.
    m_pDeviceList = m_pGraphDeviceList = nullptr;
}
