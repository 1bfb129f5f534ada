/*
 * Adds a popup to the desktop's context menu and turns the chosen item into a window message or a
 * show/hide call for the running TV program. Initialize accepts only the desktop; QueryContextMenu
 * then finds the program, loads its texts and inserts items numbered from the shell's first id.
 * InvokeCommand later receives the offset from that id and looks the window up afresh, as no
 * window handle is kept between calls. The object lives by its reference count and is counted by
 * the module for as long as it exists.
 */
#include "ShellExt.h"

#include <cwchar>

#include "TelvixDTVMenu.h"

namespace {
constexpr UINT kRefusedFlags = CMF_DEFAULTONLY | CMF_VERBSONLY | CMF_EXPLORE | CMF_NOVERBS;

// The keys of commands 0 to 8.
const UINT kCommandKeys[] = {VK_NEXT, VK_PRIOR, 'N', 'M', VK_ADD, VK_SUBTRACT, VK_F8, 'Z', VK_F7};

// WM_KEYDOWN's lParam for one press of vk: scan code, repeat count 1, the
// extended-key bit for the page keys.
LPARAM KeyDownParam(UINT vk)
{
    // The scan code belongs in bits 16 to 23. Page Down, with scan code 0x51, gives 0x510001, and
    // the extended bit makes it 0x1510001; without that bit it would look like the numeric
    // keypad's key.
    LPARAM lp = static_cast<LPARAM>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)) << 16 | 1;
    if (vk == VK_NEXT || vk == VK_PRIOR)
        lp |= 0x1000000;
    return lp;
}

// The "Language" value of the target's key (created when missing); a
// missing value is written back empty, an unreadable one counts as empty.
void ReadLanguage(HKEY key, char (&language)[257])
{
    language[0] = '\0';
    // One byte less than the array, so index 256 stays free for the terminator.
    DWORD type = 0, size = 256;
    const LONG rc = RegQueryValueExA(key, "Language", nullptr, &type, reinterpret_cast<BYTE*>(language), &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
        RegSetValueExA(key, "Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        return;
    }
    // A value that is too long sets size to the length it needs, so size is reset here to put the
    // zero at index 0.
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        size = 0;
    language[size < 256 ? size : 256] = '\0';
}

// size counts characters and must be at least 1, because the terminator is written in any case.
// Longer text is cut: size 4 turns "Operation1" into "Ope". The step through unsigned char keeps
// bytes above 127 from being sign-extended when Char is wide.
template <typename Char> void CopyTerminated(Char* out, UINT size, const char* text)
{
    UINT i = 0;
    for (; i + 1 < size && text[i]; ++i)
        out[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}
} // namespace

CShellExt::CShellExt()
{
    // Paired with the call in the destructor. The reference count starts at 0, so the creator must
    // take the first reference.
    ModuleObjectCreated();
    for (int i = 0; i < kMenuTargetCount; ++i)
        m_bitmaps[i].LoadBitmap(kMenuTargets[i].BitmapId);
}

CShellExt::~CShellExt()
{
    ModuleObjectDestroyed();
}

STDMETHODIMP CShellExt::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // The two base interfaces sit at different addresses, so each needs its own cast. IUnknown
    // must give the same pointer every time, as COM compares it to tell objects apart; here that
    // is the IContextMenu base.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IContextMenu)) {
        *ppv = static_cast<IContextMenu*>(this);
    } else if (IsEqualIID(riid, IID_IShellExtInit)) {
        *ppv = static_cast<IShellExtInit*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CShellExt::AddRef()
{
    return ++m_cRef;
}

STDMETHODIMP_(ULONG) CShellExt::Release()
{
    const ULONG n = --m_cRef;
    if (n == 0)
        delete this;
    return n;
}

STDMETHODIMP CShellExt::Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY key)
{
    // The desktop's item list is its terminator alone.
    return folder && folder->mkid.cb == 0 ? S_OK : E_FAIL;
}

STDMETHODIMP CShellExt::QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags)
{
    // A success code with 0 tells the shell that no commands were added. It is also the answer
    // when building the popup fails.
    const HRESULT none = MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    HWND target = nullptr;
    const MenuTarget* program = FindMenuTarget(&target);
    if (!program)
        return none;
    // The distance from the table's start is the row number, so the third program takes
    // m_bitmaps[2].
    HBITMAP bitmap = m_bitmaps[program - kMenuTargets];
    bool muted = false;
    if ((flags & kRefusedFlags) || !menu || !DesktopModeOn(&muted))
        return none;

    CMenu popup, audio;
    if (!popup.CreatePopupMenu() || !audio.CreatePopupMenu())
        return none;

    // Failure to open the key does not stop the menu: the language stays empty, and
    // LoadMenuStrings reads no file for a null key.
    HKEY key = nullptr;
    char language[257] = {};
    if (RegCreateKeyExA(HKEY_CURRENT_USER, program->RegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        key = nullptr;
    if (key)
        ReadLanguage(key, language);
    LoadMenuStrings(language, key);
    if (key)
        RegCloseKey(key);

    // Text indexes and command numbers part ways at text[3], the title of the audio submenu, which
    // has no command. Later texts are one ahead: mute is command 3 with text[4], close is command
    // 10 with text[11].
    const auto& text = g_szMenuText;
    popup.AppendMenu(MF_STRING, first + kCmdChannelDown, text[0]);
    popup.AppendMenu(MF_STRING, first + kCmdChannelUp, text[1]);
    popup.AppendMenu(MF_STRING, first + kCmdPreviousChannel, text[2]);
    audio.AppendMenu(MF_STRING | (muted ? MF_CHECKED : MF_UNCHECKED), first + kCmdMute, text[4]);
    audio.AppendMenu(MF_STRING, first + kCmdVolumeUp, text[5]);
    audio.AppendMenu(MF_STRING, first + kCmdVolumeDown, text[6]);
    // audio is detached only once this has succeeded; on the early return it still holds its own
    // menu.
    if (!popup.AppendMenu(MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(audio.m_hMenu), text[3]))
        return none;
    audio.Detach(); // the popup owns it now
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, first + kCmdSnapshot, text[7]);
    popup.AppendMenu(MF_STRING, first + kCmdFullScreen, text[8]);
    // Ticked without a test, since the popup is built only while desktop mode is on.
    popup.AppendMenu(MF_STRING | MF_CHECKED, first + kCmdDesktopMode, text[9]);
    popup.AppendMenu(MF_STRING | (IsWindowVisible(target) ? MF_CHECKED : MF_UNCHECKED), first + kCmdShowHide, text[10]);
    popup.AppendMenu(MF_STRING, first + kCmdClose, text[11]);

    if (!InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(popup.m_hMenu),
                     program->PopupTitle))
        return none;
    popup.Detach(); // the shell's menu owns it now
    // The menu does not take over the bitmap, which stays with m_bitmaps.
    SetMenuItemBitmaps(menu, index, MF_BYPOSITION, bitmap, bitmap);
    // The code is the highest offset used plus one, 10 + 1 = 11, and tells the shell which ids are
    // taken.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, kShellMenuCommandCount);
}

STDMETHODIMP CShellExt::InvokeCommand(LPCMINVOKECOMMANDINFO info)
{
    if (!info)
        return E_INVALIDARG;
    // Verbs given as text are not ours.
    const ULONG_PTR verb = reinterpret_cast<ULONG_PTR>(info->lpVerb);
    if (verb > 0xFFFF)
        return S_OK;
    HWND target = nullptr;
    // Desktop mode may have ended or the program closed since the menu was built, so both are
    // checked again.
    if (!DesktopModeOn(nullptr) || !FindMenuTarget(&target))
        return S_OK;
    const UINT command = static_cast<UINT>(verb);
    // The key table is indexed by command number and must keep the order of ShellMenuCommand. Its
    // nine entries cover 0 to 8; 9 and 10 are handled below.
    if (command < sizeof(kCommandKeys) / sizeof(kCommandKeys[0])) {
        const UINT vk = kCommandKeys[command];
        // Posting returns at once, so a busy TV program does not hold up the shell.
        PostMessageA(target, WM_KEYDOWN, vk, KeyDownParam(vk));
    } else if (command == kCmdShowHide) {
        ShowWindow(target, IsWindowVisible(target) ? SW_HIDE : SW_SHOW);
    } else if (command == kCmdClose) {
        PostMessageA(target, WM_CLOSE, 0, 0);
    }
    return S_OK;
}

STDMETHODIMP CShellExt::GetCommandString(UINT_PTR command, UINT type, UINT* reserved, LPSTR name, UINT size)
{
    const char* text = nullptr;
    // Clearing the Unicode bit lets each wide type share its ANSI case: GCS_VERBW becomes
    // GCS_VERBA.
    switch (type & ~GCS_UNICODE) {
    case GCS_VERBA: text = command == 0 ? "Operation1" : command == 1 ? "Operation2" : TVX_SHELLMENU_NAME; break;
    case GCS_HELPTEXTA:
        text = command == 0   ? "Do something to the selected file(s)"
               : command == 1 ? "Do something else to the selected file(s)"
                              : TVX_SHELLMENU_NAME;
        break;
    default: return S_OK; // validation and other types write nothing
    }
    if (!name || size == 0)
        return E_INVALIDARG;
    // The wide types get the same texts as wide characters: the shell reads
    // what it asked for.
    if (type & GCS_UNICODE)
        CopyTerminated(reinterpret_cast<wchar_t*>(name), size, text);
    else
        CopyTerminated(name, size, text);
    return S_OK;
}
