/*
 * Builds owning lists of DirectShow devices by walking a category's monikers and copying each
 * device's names into a CDeviceEntry. Enumerate fills the list, with an optional name filter, and
 * CModelDeviceList then types and numbers the entries through the global model table. The list
 * deletes what it still holds, while RemoveHead and the Add methods move ownership out and in and
 * keep the read cursor on the same entry. BuildCaptureDeviceList uses that transfer to join two
 * categories in one list.
 */
#include "DShowDeviceList.h"

#include <dshow.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// The target must have room for DEVICE_NAME_CHARS characters. A null source gives an empty name,
// and a name of 600 characters keeps its first 511 plus the terminator.
void CopyName(wchar_t* dst, const wchar_t* src)
{
    size_t n = src ? wcslen(src) : 0;
    if (n >= DEVICE_NAME_CHARS)
        n = DEVICE_NAME_CHARS - 1;
    if (n)
        wmemcpy(dst, src, n);
    dst[n] = L'\0';
}

bool FilterPasses(const DEVICE_NAME_FILTER& filter, const wchar_t* friendlyName)
{
    // A filter without names, count or stride is inactive and lets every name through.
    if (!filter.pNames || filter.nCount <= 0 || filter.nStride <= 0)
        return true;
    char narrow[DEVICE_NAME_CHARS];
    DeviceNameToAnsi(friendlyName, narrow, sizeof narrow);
    const char* base = static_cast<const char*>(filter.pNames);
    for (int i = 0; i < filter.nCount; ++i) {
        // Steps by whole records: with a stride of 16 the second name starts at byte 16, whatever
        // else the record holds.
        const char* name = base + static_cast<size_t>(i) * filter.nStride;
        // A name fills at most its record.
        const std::string pattern(name, strnlen(name, static_cast<size_t>(filter.nStride)));
        // The filter name has to occur somewhere inside the device name, in the same case; one hit
        // is enough.
        if (std::strstr(narrow, pattern.c_str()))
            return true;
    }
    return false;
}

} // namespace

void DeviceNameToAnsi(const wchar_t* name, char* out, int outBytes)
{
    if (!out || outBytes <= 0)
        return;
    // Terminated before anything can fail, so a null or empty name yields an empty string.
    out[0] = '\0';
    if (!name || !*name)
        return;
    // Length -1 converts the terminator as well. The call returns 0 when the buffer is too small,
    // which leads to the shortened attempt below.
    const int n = WideCharToMultiByte(CP_ACP, 0, name, -1, out, outBytes, nullptr, nullptr);
    if (n <= 0) {
        // Too long for the buffer: keep what fits.
        const int len = WideCharToMultiByte(CP_ACP, 0, name, static_cast<int>(wcsnlen(name, outBytes - 1)), out,
                                            outBytes - 1, nullptr, nullptr);
        // An explicit length converts no terminator, so it is added here. In a single-byte code
        // page, 600 characters and a 512-byte buffer give 511 bytes with the terminator at index
        // 511.
        out[len > 0 ? len : 0] = '\0';
    }
}

CDeviceEntry::CDeviceEntry()
{
    m_szFriendlyName[0] = L'\0';
    m_szDisplayName[0] = L'\0';
}

CDeviceEntry::CDeviceEntry(const CDeviceEntry& other) : CDeviceEntry()
{
    *this = other;
}

CDeviceEntry& CDeviceEntry::operator=(const CDeviceEntry& other)
{
    // CopyName uses wmemcpy, which does not allow source and target to overlap, so self-assignment
    // must stop here.
    if (this == &other)
        return *this;
    m_pMoniker = other.m_pMoniker;
    CopyName(m_szFriendlyName, other.m_szFriendlyName);
    CopyName(m_szDisplayName, other.m_szDisplayName);
    m_nType = other.m_nType;
    m_nInstance = other.m_nInstance;
    return *this;
}

CDeviceEntry::~CDeviceEntry() = default;

// The caller owns the result until it passes it to AddHead or AddTail. Its moniker is null, so
// code that binds devices has to check for that.
CDeviceEntry* CDeviceEntry::CreatePseudo(const wchar_t* name, int type, int instance)
{
    CDeviceEntry* entry = new CDeviceEntry;
    CopyName(entry->m_szFriendlyName, name);
    CopyName(entry->m_szDisplayName, name);
    entry->m_nType = type;
    entry->m_nInstance = instance;
    return entry;
}

void CDeviceEntry::ReleaseMoniker()
{
    m_pMoniker.Reset();
}

CDShowDeviceList::CDShowDeviceList(const char* listName)
{
    // Shared by all unnamed lists and raised before use, so they are called "1", "2" and so on.
    static long s_nUnnamed = 0;
    if (listName)
        snprintf(m_szName, sizeof m_szName, "%s", listName);
    else
        snprintf(m_szName, sizeof m_szName, "%li", ++s_nUnnamed);
}

CDShowDeviceList::CDShowDeviceList(REFCLSID category, const char* listName) : CDShowDeviceList(listName)
{
    Enumerate(category, nullptr);
}

CDShowDeviceList::CDShowDeviceList(REFCLSID category, const char* listName, const DEVICE_NAME_FILTER& filter)
    : CDShowDeviceList(listName)
{
    Enumerate(category, &filter);
}

CDShowDeviceList::~CDShowDeviceList()
{
    RemoveAll();
}

void CDShowDeviceList::Enumerate(REFCLSID category, const DEVICE_NAME_FILTER* filter)
{
    TvxComPtr<ICreateDevEnum> devices;
    if (devices.CreateInstance(CLSID_SystemDeviceEnum, IID_ICreateDevEnum) != S_OK || !devices)
        return;
    TvxComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE with no enumerator. That is a success code, so the test
    // has to be for S_OK itself.
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) == S_OK && monikers) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK && moniker) {
            CDeviceEntry* entry = new CDeviceEntry;
            // From here the entry holds the reference, and deleting the entry releases it. The raw
            // pointer stays usable for the rest of this pass because the entry lives until the
            // filter decision.
            entry->m_pMoniker.Attach(moniker); // the enumerator's reference
            bool nameRead = false;
            TvxComPtr<IPropertyBag> bag;
            if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()) == S_OK && bag) {
                VARIANT value;
                VariantInit(&value);
                if (bag->Read(L"FriendlyName", &value, nullptr) == S_OK && value.vt == VT_BSTR) {
                    CopyName(entry->m_szFriendlyName, value.bstrVal);
                    nameRead = true;
                }
                // Frees the string that Read allocated; the name has already been copied out.
                VariantClear(&value);
                LPOLESTR display = nullptr;
                if (moniker->GetDisplayName(nullptr, nullptr, &display) == S_OK && display) {
                    CopyName(entry->m_szDisplayName, display);
                    CoTaskMemFree(display);
                }
            }
            // Without a filter even a device with no readable name is kept, with empty names. With
            // a filter, even an inactive one, such a device is dropped.
            if (!filter || (nameRead && FilterPasses(*filter, entry->m_szFriendlyName)))
                m_entries.push_back(entry);
            else
                delete entry;
            moniker = nullptr;
        }
    }
}

CDeviceEntry* CDShowDeviceList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_entries[static_cast<size_t>(index)];
}

// Returns null only for an empty list, so a loop over all entries must count with GetCount. With
// two entries the cursor goes from -1 to 1 and back to -1, and the third call hands out the first
// entry again.
CDeviceEntry* CDShowDeviceList::GetNext()
{
    if (m_entries.empty()) {
        m_nCursor = CURSOR_START;
        return nullptr;
    }
    int index = m_nCursor;
    // Covers CURSOR_START and any value outside the list, since the cursor is a public field.
    if (index < 0 || index >= GetCount())
        index = 0;
    m_nCursor = index + 1 < GetCount() ? index + 1 : CURSOR_START;
    return m_entries[static_cast<size_t>(index)];
}

CDeviceEntry* CDShowDeviceList::RemoveHead()
{
    if (m_entries.empty())
        return nullptr;
    CDeviceEntry* head = m_entries.front();
    m_entries.erase(m_entries.begin());
    // The cursor keeps pointing at the same following entry.
    if (m_nCursor > 0)
        --m_nCursor;
    if (m_entries.empty())
        m_nCursor = CURSOR_START;
    return head;
}

int CDShowDeviceList::AddHead(CDeviceEntry* entry)
{
    if (!entry)
        return 0;
    m_entries.insert(m_entries.begin(), entry);
    // At CURSOR_START the new head becomes the next entry handed out. Otherwise the position moves
    // up by one, as from 1 to 2, to stay on the same entry.
    if (m_nCursor != CURSOR_START)
        ++m_nCursor;
    return 1;
}

int CDShowDeviceList::AddTail(CDeviceEntry* entry)
{
    if (!entry)
        return 0;
    // The cursor is left alone. If it has already wrapped after the last entry, GetNext starts
    // over at the head before it reaches the new one.
    m_entries.push_back(entry);
    return 1;
}

void CDShowDeviceList::RemoveAll()
{
    for (CDeviceEntry* entry : m_entries)
        delete entry;
    m_entries.clear();
    m_nCursor = CURSOR_START;
}

CModelDeviceList::CModelDeviceList(REFCLSID category, const char* listName, BOOL requirePrimary)
    : CDShowDeviceList(listName)
{
    Enumerate(category, nullptr);
    // The counts live in the global table and still hold the previous build's numbers, so they
    // must be cleared before the loop hands out new ones.
    ResetDeviceModelCounts();
    for (CDeviceEntry* entry : m_entries) {
        char narrow[DEVICE_NAME_CHARS];
        DeviceNameToAnsi(entry->m_szFriendlyName, narrow, sizeof narrow);
        const int model = FindDeviceModel(narrow, requirePrimary != FALSE);
        // No model gives 0 in both fields, which keeps such a device apart from the -1 of a list
        // that was never typed.
        if (model < 0) {
            entry->m_nType = 0;
            entry->m_nInstance = 0;
            continue;
        }
        entry->m_nType = g_DeviceModels[model].nType;
        // Takes the count, then raises it: two devices of one model followed by one of another get
        // 0, 1 and 0.
        entry->m_nInstance = g_DeviceModels[model].nCount++;
    }
}

CModelDeviceList* BuildCaptureDeviceList()
{
    CModelDeviceList* list = new CModelDeviceList(CLSID_VideoInputDeviceCategory, "CapDevList", FALSE);
    // Building this list clears the shared counts again, so the receivers are numbered from 0
    // independently of the devices above.
    CModelDeviceList receivers(TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT, "BDA CapDevList", FALSE);
    // Each receiver leaves its list here and is either passed on or deleted, so the receivers
    // destructor finds nothing left to free.
    while (CDeviceEntry* entry = receivers.RemoveHead()) {
        if (entry->m_nType > 0)
            list->AddTail(entry);
        else
            delete entry;
    }
    return list;
}
