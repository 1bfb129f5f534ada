/*
 * Tests COSVersion in two ways. Describe gets hand-made OSVersionFacts from Nt and Win9x and must
 * return the exact id and name, whatever system the test runs on. Detection is then run for real,
 * once in this process and once per Wine version in a separate probe program, whose printed line
 * is parsed. The second part needs Wine and the probe beside this program, and it writes Wine's
 * per-program setting before each start.
 */
#include "OSVersion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
// The defaults suit XP: build 2600 and no suite bits. With extended set, the product type and
// suite mask decide the edition.
OSVersionFacts Nt(DWORD major, DWORD minor, const char* sp, BYTE productType, WORD suite = 0, DWORD build = 2600)
{
    OSVersionFacts f;
    f.extended = true;
    f.platformId = VER_PLATFORM_WIN32_NT;
    f.major = major;
    f.minor = minor;
    f.build = build;
    snprintf(f.servicePack, sizeof(f.servicePack), "%s", sp);
    f.productType = productType;
    f.suiteMask = suite;
    return f;
}

// Leaves extended and build as the struct sets them. On this platform the service pack text holds
// a letter after a blank: " C" gives OSR2 for 95, " A" gives SE for 98.
OSVersionFacts Win9x(DWORD minor, const char* sp)
{
    OSVersionFacts f;
    f.platformId = VER_PLATFORM_WIN32_WINDOWS;
    f.major = 4;
    f.minor = minor;
    snprintf(f.servicePack, sizeof(f.servicePack), "%s", sp);
    return f;
}

// Directory of this test program: the probe lies beside it.
std::string ProgramDir()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    // Keeps the last separator, so a file name can be appended directly. With no separator, npos +
    // 1 wraps to 0 and the result is empty.
    return s.substr(0, s.find_last_of("\\/") + 1);
}
} // namespace

TEST(OSVersion, NamingRules)
{
    OSVersionFacts ntNoExt = Nt(4, 0, "Service Pack 6", 0, 0, 1381);
    ntNoExt.extended = false;
    // With extended off, this string takes the place of the product type and makes the name say
    // Server.
    ntNoExt.registryProductType = "LANMANNT";
    OSVersionFacts nt4a = Nt(4, 0, "Service Pack 6", VER_NT_WORKSTATION, 0, 1381);
    // Turns "Service Pack 6" into "Service Pack 6a" in the name; the other facts are those of the
    // plain NT 4 case.
    nt4a.hasQ246009 = true;
    OSVersionFacts win32s;
    win32s.platformId = VER_PLATFORM_WIN32s;

    // Names are compared whole, including the two blanks before "(Build" when the service pack is
    // empty.
    const struct {
        OSVersionFacts facts;
        int id;
        const char* name;
    } cases[] = {
        {Nt(5, 1, "Service Pack 2", VER_NT_WORKSTATION), OSV_WINXP,
         "Microsoft Windows XP Professional Service Pack 2 (Build 2600)"},
        {Nt(5, 1, "Service Pack 3", VER_NT_WORKSTATION, VER_SUITE_PERSONAL), OSV_WINXP,
         "Microsoft Windows XP Home Edition Service Pack 3 (Build 2600)"},
        {Nt(6, 0, "", VER_NT_WORKSTATION, 0, 6000), OSV_VISTA, "Microsoft Windows Vista, Professional  (Build 6000)"},
        {Nt(5, 2, "", VER_NT_SERVER, VER_SUITE_BLADE, 3790), OSV_WIN2003,
         "Microsoft Windows Server 2003 family, Web Edition  (Build 3790)"},
        {Nt(5, 2, "", VER_NT_SERVER, VER_SUITE_ENTERPRISE, 3790), OSV_WIN2003,
         "Microsoft Windows Server 2003 family, Enterprise Edition  (Build 3790)"},
        {Nt(5, 0, "Service Pack 4", VER_NT_DOMAIN_CONTROLLER, VER_SUITE_DATACENTER, 2195), OSV_WIN2000,
         "Microsoft Windows 2000 Datacenter Server Service Pack 4 (Build 2195)"},
        {Nt(4, 0, "Service Pack 6", VER_NT_WORKSTATION, 0, 1381), OSV_WINNT4,
         "Microsoft Windows NT Workstation 4.0 Service Pack 6 (Build 1381)"},
        {nt4a, OSV_WINNT4, "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
        {ntNoExt, OSV_WINNT4, "Microsoft Windows NT Server 4.0 Service Pack 6 (Build 1381)"},
        {Win9x(0, " C"), OSV_WIN95, "Microsoft Windows 95 OSR2"},
        {Win9x(10, " A"), OSV_WIN98, "Microsoft Windows 98 SE"},
        {Win9x(90, ""), OSV_WINME, "Microsoft Windows Millennium Edition"},
        {win32s, OSV_WIN32S, "Microsoft Win32s"},
        // Newer than any the program knows: no id.
        {Nt(10, 0, "", VER_NT_WORKSTATION, 0, 19045), OSV_UNKNOWN, "Professional  (Build 19045)"},
    };
    for (const auto& c : cases) {
        COSVersion v;
        // A system without an id still counts as described, so the result is 1 for OSV_UNKNOWN as
        // well.
        EXPECT_EQ(v.Describe(c.facts), 1);
        EXPECT_EQ(v.GetId(), c.id) << c.name;
        EXPECT_STREQ(v.GetName(), c.name);
    }

    // Without the extended record and without "ProductType" it cannot tell.
    OSVersionFacts missing = ntNoExt;
    missing.registryProductType = nullptr;
    COSVersion v;
    EXPECT_EQ(v.Describe(missing), 0);
}

// Detect on the version Wine reports: the prefix's own, and Vista and XP x64
// set for the probe program alone.
TEST(OSVersion, DetectOnWine)
{
    COSVersion here;
    EXPECT_GT(strlen(here.GetName()), 0u);

    const std::string probe = ProgramDir() + "osversion_probe.exe";
    // XP x64 has version number 5.2 like Server 2003, hence the shared id. Edition and build are
    // left open, so just the start of the name is given.
    const struct {
        const char* wineVersion;
        int id;
        const char* prefix;
    } cases[] = {
        {"vista", OSV_VISTA, "Microsoft Windows Vista, "},
        {"win2003", OSV_WIN2003, "Microsoft Windows Server 2003 family, "},
        {"winxp64", OSV_WIN2003, "Microsoft Windows Server 2003 family, "},
    };
    // The last part must equal the probe's file name, or Wine does not apply the setting to it.
    const char* appKey = "Software\\Wine\\AppDefaults\\osversion_probe.exe";
    for (const auto& c : cases) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, appKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value includes the terminating zero, hence the + 1.
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.wineVersion),
                       static_cast<DWORD>(strlen(c.wineVersion) + 1));
        RegCloseKey(key);

        std::string cmd = "\"" + probe + "\"";
        FILE* pipe = _popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        // Zeroed so that a probe that prints nothing leaves an empty line; name then stays empty
        // and the checks below fail.
        char line[512] = {};
        fgets(line, sizeof(line), pipe);
        int rc = _pclose(pipe);
        EXPECT_EQ(rc, 0);
        int id = -1;
        char name[400] = {};
        // The name contains blanks, so it is read up to the line end; 399 leaves room for the
        // terminator.
        sscanf(line, "%d %399[^\r\n]", &id, name);
        EXPECT_EQ(id, c.id) << c.wineVersion << ": " << line;
        // Searching backwards from position 0 can match just at the start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(name).rfind(c.prefix, 0), 0u) << name;
        EXPECT_NE(std::string(name).find("(Build "), std::string::npos) << name;
    }
    // Without this the probe would go on starting under the last version set.
    RegDeleteTreeA(HKEY_CURRENT_USER, appKey);
}
