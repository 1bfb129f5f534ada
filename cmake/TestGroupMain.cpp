// Main of a test program that holds the suites of one library area (see
// cmake/TelvixTests.cmake). "--gtest_filter=@SUITE" selects the cases whose
// source files belong to SUITE, so that ctest can list and lock each suite's
// cases as before; any other filter works as in gtest_main.
// "--tvx_list_tests" prints every case as "SUITE Case.Name", one a line: ctest
// learns all suites of the program from one start of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

// Per suite: its name, its source files (relative to the project folder),
// nullptr; a second nullptr ends the table.
extern const char* const tvx_test_suites[];

namespace {

// The compiler was given the source as an absolute path or, through the
// compiler cache, relative to the build folder.
std::string ProjectRelative(const char* file)
{
    std::string f = file ? file : "";
    for (char& c : f)
        if (c == '\\')
            c = '/';
    while (f.compare(0, 3, "../") == 0 || f.compare(0, 2, "./") == 0)
        f.erase(0, f[0] == '.' && f[1] == '/' ? 2 : 3);
    return f;
}

bool SameFile(const std::string& file, const char* rel)
{
    size_t n = std::strlen(rel);
    if (file.size() < n || file.compare(file.size() - n, n, rel) != 0)
        return false;
    return file.size() == n || file[file.size() - n - 1] == '/';
}

bool InSuite(const std::string& file, const char* suite)
{
    for (const char* const* p = tvx_test_suites; *p; ++p) {
        bool match = std::strcmp(*p, suite) == 0;
        for (++p; *p; ++p)
            if (match && SameFile(file, *p))
                return true;
    }
    return false;
}

std::string SuiteFilter(const char* suite)
{
    std::string filter;
    const testing::UnitTest& all = *testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const testing::TestSuite& s = *all.GetTestSuite(i);
        for (int j = 0; j < s.total_test_count(); ++j) {
            const testing::TestInfo& t = *s.GetTestInfo(j);
            if (!InSuite(ProjectRelative(t.file()), suite))
                continue;
            if (!filter.empty())
                filter += ':';
            filter += std::string(t.test_suite_name()) + "." + t.name();
        }
    }
    // A suite without cases selects nothing.
    return filter.empty() ? "-*" : filter;
}

const char* SuiteOf(const std::string& file)
{
    for (const char* const* p = tvx_test_suites; *p; ++p) {
        const char* suite = *p;
        for (++p; *p; ++p)
            if (SameFile(file, *p))
                return suite;
    }
    return nullptr;
}

bool Disabled(const char* name)
{
    return std::strncmp(name, "DISABLED_", 9) == 0 || std::strstr(name, "/DISABLED_") != nullptr;
}

int ListTests()
{
    const testing::UnitTest& all = *testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const testing::TestSuite& s = *all.GetTestSuite(i);
        for (int j = 0; j < s.total_test_count(); ++j) {
            const testing::TestInfo& t = *s.GetTestInfo(j);
            const char* suite = SuiteOf(ProjectRelative(t.file()));
            if (!suite || Disabled(t.test_suite_name()) || Disabled(t.name()))
                continue;
            std::printf("%s %s.%s\n", suite, t.test_suite_name(), t.name());
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--tvx_list_tests") == 0)
            return ListTests();
    std::string filter = GTEST_FLAG_GET(filter);
    if (!filter.empty() && filter[0] == '@')
        GTEST_FLAG_SET(filter, SuiteFilter(filter.c_str() + 1));
    return RUN_ALL_TESTS();
}
