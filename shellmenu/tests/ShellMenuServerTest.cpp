// The shell menu library as a COM server, called directly by a 64-bit
// program: its class object, the handler's interfaces, Initialize,
// GetCommandString, when it may unload, and its registration through the
// system's regsvr32.
#include "ShellMenuTestSupport.h"

#include <cstring>

using namespace shellmenutest;

namespace {

HRESULT CanUnloadNow()
{
    return MenuLibrary::Get().canUnloadNow();
}

class ShellMenuServerTest : public ::testing::Test {
protected:
    // A library that did not load, or lacks the export, leaves the pointer null. Stopping here
    // keeps the tests from calling through it, and the message names the path tried.
    void SetUp() override { ASSERT_NE(MenuLibrary::Get().canUnloadNow, nullptr) << DllPath(); }
};

} // namespace

TEST_F(ShellMenuServerTest, ClassObjectOnlyForItsClassId)
{
    GetClassObjectFn get = MenuLibrary::Get().getClassObject;
    // A non-null start value, set again before the calls below, shows that a refusal clears the
    // output pointer instead of leaving it as it was.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(CLSID_NULL, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(IID_IClassFactory, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // The class object is no handler.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(kMenuClass, IID_IContextMenu, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(get(kMenuClass, IID_IClassFactory, nullptr), E_POINTER);

    IUnknown* unk = nullptr;
    ASSERT_EQ(get(kMenuClass, IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    IClassFactory* f = nullptr;
    ASSERT_EQ(unk->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    // Both pointers share one count: the class object came with one reference and the query added
    // a second, so the releases report 1 and then 0.
    EXPECT_EQ(f->Release(), 1u);
    EXPECT_EQ(unk->Release(), 0u);
}

TEST_F(ShellMenuServerTest, HandlerInterfacesWithoutAggregation)
{
    IClassFactory* f = Factory();
    ASSERT_NE(f, nullptr);
    // Never called: the outer object is refused at once.
    int outer = 0;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(reinterpret_cast<IUnknown*>(&outer), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IContextMenu2, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The refused handlers are gone again: only the class object is alive.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);

    IContextMenu* menu = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    // The handler does not depend on the class object that made it, so the factory can go first.
    f->Release();
    IShellExtInit* init = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    // One object: both interfaces give the same IUnknown, which is the
    // first interface.
    IUnknown *a = nullptr, *b = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(init->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(menu));
    IContextMenu* back = nullptr;
    ASSERT_EQ(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, menu);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(init->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // References counted across both interfaces.
    back->Release();
    a->Release();
    b->Release();
    // Five references were held: menu, init, a, b and back. Three are gone by now, so this release
    // leaves 1 and the one on menu leaves 0.
    EXPECT_EQ(init->Release(), 1u);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(menu->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(ShellMenuServerTest, InitializeAcceptsOnlyTheDesktop)
{
    IContextMenu* menu = NewHandler();
    ASSERT_NE(menu, nullptr);
    IShellExtInit* init = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    // The desktop's item list: its terminator alone. A folder below it: one
    // item, then the terminator.
    const USHORT desktop[1] = {0};
    // An item starts with its size as a 16-bit little-endian number that counts itself: 6 covers
    // the two size bytes and four bytes of data. The zero size after it ends the list, 8 bytes in
    // total.
    const BYTE folder[8] = {6, 0, 0x1F, 0x50, 0x11, 0x22, 0, 0};
    struct Case {
        const void* list;
        HRESULT expected;
    };
    // Each list is tried without and with an open registry key. The same answer both times shows
    // that the item list alone decides.
    for (const Case& c : {Case{desktop, S_OK}, Case{folder, E_FAIL}, Case{nullptr, E_FAIL}}) {
        EXPECT_EQ(init->Initialize(static_cast<PCIDLIST_ABSOLUTE>(c.list), nullptr, nullptr), c.expected);
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key);
        EXPECT_EQ(init->Initialize(static_cast<PCIDLIST_ABSOLUTE>(c.list), nullptr, key), c.expected);
        RegCloseKey(key);
    }
    init->Release();
    EXPECT_EQ(menu->Release(), 0u);
}

TEST_F(ShellMenuServerTest, CommandStringsNarrowAndWide)
{
    IContextMenu* menu = NewHandler();
    ASSERT_NE(menu, nullptr);
    struct Case {
        UINT type;
        UINT_PTR command;
        const char* text;
    };
    // Commands 0 and 1 have a verb and a help text of their own. The other numbers tried (2, 7, 10
    // and 99) give the library's name, whether the popup has such a command or not.
    const Case cases[] = {
        {GCS_VERBA, 0, "Operation1"},
        {GCS_VERBA, 1, "Operation2"},
        {GCS_VERBA, 7, "TelvixDTVMenu"},
        {GCS_HELPTEXTA, 0, "Do something to the selected file(s)"},
        {GCS_HELPTEXTA, 1, "Do something else to the selected file(s)"},
        {GCS_HELPTEXTA, 10, "TelvixDTVMenu"},
        {GCS_VERBW, 0, "Operation1"},
        {GCS_VERBW, 1, "Operation2"},
        {GCS_VERBW, 99, "TelvixDTVMenu"},
        {GCS_HELPTEXTW, 0, "Do something to the selected file(s)"},
        {GCS_HELPTEXTW, 1, "Do something else to the selected file(s)"},
        {GCS_HELPTEXTW, 2, "TelvixDTVMenu"},
    };
    for (const Case& c : cases) {
        const bool wide = (c.type & GCS_UNICODE) != 0;
        // The size passed to GetCommandString counts characters, so byte offsets in the buffer are
        // scaled by the width of one character.
        const size_t unit = wide ? sizeof(wchar_t) : 1;
        const size_t len = strlen(c.text);
        // Room for all, and room for only part: always terminated, and
        // nothing written past size characters.
        for (UINT size : {static_cast<UINT>(64), static_cast<UINT>(5), static_cast<UINT>(1)}) {
            unsigned char buffer[256];
            // The fill value marks bytes that were not written. The largest case, 64 wide
            // characters, takes 128 bytes, so at least half of the buffer stays as a guard area.
            memset(buffer, 0x7E, sizeof(buffer));
            EXPECT_EQ(menu->GetCommandString(c.command, c.type, nullptr, reinterpret_cast<LPSTR>(buffer), size), S_OK);
            // One character of the size goes to the terminator. "Operation1" has 10 characters:
            // size 64 keeps them all, size 5 keeps "Oper", and size 1 keeps none, just the
            // terminator.
            const size_t kept = len < size - 1 ? len : size - 1;
            std::string got;
            for (size_t i = 0; i < kept; ++i)
                got += static_cast<char>(wide ? reinterpret_cast<wchar_t*>(buffer)[i] : buffer[i]);
            EXPECT_EQ(got, std::string(c.text, kept)) << c.type << " " << c.command << " " << size;
            // A wide terminator is two zero bytes, and both are checked.
            for (size_t i = 0; i < unit; ++i)
                EXPECT_EQ(buffer[kept * unit + i], 0) << c.type << " " << size;
            // With size 5 the guard area starts at byte 5 for narrow text and at byte 10 for wide
            // text.
            for (size_t i = size * unit; i < sizeof(buffer); ++i)
                ASSERT_EQ(buffer[i], 0x7E) << c.type << " " << size << " byte " << i;
        }
    }
    // Validation writes nothing; no buffer to write to is refused.
    for (UINT type : {static_cast<UINT>(GCS_VALIDATEA), static_cast<UINT>(GCS_VALIDATEW)}) {
        unsigned char buffer[16];
        memset(buffer, 0x7E, sizeof(buffer));
        EXPECT_EQ(menu->GetCommandString(0, type, nullptr, reinterpret_cast<LPSTR>(buffer), 16), S_OK);
        for (unsigned char b : buffer)
            EXPECT_EQ(b, 0x7E);
    }
    // Size 0 has no room even for the terminator, so the call is refused and the byte must stay
    // untouched.
    char one = 0x7E;
    EXPECT_EQ(menu->GetCommandString(0, GCS_VERBW, nullptr, &one, 0), E_INVALIDARG);
    EXPECT_EQ(one, 0x7E);
    EXPECT_EQ(menu->GetCommandString(0, GCS_VERBA, nullptr, nullptr, 16), E_INVALIDARG);
    EXPECT_EQ(menu->Release(), 0u);
}

TEST_F(ShellMenuServerTest, UnloadsOnlyWithNoObjectAndNoLock)
{
    // The library stays loaded for the whole test program and its counts are shared by the tests,
    // so this also fails if an earlier test left an object or a lock behind.
    EXPECT_EQ(CanUnloadNow(), S_OK);
    IClassFactory* f = Factory();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    IContextMenu* menu = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    EXPECT_EQ(f->Release(), 0u);
    // The handler alone keeps the library.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(menu->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_OK);

    // A lock outlives the class object that took it.
    f = Factory();
    ASSERT_NE(f, nullptr);
    // Locks belong to the module, not to the class object: two are taken through this factory and
    // given back through factories made later. After the first unlock one lock is left, so the
    // library must still stay.
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    EXPECT_EQ(f->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    f = Factory();
    EXPECT_EQ(f->LockServer(FALSE), S_OK);
    EXPECT_EQ(f->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    f = Factory();
    // The lock count goes from 1 to 0 here, stays at 0 on the next unlock, and is 1 after the lock
    // that follows. Had it dropped to -1, that lock would bring it to 0 and the library would
    // wrongly report that it can unload.
    EXPECT_EQ(f->LockServer(FALSE), S_OK);
    // An unlock too many does not count below zero.
    EXPECT_EQ(f->LockServer(FALSE), S_OK);
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    EXPECT_EQ(f->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    f = Factory();
    EXPECT_EQ(f->LockServer(FALSE), S_OK);
    EXPECT_EQ(f->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

namespace {
const char kHandlerKey[] = "Directory\\Background\\shellex\\ContextMenuHandlers\\TelvixDTVMenu";
const char kApprovedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// Path below HKEY_CLASSES_ROOT: "CLSID\" and the class id, or with "InProcServer32" given, that
// sub-key of it.
std::string ClassKey(const char* sub = nullptr)
{
    return std::string("CLSID\\") + kMenuClassText + (sub ? std::string("\\") + sub : std::string());
}

// Returns regsvr32's exit code, -1 if it still runs after a minute, or -2 if it could not be
// started. An exit code is an unsigned 32-bit number, so neither negative value can be mistaken
// for one.
long long RunRegsvr32(const std::string& args)
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    Process p;
    if (!p.Start(std::string(system) + "\\regsvr32.exe", args))
        return -2;
    return p.Wait(60000);
}

// Creates the handler through COM's registry lookup instead of the loaded library's export, so it
// succeeds only while the registration is in place. The caller releases the result.
IUnknown* CreateByClassId(HRESULT* hr)
{
    IUnknown* unk = nullptr;
    *hr = CoCreateInstance(kMenuClass, nullptr, CLSCTX_INPROC_SERVER, IID_IContextMenu, reinterpret_cast<void**>(&unk));
    return unk;
}
} // namespace

// Runs the real registration, so it needs the right to write below HKEY_LOCAL_MACHINE. The steps
// build on each other: register, register again, remove, remove again.
TEST_F(ShellMenuServerTest, Regsvr32WritesAndRemovesEveryKeyAndValue)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // A neighbour in the approved list stays through both.
    SetString(HKEY_LOCAL_MACHINE, kApprovedKey, "{00000000-1111-2222-3333-444444444444}", "Other");
    // Quoted, because the path of the test folder may contain spaces.
    const std::string dll = "\"" + DllPath() + "\"";

    ASSERT_EQ(RunRegsvr32("/s " + dll), 0);
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, ClassKey().c_str(), nullptr), "TelvixDTVMenu");
    const std::string server = GetString(HKEY_CLASSES_ROOT, ClassKey("InProcServer32").c_str(), nullptr);
    // Compared without regard to case, since the same file may be named in different case.
    EXPECT_EQ(lstrcmpiA(server.c_str(), DllPath().c_str()), 0) << server;
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, ClassKey("InProcServer32").c_str(), "ThreadingModel"), "Apartment");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, kHandlerKey, nullptr), kMenuClassText);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kApprovedKey, kMenuClassText), "TelvixDTVMenu");
    HRESULT hr = E_FAIL;
    IUnknown* made = CreateByClassId(&hr);
    EXPECT_EQ(hr, S_OK);
    if (made)
        made->Release();
    // Registering again rewrites the same.
    ASSERT_EQ(RunRegsvr32("/s " + dll), 0);
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, kHandlerKey, nullptr), kMenuClassText);

    ASSERT_EQ(RunRegsvr32("/u /s " + dll), 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey().c_str()));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kHandlerKey));
    // The parent key is shared with the handlers of other programs, so removal must stop at this
    // handler's own key.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Directory\\Background\\shellex\\ContextMenuHandlers"));
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kApprovedKey, kMenuClassText), "<missing>");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kApprovedKey, "{00000000-1111-2222-3333-444444444444}"), "Other");
    // The library is still loaded in this process, yet creation must fail now that the class id is
    // gone from the registry.
    made = CreateByClassId(&hr);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(made, nullptr);
    // Nothing left to remove: the removal reports its failure.
    EXPECT_NE(RunRegsvr32("/u /s " + dll), 0);

    DeleteValue(HKEY_LOCAL_MACHINE, kApprovedKey, "{00000000-1111-2222-3333-444444444444}");
    CoUninitialize();
}
