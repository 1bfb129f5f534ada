/*
 * OnOK takes the typed name through a chain of checks and then two file writes; each failed step
 * after the empty-name test ends in Refuse and a return, so the dialog stays open with the name
 * still there to correct. Only after both writes are the names put into CIRKeyConfigDlg's m_strNew
 * members, where its OnAdd reads them once DoModal returns IDOK.
 */
#include "AddWinInfo.h"

#include "IRKeyConfigDlg.h"
#include "KeyMapWriter.h"
#include "ProfileFile.h"
#include "RemoteResource.h"

CAddWinInfo::CAddWinInfo(CIRKeyConfigDlg* parent) : CDialog(IDD_ADD_WINDOW, parent), m_pConfigDlg(parent) {}

void CAddWinInfo::Refuse(const std::string& text)
{
    MessageBox(text.c_str(), "TelvixRemote", MB_OK | MB_ICONWARNING);
    ::SetFocus(GetDlgItem(IDC_WINDOW_NAME));
}

void CAddWinInfo::OnOK()
{
    const std::string name = GetDlgItemText(IDC_WINDOW_NAME).Str();
    // An empty name counts as Cancel: no message is shown, and OnAdd stops at the IDCANCEL.
    if (name.empty()) {
        EndDialog(IDCANCEL);
        return;
    }
    const std::string file = tvx::KeyMapFileNameForTitle(name);
    if (file.empty()) {
        Refuse("\"" + name +
               "\" cannot name a key map: the window name is also its file name, so it must not hold \\ / : * ? \" "
               "< > | [ ] = ; or \"..\", nor begin or end with a blank or end with a dot.");
        return;
    }
    const std::string folder = m_pConfigDlg ? m_pConfigDlg->GetFolder().Str() : std::string(".");
    const std::string listPath = folder + "\\" + tvx::kWindowListFile;
    tvx::CProfileFile list;
    list.Load(listPath);
    for (const std::string& section : list.SectionNames()) {
        if (tvx::ProfileNamesEqual(section, name)) {
            Refuse("\"" + name + "\" has a key map already.");
            return;
        }
    }

    tvx::CProfileFile empty;
    empty.Load(folder + "\\" + tvx::kEmptyKeyMapFile);
    tvx::KeyMapEntry rows[tvx::kKeyMapEntries];
    const int count = tvx::ReadKeyMap(empty, rows);
    const std::string mapPath = folder + "\\" + file;
    // One result serves both writes: when the map fails, the list is not touched and saved still
    // holds the map's error for the message.
    tvx::FileSaveResult saved = tvx::WriteKeyMapRows(mapPath, rows, count);
    if (saved)
        saved = tvx::WriteWindowListEntry(listPath, tvx::WindowKeyMap{name, file});
    if (!saved) {
        Refuse("The key map of \"" + name + "\" could not be written (" + tvx::DescribeSave(saved) + ").");
        return;
    }
    if (m_pConfigDlg) {
        m_pConfigDlg->m_strNewWindowName = name.c_str();
        m_pConfigDlg->m_strNewFileName = file.c_str();
    }
    EndDialog(IDOK);
}
