// Which Windows the program runs on; device-family and graph code compare
// the id.
#pragma once
#include <windows.h>

enum {
    OSV_UNKNOWN = 0,
    OSV_WIN32S = 1,
    OSV_WIN95 = 11,
    OSV_WIN98 = 12,
    OSV_WINME = 13,
    OSV_WINNT4 = 21,
    OSV_WIN2000 = 22,
    OSV_WINXP = 23,
    OSV_WIN2003 = 24,
    OSV_VISTA = 30,
};

// What Detect learnt from the system, given to the naming rules.
struct OSVersionFacts {
    bool extended = false; // the extended version record was read
    DWORD platformId = 0;
    DWORD major = 0, minor = 0, build = 0;
    char servicePack[128] = {};
    WORD suiteMask = 0;                        // extended record only
    BYTE productType = 0;                      // extended record only
    const char* registryProductType = nullptr; // "ProductType", null when missing
    bool hasQ246009 = false;                   // NT 4.0 SP6a hot-fix key present
};

class COSVersion {
public:
    COSVersion();
    virtual ~COSVersion() = default;

    // 1 when the system version could be read, 0 otherwise.
    int Detect();
    // The naming rules alone: sets id and name from the facts; 0 when they
    // cannot name the system (a non-extended NT record without "ProductType").
    int Describe(const OSVersionFacts& facts);

    int GetId() const { return m_nId; }
    const char* GetName() const { return m_szName; }

    int m_nId = 0;
    char m_szName[256] = {};
};
