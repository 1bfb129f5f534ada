// The system tuning-space container, simulated: its spaces live in the
// prefix's registry (one sub-key per id), shared by every process.
#include <memory>
#include <vector>

#include "SimCom.h"
#include "SimTuning.h"
#include "TvxBdaIds.h"

namespace {

// ---------------------------------------------------------------------------
// The container and its registry store.

// Serialises the container between processes (the store is shared).
class CStoreLock {
public:
    // Holds the named mutex from construction to destruction. CreateMutexW opens the existing
    // mutex when another process has already made it, and FALSE leaves it unowned, so the wait
    // below is what takes it. Methods that change the store create the lock before LoadStore and
    // keep it until they return, so that no other holder can change the spaces between the read
    // and the write.
    CStoreLock() : m_mutex(CreateMutexW(nullptr, FALSE, L"TelvixSimTuningSpaces"))
    {
        if (m_mutex)
            WaitForSingleObject(m_mutex, 5000);
    }
    ~CStoreLock()
    {
        if (m_mutex) {
            ReleaseMutex(m_mutex);
            CloseHandle(m_mutex);
        }
    }
    // A copy would release the mutex and close the handle a second time, so the lock stays tied to
    // one scope.
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

private:
    HANDLE m_mutex;
};

// One sub-key of the store in memory: the id is the sub-key's name, not one of its values. The
// locator's values mean something only while hasLocator is true.
struct StoredSpace {
    long id = 0;
    SimProps space;
    SimProps locator;
    bool hasLocator = false;
};

// Writes one value per property, its name built from prefix, a kind mark and the property's key:
// "n." for numbers, "s." for texts. The space uses an empty prefix and its locator "Locator.", so
// both fit in one key, as in "s.UniqueName" beside "Locator.Class". ReadProps relies on exactly
// these names.
void WriteProps(HKEY key, const wchar_t* prefix, const SimProps& props)
{
    const std::wstring p(prefix);
    const std::wstring clsid = GuidWideText(props.clsid);
    RegSetValueExW(key, (p + L"Class").c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                   static_cast<DWORD>((clsid.size() + 1) * sizeof(wchar_t)));
    for (const auto& n : props.nums) {
        // A negative number survives the trip through REG_DWORD: -1 is stored as 0xFFFFFFFF, and
        // ReadProps casts it back to -1.
        const DWORD value = static_cast<DWORD>(n.second);
        const std::wstring name = p + L"n." + std::wstring(n.first.begin(), n.first.end());
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    for (const auto& t : props.texts) {
        const std::wstring name = p + L"s." + std::wstring(t.first.begin(), t.first.end());
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(t.second.c_str()),
                       static_cast<DWORD>((t.second.size() + 1) * sizeof(wchar_t)));
    }
}

// Reads the values whose names start with prefix; false when it has no class.
bool ReadProps(HKEY key, const std::wstring& prefix, SimProps* props)
{
    bool hasClass = false;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        BYTE data[1024];
        // Two bytes of the buffer are held back, so at most 1022 are read and the terminator
        // written below always fits. Registry strings need not be stored with one.
        DWORD nameChars = 256, type = 0, size = sizeof data - sizeof(wchar_t);
        if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        std::wstring n(name);
        // With the empty prefix every value passes this test, the locator's too. Those still drop
        // out below, because "Locator.Class" is not "Class" and begins with neither "n." nor "s.".
        if (n.compare(0, prefix.size(), prefix) != 0)
            continue;
        n = n.substr(prefix.size());
        data[size] = 0;
        data[size + 1] = 0;
        const std::wstring text = type == REG_SZ ? std::wstring(reinterpret_cast<const wchar_t*>(data)) : L"";
        if (n == L"Class" && type == REG_SZ) {
            hasClass = SUCCEEDED(TextToGuid(text, &props->clsid));
        } else if (n.size() > 2 && n.compare(0, 2, L"n.") == 0 && type == REG_DWORD && size == 4) {
            DWORD v;
            memcpy(&v, data, 4);
            props->nums[std::string(n.begin() + 2, n.end())] = static_cast<long>(v);
        } else if (n.size() > 2 && n.compare(0, 2, L"s.") == 0 && type == REG_SZ) {
            props->texts[std::string(n.begin() + 2, n.end())] = text;
        }
    }
    return hasClass;
}

// Reads the whole store afresh on each call, as another process may have changed it since the last
// one. A missing root key is not an error: it gives an empty list, so a new prefix counts 0
// spaces. Callers hold a CStoreLock.
std::vector<StoredSpace> LoadStore()
{
    std::vector<StoredSpace> spaces;
    HKEY root;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TVX_SIM_TUNING_SPACES_KEY, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return spaces;
    // Sub-keys are enumerated by name, not by number, so 10 may come before 2; that is why the
    // list is sorted afterwards.
    for (DWORD i = 0;; ++i) {
        wchar_t name[64];
        DWORD chars = 64;
        if (RegEnumKeyExW(root, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // wcstol gives 0 for a name that does not start with a number, so the test below passes
        // over such sub-keys. Valid ids start at 1.
        const long id = wcstol(name, nullptr, 10);
        HKEY key;
        if (id <= 0 || RegOpenKeyExW(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        StoredSpace s;
        s.id = id;
        if (ReadProps(key, L"", &s.space)) {
            s.hasLocator = ReadProps(key, L"Locator.", &s.locator);
            spaces.push_back(s);
        }
        RegCloseKey(key);
    }
    RegCloseKey(root);
    // Ids in order, as the container lists them.
    for (size_t a = 0; a < spaces.size(); ++a)
        for (size_t b = a + 1; b < spaces.size(); ++b)
            if (spaces[b].id < spaces[a].id)
                std::swap(spaces[a], spaces[b]);
    return spaces;
}

// Replaces everything stored under s.id. The caller holds the lock and has already chosen the id.
HRESULT SaveStored(const StoredSpace& s)
{
    const std::wstring path = std::wstring(TVX_SIM_TUNING_SPACES_KEY) + L"\\" + std::to_wstring(s.id);
    // The old sub-key goes first, because WriteProps only sets values and removes none. Without
    // this, a space saved without a locator over one that had one would come back with the old
    // "Locator." values. The result is ignored, since for a new id there is nothing to delete.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    HKEY key;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    WriteProps(key, L"", s.space);
    if (s.hasLocator)
        WriteProps(key, L"Locator.", s.locator);
    RegCloseKey(key);
    return S_OK;
}

HRESULT DeleteStored(long id)
{
    const std::wstring path = std::wstring(TVX_SIM_TUNING_SPACES_KEY) + L"\\" + std::to_wstring(id);
    const LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

// The values of a tuning space handed to the container; only ours qualify.
bool SpaceProps(ITuningSpace* space, StoredSpace* s)
{
    ITvxSimProps* sim = Query<ITvxSimProps>(space);
    if (!sim)
        return false;
    const bool ok = sim->GetProps(&s->space) == S_OK;
    // GetLocatorProps answers S_FALSE when there is no default locator. That is a success code, so
    // the comparison must be with S_OK and not through SUCCEEDED.
    s->hasLocator = ok && sim->GetLocatorProps(&s->locator) == S_OK;
    sim->Release();
    return ok;
}

HRESULT MakeSpace(const StoredSpace& s, ITuningSpace** out)
{
    return SimCreateTuningSpace(s.space, s.hasLocator ? &s.locator : nullptr, out);
}

// Walks a private snapshot of the store, taken when get_EnumTuningSpaces was called. Spaces added
// or removed later do not show up, and no lock is needed while walking. The objects themselves are
// made one by one in Next.
class CSimEnumTuningSpaces : public CUnknown, public IEnumTuningSpaces {
public:
    CSimEnumTuningSpaces(std::vector<StoredSpace> spaces, size_t pos = 0)
        : CUnknown(L"tuning space enumerator", nullptr), m_spaces(std::move(spaces)), m_pos(pos)
    {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, __uuidof(IEnumTuningSpaces)))
            return GetInterface(static_cast<IEnumTuningSpaces*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    // Gives up to count spaces, each to be released by the caller. With three spaces left, Next(5)
    // fills three slots, sets *fetched to 3 and returns S_FALSE. A null fetched is accepted only
    // for a count of at most one, where the return code alone tells whether the slot was filled.
    STDMETHODIMP Next(ULONG count, ITuningSpace** spaces, ULONG* fetched) override
    {
        if (!spaces || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && m_pos < m_spaces.size()) {
            if (FAILED(MakeSpace(m_spaces[m_pos], &spaces[n])))
                break;
            ++n;
            ++m_pos;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // m_pos never passes the size, so this unsigned subtraction cannot wrap. With five spaces
        // and m_pos 3, Skip(4) finds two left, moves to 5 and returns S_FALSE.
        const size_t left = m_spaces.size() - m_pos;
        m_pos += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumTuningSpaces** out) override
    {
        if (!out)
            return E_POINTER;
        auto* copy = new (std::nothrow) CSimEnumTuningSpaces(m_spaces, m_pos);
        if (!copy)
            return E_OUTOFMEMORY;
        // A new CUnknown starts with a count of zero; this query takes the first reference, which
        // belongs to the caller.
        return copy->NonDelegatingQueryInterface(__uuidof(IEnumTuningSpaces), reinterpret_cast<void**>(out));
    }

private:
    std::vector<StoredSpace> m_spaces;
    size_t m_pos;
};

class CSimTuningSpaceContainer : public CUnknown, public ITuningSpaceContainer {
public:
    CSimTuningSpaceContainer() : CUnknown(L"tuning space container", nullptr) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // ITuningSpaceContainer derives from IDispatch, so the one pointer serves both ids.
        if (IsEqualIID(riid, __uuidof(ITuningSpaceContainer)) || IsEqualIID(riid, IID_IDispatch))
            return GetInterface(static_cast<ITuningSpaceContainer*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    TVX_NO_DISPATCH

    STDMETHODIMP get_Count(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        CStoreLock lock;
        *count = static_cast<LONG>(LoadStore().size());
        return S_OK;
    }
    STDMETHODIMP get__NewEnum(IEnumVARIANT** e) override
    {
        if (e)
            *e = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP get_Item(VARIANT index, ITuningSpace** space) override
    {
        if (!space)
            return E_POINTER;
        *space = nullptr;
        CStoreLock lock;
        const StoredSpace* s = nullptr;
        // Find sets s to point into this vector, so the vector has to live until MakeSpace has
        // read the entry.
        std::vector<StoredSpace> all = LoadStore();
        if (!Find(all, index, &s))
            return E_INVALIDARG;
        return MakeSpace(*s, space);
    }
    STDMETHODIMP put_Item(VARIANT index, ITuningSpace* space) override
    {
        CStoreLock lock;
        std::vector<StoredSpace> all = LoadStore();
        const StoredSpace* old = nullptr;
        if (!Find(all, index, &old))
            return E_INVALIDARG;
        StoredSpace s;
        if (!SpaceProps(space, &s))
            return E_INVALIDARG;
        // The replacement keeps the id of the entry it replaces, whatever was used to find it.
        // SaveStored then overwrites that sub-key.
        s.id = old->id;
        return SaveStored(s);
    }
    STDMETHODIMP TuningSpacesForCLSID(BSTR, ITuningSpaces** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP _TuningSpacesForCLSID(REFCLSID, ITuningSpaces** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TuningSpacesForName(BSTR, ITuningSpaces** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    // Matches by unique name alone, so the caller's own object finds the stored copy although the
    // two are different objects.
    STDMETHODIMP FindID(ITuningSpace* space, LONG* id) override
    {
        if (!id)
            return E_POINTER;
        *id = 0;
        StoredSpace s;
        if (!SpaceProps(space, &s))
            return E_INVALIDARG;
        CStoreLock lock;
        for (const StoredSpace& stored : LoadStore())
            if (stored.space.Text("UniqueName") == s.space.Text("UniqueName")) {
                *id = stored.id;
                return S_OK;
            }
        return E_INVALIDARG;
    }
    // Adds a copy under a free id: the one asked for in *newIndex when it is
    // free, else the next. A unique name that is already there is refused.
    STDMETHODIMP Add(ITuningSpace* space, VARIANT* newIndex) override
    {
        StoredSpace s;
        if (!SpaceProps(space, &s))
            return E_INVALIDARG;
        if (s.space.Text("UniqueName").empty())
            return E_INVALIDARG;
        CStoreLock lock;
        std::vector<StoredSpace> all = LoadStore();
        // Ends as one more than the highest id in use; gaps are not filled by themselves. With ids
        // 1, 2 and 5, next becomes 6: asking for 3 gives 3, asking for 2 gives 6, and so does
        // passing no index.
        long next = 1;
        bool askedFree = newIndex && newIndex->vt == VT_I4 && newIndex->lVal > 0;
        for (const StoredSpace& stored : all) {
            if (stored.space.Text("UniqueName") == s.space.Text("UniqueName"))
                return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
            if (stored.id >= next)
                next = stored.id + 1;
            if (askedFree && stored.id == newIndex->lVal)
                askedFree = false;
        }
        s.id = askedFree ? newIndex->lVal : next;
        HRESULT hr = SaveStored(s);
        if (SUCCEEDED(hr) && newIndex) {
            // The index is both input and output. Clearing it frees whatever it held, a string for
            // instance, before the id is written, so the caller must pass an initialised VARIANT.
            VariantClear(newIndex);
            newIndex->vt = VT_I4;
            newIndex->lVal = s.id;
        }
        return hr;
    }
    STDMETHODIMP get_EnumTuningSpaces(IEnumTuningSpaces** e) override
    {
        if (!e)
            return E_POINTER;
        // Needed only while LoadStore runs; the enumerator then owns its list.
        CStoreLock lock;
        auto* en = new (std::nothrow) CSimEnumTuningSpaces(LoadStore());
        if (!en)
            return E_OUTOFMEMORY;
        return en->NonDelegatingQueryInterface(__uuidof(IEnumTuningSpaces), reinterpret_cast<void**>(e));
    }
    STDMETHODIMP Remove(VARIANT index) override
    {
        CStoreLock lock;
        std::vector<StoredSpace> all = LoadStore();
        const StoredSpace* s = nullptr;
        if (!Find(all, index, &s))
            return E_INVALIDARG;
        return DeleteStored(s->id);
    }
    STDMETHODIMP get_MaxCount(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_maxCount;
        return S_OK;
    }
    STDMETHODIMP put_MaxCount(LONG count) override
    {
        if (count < 0)
            return E_INVALIDARG;
        m_maxCount = count;
        return S_OK;
    }

private:
    // An index is an id (integer) or a unique name (text).
    static bool Find(const std::vector<StoredSpace>& all, const VARIANT& index, const StoredSpace** out)
    {
        VARIANT v;
        VariantInit(&v);
        bool found = false;
        // Text is always taken as a name, so "3" does not find id 3. Other types go through
        // conversion to VT_I4; an empty VARIANT becomes 0, which no stored space has. The result
        // points into all and is set only when true is returned.
        if (index.vt == VT_BSTR) {
            for (const StoredSpace& s : all)
                if (index.bstrVal && s.space.Text("UniqueName") == index.bstrVal) {
                    *out = &s;
                    found = true;
                    break;
                }
        } else if (SUCCEEDED(VariantChangeType(&v, const_cast<VARIANT*>(&index), 0, VT_I4))) {
            for (const StoredSpace& s : all)
                if (s.id == v.lVal) {
                    *out = &s;
                    found = true;
                    break;
                }
        }
        VariantClear(&v);
        return found;
    }

    // Belongs to this container object and is not written to the registry, so each new container
    // starts again at 1000.
    LONG m_maxCount = 1000;
};

} // namespace

CUnknown* CreateSimTuningSpaceContainer(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimTuningSpaceContainer>(hr);
}
