// Property page over a dialog resource of the server module. A derived page
// connects to its object in OnConnect and handles the dialog's messages in
// OnReceiveMessage.
#pragma once
#include "DsComBase.h"
#include <ocidl.h>

class CBasePropertyPage : public CUnknown, public IPropertyPage {
public:
    CBasePropertyPage(const wchar_t* name, IUnknown* outer, int dialogId, int titleId);
    ~CBasePropertyPage() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP SetObjects(ULONG n, IUnknown** objects) override;
    STDMETHODIMP Show(UINT cmd) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

    virtual HRESULT OnConnect(IUnknown* object) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return FALSE; }

    HWND Window() const { return m_hwnd; }

protected:
    // Marks the page changed and tells the frame, which enables Apply.
    void SetDirty();
    bool m_bDirty = false;
    HWND m_hwnd = nullptr;
    IPropertyPageSite* m_pPageSite = nullptr; // counted
    bool m_bObjectSet = false;
    int m_DialogId;
    int m_TitleId;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};
