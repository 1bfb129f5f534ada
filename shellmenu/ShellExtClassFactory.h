// CShellExtClassFactory: the class object of the shell menu handler.
#pragma once
#include <windows.h>
#include <unknwn.h>

class CShellExtClassFactory : public IClassFactory {
public:
    CShellExtClassFactory();
    virtual ~CShellExtClassFactory();
    CShellExtClassFactory(const CShellExtClassFactory&) = delete;
    CShellExtClassFactory& operator=(const CShellExtClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // No aggregation; a new CShellExt's interface riid.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    // Counted: DllCanUnloadNow answers S_FALSE while a lock is held.
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    ULONG m_cRef = 0;
};
