/*
 * Works out which Windows is running and builds a readable name for it. Detect gathers the facts
 * from GetVersionExA and, on NT, from the registry; Describe then turns them into the id and name
 * without touching the system, so it can also be run on made-up facts. On NT the name grows in
 * order: product, edition, then service pack and build. Both methods write m_nId and m_szName.
 */
#include "OSVersion.h"

#include <cstdio>
#include <cstring>

namespace {
// Adds text at the end of dst, which must already be terminated. Text that does not fit in cap is
// cut, and a full buffer is left as it is.
void Append(char* dst, size_t cap, const char* text)
{
    size_t len = strlen(dst);
    if (len + 1 >= cap)
        return;
    snprintf(dst + len, cap - len, "%s", text);
}
} // namespace

COSVersion::COSVersion()
{
    // The result is dropped: if the version cannot be read, the id is OSV_UNKNOWN and the name
    // empty.
    Detect();
}

int COSVersion::Describe(const OSVersionFacts& f)
{
    m_nId = OSV_UNKNOWN;
    m_szName[0] = 0;
    char* name = m_szName;
    const size_t cap = sizeof(m_szName);

    switch (f.platformId) {
    case VER_PLATFORM_WIN32s:
        m_nId = OSV_WIN32S;
        Append(name, cap, "Microsoft Win32s");
        return 1;

    case VER_PLATFORM_WIN32_WINDOWS:
        if (f.major == 4 && f.minor == 0) {
            m_nId = OSV_WIN95;
            Append(name, cap, "Microsoft Windows 95 ");
            // Windows 9x reports its release letter after a space, as in " B", hence index 1.
            if (f.servicePack[1] == 'B' || f.servicePack[1] == 'C')
                Append(name, cap, "OSR2");
        } else if (f.major == 4 && f.minor == 10) {
            m_nId = OSV_WIN98;
            Append(name, cap, "Microsoft Windows 98 ");
            if (f.servicePack[1] == 'A')
                Append(name, cap, "SE");
        } else if (f.major == 4 && f.minor == 90) {
            m_nId = OSV_WINME;
            Append(name, cap, "Microsoft Windows Millennium Edition");
        }
        // Unlisted versions end here too, returning 1 with OSV_UNKNOWN and an empty name.
        return 1;

    case VER_PLATFORM_WIN32_NT: break;
    default: return 1;
    }

    if (f.major == 6) {
        m_nId = OSV_VISTA;
        Append(name, cap, "Microsoft Windows Vista, ");
    } else if (f.major == 5 && f.minor == 2) {
        m_nId = OSV_WIN2003;
        Append(name, cap, "Microsoft Windows Server 2003 family, ");
    } else if (f.major == 5 && f.minor == 1) {
        m_nId = OSV_WINXP;
        Append(name, cap, "Microsoft Windows XP ");
    } else if (f.major == 5 && f.minor == 0) {
        m_nId = OSV_WIN2000;
        Append(name, cap, "Microsoft Windows 2000 ");
    } else if (f.major <= 4) {
        m_nId = OSV_WINNT4;
        Append(name, cap, "Microsoft Windows NT ");
    }

    // A version that matched none of the cases above has no product text and keeps OSV_UNKNOWN,
    // but the edition and build are still appended.
    if (f.extended) {
        if (f.productType == VER_NT_WORKSTATION) {
            if (f.major == 4)
                Append(name, cap, "Workstation 4.0 ");
            else if (f.suiteMask & VER_SUITE_PERSONAL)
                Append(name, cap, "Home Edition ");
            else
                Append(name, cap, "Professional ");
        } else if (f.productType == VER_NT_SERVER || f.productType == VER_NT_DOMAIN_CONTROLLER) {
            if (f.major == 5 && f.minor == 2) {
                // The order decides when several bits are set: Datacenter wins over Enterprise.
                // Web Edition needs the blade bit alone.
                if (f.suiteMask & VER_SUITE_DATACENTER)
                    Append(name, cap, "Datacenter Edition ");
                else if (f.suiteMask & VER_SUITE_ENTERPRISE)
                    Append(name, cap, "Enterprise Edition ");
                else if (f.suiteMask == VER_SUITE_BLADE)
                    Append(name, cap, "Web Edition ");
                else
                    Append(name, cap, "Standard Edition ");
            } else if (f.major == 5 && f.minor == 0) {
                if (f.suiteMask & VER_SUITE_DATACENTER)
                    Append(name, cap, "Datacenter Server ");
                else if (f.suiteMask & VER_SUITE_ENTERPRISE)
                    Append(name, cap, "Advanced Server ");
                else
                    Append(name, cap, "Server ");
            } else {
                if (f.suiteMask & VER_SUITE_ENTERPRISE)
                    Append(name, cap, "Server 4.0, Enterprise Edition ");
                else
                    Append(name, cap, "Server 4.0 ");
            }
        }
    } else {
        // The id and product text are already set here, so a return of 0 can leave "Microsoft
        // Windows NT " in the name.
        if (!f.registryProductType)
            return 0;
        if (_stricmp(f.registryProductType, "WINNT") == 0)
            Append(name, cap, "Workstation ");
        else if (_stricmp(f.registryProductType, "LANMANNT") == 0)
            Append(name, cap, "Server ");
        else if (_stricmp(f.registryProductType, "SERVERNT") == 0)
            Append(name, cap, "Advanced Server ");
        char ver[32];
        snprintf(ver, sizeof(ver), "%lu.%lu ", static_cast<unsigned long>(f.major),
                 static_cast<unsigned long>(f.minor));
        Append(name, cap, ver);
    }

    char sp[192];
    // For XP Professional with Service Pack 2 and build 2600 the full name becomes "Microsoft
    // Windows XP Professional Service Pack 2 (Build 2600)".
    const int build = static_cast<int>(f.build & 0xFFFF);
    // NT 4.0 reports "Service Pack 6" for 6a as well, so the hot-fix key has to tell them apart.
    if (f.major == 4 && _stricmp(f.servicePack, "Service Pack 6") == 0 && f.hasQ246009)
        snprintf(sp, sizeof(sp), "Service Pack 6a (Build %d)", build);
    else
        snprintf(sp, sizeof(sp), "%s (Build %d)", f.servicePack, build);
    Append(name, cap, sp);
    return 1;
}

int COSVersion::Detect()
{
    m_nId = OSV_UNKNOWN;
    m_szName[0] = 0;

    OSVersionFacts facts;
    OSVERSIONINFOEXA vi = {};
    // The size field tells GetVersionExA which record it was given, so it must be set before each
    // call.
    vi.dwOSVersionInfoSize = sizeof(vi);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&vi))) {
        facts.extended = true;
    } else {
        // Second try with the plain record, whose fields are the first part of the extended one.
        // facts.extended stays false, so Describe takes the edition from the registry product
        // type.
        vi = {};
        vi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&vi)))
            return 0;
    }
#pragma GCC diagnostic pop
    facts.platformId = vi.dwPlatformId;
    facts.major = vi.dwMajorVersion;
    facts.minor = vi.dwMinorVersion;
    facts.build = vi.dwBuildNumber;
    snprintf(facts.servicePack, sizeof(facts.servicePack), "%s", vi.szCSDVersion);
    if (facts.extended) {
        facts.suiteMask = vi.wSuiteMask;
        facts.productType = vi.wProductType;
    }

    char productType[81] = {};
    if (vi.dwPlatformId == VER_PLATFORM_WIN32_NT && !facts.extended) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_QUERY_VALUE,
                          &key) == ERROR_SUCCESS) {
            // One byte less than the buffer, as a registry string may be stored without its
            // terminator.
            DWORD size = 80, type = 0;
            if (RegQueryValueExA(key, "ProductType", nullptr, &type, reinterpret_cast<BYTE*>(productType), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ) {
                productType[80] = 0;
                // Points to the local array, which lives until Describe below has returned.
                facts.registryProductType = productType;
            }
            RegCloseKey(key);
        }
    }
    if (vi.dwPlatformId == VER_PLATFORM_WIN32_NT && vi.dwMajorVersion == 4) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009", 0,
                          KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            facts.hasQ246009 = true;
            RegCloseKey(key);
        }
    }
    return Describe(facts);
}
