// COM object base of the filter libraries: reference counting with
// aggregation, the class-factory table each server defines, and the counts
// that DllCanUnloadNow reads.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <vfwmsgs.h>
#include <evcode.h>
#include <atomic>
#include <new>

// The non-delegating IUnknown of an object that may be aggregated: the outer
// object reaches the inner one through it, everyone else through the outer.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// Live objects and LockServer locks of this module.
class CBaseObject {
public:
    explicit CBaseObject(const wchar_t* name) : m_name(name) { ++s_objects; }
    virtual ~CBaseObject() { --s_objects; }
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    static long ObjectsActive() { return s_objects; }
    static long ServerLocks() { return s_locks; }
    static void LockServer(bool lock) { lock ? ++s_locks : --s_locks; }
    const wchar_t* ObjectName() const { return m_name; }

private:
    const wchar_t* m_name; // debugging label only
    static std::atomic<long> s_objects;
    static std::atomic<long> s_locks;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // outer: the controlling unknown when aggregated, else null.
    CUnknown(const wchar_t* name, IUnknown* outer);
    ~CUnknown() override = default;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    IUnknown* GetOwner() const { return m_owner; }
    LONG RefCount() const { return m_ref; }

protected:
    std::atomic<LONG> m_ref{0};

private:
    IUnknown* m_owner; // not counted: the owner outlives us
};

// Hands out riid's interface pointer with a reference taken.
HRESULT GetInterface(IUnknown* unk, void** ppv);

// Gives a class that derives from CUnknown and COM interfaces the delegating
// IUnknown methods.
#define DECLARE_IUNKNOWN                                                                                               \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override                                                      \
    {                                                                                                                  \
        return GetOwner()->QueryInterface(riid, ppv);                                                                  \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) AddRef() override                                                                             \
    {                                                                                                                  \
        return GetOwner()->AddRef();                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) Release() override                                                                            \
    {                                                                                                                  \
        return GetOwner()->Release();                                                                                  \
    }

// Class-factory table. Every server library defines
//   CFactoryTemplate g_Templates[] = { ... };  int g_cTemplates = N;
typedef CUnknown* (*LPFNNewCOMObject)(IUnknown* outer, HRESULT* hr);
typedef void (*LPFNInitRoutine)(BOOL loading, const CLSID* clsid);

// Filter setup data (what IFilterMapper2 registers).
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;
struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

// One category a filter is registered in. A null list means the ordinary
// DirectShow filter category under the template's name. Device categories
// take an instance name, which becomes the last part of the moniker's display
// name ("@device:sw:{category}\<instance>"); it must not hold a backslash.
struct TvxFilterCategory {
    const CLSID* category;
    const WCHAR* instance;     // null: the filter's class id
    const WCHAR* friendlyName; // null: the template's name
};

class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;
    const TvxFilterCategory* m_pCategories = nullptr; // ends with a null category

    bool IsClassID(REFCLSID clsid) const { return m_ClsID && IsEqualCLSID(*m_ClsID, clsid); }
    CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr) const { return m_lpfnNew(outer, hr); }
};

class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* t) : CBaseObject(L"class factory"), m_template(t) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    const CFactoryTemplate* m_template;
    std::atomic<LONG> m_ref{0};
};

// The module (DLL or EXE) that holds this code, found from a code address, so
// that no DllMain is needed to learn it.
HMODULE TvxModuleHandle();
// Full path of that module.
bool TvxModulePath(wchar_t* path, DWORD chars);
