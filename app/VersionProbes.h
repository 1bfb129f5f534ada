// The installation facts the system report gives: file version texts
// through "version.dll" (loaded at run time), the registration and version
// of every DirectShow filter the suite relies on, and the DirectX level.
// Every probe takes its system calls from an object that tests replace.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The three version functions of "version.dll".
struct VersionApi {
    DWORD(WINAPI* GetSize)(LPCSTR file, LPDWORD handle) = nullptr;
    BOOL(WINAPI* GetInfo)(LPCSTR file, DWORD handle, DWORD size, LPVOID data) = nullptr;
    BOOL(WINAPI* Query)(LPCVOID block, LPCSTR subBlock, LPVOID* value, PUINT length) = nullptr;
};

// Default values of keys below HKEY_CLASSES_ROOT.
class IClassRegistry {
public:
    virtual ~IClassRegistry() = default;
    // The default value of subKey into buffer (bufferChars with the end);
    // false when the key or value is missing or does not fit.
    virtual bool ReadDefault(const char* subKey, char* buffer, DWORD bufferChars) = 0;
};

// The system registry, read through CRegistryBufKey.
class CSystemClassRegistry : public IClassRegistry {
public:
    bool ReadDefault(const char* subKey, char* buffer, DWORD bufferChars) override;
};

// One filter of the list; every text is zero-terminated and cut to its field.
struct FilterVersionEntry {
    char szClassId[128];
    char szName[128];
    char szServerPath[260];
    char szVersion[128];
    int32_t bRegistered;
};
static_assert(sizeof(FilterVersionEntry) == 648 && offsetof(FilterVersionEntry, szVersion) == 516 &&
                  offsetof(FilterVersionEntry, bRegistered) == 644,
              "FilterVersionEntry");

class CFilterVersionList {
public:
    static constexpr int kFilterCount = 18;

    // api null: "version.dll" is loaded and its functions used; registry
    // null: the system registry. build: fill the list at once.
    explicit CFilterVersionList(const VersionApi* api = nullptr, IClassRegistry* registry = nullptr, bool build = true);
    ~CFilterVersionList();
    CFilterVersionList(const CFilterVersionList&) = delete;
    CFilterVersionList& operator=(const CFilterVersionList&) = delete;

    void Build();
    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    // The cleared blank entry for an index outside the list.
    const FilterVersionEntry& GetEntry(int index) const;
    // 1 when the version information could be sized and allocated; text
    // (size chars) then holds "a.b.c.d" when the fixed version could be read.
    int GetFixedFileVersion(const char* path, char* text, size_t size);
    // The "FileVersion" string of the file's last translation, cut to size
    // chars; "Unknown" without (readable) version information.
    std::string GetVersionString(const char* path, size_t size = 128);
    bool HasVersionFunctions() const { return m_bFunctions; }

    // The built-in table: class id and name of each row.
    static const char* const kClassIds[kFilterCount];
    static const char* const kNames[kFilterCount];

private:
    // The file's version block: 0 none (or no memory for it), 1 sized but
    // unreadable, 2 read.
    int ReadBlock(const char* path, std::vector<BYTE>* block);

    std::vector<FilterVersionEntry> m_Entries;
    FilterVersionEntry m_Blank = {};
    HMODULE m_hVersion = nullptr;
    VersionApi m_Api;
    bool m_bFunctions = false;
    CSystemClassRegistry m_SystemRegistry;
    IClassRegistry* m_pRegistry;
};

// The file's version string, "Unknown" when it has none.
std::string GetFileVersionText(const char* path, const VersionApi* api = nullptr);

// The DirectX presence probes, in the order they run; the first that fails
// ends the probe.
enum DirectXStage {
    DXS_DIRECTDRAW,      // "DDRAW.DLL" and a DirectDraw object
    DXS_DIRECTDRAW2,     // its second interface
    DXS_DIRECTINPUT,     // "DINPUT.DLL" with "DirectInputCreateA"
    DXS_PRIMARY_SURFACE, // normal cooperative level and a primary surface
    DXS_SURFACE3,        // the surface's third interface
    DXS_SURFACE4,        // and its fourth
    DXS_DIRECTMUSIC,     // the DirectMusic object through COM
    DXS_DIRECTDRAW7,     // "DirectDrawCreateEx"
    DXS_D3D8,            // "D3D8.DLL"
    DXS_DPNHPAST,        // "dpnhpast.dll"
    DXS_D3D9,            // "d3d9.dll"
    DXS_D3D10,           // "d3d10.dll"
    DXS_COUNT
};

class IDirectXProbe {
public:
    virtual ~IDirectXProbe() = default;
    // Stages are asked in order, each once.
    virtual bool Passes(DirectXStage stage) = 0;
};

// The level code (major version in the high byte, minor in the low byte)
// the probes reach; probe null: the system's.
int GetDirectXVersion(IDirectXProbe* probe = nullptr);
// The report's text of a level code.
const char* DirectXVersionText(int code);
