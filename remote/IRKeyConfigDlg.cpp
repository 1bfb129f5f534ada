/*
 * Runs the dialog in which a key map is shown as list rows, edited and saved. The window combo
 * decides the file: its index selects the entry of m_windowKeyMaps to load, so both must keep the
 * same order, and its text gives the name OnOK saves under. The chosen remote decides which rows
 * are marked and may be edited, through RemoteMask and g_DefaultKeyTable. Row edits stay in the
 * list until OnOK, while adding or deleting a window changes the files at once and Cancel does not
 * undo it.
 */
#include "IRKeyConfigDlg.h"

#include "AddWinInfo.h"
#include "IRSetDlg.h"
#include "KeyConfigUi.h"
#include "KeyMapWriter.h"
#include "KeyTables.h"
#include "ProfileFile.h"
#include "Registry.h"
#include "RemoteManagementWnd.h"
#include "RemoteResource.h"

namespace {
const char kRemoteKey[] = "Software\\Telvix\\TelvixRemote";
const char kRemoteTypeValue[] = "RemoteType";
// In the order of kRemoteNames: entry 0 belongs to remote type 1, as types count from 1 and the
// combo from 0.
const UINT kPictures[CIRKeyConfigDlg::kRemoteTypes] = {IDB_REMOTE_37, IDB_REMOTE_44, IDB_REMOTE_32};
// MarkRows' state of a row the chosen remote lacks: every state bit but the
// selection.
const UINT kUnmarkedState = 0xFFFFFFFDu;
} // namespace

const char* const CIRKeyConfigDlg::kRemoteNames[kRemoteTypes] = {
    "37-key normal IR remote control", "44-key card IR remote control", "32-key card IR remote control"};

BEGIN_MESSAGE_MAP(CIRKeyConfigDlg, CDialog)
ON_CBN_SELCHANGE(IDC_REMOTE_TYPE, OnRemoteTypeChange)
ON_CBN_SELCHANGE(IDC_WINDOW_COMBO, OnWindowChange)
ON_BN_CLICKED(IDC_KEY_LOAD, OnLoad)
ON_BN_CLICKED(IDC_KEY_ADD, OnAdd)
ON_BN_CLICKED(IDC_KEY_DELETE, OnDelete)
ON_BN_CLICKED(IDC_KEY_DEFAULT, OnDefault)
ON_NOTIFY(NM_DBLCLK, IDC_KEY_LIST, OnKeyDblClk)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIRKeyConfigDlg::CIRKeyConfigDlg(CRemoteManagementWnd* parent, const std::vector<tvx::WindowKeyMap>& windowKeyMaps)
    : CDialog(IDD_KEY_CONFIG, parent), m_windowKeyMaps(windowKeyMaps), m_pOwner(parent),
      m_strFolder(parent ? parent->GetFolder() : keyconfig::ProgramFolder())
{}

CIRKeyConfigDlg::~CIRKeyConfigDlg()
{
    for (HBITMAP& b : m_hPictures) {
        if (b)
            DeleteObject(b);
        b = nullptr;
    }
}

unsigned CIRKeyConfigDlg::RemoteMask(int type)
{
    // Type 3 gives 1 << 2, that is 4; a type out of range gives 0, which matches no row.
    return (type >= 1 && type <= kRemoteTypes) ? 1u << (type - 1) : 0u;
}

void CIRKeyConfigDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_KEY_LIST, m_keyList);
    DDX_Control(dx, IDC_WINDOW_COMBO, m_windowCombo);
}

BOOL CIRKeyConfigDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_keyList.SetExtendedStyle(m_keyList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_keyList.InsertColumn(0, "IR Key Name", LVCFMT_CENTER, 80);
    m_keyList.InsertColumn(1, "Action", LVCFMT_CENTER, 80);
    m_keyList.InsertColumn(2, "Argument", LVCFMT_CENTER, 120);
    m_keyList.DeleteAllItems();

    for (int i = 0; i < kRemoteTypes; ++i)
        m_hPictures[i] = static_cast<HBITMAP>(
            LoadImageA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(kPictures[i]), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    m_nRemoteType = ReadRemoteType();
    for (const char* name : kRemoteNames)
        SendDlgItemMessageA(m_hWnd, IDC_REMOTE_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the handler is called by hand to set the picture;
    // for the same reason the first key map is loaded explicitly below.
    SendDlgItemMessageA(m_hWnd, IDC_REMOTE_TYPE, CB_SETCURSEL, static_cast<WPARAM>(m_nRemoteType - 1), 0);
    OnRemoteTypeChange();

    FillWindowCombo();
    m_windowCombo.SetCurSel(0);
    EnableDefaultForSelection();
    LoadKeyMap(m_windowKeyMaps.empty() ? nullptr : m_windowKeyMaps[0].FileName.c_str());
    return TRUE;
}

int CIRKeyConfigDlg::ReadRemoteType()
{
    DWORD type = 1;
    CRegistry reg;
    HKEY key = nullptr;
    if (!reg.CreateKeyEx(HKEY_CURRENT_USER, kRemoteKey, KEY_READ | KEY_SET_VALUE, &key))
        return 1;
    DWORD value = 0, kind = 0, size = sizeof(value);
    // A missing value or one that is not a DWORD is replaced by 1 in the registry; a DWORD out of
    // range, such as 7, stays there and only reads as 1.
    if (reg.QueryValue(key, kRemoteTypeValue, &kind, reinterpret_cast<BYTE*>(&value), &size) && kind == REG_DWORD &&
        size == sizeof(value))
        type = value;
    else
        reg.SetValueEx(key, kRemoteTypeValue, REG_DWORD, &type, sizeof(type));
    RegCloseKey(key);
    return (type >= 1 && type <= kRemoteTypes) ? static_cast<int>(type) : 1;
}

void CIRKeyConfigDlg::WriteRemoteType(int type)
{
    const DWORD value = (type >= 1 && type <= kRemoteTypes) ? static_cast<DWORD>(type) : 1;
    CRegistry reg;
    HKEY key = nullptr;
    // Opens without creating: if the key is not there, nothing is stored.
    if (!reg.OpenKeyEx(HKEY_CURRENT_USER, kRemoteKey, KEY_SET_VALUE, &key))
        return;
    reg.SetValueEx(key, kRemoteTypeValue, REG_DWORD, &value, sizeof(value));
    RegCloseKey(key);
}

void CIRKeyConfigDlg::FillWindowCombo()
{
    m_windowCombo.ResetContent();
    tvx::CProfileFile list;
    list.Load(std::string(m_strFolder) + "\\" + tvx::kWindowListFile);
    const std::vector<std::string> names = list.SectionNames();
    // An entry's position is its section's position in the list file, cut off at kKeyMapEntries.
    // ResetContent dropped the selection, so callers set one afterwards.
    for (size_t j = 0; j < names.size() && j < static_cast<size_t>(tvx::kKeyMapEntries); ++j)
        m_windowCombo.InsertString(static_cast<int>(j), list.GetString(names[j], "WindowName", "No Find Name").c_str());
}

void CIRKeyConfigDlg::LoadKeyMap(const char* fileName)
{
    m_keyList.DeleteAllItems();
    m_strKeyMapPath = m_strFolder + "\\" + (fileName ? fileName : "");
    // The window list is outside input: only names beside the program.
    tvx::KeyMapEntry rows[tvx::kKeyMapEntries];
    // count stays 0 for a null or refused name, which leaves the list empty.
    int count = 0;
    if (fileName && tvx::IsPlainFileName(fileName))
        count = LoadKeyMapReporting(std::string(m_strKeyMapPath), rows).Count;
    for (int j = 0; j < count; ++j) {
        m_keyList.InsertItem(j, rows[j].KeyName.c_str());
        m_keyList.SetItemText(j, 1, rows[j].Operation.c_str());
        m_keyList.SetItemText(j, 2, rows[j].Argument.c_str());
    }
    MarkRows();
}

bool CIRKeyConfigDlg::SetKeyMapPath(const char* windowName)
{
    const std::string name = windowName ? windowName : "";
    // The general map has a fixed file; other titles must pass KeyMapFileNameForTitle. On false
    // m_strKeyMapPath is unchanged.
    const std::string file =
        name == tvx::kGeneralKeyMapTitle ? std::string(tvx::kGeneralKeyMapFile) : tvx::KeyMapFileNameForTitle(name);
    if (file.empty())
        return false;
    m_strKeyMapPath = m_strFolder + "\\" + file.c_str();
    return true;
}

bool CIRKeyConfigDlg::RowOfChosenRemote(int row) const
{
    // A list row is looked up by its number, so the rows must stand in the order of
    // g_DefaultKeyTable. For type 2 the mask is 2: a row with Mask 3 belongs to the remote, one
    // with Mask 4 does not.
    return row >= 0 && row < tvx::kKeyMapEntries && (tvx::g_DefaultKeyTable[row].Mask & RemoteMask(m_nRemoteType));
}

void CIRKeyConfigDlg::MarkRow(int row)
{
    // The state mask covers all bits, so a marked row is left with the selection alone; 0xFFFFFFFD
    // lacks just bit 1, LVIS_SELECTED.
    m_keyList.SetItemState(row, RowOfChosenRemote(row) ? LVIS_SELECTED : kUnmarkedState, 0xFFFFFFFFu);
}

void CIRKeyConfigDlg::MarkRows()
{
    if (!m_keyList.m_hWnd)
        return;
    for (int i = 0; i < tvx::kKeyMapEntries && i < m_keyList.GetItemCount(); ++i)
        MarkRow(i);
    // The list follows the focus, which the last unmarked row took.
    if (m_keyList.GetItemCount() > 0)
        m_keyList.EnsureVisible(0, FALSE);
}

CString CIRKeyConfigDlg::WindowComboText() const
{
    const int sel = m_windowCombo.GetCurSel();
    return sel >= 0 ? m_windowCombo.GetLBText(sel) : CString();
}

void CIRKeyConfigDlg::EnableDefaultForSelection()
{
    ::EnableWindow(GetDlgItem(IDC_KEY_DEFAULT), WindowComboText() == tvx::kGeneralKeyMapTitle);
}

void CIRKeyConfigDlg::ShowError(const std::string& text)
{
    MessageBox(text.c_str(), "TelvixRemote", MB_OK | MB_ICONWARNING);
}

// ---- handlers ------------------------------------------------------------------

void CIRKeyConfigDlg::OnRemoteTypeChange()
{
    const int sel = static_cast<int>(SendDlgItemMessageA(m_hWnd, IDC_REMOTE_TYPE, CB_GETCURSEL, 0, 0));
    // CB_ERR (-1) leaves type and picture as they are; selection 2 becomes type 3.
    if (sel >= 0 && sel < kRemoteTypes) {
        // STM_SETIMAGE hands back the bitmap it replaces. On the first call that is the
        // template's, which is deleted here; later it is one of m_hPictures, which the destructor
        // frees.
        HGDIOBJ old = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageA(
            m_hWnd, IDC_REMOTE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hPictures[sel])));
        // The picture the template loaded is the control's, not one of ours.
        bool ours = false;
        for (HBITMAP b : m_hPictures)
            ours = ours || old == b;
        if (old && !ours)
            DeleteObject(old);
        m_nRemoteType = sel + 1;
    }
    MarkRows();
}

void CIRKeyConfigDlg::OnWindowChange()
{
    EnableDefaultForSelection();
    const int sel = m_windowCombo.GetCurSel();
    const bool known = sel >= 0 && sel < static_cast<int>(m_windowKeyMaps.size());
    LoadKeyMap(known ? m_windowKeyMaps[static_cast<size_t>(sel)].FileName.c_str() : nullptr);
}

void CIRKeyConfigDlg::OnDefault()
{
    // Replaces the rows only on screen: OnOK works out the path again from the combo's title, so
    // the defaults are saved under that title.
    LoadKeyMap(tvx::kDefaultKeyMapFile);
}

void CIRKeyConfigDlg::OnLoad()
{
    CString path;
    // When no file is chosen, the default key map is loaded instead.
    if (!keyconfig::BrowseForFile(m_hWnd, "IR key config files (*.inf)\0*.inf\0\0", "Open File", "ini", path))
        path = m_strFolder + "\\" + tvx::kDefaultKeyMapFile;
    tvx::KeyMapEntry rows[tvx::kKeyMapEntries];
    // With 40 rows in the list and 30 in the file, the first 30 are replaced and the last 10 stay.
    const int count = LoadKeyMapReporting(std::string(path), rows).Count;
    // Only rows the list has; the path stays that of the chosen window.
    for (int j = 0; j < count && j < m_keyList.GetItemCount(); ++j) {
        m_keyList.SetItemText(j, 0, rows[j].KeyName.c_str());
        m_keyList.SetItemText(j, 1, rows[j].Operation.c_str());
        m_keyList.SetItemText(j, 2, rows[j].Argument.c_str());
        MarkRow(j);
    }
}

void CIRKeyConfigDlg::OnKeyDblClk(NMHDR*, LRESULT* result)
{
    *result = 0;
    const int row = m_keyList.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    const UINT state = m_keyList.GetItemState(row, 0xFFFFFFFFu);
    // A row of a key the chosen remote lacks opens nothing, whatever state
    // bits the list keeps for it.
    if (state >= 0xFFFF || !(state & LVIS_SELECTED) || !RowOfChosenRemote(row))
        return;
    // The edited texts come back in m_strOperation and m_strArgument, which are emptied below so
    // that nothing is carried over to the next edit; the key name in column 0 does not change.
    CIRSetDlg dlg(m_keyList.GetItemText(row, 0), m_keyList.GetItemText(row, 1), m_keyList.GetItemText(row, 2), this);
    if (dlg.DoModal() == IDOK) {
        m_keyList.SetItemText(row, 1, m_strOperation);
        m_keyList.SetItemText(row, 2, m_strArgument);
    }
    m_strOperation.Empty();
    m_strArgument.Empty();
}

void CIRKeyConfigDlg::OnAdd()
{
    CAddWinInfo dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    // IDOK means CAddWinInfo has written both files, so the combo can be filled from the list
    // again; this has to come before the search for the new title.
    FillWindowCombo();
    LoadKeyMap(m_strNewFileName);
    // OnWindowChange looks files up here by combo index, so the new window needs its entry too.
    m_windowKeyMaps.push_back(tvx::WindowKeyMap{m_strNewWindowName.Str(), m_strNewFileName.Str()});
    ::EnableWindow(GetDlgItem(IDC_KEY_DEFAULT), FALSE);
    // The new entry itself: a longer title that begins with the new one
    // would take the new list's edits on OK.
    int sel = m_windowCombo.FindStringExact(-1, m_strNewWindowName);
    if (sel < 0)
        sel = keyconfig::FindPrefix(m_windowCombo, m_strNewWindowName);
    m_windowCombo.SetCurSel(sel);
}

void CIRKeyConfigDlg::OnDelete()
{
    const CString title = WindowComboText();
    if (title == tvx::kGeneralKeyMapTitle)
        return;
    const std::string list = std::string(m_strFolder) + "\\" + tvx::kWindowListFile;
    // The file is changed before m_windowKeyMaps and the combo, so a failure leaves the dialog as
    // it was.
    const tvx::FileSaveResult saved = tvx::RemoveWindowListEntry(list, title.Str());
    if (!saved) {
        ShowError("\"" + title.Str() + "\" could not be removed from\r\n" + list + "\r\n(" + tvx::DescribeSave(saved) +
                  ").");
        return;
    }
    for (auto it = m_windowKeyMaps.begin(); it != m_windowKeyMaps.end(); ++it) {
        if (it->WindowName == title.Str()) {
            m_windowKeyMaps.erase(it);
            break;
        }
    }
    FillWindowCombo();
    m_windowCombo.SetCurSel(0);
    EnableDefaultForSelection();
    LoadKeyMap(tvx::kGeneralKeyMapFile);
}

void CIRKeyConfigDlg::OnOK()
{
    const CString title = WindowComboText();
    // The path is worked out anew from the title, as LoadKeyMap may have set it to another file,
    // such as the default map.
    if (!SetKeyMapPath(title)) {
        ShowError("\"" + title.Str() + "\" cannot name a key-map file beside the program; nothing was saved.");
        return;
    }
    const int count = m_keyList.GetItemCount();
    // A negative count would become a huge size_t, hence the clamp to 0.
    std::vector<tvx::KeyMapEntry> rows(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        rows[static_cast<size_t>(i)] = tvx::KeyMapEntry{
            m_keyList.GetItemText(i, 0).Str(), m_keyList.GetItemText(i, 1).Str(), m_keyList.GetItemText(i, 2).Str()};
    const tvx::FileSaveResult saved = tvx::WriteKeyMapRows(std::string(m_strKeyMapPath), rows.data(), count);
    // On failure the dialog stays open with the edits still in the list.
    if (!saved) {
        ShowError("The key map could not be saved to\r\n" + m_strKeyMapPath.Str() + "\r\n(" + tvx::DescribeSave(saved) +
                  ").");
        return;
    }
    // Only with the map: a failed OK leaves everything as the dialog found it.
    WriteRemoteType(m_nRemoteType);
    EndDialog(IDOK);
}

void CIRKeyConfigDlg::OnDestroy()
{
    // The owner's pointer is cleared only when it is this dialog's, so another one it may hold is
    // kept.
    if (m_pOwner && m_pOwner->m_pKeyConfigDlg == this)
        m_pOwner->m_pKeyConfigDlg = nullptr;
    // The picture may be one of m_hPictures, which the destructor deletes; the control must let go
    // of it first.
    SendDlgItemMessageA(m_hWnd, IDC_REMOTE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, 0);
    CDialog::OnDestroy();
}
