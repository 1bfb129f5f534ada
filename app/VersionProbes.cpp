/*
 * Answers two separate questions about the installation: which versions the registered filters and
 * other files have, and how high a DirectX level the system reaches. For the first, a fixed list
 * of class ids is looked up in the registry, and the server path found there leads to the file's
 * version block, which is checked before anything in it is used. For the second, a probe is taken
 * through numbered stages until one fails, and the failing stage decides the level. The stages
 * share modules and objects, so they must run in order. Failures come back as codes or fixed
 * texts.
 */
#include "VersionProbes.h"

#include <ddraw.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "Registry.h"

namespace {

// Fills the path and version fields of the filter list, while GetVersionString returns the other
// spelling. A comparison with one does not match the other.
const char kUnknow[] = "Unknow";
const char kUnknown[] = "Unknown";

// Cuts text that is too long and still ends it with a zero, as snprintf does. A null text gives an
// empty field.
void CopyCut(char* field, size_t size, const char* text)
{
    snprintf(field, size, "%s", text ? text : "");
}

// A value the version functions point at lies wholly inside the block.
bool InBlock(const std::vector<BYTE>& block, const void* value, size_t length)
{
    const BYTE* p = static_cast<const BYTE*>(value);
    const BYTE* begin = block.data();
    const BYTE* end = begin + block.size();
    // Compares the length with the bytes left instead of adding it to the pointer, which could
    // overflow. In a block of 100 bytes, a value of 52 bytes at offset 60 fails because only 40
    // are left. Length 0 tests just the start, and the end itself then passes.
    return p && p >= begin && p <= end && length <= static_cast<size_t>(end - p);
}

// The block's root header (length, value length, type) fits the block and
// holds its value: a damaged one reads as no version information.
bool RootIsSound(const std::vector<BYTE>& block)
{
    // The three header words take 6 bytes, so a shorter block cannot be read at all.
    if (block.size() < 6)
        return false;
    WORD header[2];
    memcpy(header, block.data(), sizeof(header));
    // The length the header claims may be smaller than the block but not larger: 820 in a block of
    // 800 bytes is refused.
    return header[0] >= 6 && header[0] <= block.size() && header[1] <= header[0];
}

} // namespace

bool CSystemClassRegistry::ReadDefault(const char* subKey, char* buffer, DWORD bufferChars)
{
    CRegistryBufKey key;
    return key.GetString(1, subKey, nullptr, buffer, bufferChars) != FALSE;
}

// Parallel to kNames: the same index means the same filter in both, so a row is added, moved or
// removed in both together. The last row must stay last, as Build treats it differently by its
// index.
const char* const CFilterVersionList::kClassIds[kFilterCount] = {
    "{CF957F50-77FE-4192-A59F-95CA43BD04BA}", "{CF957F80-77FE-4192-A59F-95CA43BD04BA}",
    "{CF957F30-77FE-4192-A59F-95CA43BD04BA}", "{CF957F40-77FE-4192-A59F-95CA43BD04BA}",
    "{CF957F20-77FE-4192-A59F-95CA43BD04BA}", "{2F20D21E-5636-4066-829C-7383094145CE}",
    "{E47F0345-0B5A-48de-9B49-47E5B57BD78D}", "{E29741D2-E7B5-4c72-8900-235333F676C9}",
    "{5A673112-F3C4-4765-ACC4-E5C7D8883369}", "{3E9B7065-67E9-4bd1-A664-845C6A17AB82}",
    "{a624c438-e112-4fce-9415-280ffdc19d56}", "{CD1327F5-BBB2-4358-A9DE-2EB4AE849DEE}",
    "{072B9601-C40D-4575-861E-5C5BFCE183B3}", "{3d9d111f-1dee-409f-90ff-45664d5b8795}",
    "{92519956-C218-43c6-B3A6-E602DC3959FA}", "{F7508055-E9D1-42d0-B633-C701ACB3AE27}",
    "{50CF59FF-2785-4e31-897C-2DC7D3C2C047}", "{B8A9279E-C453-11D4-AD45-0060080BA634}",
};

const char* const CFilterVersionList::kNames[kFilterCount] = {
    "Telvix MPEG Encoder (for 2.x)",
    "Telvix MPEG Muxer (for 2.x)",
    "Telvix Audio Decoder (for 2.x)",
    "Telvix Video Decoder (for 2.x)",
    "Telvix MPEG-II Splitter (for 2.x)",
    "Telvix Scale Filter",
    "Telvix Dump",
    "Telvix Source",
    "Telvix MPEG-II Splitter",
    "Telvix Transform",
    "Telvix TS Transform",
    "Telvix MPEG Video Decoder",
    "Telvix MPEG Audio Decoder",
    "Telvix PSI Parser",
    "Telvix Stream",
    "Telvix Snapshot Filter",
    "Telvix InfTee Filter",
    "VampDeviceEnum Class",
};

// The function table is copied, but a given registry is kept as a pointer and must outlive the
// list. With build false the registry is not read, which is enough for asking about single files.
CFilterVersionList::CFilterVersionList(const VersionApi* api, IClassRegistry* registry, bool build)
    : m_pRegistry(registry ? registry : &m_SystemRegistry)
{
    if (api) {
        m_Api = *api;
    } else if ((m_hVersion = LoadLibraryA("version.dll")) != nullptr) {
        m_Api.GetSize =
            reinterpret_cast<decltype(m_Api.GetSize)>(GetProcAddress(m_hVersion, "GetFileVersionInfoSizeA"));
        m_Api.GetInfo = reinterpret_cast<decltype(m_Api.GetInfo)>(GetProcAddress(m_hVersion, "GetFileVersionInfoA"));
        m_Api.Query = reinterpret_cast<decltype(m_Api.Query)>(GetProcAddress(m_hVersion, "VerQueryValueA"));
    }
    // All three functions or none: a partly filled table is cleared, and ReadBlock then reports 0
    // for every path instead of calling a null pointer.
    m_bFunctions = m_Api.GetSize && m_Api.GetInfo && m_Api.Query;
    if (!m_bFunctions)
        m_Api = VersionApi();
    if (build)
        Build();
}

CFilterVersionList::~CFilterVersionList()
{
    // The function pointers lead into this library, so it stays loaded for as long as the list
    // exists.
    if (m_hVersion)
        FreeLibrary(m_hVersion);
}

void CFilterVersionList::Build()
{
    // Starts from blank entries, so a repeated build keeps nothing from the last one. Each class
    // id gets an entry at its own index, registered or not.
    m_Entries.assign(kFilterCount, FilterVersionEntry());
    for (int i = 0; i < kFilterCount; ++i) {
        FilterVersionEntry& e = m_Entries[i];
        const std::string key = std::string("CLSID\\") + kClassIds[i];
        // Values are read whole and cut to their fields.
        char value[CRegistryBuf::BUFFER_SIZE] = {};
        // A class whose default value cannot be read counts as not registered and takes the
        // built-in name, so the row can still be shown.
        if (!m_pRegistry->ReadDefault(key.c_str(), value, sizeof(value))) {
            CopyCut(e.szClassId, sizeof(e.szClassId), kClassIds[i]);
            CopyCut(e.szName, sizeof(e.szName), kNames[i]);
            CopyCut(e.szServerPath, sizeof(e.szServerPath), kUnknow);
            CopyCut(e.szVersion, sizeof(e.szVersion), kUnknow);
            continue;
        }
        e.bRegistered = 1;
        CopyCut(e.szClassId, sizeof(e.szClassId), kClassIds[i]);
        // The last row, index 17, keeps the registry's name whatever it contains. The others
        // change to the built-in name when the marker text occurs in it.
        const bool builtInName = i < kFilterCount - 1 && strstr(value, "Zorir");
        CopyCut(e.szName, sizeof(e.szName), builtInName ? kNames[i] : value);
        char server[CRegistryBuf::BUFFER_SIZE] = {};
        // Without a server path the entry still counts as registered and keeps its name.
        if (!m_pRegistry->ReadDefault((key + "\\InprocServer32").c_str(), server, sizeof(server))) {
            CopyCut(e.szServerPath, sizeof(e.szServerPath), kUnknow);
            CopyCut(e.szVersion, sizeof(e.szVersion), kUnknow);
            continue;
        }
        CopyCut(e.szServerPath, sizeof(e.szServerPath), server);
        // Set beforehand because GetFixedFileVersion leaves the text alone when it finds no
        // version, and its result is not looked at here.
        CopyCut(e.szVersion, sizeof(e.szVersion), kUnknow);
        // Takes the whole path, not the field, which may have been cut and would then name another
        // file.
        GetFixedFileVersion(server, e.szVersion, sizeof(e.szVersion));
    }
}

const FilterVersionEntry& CFilterVersionList::GetEntry(int index) const
{
    if (index < 0 || index >= GetCount()) {
        // Reset on each such call, and the same object is returned every time, so a reference to
        // it is no private copy.
        const_cast<FilterVersionEntry&>(m_Blank) = FilterVersionEntry();
        return m_Blank;
    }
    return m_Entries[index];
}

// Returns 0 when there is nothing to read (no functions, no path, no version information, no
// memory), 1 when a size was reported but the block could not be read or is damaged, and 2 when
// the block can be queried.
int CFilterVersionList::ReadBlock(const char* path, std::vector<BYTE>* block)
{
    if (!m_bFunctions || !path)
        return 0;
    DWORD handle = 0;
    const DWORD size = m_Api.GetSize(path, &handle);
    if (size == 0)
        return 0;
    // The size comes from the file's own data and may be absurd; a failed allocation then reads as
    // no version information instead of ending the report.
    try {
        block->assign(size, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return m_Api.GetInfo(path, handle, size, block->data()) && RootIsSound(*block) ? 2 : 1;
}

// Returns 0 as ReadBlock does, otherwise 1, whether or not a version was found. The text is
// written only on success, so a caller that needs to tell the cases apart presets it.
int CFilterVersionList::GetFixedFileVersion(const char* path, char* text, size_t size)
{
    std::vector<BYTE> block;
    const int read = ReadBlock(path, &block);
    if (read != 2)
        return read;
    void* value = nullptr;
    UINT length = 0;
    if (!m_Api.Query(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO) ||
        !InBlock(block, value, sizeof(VS_FIXEDFILEINFO)))
        return 1;
    VS_FIXEDFILEINFO fixed;
    // Copied out because the value's address in the byte block need not be aligned for the
    // structure.
    memcpy(&fixed, value, sizeof(fixed));
    if (fixed.dwSignature != 0xFEEF04BD)
        return 1;
    if (text && size)
        snprintf(text, size, "%d.%d.%d.%d", HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS),
                 HIWORD(fixed.dwFileVersionLS), LOWORD(fixed.dwFileVersionLS));
    return 1;
}

// Gives "Unknown" for an unreadable block or a damaged table, and an empty text when the file has
// no translation table or an empty one.
std::string CFilterVersionList::GetVersionString(const char* path, size_t size)
{
    std::vector<BYTE> block;
    if (ReadBlock(path, &block) != 2)
        return kUnknown;
    void* value = nullptr;
    UINT length = 0;
    if (!m_Api.Query(block.data(), "\\VarFileInfo\\Translation", &value, &length))
        return std::string();
    // A translation is a pair of words, language and code page, so the table's length must be a
    // multiple of 4.
    if (length % 4 != 0 || !InBlock(block, value, length))
        return kUnknown;
    std::string text;
    // Runs through all translations without stopping, so the last one decides: a failed query
    // there replaces a version found earlier with "Unknown".
    for (UINT i = 0; i < length / 4; ++i) {
        WORD pair[2];
        memcpy(pair, static_cast<const BYTE*>(value) + i * 4, sizeof(pair));
        char query[64];
        // The pair 0x0409, 0x04E4 asks for "\StringFileInfo\040904e4\FileVersion"; the zero
        // padding is part of the key's name.
        snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\FileVersion", pair[0], pair[1]);
        void* string = nullptr;
        UINT chars = 0;
        // Only the start of the string is checked here; its length is limited below by the room
        // left in the block.
        if (!m_Api.Query(block.data(), query, &string, &chars) || !InBlock(block, string, 0)) {
            text = kUnknown;
            continue;
        }
        // The length counts characters; the text ends at the block's end at the latest.
        const char* s = static_cast<const char*>(string);
        const size_t room = static_cast<size_t>(block.data() + block.size() - static_cast<const BYTE*>(string));
        size_t n = strnlen(s, chars < room ? chars : room);
        // The size counts a closing zero, so 16 allows 15 characters; 0 means no limit.
        if (size && n > size - 1)
            n = size - 1;
        text.assign(s, n);
    }
    return text;
}

std::string GetFileVersionText(const char* path, const VersionApi* api)
{
    // Loads and frees the version library on each call when no functions are given; a caller with
    // many files can keep one list instead.
    CFilterVersionList list(api, nullptr, false);
    return list.GetVersionString(path);
}

// ---- DirectX level ----------------------------------------------------------

namespace {

const GUID kClsidDirectMusic = {0x636B9F10, 0x0C7D, 0x11D1, {0x95, 0xB2, 0x00, 0x20, 0xAF, 0xDC, 0x74, 0x21}};

// The system's probes; objects made by one stage serve the next ones.
class CSystemDirectXProbe : public IDirectXProbe {
public:
    ~CSystemDirectXProbe() override
    {
        // The objects go before the libraries, since their code lies in the DirectDraw module;
        // releasing them after FreeLibrary would call into unloaded code.
        if (m_pSurface)
            m_pSurface->Release();
        if (m_pDraw)
            m_pDraw->Release();
        for (HMODULE m : {m_hDInput, m_hD3D8, m_hDpnhpast, m_hD3D9, m_hD3D10, m_hDDraw}) {
            if (m)
                FreeLibrary(m);
        }
    }

    // Meant to be called once per stage, in order. The surface stages use what the DirectDraw
    // stages left in the members, and a second call would overwrite a handle or pointer without
    // releasing it.
    bool Passes(DirectXStage stage) override
    {
        switch (stage) {
        case DXS_DIRECTDRAW: {
            m_hDDraw = LoadLibraryA("DDRAW.DLL");
            if (!m_hDDraw)
                return Fail("Couldn't LoadLibrary DDraw\r\n");
            using CreateFn = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);
            auto create = reinterpret_cast<CreateFn>(GetProcAddress(m_hDDraw, "DirectDrawCreate"));
            if (!create || create(nullptr, &m_pDraw, nullptr) != DD_OK || !m_pDraw)
                return Fail("Couldn't create DDraw\r\n");
            return true;
        }
        case DXS_DIRECTDRAW2: return Has(m_pDraw, IID_IDirectDraw2, "Couldn't QI DDraw2\r\n");
        case DXS_DIRECTINPUT:
            m_hDInput = LoadLibraryA("DINPUT.DLL");
            if (!m_hDInput || !GetProcAddress(m_hDInput, "DirectInputCreateA"))
                return Fail("Couldn't LoadLibrary DInput\r\n");
            return true;
        case DXS_PRIMARY_SURFACE: {
            // DirectDraw wants a cooperative level before it creates a surface. The normal level
            // needs no window and leaves the display mode alone.
            if (m_pDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK)
                return Fail("Couldn't Set coop level\r\n");
            DDSURFACEDESC desc = {};
            desc.dwSize = sizeof(desc);
            desc.dwFlags = DDSD_CAPS;
            desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
            if (m_pDraw->CreateSurface(&desc, &m_pSurface, nullptr) != DD_OK || !m_pSurface)
                return Fail("Couldn't CreateSurface\r\n");
            return true;
        }
        case DXS_SURFACE3: return Has(m_pSurface, IID_IDirectDrawSurface3, "Couldn't QI DDS3\r\n");
        case DXS_SURFACE4: return Has(m_pSurface, IID_IDirectDrawSurface4, "Couldn't QI DDS4\r\n");
        case DXS_DIRECTMUSIC: {
            const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            IUnknown* music = nullptr;
            const HRESULT hr = CoCreateInstance(kClsidDirectMusic, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                reinterpret_cast<void**>(&music));
            if (music)
                music->Release();
            // Only a successful initialisation is balanced, including S_FALSE for a thread that
            // already had COM. If the thread uses another threading model the call fails, but COM
            // is there and the object can still be created.
            if (SUCCEEDED(init))
                CoUninitialize();
            return hr == S_OK || Fail("Couldn't create CLSID_DirectMusic\r\n");
        }
        case DXS_DIRECTDRAW7:
            // Only looks for the export in the module loaded by the first stage; no DirectDraw 7
            // object is made.
            if (!GetProcAddress(m_hDDraw, "DirectDrawCreateEx"))
                return Fail("Couldn't GetProcAddress DirectDrawCreateEx\r\n");
            return true;
        case DXS_D3D8: return Load(&m_hD3D8, "D3D8.DLL");
        case DXS_DPNHPAST: return Load(&m_hDpnhpast, "dpnhpast.dll");
        case DXS_D3D9: return Load(&m_hD3D9, "d3d9.dll");
        case DXS_D3D10: return Load(&m_hD3D10, "d3d10.dll");
        default: return false;
        }
    }

private:
    // Returns false so that a stage can trace its reason and fail in one statement.
    static bool Fail(const char* line)
    {
        OutputDebugStringA(line);
        return false;
    }
    // Asks only whether the interface exists, so the reference gained is given back at once. A
    // null object fails like a missing interface.
    static bool Has(IUnknown* object, REFIID iid, const char* failure)
    {
        IUnknown* other = nullptr;
        if (!object || object->QueryInterface(iid, reinterpret_cast<void**>(&other)) != S_OK || !other)
            return Fail(failure);
        other->Release();
        return true;
    }
    static bool Load(HMODULE* module, const char* name)
    {
        *module = LoadLibraryA(name);
        if (*module)
            return true;
        char line[80];
        snprintf(line, sizeof(line), "Couldn't LoadLibrary %s\r\n", name);
        return Fail(line);
    }

    HMODULE m_hDDraw = nullptr, m_hDInput = nullptr, m_hD3D8 = nullptr, m_hDpnhpast = nullptr, m_hD3D9 = nullptr,
            m_hD3D10 = nullptr;
    IDirectDraw* m_pDraw = nullptr;
    IDirectDrawSurface* m_pSurface = nullptr;
};

// The level reached when a stage fails.
const int kLevelAtFailure[DXS_COUNT] = {0, 0x100, 0x200, 0, 0x300, 0x500, 0x600, 0x601, 0x700, 0x800, 0x801, 0x900};

} // namespace

int GetDirectXVersion(IDirectXProbe* probe)
{
    // Made even when a probe is passed in, but it loads nothing until its stages are asked.
    CSystemDirectXProbe system;
    if (!probe)
        probe = &system;
    for (int stage = 0; stage < DXS_COUNT; ++stage) {
        if (!probe->Passes(static_cast<DirectXStage>(stage)))
            return kLevelAtFailure[stage];
    }
    return 0x1000;
}

const char* DirectXVersionText(int code)
{
    // Has a case for each level GetDirectXVersion can return; a new level in its table needs one
    // here too, or it reads as unknown.
    switch (code) {
    case 0: return "No DirectX installed";
    case 0x100: return "DirectX 1 installed";
    case 0x200: return "DirectX 2 installed";
    case 0x300: return "DirectX 3 installed";
    case 0x500: return "DirectX 5 installed";
    case 0x600: return "DirectX 6 installed";
    case 0x601: return "DirectX 6.1 installed";
    case 0x700: return "DirectX 7 installed";
    case 0x800: return "DirectX 8.0 installed";
    case 0x801: return "DirectX 8.1 installed";
    case 0x900: return "DirectX 9.0 or better installed";
    case 0x1000: return "DirectX 10.0 or better installed";
    default: return "Unknown version of DirectX installed.";
    }
}
