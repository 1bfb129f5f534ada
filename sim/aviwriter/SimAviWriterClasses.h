// Puts the AVI Mux and File Writer stand-ins (TelvixSimAviWriter.dll) in
// place of the system's filters of the same class ids, for the calling
// thread's apartment of this process only, until Revoke or destruction.
// Device monikers of the legacy filter category bind through the same class
// ids, so a recorder that finds "AVI Mux" there gets the stand-in too.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <uuids.h>

class CSimAviWriterClasses {
public:
    ~CSimAviWriterClasses() { Revoke(); }

    HRESULT Register()
    {
        if (!m_module)
            m_module = LoadLibraryW(L"TelvixSimAviWriter.dll");
        if (!m_module)
            return HRESULT_FROM_WIN32(GetLastError());
        using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        auto get =
            reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
        if (!get)
            return E_NOINTERFACE;
        const CLSID* ids[2] = {&CLSID_AviDest, &CLSID_FileWriter};
        for (int i = 0; i < 2; ++i) {
            if (m_cookies[i])
                continue;
            IUnknown* factory = nullptr;
            HRESULT hr = get(*ids[i], IID_IClassFactory, reinterpret_cast<void**>(&factory));
            if (SUCCEEDED(hr))
                hr = CoRegisterClassObject(*ids[i], factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookies[i]);
            if (factory)
                factory->Release();
            if (FAILED(hr)) {
                Revoke();
                return hr;
            }
        }
        return S_OK;
    }

    void Revoke()
    {
        for (DWORD& cookie : m_cookies) {
            if (cookie)
                CoRevokeClassObject(cookie);
            cookie = 0;
        }
    }

private:
    HMODULE m_module = nullptr; // kept loaded: the graph may hold its objects past Revoke
    DWORD m_cookies[2] = {};
};
