// CIRKeyConfigDlg: the key configuration dialog (template 137) that the tray
// menu's "&Option" opens. It shows the chosen remote's picture, lists the
// keys of one key map (the general map or a window's) with their operation
// and argument, edits a key through CIRSetDlg, adds a window's map
// (CAddWinInfo), deletes one, loads the defaults and writes the map back on
// OK, with the remote type ("RemoteType"). Files are read with the key
// mapper's reader and written through KeyMapWriter; a write that fails
// leaves the dialog open with its edits.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "Framework.h"
#include "KeyMap.h"

class CRemoteManagementWnd;

class CIRKeyConfigDlg : public CDialog {
public:
    enum {
        kRemoteTypes = 3
    };

    // parent: the management window, whose m_pKeyConfigDlg the dialog
    // clears when its window goes, and whose folder holds the files (null:
    // the program's folder). The list is copied.
    CIRKeyConfigDlg(CRemoteManagementWnd* parent, const std::vector<tvx::WindowKeyMap>& windowKeyMaps);
    ~CIRKeyConfigDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The remote mask bit of a type (1, 2, 4 for types 1, 2, 3; else 0).
    static unsigned RemoteMask(int type);
    static const char* const kRemoteNames[kRemoteTypes];
    const CString& GetFolder() const { return m_strFolder; }

    // Fields, in the order the program has always kept them.
    CString m_strOperation; // the key operation dialog's result
    CString m_strArgument;
    CString m_strNewFileName; // what CAddWinInfo made
    CString m_strNewWindowName;
    CListCtrl m_keyList;
    std::vector<tvx::WindowKeyMap> m_windowKeyMaps;
    int m_nRemoteType = 0;
    CString m_strKeyMapPath;
    CComboBox m_windowCombo;

protected:
    void OnRemoteTypeChange();
    void OnWindowChange();
    void OnLoad();
    void OnAdd();
    void OnDelete();
    void OnDefault();
    void OnKeyDblClk(NMHDR* header, LRESULT* result);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int ReadRemoteType();
    void WriteRemoteType(int type);
    void FillWindowCombo();
    void LoadKeyMap(const char* fileName);
    // False when the name cannot be a key-map file beside the program.
    bool SetKeyMapPath(const char* windowName);
    void MarkRows();
    void MarkRow(int row);
    bool RowOfChosenRemote(int row) const;
    CString WindowComboText() const;
    void EnableDefaultForSelection();
    void ShowError(const std::string& text);

    CRemoteManagementWnd* m_pOwner;
    CString m_strFolder;
    HBITMAP m_hPictures[kRemoteTypes] = {};
};
