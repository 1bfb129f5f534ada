// CAddWinInfo: "Add Customize IR Key" (template 139), where the user names a
// window that gets a key map of its own. OK creates the map from the empty
// template and the window list's entry, and tells the key configuration
// dialog the new names. A name that cannot be a file and a section name
// beside the program, or that has a map already, is refused with a message
// and nothing is written; the list's entry is written only once its map
// file is.
#pragma once
#include "Framework.h"

class CIRKeyConfigDlg;

class CAddWinInfo : public CDialog {
public:
    explicit CAddWinInfo(CIRKeyConfigDlg* parent);
    void OnOK() override;

private:
    void Refuse(const std::string& text);

    CIRKeyConfigDlg* m_pConfigDlg;
};
