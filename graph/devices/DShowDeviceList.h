// Device lists: the devices of one DirectShow device category, enumerated
// through the system device enumerator, optionally filtered by names and
// optionally typed against the device-model table.
#pragma once
#include <windows.h>
#include <dshow.h>

#include <vector>

#include "DeviceModels.h"
#include "DsComPtr.h"
#include "TvxOutsideIds.h"

enum {
    DEVICE_NAME_CHARS = 512
};

// One device of a category. It owns one reference on its moniker.
class CDeviceEntry {
public:
    CDeviceEntry();
    CDeviceEntry(const CDeviceEntry& other);
    CDeviceEntry& operator=(const CDeviceEntry& other);
    ~CDeviceEntry();

    // A list entry without a device (the encoder components' "AVI Stream"
    // and "Window Media Format" heads): name in both fields, no moniker.
    static CDeviceEntry* CreatePseudo(const wchar_t* name, int type, int instance);

    void ReleaseMoniker();

    TvxComPtr<IMoniker> m_pMoniker;
    wchar_t m_szFriendlyName[DEVICE_NAME_CHARS];
    wchar_t m_szDisplayName[DEVICE_NAME_CHARS];
    int m_nType = -1;     // -1 untyped; else the model's nType, 0 no model
    int m_nInstance = -1; // -1 untyped; else the number among its model's devices
};

// Names a filtering list lets through: count names of stride bytes each,
// the first at pNames (such as the name fields of a table of records).
struct DEVICE_NAME_FILTER {
    const void* pNames;
    int nCount;
    int nStride;
};

// An owning, ordered list of device entries with a read cursor.
class CDShowDeviceList {
public:
    enum {
        CURSOR_START = -1
    };

    // Every device of the category; a failure leaves the list empty.
    CDShowDeviceList(REFCLSID category, const char* listName);
    // Only the devices whose FriendlyName was read and, with an active
    // filter, holds one of its names (the "matching" variant).
    CDShowDeviceList(REFCLSID category, const char* listName, const DEVICE_NAME_FILTER& filter);
    virtual ~CDShowDeviceList();
    CDShowDeviceList(const CDShowDeviceList&) = delete;
    CDShowDeviceList& operator=(const CDShowDeviceList&) = delete;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The list keeps ownership of what these hand out; none out of range.
    CDeviceEntry* GetAt(int index) const;
    // The entry at the cursor; the cursor moves on and wraps to the start.
    CDeviceEntry* GetNext();
    void ResetCursor() { m_nCursor = CURSOR_START; }
    // Detaches the first entry: the caller owns it.
    CDeviceEntry* RemoveHead();
    // The list takes ownership; 0 for no entry.
    int AddHead(CDeviceEntry* entry);
    int AddTail(CDeviceEntry* entry);
    void RemoveAll();

    const char* GetName() const { return m_szName; }

    // Position of the next entry GetNext hands out, or CURSOR_START.
    int m_nCursor = CURSOR_START;

protected:
    // For lists that enumerate in their own constructor.
    explicit CDShowDeviceList(const char* listName);
    void Enumerate(REFCLSID category, const DEVICE_NAME_FILTER* filter);

    std::vector<CDeviceEntry*> m_entries;
    char m_szName[64];
};

// A list whose entries are typed against g_DeviceModels when it is built.
// Each build numbers the devices of a model from 0.
class CModelDeviceList : public CDShowDeviceList {
public:
    CModelDeviceList(REFCLSID category, const char* listName, BOOL requirePrimary);
};

// The capture devices of the system as the graph factory lists them: every
// video input device (typed, or type 0), then the BDA receivers that belong
// to a model. The caller owns the list.
CModelDeviceList* BuildCaptureDeviceList();

// A FriendlyName or display name in the ANSI code page, at most 511 bytes.
void DeviceNameToAnsi(const wchar_t* name, char* out, int outBytes);

// The device categories the lists are built from, beside dshow.h's video and
// audio input categories, are in TvxOutsideIds.h.
