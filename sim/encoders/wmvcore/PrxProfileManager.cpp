/*
 * Wraps another profile manager and takes over one job from it, turning profile text into a
 * profile object. Text is measured, parsed into a plain PrxProfile structure and handed to
 * CreatePrxProfile, without involving the wrapped manager. The remaining profile calls pass
 * straight through with their arguments and results unchanged. The wrapped manager is held through
 * two interfaces, either of which may be missing, and a call whose interface is missing answers
 * E_NOTIMPL.
 */
#include "PrxProfileManager.h"

#include <nserror.h>
#include <wmsdkidl.h>

#include <new>

#include "DsComPtr.h"
#include "PrxProfile.h"
#include "PrxReader.h"

namespace {
const GUID kIID_IWMProfileManager = {0xD16679F2, 0x6CA0, 0x472D, {0x8D, 0x31, 0x2F, 0x5D, 0x55, 0xAE, 0xE1, 0x55}};
const GUID kIID_IWMProfileManager2 = {0x7A924E51, 0x73C1, 0x494D, {0x80, 0x19, 0x23, 0xD3, 0x7E, 0xD9, 0xB8, 0x9A}};

// A profile text longer than this is no profile (the runtime's own files
// are a few kilobytes).
constexpr size_t kMaxChars = 512 * 1024;

// The reference count comes from CPrxRefCount, inherited privately; AddRef and Release here only
// expose it through COM. The destructor is private, so outside code ends the object's life through
// Release and not with delete.
class CPrxProfileManager : public IWMProfileManager2, private CPrxRefCount {
public:
    explicit CPrxProfileManager(IWMProfileManager* inner) : m_inner(inner)
    {
        // If the wrapped manager lacks the second interface, m_inner2 stays null. Then only the
        // two system profile version calls answer E_NOTIMPL, and the others still work.
        if (inner)
            inner->QueryInterface(kIID_IWMProfileManager2, reinterpret_cast<void**>(m_inner2.Put()));
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // IWMProfileManager2 derives from IWMProfileManager, so one pointer serves all three
        // identifiers, and IUnknown gets the same address each time, as COM identity requires.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIID_IWMProfileManager) ||
            IsEqualIID(riid, kIID_IWMProfileManager2)) {
            *ppv = static_cast<IWMProfileManager2*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefCount(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseCount(); }

    STDMETHODIMP LoadProfileByData(const WCHAR* text, IWMProfile** profile) override
    {
        // Checked first, because the output is cleared before anything else can fail; from there
        // on, each error returned here leaves the caller with null.
        if (!profile)
            return E_POINTER;
        *profile = nullptr;
        if (!text)
            return E_POINTER;
        // The scan is bounded, so it ends even if no terminator turns up. Reaching the limit is a
        // refusal: 524,287 characters are accepted, 524,288 are not.
        size_t chars = 0;
        while (chars < kMaxChars && text[chars])
            ++chars;
        if (chars == kMaxChars)
            return NS_E_INVALIDPROFILE;
        tvx::prx::PrxProfile read;
        // The reader takes bytes, not characters, and the terminator is left out: 3,000 characters
        // are passed as 6,000 bytes.
        if (!tvx::prx::ReadPrx(reinterpret_cast<const uint8_t*>(text), chars * sizeof(WCHAR), read))
            return NS_E_INVALIDPROFILE;
        return CreatePrxProfile(read, profile);
    }

    STDMETHODIMP CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override
    {
        return m_inner ? m_inner->CreateEmptyProfile(version, profile) : E_NOTIMPL;
    }
    STDMETHODIMP LoadProfileByID(REFGUID id, IWMProfile** profile) override
    {
        return m_inner ? m_inner->LoadProfileByID(id, profile) : E_NOTIMPL;
    }
    STDMETHODIMP SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* chars) override
    {
        return m_inner ? m_inner->SaveProfile(profile, text, chars) : E_NOTIMPL;
    }
    STDMETHODIMP GetSystemProfileCount(DWORD* count) override
    {
        return m_inner ? m_inner->GetSystemProfileCount(count) : E_NOTIMPL;
    }
    STDMETHODIMP LoadSystemProfile(DWORD index, IWMProfile** profile) override
    {
        return m_inner ? m_inner->LoadSystemProfile(index, profile) : E_NOTIMPL;
    }
    STDMETHODIMP GetSystemProfileVersion(WMT_VERSION* version) override
    {
        // Needs the second interface, so this can answer E_NOTIMPL even when m_inner is present.
        return m_inner2 ? m_inner2->GetSystemProfileVersion(version) : E_NOTIMPL;
    }
    STDMETHODIMP SetSystemProfileVersion(WMT_VERSION version) override
    {
        return m_inner2 ? m_inner2->SetSystemProfileVersion(version) : E_NOTIMPL;
    }

private:
    virtual ~CPrxProfileManager() = default;
    TvxComPtr<IWMProfileManager> m_inner;
    TvxComPtr<IWMProfileManager2> m_inner2;
};
} // namespace

// A null createInner is allowed and is what WMCreateProfileManager passes when Wine's export
// cannot be found; loading from text does not depend on it.
HRESULT CreatePrxProfileManager(CreateProfileManagerFn createInner, IWMProfileManager** out)
{
    if (!out)
        return E_POINTER;
    TvxComPtr<IWMProfileManager> inner;
    // A failing createInner is not an error here. The reset makes sure that nothing it may have
    // left in the pointer is used as a manager.
    if (createInner && FAILED(createInner(inner.Put())))
        inner.Reset();
    *out = new (std::nothrow) CPrxProfileManager(inner);
    // The allocation does not throw, so running out of memory gives a null *out and an error code
    // instead of an exception crossing the COM boundary.
    return *out ? S_OK : E_OUTOFMEMORY;
}
