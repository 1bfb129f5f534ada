// CPropertySheet and CPropertyPage over the system's property sheet.
//
// The sheet owns nothing: pages are objects of the caller (usually members of
// a derived sheet), added in tab order before DoModal. The system creates a
// page's window when the page is first shown; a page never shown has no
// window (GetSafeHwnd() is null) and takes part in nothing below.
//
// Modified and Apply: a page marks itself with SetModified(TRUE), which
// enables the sheet's Apply button; the mark stays on the page until it is
// applied or cleared with SetModified(FALSE).
// The Apply button (command ID_APPLY_NOW) and OK, unless the sheet's map
// handles them itself: the active page gets OnKillActive (data exchange in
// the saving direction; FALSE keeps the sheet as it is), then every page
// that has a window, in tab order, is asked to apply, and OnApply runs for
// those that are marked modified (a FALSE result stops the run on that
// page). OK then ends the sheet with IDOK; Cancel calls OnReset of the pages
// with a window and ends it with IDCANCEL (also the close box).
// A derived sheet that handles IDOK, IDCANCEL or ID_APPLY_NOW in its map
// decides itself (IsApplyEnabled, the pages' IsModified and GetSafeHwnd,
// UpdateData) and ends the sheet with EndDialog.
//
// DoModal runs the sheet as CDialog::DoModal runs a dialog and returns
// IDOK / IDCANCEL / the EndDialog code, or -1 when it could not be created.
// A sheet without pages shows nothing and returns IDCANCEL.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#include "Dialog.h"

#ifndef ID_APPLY_NOW
#define ID_APPLY_NOW 0x3021
#endif

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    // caption null: the dialog resource's own caption is the tab text.
    explicit CPropertyPage(UINT templateId, const char* caption = nullptr);

    void SetCaption(const char* caption);
    const CString& GetCaption() const { return m_strCaption; }

    void SetModified(BOOL changed = TRUE);
    BOOL IsModified() const { return m_bModified; }

    // The page is shown; TRUE lets it show. The controls keep what they
    // held when the page was left (OnInitDialog loaded them once), so that
    // loading them again fires no change notifications.
    virtual BOOL OnSetActive() { return TRUE; }
    // Leaving the page: UpdateData(TRUE); FALSE keeps it active.
    virtual BOOL OnKillActive();
    // The sheet's Apply or OK for a modified page: TRUE when applied (the
    // modified mark is then cleared).
    virtual BOOL OnApply() { return TRUE; }
    // The sheet's Cancel.
    virtual void OnReset() {}
    virtual BOOL OnQueryCancel() { return TRUE; }

    // The sheet's buttons belong to the sheet.
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Filled by the sheet from the page before its run.
    PROPSHEETPAGEA m_psp;

private:
    friend class CPropertySheet;
    static INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    CString m_strCaption;
    BOOL m_bModified = FALSE;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(const char* caption = nullptr, CWnd* parent = nullptr, UINT startPage = 0);

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return m_pages.GetSize(); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int index);
    void SetTitle(const char* title);

    virtual INT_PTR DoModal();
    void EndDialog(int result);
    // The Apply button exists and is enabled (some page is marked modified).
    BOOL IsApplyEnabled() const;

    // IDOK / IDCANCEL not handled by the map: the system's processing.
    virtual void OnOK();
    virtual void OnCancel();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Flags may be added before DoModal (PSH_NOAPPLYNOW: no Apply button).
    PROPSHEETHEADERA m_psh;
    CWnd* m_pParentWnd;

private:
    // True while the system considers the sheet running (a current page).
    bool SystemRunning() const;

    CArray<CPropertyPage*> m_pages;
    CString m_strCaption;
    INT_PTR m_nModalResult = -1;
    bool m_bInModalLoop = false;
    bool m_bEndModal = false;
};
